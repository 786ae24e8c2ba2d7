// A replay chosen on the entry screen: recorded on the test oval, opened on
// the loaded oval, it plays in a race view the entry screen hosts, and
// leaving that view gives the menu back.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "core/app.h"
#include "core/cartables.h"
#include "core/texts.h"
#include "app/cmdline.h"
#include "core/crc.h"
#include "core/window.h"
#include "net/mpframe.h"
#include "net/sessionhelpers.h"
#include "race/mpreplay.h"
#include "race/raceservices.h"
#include "state/racesettings.h"
#include "race/raceview.h"
#include "race/spr.h"
#include "race/tests/racetest.h"
#include "screens/entry.h"
#include "screens/hostsetup.h"
#include "screens/joinscreen.h"
#include "screens/multiplayermenu.h"
#include "screens/setupscreen.h"
#include "net/session.h"
#include "net/transport.h"
#include "screens/skinwindow.h"
#include "screens/intro.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/drivingrig.h"
#include "tools/testing/freeport.h"
#include "tools/testing/racerig.h"
#include "tools/testing/scriptedguest.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testoval.h"
#include "tools/testing/zvrprocess.h"
#include "graphics/renderengine.h"
#include "world/layout.h"
#include "world/lightmap.h"
#include "world/placedobject.h"
#include "ui/buttons.h"
#include "ui/popups.h"
#include "world/world.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace entryreplay_tests {

// The scripted guest's entry point: this test program run again.
TEST(ScriptedGuestChild, Run) { scriptedguest::RunChildFromEnvironment(); }

namespace {

constexpr int CAR_TYPES[2] = {0, 2};

void OvalTrack(DrivingRig& rig) {
  AddTestOval(rig.world());
  AddOvalStartMarkers(rig.world(), 2);
  snprintf(Config.mapName, sizeof Config.mapName, "Oval");
}

class EntryReplayTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ResetSprState();
    ReplayOutOfSync = 0;
    ClearMissingSkins();
    std::filesystem::create_directories("data/spr");
    SkipDrawing = 1;
    StartAction = START_NONE;
    SessionEndCode = 0;
  }
  void TearDown() override {
    ResetSprState();
    SkipDrawing = 0;
    RaceTest::TearDown();
  }

  // Records a short race of a local driver and an AI driver on the oval, or
  // on a loaded track of that name, as data\spr\<name>.spr.
  static void Record(const char* name, int qualifyMinutes, World* track = nullptr, const char* trackName = "Oval") {
    DrivingRig rig(true);
    OvalTrack(rig);
    if (track) CurrentWorld = track;
    RaceSession& session = rig.session();
    snprintf(session.trackName, sizeof session.trackName, "%s", trackName);
    session.config = 1;
    session.raceLengthCode = 3;
    session.qualifyMinutes = (uint8_t)qualifyMinutes;
    for (int i = 0; i < 2; ++i) {
      Car* car = rig.AddCar(CAR_TYPES[i], 0.0f, 0.0f, 0.0f, 0x0208);
      ASSERT_NE(car, nullptr);
      if (!track) PlaceOnOval(car, OvalStartNode(i));
      DriverSlot& slot = session.slots[i];
      slot.info = Info(i == 0 ? "Local" : "AI 1", 0, i == 0 ? PLAYER_LOCAL_HUMAN : PLAYER_LOCAL_AI, i + 1);
      slot.info.flags = 0x0208;
      snprintf(slot.setup.carName, sizeof slot.setup.carName, "%s", CarNames[CAR_TYPES[i]]);
      if (car->currentSetup) slot.setup.setup = *car->currentSetup;
      FixedVector start;
      float heading;
      CurrentWorld->GetStartPosition(&start, &heading, i, 0, 1, nullptr);
      if (track) {
        car->position = start;
        car->ResetAtPosition(heading, 0, 0);
      }
      session.startPositions[i][0] = start.x;
      session.startPositions[i][1] = start.y;
      session.startPositions[i][2] = start.z;
    }
    SessionType = qualifyMinutes ? 2 : 1;   // a qualifying session records its minutes
    SprStartRecording();
    ASSERT_TRUE(SpReplayRecording);
    for (int step = 0; step < 300; ++step) {
      for (int i = 0; i < 2; ++i) SprWriteControls(session.slots[i].car->controls, i);
      if ((session.stepClock & 255) == 0) SprWriteCheck(session.ReplayCheckValue());
      rig.Step();
    }
    SprStop();
    ASSERT_EQ(SprSaveAs(name), 1);
    SessionType = 0;
    CurrentWorld = rig.world();
  }
};

TEST_F(EntryReplayTest, AReplayPlaysInARaceViewOfTheMenuAndLeavingGivesTheMenuBack) {
  struct Case {
    int qualify, sessionType;
  } cases[] = {{0, 1}, {10, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qualify);
    const std::string name = "Menu" + std::to_string(c.qualify);
    Record(name.c_str(), c.qualify);
    ASSERT_TRUE(std::filesystem::exists("data/spr/" + name + ".spr"));

    DrivingRig rig(false);
    OvalTrack(rig);
    Page* page = OpenEntryScreen(nullptr);
    EntryScreen* e = CurrentEntryScreen;
    RequestReplay(name.c_str(), 0);
    // Open: the oval is loaded already, so the replay is ready at once.
    page = page->Step(page);
    ASSERT_EQ(e->Child, nullptr) << PendingMessageBox.text;
    EXPECT_EQ(e->ReplayState, ENTRY_REPLAY_READY);
    page = page->Step(page);
    ASSERT_NE(CurrentRaceView, nullptr);
    EXPECT_EQ(CurrentRaceView->HostPage, page);
    EXPECT_EQ(CurrentRaceView->MenuReplayMode, 1);
    EXPECT_EQ(e->RaceViewFlag, 1);
    EXPECT_EQ(GameState, GAME_REPLAY);
    EXPECT_EQ(SessionType, c.sessionType);
    for (int frame = 0; frame < 20; ++frame) {
      FrameStepMs = FrameRealMs = 20;
      TotalTimeMs += 20;
      page = page->Step(page);
    }
    ASSERT_NE(CurrentRaceView, nullptr);

    // A start marker placed during the replay.
    LayoutState = LayoutStatus();
    int needsBody = 0;
    const LayoutObjectRecord start = {0, 0, 0, 0x80, 0, 128};
    ASSERT_EQ(AddLayoutObject(start, 0, 0, &needsBody), 1);
    ASSERT_EQ(CurrentWorld->layoutObjectCount, 1);

    // Leaving the race view: the layout objects go and the menu is back.
    const int objects = CurrentWorld->objectCount - CurrentWorld->layoutObjectCount;
    LeaveRaceView();
    page = page->Step(page);
    EXPECT_EQ(CurrentRaceView, nullptr);
    EXPECT_EQ(e->RaceViewFlag, 0);
    EXPECT_EQ(CurrentWorld->layoutObjectCount, 0);
    EXPECT_EQ(CurrentWorld->objectCount, objects);
    EXPECT_EQ(GameState, GAME_MENUS);
    EXPECT_EQ(EntryScreenIdle(), 1);
    CurrentWorld = rig.world();
    FreeRootPage(page);
    ResetSprState();
  }
}

// A multiplayer replay recorded by a guest that joined a race in progress:
// the kit's replay made into one (its start flag set, a race clock of 2000
// with every record 2000 frames later, three laps in the first car's
// stored state). Played from the entry page, it starts at that clock with
// the stored state and plays to its end.
TEST_F(EntryReplayTest, AReplayOfARaceJoinedInProgressStartsAtItsClockWithItsCarsStates) {
  const std::string root = std::filesystem::current_path().string();
  std::string error;
  ASSERT_EQ(WriteKitMpReplay(root, &error), 1) << error;
  const std::string path = std::string("data/mpr/") + KIT_MP_REPLAY_NAME + ".mpr";
  std::vector<unsigned char> f = ReadWholeFile(path);
  ASSERT_GT(f.size(), (size_t)MPR_START_INFO_AT);
  constexpr int CLOCK = 2000;
  f[9] = 1;
  size_t at = MPR_START_INFO_AT;
  bool stateFound = false;
  for (;;) {
    ASSERT_LT(at + 1, f.size());
    const int n = f[at];
    const int type = n > 0 ? f[at + 1] : 0;
    if (type == 59 && f[at + 2] == 0) {   // the stored states from slot 0: laps at 4
      f[at + 1 + 4 + 4] = 3;
      f[at + 1 + 4 + 5] = 0;
      stateFound = true;
    }
    at += 1 + (size_t)n;
    if (type == 19) break;
  }
  ASSERT_TRUE(stateFound);
  ASSERT_EQ(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | f[at + 3] << 24, 0);
  f[at] = CLOCK & 255;
  f[at + 1] = CLOCK >> 8;
  at += 4;
  int records = 0;
  while (at + 4 <= f.size() && f[at + 2] != MPR_END) {
    const int frame = (f[at] | f[at + 1] << 8) + CLOCK;
    f[at] = (unsigned char)frame;
    f[at + 1] = (unsigned char)(frame >> 8);
    const int kind = f[at + 2];
    at += 4;
    at += kind == MPR_POSITION ? MPR_POS_BYTES : 2 + (size_t)(f[at] | f[at + 1] << 8);
    ++records;
  }
  ASSERT_GT(records, 10);
  WriteWholeFile(path, f);

  World* track = LoadKitTrack(0, root + "/data");
  ASSERT_NE(track, nullptr);
  World* before = CurrentWorld;
  CurrentWorld = track;
  snprintf(Config.mapName, sizeof Config.mapName, "%s", TrackNames[0]);
  Page* page = OpenEntryScreen(nullptr);
  RequestReplay(KIT_MP_REPLAY_NAME, 1);
  // The kit track's meshes are still to be built, and the replay's skins are
  // not in this data folder: the skin window's question is declined.
  for (int i = 0; i < 100000 && !CurrentRaceView && CurrentEntryScreen->ReplayState != ENTRY_REPLAY_IDLE; ++i) {
    if (CurrentEntryScreen->ReplayState == ENTRY_REPLAY_SKINS && InputFocus == CurrentEntryScreen->Child) {
      int escape = 27;
      InputFocus->OnInput(InputFocus, PAGE_EVENT_KEY, &escape);
    }
    page = page->Step(page);
  }
  ASSERT_NE(CurrentRaceView, nullptr) << PendingMessageBox.text << " state " << CurrentEntryScreen->ReplayState
                                      << " child " << (void*)CurrentEntryScreen->Child;
  RaceView* view = CurrentRaceView;
  RaceSession* s = CurrentRaceSession;
  ASSERT_NE(s, nullptr);
  EXPECT_GE(s->stepClock, (uint32_t)CLOCK);
  EXPECT_LT(s->stepClock, (uint32_t)CLOCK + 100);
  ASSERT_NE(s->slots[0].car, nullptr);
  EXPECT_EQ(s->slots[0].car->lapsConfirmed, 3);
  EXPECT_EQ(s->slots[0].car->lapsDone, 3);
  const FixedVector start = s->slots[0].car->position;
  double furthest = 0;
  for (int frame = 0; frame < 8 * KIT_MP_REPLAY_TICKS && CurrentRaceView == view; ++frame) {
    FrameStepMs = FrameRealMs = 10;
    TotalTimeMs += 10;
    page = page->Step(page);
    if (CurrentRaceView != view || CurrentRaceSession != s || !s->slots[0].car) break;
    const FixedVector p = s->slots[0].car->position;
    furthest = std::max(furthest, std::hypot((p.x - start.x) / 65536.0, (p.y - start.y) / 65536.0));
  }
  EXPECT_EQ(CurrentRaceView, nullptr) << "the replay never ended";
  EXPECT_GT(furthest, 30.0);
  EXPECT_EQ(CountLines("Corrupted file"), 0);
  FreeRootPage(page);
  MprStop();
  if (CurrentRaceSession) {
    CurrentRaceSession->ReleaseCars();
    delete CurrentRaceSession;
    CurrentRaceSession = nullptr;
  }
  CurrentWorld = before;
  delete track;
}

TEST_F(EntryReplayTest, AReplayOnAnotherTrackLoadsItShowingOnlyTheLoadersStep) {
  World* away = LoadKitTrack(0, "data");
  ASSERT_NE(away, nullptr);
  Record("Away", 0, away, TrackNames[0]);
  delete away;

  DrivingRig rig(false);
  OvalTrack(rig);
  CurrentWorld = nullptr;   // the rig keeps its oval; the replay's track loads anew
  Page* page = OpenEntryScreen(nullptr);
  EntryScreen* e = CurrentEntryScreen;
  RequestReplay("Away", 0);
  SkipDrawing = 0;
  ResetButtonList();
  int loadingFrames = 0;
  for (int frame = 0; frame < 100000 && e->ReplayState != ENTRY_REPLAY_READY; ++frame) {
    ClearButtons();
    page = page->Step(page);
    ASSERT_EQ(e->Child, nullptr) << PendingMessageBox.text;
    if (e->ReplayState != ENTRY_REPLAY_LOADING) continue;
    ++loadingFrames;
    ASSERT_NE(CurrentWorld, nullptr);
    EXPECT_EQ(strncmp(CurrentWorld->shortName, TrackNames[0], 2), 0);
    // While the track loads the menu shows only the loader's step.
    EXPECT_STRNE(e->LoadingText, "");
    std::string texts;
    for (int i = 0; i < ButtonList.Count; ++i)
      if (ButtonList.Buttons[i].Text.pointer) texts += std::string(ButtonList.Buttons[i].Text.Text()) + "|";
    EXPECT_EQ(texts, std::string(e->LoadingText) + "|" + Texts[TX_3A_EXIT_BTN] + "|") << frame;
  }
  EXPECT_GT(loadingFrames, 1);
  ASSERT_EQ(e->ReplayState, ENTRY_REPLAY_READY);
  // Its meshes too: the world draws nothing while they are rebuilt.
  EXPECT_FALSE(CurrentWorld->LoaderBusy());
  SkipDrawing = 1;
  page = page->Step(page);
  ASSERT_NE(CurrentRaceView, nullptr);
  EXPECT_EQ(CurrentRaceView->MenuReplayMode, 1);
  EXPECT_EQ(GameState, GAME_REPLAY);
  EXPECT_EQ(SessionType, 1);

  LeaveRaceView();
  page = page->Step(page);
  EXPECT_EQ(CurrentRaceView, nullptr);
  EXPECT_EQ(EntryScreenIdle(), 1);
  FreeRootPage(page);
  delete CurrentWorld;
  CurrentWorld = rig.world();
  ResetSprState();
}

// A replay that lists a skin not on disk (as every replay of a fresh install
// does): the skin window it opens is stepped while the replay waits, Escape
// there closes it and the replay plays; the exit question asked while the
// replay is on its way is answered first, and "no" lets the replay go on.
TEST_F(EntryReplayTest, AReplayMissingASkinWaitsForTheSkinWindowThenPlays) {
  ASSERT_EQ(AddMissingSkin("XRG_NotOnDisk"), 1);
  Record("Skins", 0);
  ClearMissingSkins();
  ASSERT_TRUE(std::filesystem::exists("data/spr/Skins.spr"));

  DrivingRig rig(false);
  OvalTrack(rig);
  Page* page = OpenEntryScreen(nullptr);
  EntryScreen* e = CurrentEntryScreen;
  auto key = [&](int code) {
    ASSERT_NE(InputFocus, nullptr);
    InputFocus->OnInput(InputFocus, PAGE_EVENT_KEY, &code);
  };
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      FrameStepMs = FrameRealMs = 20;
      TotalTimeMs += 20;
      page = page->Step(page);
    }
  };

  // Escape before the replay opens: the question waits for its answer and
  // the replay waits for the question.
  RequestReplay("Skins", 0);
  key(27);
  ASSERT_NE(e->Child, nullptr);
  Page* question = e->Child;
  frames(5);
  EXPECT_EQ(e->ReplayState, ENTRY_REPLAY_OPEN);
  EXPECT_EQ(e->Child, question);
  key('N');
  frames(1);
  ASSERT_NE(e->Child, question);

  // The skin window: stepped frame after frame while the replay waits.
  ASSERT_EQ(e->ReplayState, ENTRY_REPLAY_SKINS);
  ASSERT_TRUE(IsSkinDownloadWindow(e->Child));
  EXPECT_EQ(MissingSkinCount, 1);
  frames(10);
  EXPECT_EQ(e->ReplayState, ENTRY_REPLAY_SKINS);
  EXPECT_EQ(CurrentRaceView, nullptr);
  ASSERT_EQ(InputFocus, e->Child);
  key(27);
  frames(1);
  EXPECT_EQ(e->Child, nullptr);
  EXPECT_EQ(e->ReplayState, ENTRY_REPLAY_READY);
  frames(1);
  ASSERT_NE(CurrentRaceView, nullptr);
  EXPECT_EQ(CurrentRaceView->MenuReplayMode, 1);
  EXPECT_EQ(GameState, GAME_REPLAY);
  frames(20);
  EXPECT_NE(CurrentRaceView, nullptr);

  LeaveRaceView();
  frames(1);
  EXPECT_EQ(CurrentRaceView, nullptr);
  EXPECT_EQ(EntryScreenIdle(), 1);
  FreeRootPage(page);
  CurrentWorld = rig.world();
  ClearMissingSkins();
  ResetSprState();
}

// The intro on the replay's track: the track loads, the logo fades in and
// out, the replay plays in an intro-mode race view for 37 s (again from its
// start when it ends) and the menu follows.
TEST_F(EntryReplayTest, TheIntroPlaysAFittingReplayForItsTimeThenGivesTheMenu) {
  // The intro builds the loaded track's meshes before it shows it: a device
  // to build them on.
  ASSERT_TRUE(OpenRecordingDevice());
  World* away = LoadKitTrack(0, "data");
  ASSERT_NE(away, nullptr);
  Record("Attract", 0, away, TrackNames[0]);
  delete away;

  DrivingRig rig(false);
  OvalTrack(rig);
  CurrentWorld = nullptr;   // the intro loads the replay's track itself
  snprintf(Config.mapName, sizeof Config.mapName, "%s", TrackNames[0]);
  Config.defaultLighting = 0;
  RaceTrackName[0] = 0;
  Config.firstTime = 0;   // the entry screen follows, not the first-start wizard
  Page* page = OpenIntroScreen(nullptr);
  Page* const intro = page;
  auto frame = [&] {
    FrameStepMs = FrameRealMs = 100;
    TotalTimeMs += 100;
    page = page->Step(page);
  };
  int frames = 0;
  while (IntroState(page) != INTRO_REPLAY && frames < 100000) {
    frame();
    ++frames;
    ASSERT_EQ(page, intro);
  }
  ASSERT_EQ(IntroState(page), INTRO_REPLAY);
  EXPECT_STREQ(IntroChosenReplay(page), "Attract");
  ASSERT_NE(CurrentRaceView, nullptr);
  EXPECT_EQ(CurrentRaceView->IntroMode, 1);
  EXPECT_EQ(CurrentRaceView->HostPage, page);
  EXPECT_EQ(GameState, GAME_REPLAY);
  for (int i = 0; i < 369; ++i) {
    frame();
    ASSERT_EQ(page, intro) << i;
    ASSERT_NE(CurrentRaceView, nullptr) << i;
    // In step for as long as the recording (3 s) lasts.
    if (i < 25) ASSERT_EQ(ReplayOutOfSync, 0) << i;
  }
  frame();
  EXPECT_EQ(CurrentRaceView, nullptr);
  EXPECT_EQ(page, CurrentEntryScreen);
  EXPECT_EQ(GameState, GAME_MENUS);
  EXPECT_EQ(CurrentWorld->layoutObjectCount, 0);
  EXPECT_EQ(CurrentWorld->loaderState, 0);   // the meshes were built
  FreeRootPage(page);
  delete CurrentWorld;
  CurrentWorld = rig.world();
  ResetSprState();
  DestroyWorldLightMap();   // the replay's end made a flat one on this test's device
  CloseRecordingDevice();
}

// The kit's multiplayer replay with bytes of its records flipped, chosen
// from the entry screen's multiplayer list: each copy ends with the file
// named as damaged, never with a car placed off the world ("Follower could
// not find position") or a replay that waits for ever; the file is left as
// it was. The intact copy plays to its end.
TEST_F(EntryReplayTest, AMultiplayerReplayWithFlippedBytesIsNamedAsDamaged) {
  const std::string root = std::filesystem::current_path().string();
  std::string error;
  ASSERT_EQ(WriteKitMpReplay(root, &error), 1) << error;
  const std::vector<unsigned char> good = ReadWholeFile(std::string("data/mpr/") + KIT_MP_REPLAY_NAME + ".mpr");
  // The records after the start information and the race clock: the first
  // position record.
  size_t at = MPR_START_INFO_AT;
  for (int type = 0; type != 19; at += 1 + (size_t)good[at]) {
    ASSERT_LT(at + 1, good.size());
    type = good[at] > 0 ? good[at + 1] : 0;
  }
  at += 4;
  size_t pos = 0;
  for (size_t r = at; r + 4 <= good.size() && good[r + 2] != MPR_END && !pos;
       r += 4 + (good[r + 2] == MPR_POSITION ? MPR_POS_BYTES : 2 + (size_t)(good[r + 4] | good[r + 5] << 8)))
    if (good[r + 2] == MPR_POSITION) pos = r;
  ASSERT_GT(pos, 0u);
  const size_t data = pos + 4;   // the position record: place at 12, axes at 24, speed at 36

  struct Case {
    const char* what;
    size_t at;
    unsigned char flip;
    bool unknownKind;
  };
  const Case cases[] = {
      {"intact", 0, 0, false},
      {"a car's place 16 km off", data + 15, 0x40, false},
      {"a speed of 10^19 m/s", data + 39, 0x40, false},
      {"an axis that is no unit", data + 25, 0x40, false},
      {"a record's frame 256 on", pos + 1, 0x01, false},
      {"a record's frame 32768 on", pos + 1, 0x80, false},
      {"a record of connection 64", pos + 3, 0x40, false},
      {"a position record read as the end", pos + 2, 0x01, false},
      {"a position record of an unknown kind", pos + 2, 0x04, true},
      {"the end record of frame 1", good.size() - 4, 0x01, false},
  };
  World* track = LoadKitTrack(0, root + "/data");
  ASSERT_NE(track, nullptr);
  World* before = CurrentWorld;
  CurrentWorld = track;
  snprintf(Config.mapName, sizeof Config.mapName, "%s", TrackNames[0]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bad = good;
    if (c.flip) bad[c.at] ^= c.flip;
    WriteWholeFile("data/mpr/Flip.mpr", bad);
    ResetMessageLines();
    PendingMessageBox.text[0] = 0;
    Page* page = OpenEntryScreen(nullptr);
    RequestReplay("Flip", 1);
    // The replay's skins are not in this data folder: the skin window's
    // question is declined.
    for (int i = 0; i < 100000 && !CurrentRaceView && CurrentEntryScreen->ReplayState != ENTRY_REPLAY_IDLE; ++i) {
      if (CurrentEntryScreen->ReplayState == ENTRY_REPLAY_SKINS && InputFocus == CurrentEntryScreen->Child) {
        int escape = 27;
        InputFocus->OnInput(InputFocus, PAGE_EVENT_KEY, &escape);
      }
      page = page->Step(page);
    }
    RaceView* view = CurrentRaceView;
    ASSERT_NE(view, nullptr) << PendingMessageBox.text;
    uint32_t clock = 0;
    for (int frame = 0; frame < 4 * KIT_MP_REPLAY_TICKS && CurrentRaceView == view; ++frame) {
      FrameStepMs = FrameRealMs = 10;
      TotalTimeMs += 10;
      if (CurrentRaceSession) clock = CurrentRaceSession->stepClock;
      page = page->Step(page);
    }
    EXPECT_EQ(CurrentRaceView, nullptr) << "the replay never ended";
    EXPECT_EQ(CountLines("Follower could not find position"), 0);
    EXPECT_EQ(CountLines("Corrupted file data\\mpr\\Flip.mpr"), c.flip ? 1 : 0);
    EXPECT_EQ(CountLines("Unknown MPR packet type"), c.unknownKind ? 1 : 0);
    if (!c.flip) EXPECT_GE(clock, (uint32_t)KIT_MP_REPLAY_TICKS - 200);
    EXPECT_EQ(ReadWholeFile("data/mpr/Flip.mpr"), bad);
    FreeRootPage(page);
    MprStop();
    if (CurrentRaceSession) {
      CurrentRaceSession->ReleaseCars();
      delete CurrentRaceSession;
      CurrentRaceSession = nullptr;
    }
  }
  CurrentWorld = before;
  delete track;
}

// What a user does in one run: from "Replays" a single-player replay,
// watched and left, then the multiplayer list and its replay, played to its
// end (the list comes back); back to the menu, "Single player": the player
// joins, an AI driver is added and "GO" starts the race. Then "Multiplayer":
// a new local game that a guest (a machine of its own) joins and adds its
// driver to; the game ended, a game hosted elsewhere (a dedicated zvr) is
// joined and the player is seen there. No replay leaves its multiplayer
// state (connections, host flag, the recorded host's rules) for the races
// after it.
TEST_F(EntryReplayTest, AfterAReplayOfEachKindARaceIsPutTogetherAloneHostedAndJoined) {
  const std::string root = std::filesystem::current_path().string();
  std::string error;
  ASSERT_EQ(WriteKitMpReplay(root, &error), 1) << error;
  World* track = LoadKitTrack(0, root + "/data");
  ASSERT_NE(track, nullptr);
  Record("Solo", 0, track, TrackNames[0]);
  World* before = CurrentWorld;
  CurrentWorld = track;
  snprintf(Config.mapName, sizeof Config.mapName, "%s", TrackNames[0]);
  snprintf(RaceTrackName, sizeof RaceTrackName, "%s", TrackNames[0]);
  snprintf(SelectedCar, sizeof SelectedCar, "%s", CarNames[KIT_CLASS_TYPES[1]]);
  // The player's name (writing the kit's replay put the settings back).
  snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "Driver");
  std::filesystem::create_directories("data/misc");
  MultiplayerHostFlag = 1;   // as the program starts: its own host
  SetAllowedCars(0x3FFFF, 0);
  // The screens draw their buttons: a device to draw on.
  ASSERT_TRUE(OpenRecordingDevice());
  ScreenScale = 1.0f;
  ScreenWidth = RenderWidth = 1024;
  ScreenHeight = RenderHeight = 768;

  Page* page = OpenEntryScreen(nullptr);
  EntryScreen* e = CurrentEntryScreen;
  SkipDrawing = 0;
  // One frame; the skin window a replay opens (its skins are not in this
  // folder) is answered with Escape.
  auto frame = [&] {
    FrameStepMs = FrameRealMs = 10;
    TotalTimeMs += 10;
    ClearButtons();
    SysResetRecordingGraphics();   // the recording device keeps one frame
    page = page->Step(page);
    if (e->ReplayState == ENTRY_REPLAY_SKINS && InputFocus == e->Child) {
      int escape = 27;
      InputFocus->OnInput(InputFocus, PAGE_EVENT_KEY, &escape);
    }
  };
  auto button = [&](const char* text) -> const Button* {
    for (int i = 0; i < 3; ++i) {
      for (int b = 0; b < ButtonList.Count; ++b)
        if (ButtonList.Buttons[b].Text.pointer && ButtonList.Buttons[b].Owner &&
            !strcmp(ButtonList.Buttons[b].Text.Text(), text))
          return &ButtonList.Buttons[b];
      frame();
    }
    return nullptr;
  };
  auto click = [&](const char* text) {
    const Button* b = button(text);
    ASSERT_NE(b, nullptr) << text;
    b->Callback(b->Owner, 1, b->Value.Int());
    frame();
  };
  // Frames until the race view of the replay has gone, at most n.
  auto playOut = [&](int n) {
    for (int i = 0; i < n && CurrentRaceView; ++i) frame();
  };

  // The single-player list: "Solo", watched a while, then left.
  frame();
  click(Texts[TX_3G_REPL_SEL]);
  ASSERT_NE(e->Child, nullptr);
  click("Solo");
  for (int i = 0; i < 100000 && !CurrentRaceView && e->ReplayState != ENTRY_REPLAY_IDLE; ++i) frame();
  ASSERT_NE(CurrentRaceView, nullptr) << PendingMessageBox.text;
  EXPECT_EQ(GameState, GAME_REPLAY);
  for (int i = 0; i < 50; ++i) frame();
  LeaveRaceView();
  frame();
  ASSERT_EQ(CurrentRaceView, nullptr);
  ASSERT_NE(e->Child, nullptr) << "the list after the replay";

  // The multiplayer list: the kit's replay, played to its end.
  click((std::string("\x9B ") + Texts[TX_3A_TIT_MPRS]).c_str());
  click(KIT_MP_REPLAY_NAME);
  for (int i = 0; i < 100000 && !CurrentRaceView && e->ReplayState != ENTRY_REPLAY_IDLE; ++i) frame();
  ASSERT_NE(CurrentRaceView, nullptr) << PendingMessageBox.text;
  EXPECT_EQ(MultiplayerReplayPlaying, 1);
  playOut(8 * KIT_MP_REPLAY_TICKS);
  ASSERT_EQ(CurrentRaceView, nullptr) << "the replay never ended";
  ASSERT_NE(e->Child, nullptr) << "the list after the replay";
  click("back");
  ASSERT_EQ(e->Child, nullptr);
  EXPECT_EQ(MultiplayerActive, 0);
  EXPECT_EQ(MultiplayerReplayPlaying, 0);

  // "Single player": the player's own driver, an AI driver, "GO".
  click(Texts[TX_3A_SPSELECT]);
  ASSERT_NE(SetupScreen, nullptr);
  RaceSession* session = CurrentRaceSession;
  ASSERT_NE(session, nullptr);
  for (int i = 0; i < 300 && session->slotCount < 1; ++i) frame();
  ASSERT_EQ(session->slotCount, 1) << "the player never joined";
  EXPECT_EQ(session->slots[0].info.kind, PLAYER_LOCAL_HUMAN);
  click("add AI driver");
  for (int i = 0; i < 300 && session->slotCount < 2; ++i) frame();
  ASSERT_EQ(session->slotCount, 2) << "the AI driver never joined";
  EXPECT_EQ(session->slots[1].info.kind, PLAYER_LOCAL_AI);
  click("GO");
  for (int i = 0; i < 300 && !CurrentRaceView; ++i) frame();
  ASSERT_NE(CurrentRaceView, nullptr) << "no race";
  EXPECT_EQ(GameState, GAME_RACING);
  ASSERT_NE(session->slots[1].car, nullptr);
  const uint32_t clock = session->stepClock;
  for (int i = 0; i < 300 && session->stepClock <= clock; ++i) frame();
  EXPECT_GT(session->stepClock, clock) << "the race stands still";
  LeaveRaceView();
  frame();
  EXPECT_EQ(CurrentRaceView, nullptr);
  int q = 'Q';
  InputFocus->OnInput(InputFocus, PAGE_EVENT_KEY, &q);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(SetupScreen, nullptr);
  EXPECT_EQ(e->Child, nullptr);

  // A game hosted elsewhere, started now: it is online by the time this
  // machine's own game has ended.
  const std::string farFolder = root + "/far";
  std::filesystem::create_directories(farFolder);
  ASSERT_EQ(WriteTestKit(farFolder, &error), 1) << error;
  const std::string farCfg = "Log Messages 1\n";
  WriteWholeFile(farFolder + "/cfg.txt", std::vector<unsigned char>(farCfg.begin(), farCfg.end()));
  const int farPort = FreePort();
  ASSERT_GT(farPort, 0);
  ZvrProcess far(farFolder,
                 {"/host=Far", "/dedicated=invisible", "/usemaster=no", "/ip=127.0.0.1",
                  "/port=" + std::to_string(farPort)},
                 {"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  const std::string farStatus = farFolder + "/host" + std::to_string(farPort) + ".txt";

  // From here another machine keeps pace: frames follow the real clock. A
  // bound on each wait only stops a hang.
  uint32_t lastMs = SysMilliseconds();
  auto liveFrame = [&] {
    SysSleep(2);
    const uint32_t now = SysMilliseconds();
    const int ms = std::clamp((int)(now - lastMs), 1, 100);
    lastMs = now;
    NowMs = now;
    FrameStepMs = FrameRealMs = ms;
    TotalTimeMs += (uint32_t)ms;
    ClearButtons();
    SysResetRecordingGraphics();
    page = page->Step(page);
  };
  auto liveUntil = [&](const std::function<bool()>& done) {
    const uint32_t start = SysMilliseconds();
    while (!done() && SysMilliseconds() - start < 300000) liveFrame();
    return done();
  };
  auto popup = [] { return std::string(MessagePopup.IsOpen ? MessagePopup.Text : ""); };
  auto answerYes = [&] {
    ASSERT_NE(InputFocus, nullptr);
    int yes = 'Y';
    InputFocus->OnInput(InputFocus, PAGE_EVENT_KEY, &yes);
  };

  // "Multiplayer", "Start new game", "GO": a local game on a free port.
  const int hostPort = FreePort();
  ASSERT_GT(hostPort, 0);
  snprintf(Config.gameName, sizeof Config.gameName, "Replay host");
  snprintf(Config.gameIp, sizeof Config.gameIp, "127.0.0.1");
  snprintf(Config.gamePort, sizeof Config.gamePort, "%d", hostPort);
  Config.connToMaster = 0;
  click(Texts[TX_3A_MPSELECT]);
  click(Texts[TX_3A_STARTNEW]);
  ASSERT_NE(CurrentHostScreen, nullptr);
  click(Texts[TX_3A_CAPITLGO]);
  ASSERT_TRUE(liveUntil([] { return SetupScreen != nullptr; })) << popup();
  EXPECT_EQ(MultiplayerActive, 1);
  EXPECT_EQ(MultiplayerHostFlag, 1);
  EXPECT_EQ(MultiplayerReplayPlaying, 0);
  EXPECT_EQ(SlotLimit, 24);
  session = CurrentRaceSession;
  ASSERT_NE(session, nullptr);
  auto slotOf = [&](const char* name) {
    for (int i = 0; i < session->slotCount; ++i)
      if (!strcmp(session->slots[i].info.name, name)) return i;
    return -1;
  };
  {
    // The guest joins and adds its driver: on this host's grid.
    const std::string guestFolder = root + "/guest";
    std::filesystem::create_directories(guestFolder);
    ASSERT_EQ(WriteTestKit(guestFolder, &error), 1) << error;
    scriptedguest::GuestSetup setup;
    setup.folder = guestFolder;
    setup.name = "Gus";
    setup.port = std::to_string(hostPort);
    scriptedguest::ScriptedGuest guest(setup);
    ASSERT_TRUE(liveUntil([&] { return ConnectionCount == 2 && !guest.Lines("joined ").empty(); }))
        << guest.Transcript() << popup();
    guest.Type("/join");
    ASSERT_TRUE(liveUntil([&] { return slotOf("Gus") >= 0; })) << guest.Transcript();
    EXPECT_EQ(session->slots[slotOf("Gus")].info.connectionIndex, 1);
    EXPECT_GE(slotOf("Driver"), 0);

    // "end game", yes: the game is over; the guest quits.
    click(Texts[TX_3A_ENDGMBTN]);
    answerYes();
    ASSERT_TRUE(liveUntil([] { return SetupScreen == nullptr; }));
    EXPECT_EQ(MultiplayerActive, 0);
    EXPECT_EQ(guest.Quit(), 0) << guest.Transcript();
  }

  // "Join specific game" on the game hosted elsewhere: the player is seen
  // there.
  ASSERT_TRUE(liveUntil([&] { return ReadTextFile(farStatus).find("status=") != std::string::npos; }))
      << far.Log() << far.Stderr();
  Config.addressName = 0;
  snprintf(Config.serverIp, sizeof Config.serverIp, "127.0.0.1");
  snprintf(Config.serverPort, sizeof Config.serverPort, "%d", farPort);
  click(Texts[TX_3A_JOINGAME]);
  ASSERT_NE(CurrentJoinScreen, nullptr);
  click(Texts[TX_3A_CAPITLOK]);
  ASSERT_TRUE(liveUntil([] { return SetupScreen != nullptr || MessagePopup.IsOpen; }));
  ASSERT_NE(SetupScreen, nullptr) << popup();
  EXPECT_EQ(MultiplayerHostFlag, 0);
  EXPECT_EQ(OwnConnectionIndex, 1);
  EXPECT_STREQ(JoinedHostName, "Far");
  ASSERT_TRUE(liveUntil([&] { return ReadTextFile(farStatus).find("conn=Driver\n") != std::string::npos; }))
      << ReadTextFile(farStatus);

  // "leave", yes; the menu, "back": the entry screen again.
  click(Texts[TX_3A_LEAVEBTN]);
  answerYes();
  ASSERT_TRUE(liveUntil([] { return SetupScreen == nullptr; }));
  EXPECT_EQ(MultiplayerActive, 0);
  ASSERT_TRUE(liveUntil([&] { return ReadTextFile(farStatus).find("guests=0\n") != std::string::npos; }))
      << ReadTextFile(farStatus);
  far.Signal(SIGTERM);
  EXPECT_EQ(far.Wait(), 0) << far.Stderr();
  click("back");
  // The menu closes once its connections' threads have finished.
  EXPECT_TRUE(liveUntil([&] { return e->Child == nullptr; }));
  EXPECT_EQ(EntryScreenIdle(), 1);

  FreeRootPage(page);
  SkipDrawing = 1;
  CurrentWorld = before;
  delete track;
  DestroyWorldLightMap();   // the races made it on this test's device
  CloseRecordingDevice();
}

}  // namespace

}  // namespace entryreplay_tests
