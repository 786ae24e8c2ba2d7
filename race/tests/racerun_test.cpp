// A whole race through the race view, headless: creation, the start hold,
// the lights, the steps a frame, lap timing, the results and the teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/crc.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/colours.h"
#include "net/connection.h"
#include "net/hostrequests.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/ringbuffer.h"
#include "net/sessionhelpers.h"
#include "net/transport.h"
#include "race/racescene.h"
#include "race/raceservices.h"
#include "race/racestatus.h"
#include "race/tests/peerpipe.h"
#include "race/tests/racetest.h"
#include "tools/datakit/humanwriter.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/racerig.h"
#include "world/decoration.h"
#include "world/humans.h"
#include "world/layout.h"
#include "world/world.h"
#include "tools/testing/observers.h"

namespace {

class RaceRun : public RaceTest {};

int LineShown(const std::string& text) {
  for (const MessageLine& line : CurrentLines)
    if (text == line.text) return 1;
  for (const MessageLine& line : MessageHistory)
    if (text == line.text) return 1;
  return 0;
}

struct RaceRecord {
  std::vector<uint32_t> checks;   // ReplayCheckValue at every 256 ticks
  std::vector<RaceResult> results;
  int greenClock = -1;
  int firstFinishFrame = -1, lastFinishFrame = -1, announcedFrame = -1;
  std::vector<int> finishFrames;   // the frame of each result, in order
};

// A one-lap race of three AI drivers to its end, one step a frame.
RaceRecord RunRace(RaceRig& rig) {
  RaceRecord record;
  RaceSession* s = rig.session();
  World* world = rig.world();
  uint32_t lastCheck = 0xFFFFFFFFu;
  for (int frame = 0; frame < 30000; ++frame) {
    rig.Frame(10);
    // The light turns green inside the step of the clock before this one.
    if (record.greenClock < 0 && world->StartLightsGreen()) record.greenClock = (int)s->stepClock - 1;
    if ((s->stepClock & 255) == 0 && s->stepClock != lastCheck) {
      lastCheck = s->stepClock;
      record.checks.push_back(s->ReplayCheckValue());
    }
    while ((int)record.finishFrames.size() < s->resultCount) record.finishFrames.push_back(frame);
    if (record.firstFinishFrame < 0 && s->resultCount > 0) record.firstFinishFrame = frame;
    if (record.lastFinishFrame < 0 && s->resultCount == 3) record.lastFinishFrame = frame;
    if (record.announcedFrame < 0 && s->resultCount > 0 &&
        LineShown(std::string(s->results[0].name, strnlen(s->results[0].name, 24)) + "^8 won the race"))
      record.announcedFrame = frame;
    if (s->resultCount == 3 && record.announcedFrame >= 0) break;
  }
  record.results.assign(s->results, s->results + s->resultCount);
  return record;
}

// The data kit's default track, written into the test's folder and loaded
// as the program loads it.
World* KitDefaultTrack(const std::string& folder) {
  InitNamedColours();
  return LoadKitTrack(0, folder + "/data");
}

// Three AI drivers race one lap of the kit's default track through the race
// view to its results.
TEST_F(RaceRun, ThreeCarsRunAOneLapRaceToItsResults) {
  World* track = KitDefaultTrack(folder_->path());
  ASSERT_NE(track, nullptr);
  RaceRig rig(3, 1, 12.0f, KIT_CLASS_TYPES[1], track);
  RaceSession* s = rig.session();
  RaceView* view = rig.Create(RACE_VIEW_RACE, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(CurrentRaceView, view);
  EXPECT_EQ(GameState, GAME_RACING);
  EXPECT_EQ(view->HostPage, rig.host());
  for (int i = 0; i < 3; ++i) {
    Car* car = s->slots[i].car;
    ASSERT_NE(car, nullptr) << i;
    ASSERT_NE(s->slots[i].ai, nullptr) << i;
    FixedVector expected;
    float heading;
    track->GetStartPosition(&expected, &heading, i, 0, 0, nullptr);
    EXPECT_EQ(s->startPositions[i][0], expected.x) << i;
    EXPECT_EQ(s->startPositions[i][1], expected.y) << i;
    EXPECT_EQ(car->position.x, expected.x) << i;
    EXPECT_EQ(car->position.y, expected.y) << i;
    // The car's next pit stop keeps the setup the slot gave it.
    ASSERT_NE(car->pitSetup, nullptr);
    EXPECT_EQ(memcmp(car->pitSetup, &s->slots[i].setup.setup, sizeof(CarSetup)), 0);
  }
  EXPECT_EQ(view->ViewedCar, s->slots[0].car);   // no human: the first AI
  EXPECT_EQ(view->OwnCar, nullptr);
  EXPECT_EQ(view->Physics.count, 3);
  EXPECT_EQ(view->StartHold, 1);

  // Loading took 750 ms of the clock: no step is due before it has passed.
  rig.Frame(700);
  EXPECT_EQ(s->stepClock, 0u);
  rig.Frame(50);
  EXPECT_EQ(s->stepClock, 0u);

  // The start hold ends at the first frame that finds more than 50 steps run.
  int holdEnded = -1;
  for (int frame = 0; frame < 60 && holdEnded < 0; ++frame) {
    int before = view->StepCount;
    rig.Frame(10);
    if (!view->StartHold) holdEnded = before;
  }
  EXPECT_EQ(holdEnded, 51);
  EXPECT_EQ(s->orderCount, 0);

  RaceRecord record = RunRace(rig);
  EXPECT_EQ(record.greenClock, 600);
  ASSERT_EQ(record.results.size(), 3u);
  int crossed[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    const Car* car = s->slots[i].car;
    EXPECT_EQ(car->raceStartStep, 600) << i;
    EXPECT_EQ(car->lapsDone, 1) << i;
    EXPECT_TRUE(car->finished) << i;
    // Each result is a car's own: its lap and its time (a speeding
    // penalty in the pit lane adds to it).
    const RaceResult& result = record.results[i];
    EXPECT_EQ(result.laps, 1) << i;
    std::string name(result.name, strnlen(result.name, 24));
    ASSERT_EQ(name.substr(0, 7), "Driver ") << name;
    int slot = name[7] - 'A';
    ASSERT_TRUE(slot >= 0 && slot < 3) << name;
    crossed[i] = slot;
    const Car* own = s->slots[slot].car;
    int penalty = (result.flags & RESULT_30S) ? 3000 : (result.flags & RESULT_45S) ? 4500 : 0;
    EXPECT_EQ(result.totalTime, own->raceTime + penalty) << name;
  }
  // The results follow the crossing order: each finisher crossed the line
  // later than the one before it.
  EXPECT_NE(crossed[0], crossed[1]);
  EXPECT_NE(crossed[1], crossed[2]);
  EXPECT_NE(crossed[0], crossed[2]);
  for (int i = 1; i < 3; ++i)
    EXPECT_GT(s->slots[crossed[i]].car->raceTime, s->slots[crossed[i - 1]].car->raceTime) << i;
  // The finishes are announced about 100 frames after the last of them
  // before the announcement (a car still a lap short holds nothing up).
  EXPECT_GT(record.lastFinishFrame, record.firstFinishFrame);
  int lastBefore = -1;
  for (int f : record.finishFrames)
    if (f <= record.announcedFrame) lastBefore = f;
  EXPECT_NEAR(record.announcedFrame - lastBefore, 100, 2);
  EXPECT_GT(s->orderCount, 0);

  // Stop: the next frame tears the view down and keeps the session.
  RaceView::Stop(view);
  EXPECT_EQ(CurrentRaceView, view);
  rig.Frame(10);
  EXPECT_EQ(CurrentRaceView, nullptr);
  EXPECT_EQ(RaceViewExists, 0);
  EXPECT_EQ(CurrentRaceSession, s);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s->slots[i].car, nullptr);
  EXPECT_EQ(s->resultCount, 3);
}

// The rubber a race lays is kept: the race's end writes the track's path
// info file, and the next load of the track reads the same values back.
// A layout that sets the start (a lesson's) places the car there, while the
// session keeps the track's own start, which a replay of the race is
// checked against when it is read.
TEST_F(RaceRun, ALayoutStartPlacesTheCarAndTheSessionKeepsTheTracksOwn) {
  World* track = KitDefaultTrack(folder_->path());
  ASSERT_NE(track, nullptr);
  RaceRig rig(1, 1, 12.0f, KIT_CLASS_TYPES[1], track);
  LayoutState = LayoutStatus();
  int needsBody = 0;
  FixedVector own;
  float heading;
  track->GetStartPosition(&own, &heading, 0, 0, 1, nullptr);
  const LayoutObjectRecord start = {(int16_t)((own.x >> 12) + 160), (int16_t)(own.y >> 12), (int8_t)0, 0x80, 0, 128};
  ASSERT_EQ(AddLayoutObject(start, 0, 0, &needsBody), 1);
  ASSERT_EQ(LayoutHasStart(), 1);
  FixedVector layoutStart;
  track->GetStartPosition(&layoutStart, &heading, 0, 0, 0, nullptr);
  ASSERT_NE(layoutStart.x, own.x);
  RaceView* view = rig.Create(RACE_VIEW_RACE, 0);
  ASSERT_NE(view, nullptr);
  RaceSession* s = rig.session();
  ASSERT_NE(s->slots[0].car, nullptr);
  EXPECT_EQ(s->slots[0].car->position.x, layoutStart.x);
  EXPECT_EQ(s->startPositions[0][0], own.x);
  EXPECT_EQ(s->startPositions[0][1], own.y);
  EXPECT_EQ(s->startPositions[0][2], own.z);
  track->RemoveLayoutObjects();
}

// A driver who joins a running race on a layout with its own start starts
// there, not in a pit place.
TEST_F(RaceRun, AJoinerStartsAtTheLayoutsStart) {
  World* track = KitDefaultTrack(folder_->path());
  ASSERT_NE(track, nullptr);
  RaceRig rig(1, 1, 12.0f, KIT_CLASS_TYPES[1], track);
  LayoutState = LayoutStatus();
  int needsBody = 0;
  FixedVector own;
  float heading;
  track->GetStartPosition(&own, &heading, 0, 0, 1, nullptr);
  const LayoutObjectRecord start = {(int16_t)((own.x >> 12) + 160), (int16_t)(own.y >> 12), (int8_t)0, 0x80, 0, 128};
  ASSERT_EQ(AddLayoutObject(start, 0, 0, &needsBody), 1);
  FixedVector layoutStart;
  track->GetStartPosition(&layoutStart, &heading, 0, 0, 0, nullptr);
  RaceView* view = rig.Create(RACE_VIEW_RACE, 0);
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 100; ++i) rig.Frame(10);
  DriverSlot* slot = rig.AddAi(1);
  ASSERT_NE(slot, nullptr);
  ASSERT_EQ(AddRaceCar(slot), 1);
  ASSERT_NE(slot->car, nullptr);
  EXPECT_EQ(PlacingNewCar, 0);
  EXPECT_EQ(slot->car->position.x, layoutStart.x);
  EXPECT_EQ(slot->car->position.y, layoutStart.y);
  track->RemoveLayoutObjects();
}

TEST_F(RaceRun, TheRubberOfARaceIsThereAtTheNextLoad) {
  std::filesystem::create_directories("data/knw");
  World* track = KitDefaultTrack(folder_->path());
  ASSERT_NE(track, nullptr);
  ASSERT_NE(track->pathInfoPath, nullptr);
  char name[64];
  TrackPathInfoName(name, sizeof name);
  const std::string file = "data/knw/" + std::string(name).substr(9);
  EXPECT_FALSE(std::filesystem::exists(file));
  std::vector<float> laid;
  {
    RaceRig rig(3, 1, 12.0f, KIT_CLASS_TYPES[1], track);
    RaceView* view = rig.Create(RACE_VIEW_RACE, 0);
    ASSERT_NE(view, nullptr);
    rig.Frame(750);
    RaceRecord record = RunRace(rig);
    ASSERT_EQ(record.results.size(), 3u);
    const TrackPath* path = track->pathInfoPath;
    float most = 0.0f;
    for (int i = 0; i < path->nodeCount; ++i)
      for (const CrossSectionPoint& c : path->nodes[i].crossSection) {
        laid.push_back(c.rubber);
        most = std::max(most, c.rubber);
      }
    EXPECT_GT(most, 0.0f) << "no rubber laid";
    RaceView::Stop(view);
    rig.Frame(10);
    ASSERT_EQ(CurrentRaceView, nullptr);
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }
  World* again = KitDefaultTrack(folder_->path());
  ASSERT_NE(again, nullptr);
  std::vector<float> read;
  for (int i = 0; i < again->pathInfoPath->nodeCount; ++i)
    for (const CrossSectionPoint& c : again->pathInfoPath->nodes[i].crossSection) read.push_back(c.rubber);
  EXPECT_EQ(read, laid);
  delete again;
}

// The crowds stand in the grandstands while a race runs on the default
// track (the figures come with the driver figures' data) and leave with it.
TEST_F(RaceRun, TheGrandstandsFillForTheRaceAndEmptyAfterIt) {
  ASSERT_TRUE(OpenRecordingDevice());
  std::filesystem::create_directories("data/hmn");
  std::filesystem::create_directories("data/move");
  std::string error;
  ASSERT_EQ(WriteDefaultFigures("data", {"SALOON"}, &error), 1) << error;
  ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  World* track = KitDefaultTrack(folder_->path());
  ASSERT_NE(track, nullptr);
  auto placed = [&] {
    int figures = 0;
    for (int i = 0; i < track->objectCount; ++i) {
      TrackObject* o = track->objects[i];
      if (o->TypeId() == 13) figures += static_cast<DecorationRow*>(o)->figureCount;
      if (o->TypeId() == 6) figures += static_cast<DecorationObject*>(o)->figure != nullptr;
    }
    return figures;
  };
  {
    RaceRig rig(1, 1, 12.0f, KIT_CLASS_TYPES[1], track);
    EXPECT_EQ(placed(), 0);
    RaceView* view = rig.Create(RACE_VIEW_RACE, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_GT(placed(), 10);
    RaceView::Stop(view);
    rig.Frame(10);
    ASSERT_EQ(CurrentRaceView, nullptr);
    EXPECT_EQ(placed(), 0);
  }
  HumanSystem::Free(&Humans);
  CloseRecordingDevice();
}

// The kit's autocross layout on the airfield, its objects added as a
// replay's header adds them or as a guest receives them in chunks (markers
// not rebuilt either way): the race start rebuilds the markers, so the
// course has its start position and its three timing lines; the race's end
// clears them.
TEST_F(RaceRun, TheRaceStartSetsTheLayoutsMarkers) {
  InitNamedColours();
  for (const bool chunks : {false, true}) {
    SCOPED_TRACE(chunks ? "received in chunks" : "read as a replay's header");
    World* track = LoadKitTrack(3, folder_->path() + "/data");
    ASSERT_NE(track, nullptr);
    RaceRig rig(1, 1, 12.0f, KIT_CLASS_TYPES[1], track);
    ASSERT_EQ(AddKitLayout("TA1_autocross"), 1);
    const int objects = track->layoutObjectCount;
    ASSERT_GT(objects, 0);
    if (chunks) {
      // The host's objects packed as it sends them, 16 a chunk, the last
      // chunk marked; the world gets them back only through the chunks.
      std::vector<uint8_t> records;
      for (int i = track->objectCount - objects; i < track->objectCount; ++i) {
        LayoutObjectRecord r;
        PackLayoutObject(&r, static_cast<const PlacedObject*>(track->objects[i]));
        uint8_t bytes[8];
        EncodeLayoutRecord(r, bytes);
        records.insert(records.end(), bytes, bytes + 8);
      }
      track->RemoveLayoutObjects();
      ASSERT_EQ(track->layoutObjectCount, 0);
      for (int first = 0; first < objects; first += LAYOUT_CHUNK_RECORDS) {
        const int n = std::min(LAYOUT_CHUNK_RECORDS, objects - first);
        uint8_t packet[sizeof(LayoutChunkPacket)] = {PACKET_LAYOUT_CHUNK, (uint8_t)n,
                                                     (uint8_t)(first + n == objects)};
        memcpy(packet + 4, records.data() + 8 * first, (size_t)(8 * n));
        ReceiveLayoutChunk(packet, sizeof packet, 1);
      }
      ASSERT_EQ(track->layoutObjectCount, objects);
    }
    ClearLayoutMarkers();
    EXPECT_FALSE(LayoutState.hasStart);
    ResetMessageLines();
    RaceView* view = rig.Create(RACE_VIEW_RACE, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(LayoutState.hasStart);
    EXPECT_EQ(LayoutState.timingLineCount, 3);
    EXPECT_EQ(CountLines("Autocross : 2 checkpoints"), 1);
    // The car starts at the layout's start position.
    const Car* car = rig.session()->slots[0].car;
    ASSERT_NE(car, nullptr);
    EXPECT_NEAR(car->position.x, LayoutState.startX, 2 * 65536);
    EXPECT_NEAR(car->position.y, LayoutState.startY, 2 * 65536);
    RaceView::Stop(view);
    rig.Frame(10);
    EXPECT_EQ(LayoutState.timingLineCount, 0);
  }
}

// Steps a frame are exactly the ticks the race clock is behind; a frame of
// no time runs none and sends nothing. The race order fills every 128 ticks.
TEST_F(RaceRun, StepsAFrameFollowTheClock) {
  RaceRig rig(3, 1);
  RaceSession* s = rig.session();
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  rig.Frame(750);
  ASSERT_EQ(s->stepClock, 0u);
  struct Case {
    int ms, steps;
  } cases[] = {{20, 2}, {250, 25}, {0, 0}, {10, 1}, {5, 0}, {5, 1}, {2000, 200}};
  for (const Case& c : cases) {
    uint32_t before = s->stepClock;
    int sent = OwnFramesSent;
    rig.Frame(c.ms);
    EXPECT_EQ((int)(s->stepClock - before), c.steps) << c.ms;
    if (c.ms == 0) {
      EXPECT_EQ(OwnFramesSent, sent);
    }
  }
  // The order was filled at 128 and 256 (the clock is now past both).
  EXPECT_EQ(s->orderCount, 3);
  s->orderCount = 0;
  while (s->stepClock % 128 != 127) rig.Frame(10);
  EXPECT_EQ(s->orderCount, 0);
  rig.Frame(10);
  EXPECT_EQ(s->orderCount, 3);
}

// The same race twice gives the same results and the same check values.
TEST_F(RaceRun, TheSameRaceRunsTheSameTwice) {
  RaceRecord runs[2];
  for (RaceRecord& run : runs) {
    // Each race in a folder of its own: what the drivers learned in the
    // first would change the second.
    TempFolder folder;
    ResetMessageLines();
    World* track = KitDefaultTrack(folder.path());
    ASSERT_NE(track, nullptr);
    RaceRig rig(3, 1, 12.0f, KIT_CLASS_TYPES[1], track);
    ASSERT_NE(rig.Create(), nullptr);
    rig.Frame(750);
    run = RunRace(rig);
  }
  ASSERT_EQ(runs[0].results.size(), 3u);
  ASSERT_EQ(runs[0].results.size(), runs[1].results.size());
  for (size_t i = 0; i < runs[0].results.size(); ++i) {
    EXPECT_EQ(memcmp(runs[0].results[i].name, runs[1].results[i].name, 24), 0);
    EXPECT_EQ(runs[0].results[i].totalTime, runs[1].results[i].totalTime);
  }
  EXPECT_EQ(runs[0].checks, runs[1].checks);
  ASSERT_GT(runs[0].checks.size(), 8u);
  uint32_t crc = CrcAddBytes(0, reinterpret_cast<const uint8_t*>(runs[0].checks.data()),
                             (int)(runs[0].checks.size() * sizeof(uint32_t)));
  // The same in every build: the race is bit-exact. (Re-pinned when the kit's
  // cars were balanced with their drivers aboard, and again when their
  // bodies' bumpers, sills and spoilers took the paint's colour materials:
  // the shell's mass is summed by material, and its density moved in its
  // last bits.)
  EXPECT_EQ(crc, 0x366e42d2u) << std::hex << crc;
}

// On the kit's Ashgrove, which has a pit-lane speed zone, a car lapped by
// the AI car behind it is shown "BLUE FLAG" in a hosted race: the flag
// packet goes out to the guest and comes back through the frame step.
TEST_F(RaceRun, ALappedCarGetsTheBlueFlagOnAshgroveInAHostedRace) {
  ASSERT_STREQ(TrackNames[0], "Ashgrove");
  World* track = KitDefaultTrack(folder_->path());
  ASSERT_NE(track, nullptr);
  ASSERT_GT(track->speedLimitZoneCount, 0);
  PeerPipe guest;   // before the rig: open while the rig tears its race down
  ASSERT_TRUE(guest.Open());
  RaceRig rig(2, 5, 12.0f, KIT_CLASS_TYPES[1], track);
  // This machine hosts one guest, whose frames keep up with the host's.
  MultiplayerActive = 1;
  MultiplayerHostFlag = 1;
  ConnectionCount = 2;
  OwnConnectionIndex = 0;
  GameConnection& guestConnection = GameConnections[1];
  guestConnection.readPosition = guestConnection.writePosition = 0;
  guestConnection.frameCount = MultiplayerFrame;
  IPClientCount = 1;
  ClearPeerRecord(&IPClientTable[0]);
  IPClientTable[0].connIndex = 1;
  IPClientTable[0].socket = guest.near;
  IPClientTable[0].trafficFlag = 1;
  RaceSession* s = rig.session();
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  Car* lapped = s->slots[0].car;
  Car* lapping = s->slots[1].car;
  ASSERT_TRUE(lapped && lapping);
  ASSERT_EQ(view->ViewedCar, lapped);
  const std::vector<uint8_t> blueOn = {70, s->slots[0].info.playerId, 1, 1};
  int sent = 0;
  auto frame = [&] {
    while (guestConnection.frameCount <= OwnFramesSent) RingBufferEmptyFrame(&guestConnection);
    rig.Frame(10);
    for (const std::vector<uint8_t>& p : guest.GamePackets()) sent += p == blueOn;
  };
  for (int i = 0; i < 75; ++i) frame();
  int flagged = -1;
  for (int i = 0; i < 6000 && flagged < 0; ++i) {
    // The car behind has a lap more once the race is under way.
    if (track->StartLightsGreen()) lapping->lapsDone = lapped->lapsDone + 1;
    frame();
    if (lapped->blueCounter >= 5) flagged = i;
  }
  EXPECT_GE(flagged, 0) << "blue counter " << lapped->blueCounter;
  EXPECT_EQ(sent, 1) << "the flag packet sent to the guest";
  // The status line over the race shows it.
  static std::vector<std::string> lines;
  lines.clear();
  const StatusTextDrawer saved = StatusLineDrawer;
  StatusLineDrawer = [](const char* text, float, float, uint32_t, int) { lines.push_back(text); };
  ShowInterface = 1;
  DrawRaceStatusLine(view);
  StatusLineDrawer = saved;
  EXPECT_EQ(lines, std::vector<std::string>{"BLUE FLAG"});
  // The flag packet is applied by a following frame step, as at the guest.
  for (int i = 0; i < 100 && !(lapped->signalBits & 1); ++i) {
    lapping->lapsDone = lapped->lapsDone + 1;
    frame();
  }
  EXPECT_TRUE(lapped->signalBits & 1) << (int)lapped->signalBits;
  EXPECT_EQ(lapping->blueCounter, 0);
  EXPECT_EQ(sent, 1);
  IPClientCount = 0;
  IPClientTable[0].socket = SYS_NO_SOCKET;
  ConnectionCount = 1;
  MultiplayerActive = 0;
  MultiplayerHostFlag = 0;
}

// A guest whose link to the host failed while its car raced: the blue flag
// its car sends from inside the car's step completes a bundle, whose upkeep
// finds the host gone. The session ends after the cars' step, at the next
// bundle of the frame's own, not inside the step, where the removal of the
// guest's cars would free the car being stepped; the user reads why.
TEST_F(RaceRun, AGuestWhoseHostIsGoneWhenItsCarSendsAFlagEndsTheSessionAfterTheStep) {
  World* track = KitDefaultTrack(folder_->path());
  ASSERT_NE(track, nullptr);
  PeerPipe host;   // before the rig: open while the rig tears its race down
  ASSERT_TRUE(host.Open());
  RaceRig rig(2, 5, 12.0f, KIT_CLASS_TYPES[1], track);
  // This machine is the guest of connection 1, as a join leaves it; both
  // cars are its own.
  MultiplayerActive = 1;
  FrameDelay = 50;
  MultiplayerHostFlag = 0;
  ConnectionCount = 2;
  OwnConnectionIndex = 1;
  SessionEndCode = 0;
  LastSystemMessageCode = 0;
  GameConnection& hostConnection = GameConnections[0];
  hostConnection.readPosition = hostConnection.writePosition = 0;
  hostConnection.frameCount = MultiplayerFrame;
  IPClientCount = 1;
  ClearPeerRecord(&IPClientTable[0]);
  IPClientTable[0].connIndex = 0;
  IPClientTable[0].socket = host.near;
  IPClientTable[0].trafficFlag = 1;
  RaceSession* s = rig.session();
  for (int i = 0; i < s->slotCount; ++i) s->slots[i].info.connectionIndex = 1;
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  Car* lapped = s->slots[0].car;
  Car* lapping = s->slots[1].car;
  ASSERT_TRUE(lapped && lapping);
  ASSERT_FALSE(lapped->remote);
  auto frame = [&] {
    while (hostConnection.frameCount <= OwnFramesSent) RingBufferEmptyFrame(&hostConnection);
    rig.Frame(10);
  };
  // One check (every 32 steps) short of the flag.
  for (int i = 0; i < 6000 && lapped->blueCounter < 4; ++i) {
    if (track->StartLightsGreen()) lapping->lapsDone = lapped->lapsDone + 1;
    frame();
  }
  ASSERT_EQ(lapped->blueCounter, 4);
  // The frame's own bundle now: the next is due after the flag's check.
  CompleteSend();
  IPClientTable[0].fatalError = 1;   // as a failed send leaves the host's peer
  const int slots = s->slotCount;
  int flagged = -1;
  // Nothing of a car is read once the session may have let its cars go.
  for (int i = 0; i < 40 && flagged < 0 && SessionEndCode == 0; ++i) {
    lapping->lapsDone = lapped->lapsDone + 1;
    frame();
    if (SessionEndCode == 0 && lapped->blueCounter >= 5) flagged = i;
  }
  ASSERT_GE(flagged, 0) << "the session ended inside the step that sent the flag";
  EXPECT_EQ(ConnectionCount, 2);
  EXPECT_EQ(s->slotCount, slots);
  for (int i = 0; i < 100 && SessionEndCode == 0; ++i) frame();
  EXPECT_EQ(SessionEndCode, 1);
  EXPECT_EQ(ConnectionCount, 1);
  EXPECT_EQ(s->slotCount, 0);
  EXPECT_TRUE(LineShown("Lost connection to host"));
  IPClientCount = 0;
  IPClientTable[0].socket = SYS_NO_SOCKET;
  ConnectionCount = 1;
  OwnConnectionIndex = 0;
  SessionEndCode = 0;
  FrameDelay = 0;
  MultiplayerActive = 0;
}

}  // namespace
