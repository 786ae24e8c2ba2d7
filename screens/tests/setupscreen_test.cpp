// The race setup screen, its actions and the track choice: the single-player
// path from the entry screen's choice to a running race, the actions as the
// packets they send, the race start's rule and the track choice's outcomes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/cartables.h"
#include "core/window.h"
#include "platform/clock.h"
#include "core/colours.h"
#include "core/texts.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/hostrequests.h"
#include "net/mpframe.h"
#include "net/raceactions.h"
#include "net/ringbuffer.h"
#include "net/session.h"
#include "net/transport.h"
#include "race/ainames.h"
#include "race/previews.h"
#include "race/raceservices.h"
#include "state/racesettings.h"
#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "race/trackchoice.h"
#include "screens/garage.h"
#include "screens/setupactions.h"
#include "screens/setuppreview.h"
#include "screens/setupscreen.h"
#include "screens/trackselect.h"
#include "tools/datakit/kitcars.h"
#include "tools/datakit/trackbuilder.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/racerig.h"
#include "ui/buttons.h"
#include "vehicle/car.h"
#include "world/layout.h"
#include "world/lightmap.h"
#include "world/world.h"
#include "tools/testing/observers.h"

namespace {

using Bytes = std::vector<uint8_t>;

void ClearBundle() { PacketBundle[0] = BUNDLE_HEADER_BYTES; }

// The join requests (packet 3) this machine sent to itself as host.
std::vector<Bytes> JoinRequests;
void RecordJoins(const uint8_t* packet, int length, int sender) {
  if (length == PLAYER_INFO_PACKET_BYTES && packet[0] == 3 && sender == 0)
    JoinRequests.emplace_back(packet, packet + length);
}

const Button* FindButton(const char* text) {
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    if (b.Text.pointer && strcmp(b.Text.Text(), text) == 0) return &b;
  }
  return nullptr;
}

void Click(const Button* b, int press = 1) {
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->Owner, nullptr);
  b->Callback(b->Owner, press, b->Value.Int());
}

class SetupScreenTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    MultiplayerHostFlag = 1;   // single player is its own host
    TrackChoiceValid = 0;
    TrackChangeStage = 0;
    SessionReadyFlag = 0;
    SessionType = 0;
    RaceLaps = RaceWind = RaceQualifyMinutes = 0;
    ClearBundle();
  }
  void TearDown() override {
    ReceivedPacketObserver = nullptr;
    ClearBundle();
    RaceTest::TearDown();
  }
};

// The actions as the packets they send, and where they stop sending.
TEST_F(SetupScreenTest, ActionsSendTheirPackets) {
  struct Case {
    const char* what;
    int laps, wind, qualify;
    void (*action)(Page*, int, int);
    int press, value;
    Bytes sent;   // empty: nothing sent
  } cases[] = {
      {"wind up", 0, 1, 0, WindButton, 1, 1, {29, 2, 0, 0}},
      {"wind up at high", 0, 2, 0, WindButton, 1, 1, {}},
      {"wind down at none", 0, 0, 0, WindButton, 1, 0, {}},
      {"wind down", 0, 2, 0, WindButton, 1, 0, {29, 1, 0, 0}},
      {"laps +10 at 235", 235, 0, 0, RaceLengthButton, PRESS_RIGHT, 1, {28, 0, 238, 0}},
      {"laps up at 238", 238, 0, 0, RaceLengthButton, 1, 1, {}},
      {"laps -10 at 5", 5, 0, 0, RaceLengthButton, PRESS_RIGHT, 0, {28, 0, 0, 0}},
      {"laps down at 0", 0, 0, 0, RaceLengthButton, 1, 0, {}},
      {"laps up", 3, 0, 0, RaceLengthButton, 1, 1, {28, 0, 4, 0}},
      {"qualify +1", 0, 0, 0, QualifyButton, 1, 1, {27, 1, 0, 0}},
      {"qualify +10 at 55", 0, 0, 55, QualifyButton, PRESS_RIGHT, 1, {27, 60, 0, 0}},
      {"qualify up at 60", 0, 0, 60, QualifyButton, 1, 1, {}},
      {"qualify -10 at 3", 0, 0, 3, QualifyButton, PRESS_RIGHT, 0, {27, 0, 0, 0}},
      {"qualify down at 0", 0, 0, 0, QualifyButton, 1, 0, {}},
      {"ready", 0, 0, 0, SetReadyButton, 1, 1, {14, 1, 0, 0}},
      {"cancel", 0, 0, 0, SetReadyButton, 1, 0, {14, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ClearBundle();
    RaceLaps = c.laps;
    RaceWind = c.wind;
    RaceQualifyMinutes = c.qualify;
    c.action(nullptr, c.press, c.value);
    std::vector<Bytes> sent = BundlePackets();
    if (c.sent.empty()) {
      EXPECT_TRUE(sent.empty()) << c.what;
    } else {
      ASSERT_EQ(sent.size(), 1u) << c.what;
      EXPECT_EQ(sent[0], c.sent) << c.what;
    }
  }
}

// Actions the session state forbids send nothing and say why.
TEST_F(SetupScreenTest, RefusalsSayWhyAndSendNothing) {
  RaceSession session;
  CurrentRaceSession = &session;
  strcpy(SelectedCar, CarNames[0]);
  struct Case {
    const char* what;
    int busy, sessionType;
    const char* selected;
    void (*action)(Page*, int, int);
    int value;
    const char* line;
  } cases[] = {
      {"ready while connecting", 1, 0, CarNames[0], SetReadyButton, 1, "Can't set ready - a player is connecting"},
      {"AI during a race", 0, 1, CarNames[0], AddAiButton, 1, "A race is in progress"},
      {"join during a race", 0, 1, CarNames[0], JoinOrSwap, 0, "A race is in progress"},
      {"join without a car", 0, 0, "", JoinOrSwap, 0, "No car selected"},
      {"AI without a car", 0, 0, "", AddAiButton, 1, "No car selected"},
      {"AI while connecting", 1, 0, CarNames[0], AddAiButton, 1, "Can't add AI driver - a player is connecting"},
      {"swap while connecting", 1, 0, CarNames[0], JoinOrSwap, 1, "Can't swap position - a player is connecting"},
  };
  for (const Case& c : cases) {
    ClearBundle();
    ResetMessageLines();
    SessionBusy = c.busy;
    SessionType = c.sessionType;
    strcpy(SelectedCar, c.selected);
    c.action(nullptr, 1, c.value);
    EXPECT_TRUE(BundlePackets().empty()) << c.what;
    EXPECT_EQ(CountLines(c.line), 1) << c.what;
  }
  SessionBusy = 0;
  SessionType = 1;
  ResetMessageLines();
  session.AddSlot(Info("Someone", 0, PLAYER_LOCAL_HUMAN, 7));
  RemovePlayerButton(nullptr, 1, 0);
  EXPECT_EQ(CountLines("A race is in progress"), 1);
  SessionType = 0;
  RemovePlayerButton(nullptr, 1, 0);
  ASSERT_EQ(BundlePackets().size(), 1u);
  EXPECT_EQ(BundlePackets()[0], (Bytes{11, 0, 7, 0}));
  CurrentRaceSession = nullptr;
}

// "Garage" while the own driver carries an old plate removes that driver
// first, then asks for the pits.
TEST_F(SetupScreenTest, GarageWithAnOldPlateRemovesTheDriverFirst) {
  SetupScreenPage screen;
  SetupScreen = &screen;
  RaceSession session;
  CurrentRaceSession = &session;
  PlayerInfo info = Info("Driver", 0, PLAYER_LOCAL_HUMAN, 9);
  memcpy(info.plate, "OLD 1", 5);
  session.AddSlot(info);
  SetupAction(&screen, 1, 2);
  ASSERT_EQ(BundlePackets().size(), 2u);
  EXPECT_EQ(BundlePackets()[0], (Bytes{11, 0, 9, 0}));
  EXPECT_EQ(BundlePackets()[1], (Bytes{18, 0, 0, 0}));
  ClearBundle();
  memcpy(session.slots[0].info.plate, LocalPlayer.plate, 8);
  SetupAction(&screen, 1, 2);
  ASSERT_EQ(BundlePackets().size(), 1u);
  EXPECT_EQ(BundlePackets()[0], (Bytes{18, 0, 0, 0}));
  SetupScreen = nullptr;
  CurrentRaceSession = nullptr;
}

// The next AI name is the next one no slot carries; with all twelve in the
// race there is none.
TEST_F(SetupScreenTest, PickFreeAiNameSkipsUsedNamesAndWraps) {
  ResetAiNames();
  RaceSession session;
  CurrentRaceSession = &session;
  CurrentAiIndex = 5;
  EXPECT_EQ(PickFreeAiName(), 1);   // no slots: at once
  EXPECT_EQ(CurrentAiIndex, 5);
  for (int k : {10, 11, 0}) session.AddSlot(Info(AiNameTable[k].name, 0, PLAYER_LOCAL_AI, k + 1));
  CurrentAiIndex = 10;
  EXPECT_EQ(PickFreeAiName(), 1);
  EXPECT_EQ(CurrentAiIndex, 1);
  for (int k = 1; k < 10; ++k) session.AddSlot(Info(AiNameTable[k].name, 0, PLAYER_LOCAL_AI, k + 20));
  CurrentAiIndex = 4;
  EXPECT_EQ(PickFreeAiName(), 0);
  EXPECT_EQ(CurrentAiIndex, 4);
  CurrentRaceSession = nullptr;
}

// The race starts only when every connection that owns a slot is ready; no
// world starts a race session and nothing else.
TEST_F(SetupScreenTest, RaceStartsWhenEveryConnectionWithDriversIsReady) {
  struct Case {
    const char* what;
    int slots;             // slots of connection 0
    int connections;
    int ready0, ready1;
    int qualify;
    int sessionType;
  } cases[] = {
      {"no slots", 0, 1, 1, 0, 0, 0},
      {"own slot, not ready", 1, 1, 0, 0, 0, 0},
      {"own slot, ready", 1, 1, 1, 0, 0, 1},
      {"a guest without slots not ready", 1, 2, 1, 0, 0, 1},
      {"no world, qualifying set", 1, 1, 1, 0, 10, 1},
  };
  SetupScreenPage screen;   // the race starts on the setup screen only
  SetupScreen = &screen;
  for (const Case& c : cases) {
    RaceSession session;
    CurrentRaceSession = &session;
    for (int i = 0; i < c.slots; ++i) session.AddSlot(Info("Driver", 0, PLAYER_LOCAL_HUMAN, i + 1));
    ConnectionCount = c.connections;
    GameConnections[0].lobbyReady = (uint8_t)c.ready0;
    GameConnections[1].lobbyReady = (uint8_t)c.ready1;
    RaceLaps = 3;
    RaceQualifyMinutes = c.qualify;
    SessionType = 0;
    StartRaceWhenAllReady();
    EXPECT_EQ(SessionType, c.sessionType) << c.what;
    EXPECT_EQ(CurrentRaceView, nullptr) << c.what;
  }
  // A guest's slot blocks while that guest is not ready.
  RaceSession session;
  CurrentRaceSession = &session;
  session.AddSlot(Info("Guest", 1, PLAYER_REMOTE_HUMAN, 3));
  ConnectionCount = 2;
  GameConnections[0].lobbyReady = 1;
  GameConnections[1].lobbyReady = 0;
  SessionType = 0;
  StartRaceWhenAllReady();
  EXPECT_EQ(SessionType, 0);
  // Without the setup screen no race starts.
  GameConnections[1].lobbyReady = 1;
  SetupScreen = nullptr;
  StartRaceWhenAllReady();
  EXPECT_EQ(SessionType, 0);
  CurrentRaceSession = nullptr;
  ConnectionCount = 1;
}

// A track that cannot be opened leaves no world and an invalid choice.
TEST_F(SetupScreenTest, AFailedTrackChoiceLeavesNoWorld) {
  World* saved = CurrentWorld;
  CurrentWorld = nullptr;
  strcpy(Config.mapName, "");
  strcpy(RaceTrackName, "Nowhere");
  TrackChoiceValid = 1;
  ApplyTrackChoice();
  EXPECT_EQ(CurrentWorld, nullptr);
  EXPECT_EQ(TrackChoiceValid, 0);
  EXPECT_STREQ(Config.mapName, "Nowhere");
  PendingMessageBox = {};
  CurrentWorld = saved;
}

class SetupScreenRace : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    InitNamedColours();
    SysUseFakeClock(true, 0);
    TotalTimeMs = 0;
    ASSERT_TRUE(OpenRecordingDevice());
    ScreenScale = 1.0f;
    ScreenWidth = RenderWidth = 1024;
    ScreenHeight = RenderHeight = 768;
    std::filesystem::create_directories(folder_->path() + "/data/misc");
    track_ = LoadKitTrack(firstTrack_, folder_->path() + "/data");
    ASSERT_NE(track_, nullptr);
    // The kit's layouts (a layout sets the race length when it is
    // announced) only where a test writes them.
    std::filesystem::remove_all(folder_->path() + "/data/layout");
    std::filesystem::create_directories(folder_->path() + "/data/layout");
    CurrentWorld = track_;
    strcpy(Config.mapName, TrackNames[firstTrack_]);
    strcpy(RaceTrackName, TrackNames[firstTrack_]);
    RaceTrackConfig = 1;
    strcpy(SelectedCar, CarNames[KIT_CLASS_TYPES[1]]);
    SkipDrawing = 0;   // the screen adds its Buttons on frames it draws
    root_.Init(nullptr, RootStep, Page::DefaultKey, "entry", 0);
    ReceivedPacketObserver = RecordJoins;
    JoinRequests.clear();
    ResetAiNames();
  }
  void TearDown() override {
    if (SetupScreen) {
      if (CurrentRaceView) {
        RaceView::Stop(CurrentRaceView);
        Frame(10);
      }
      SetupScreen->Close();
      Frame(10);
    }
    root_.Child = nullptr;
    if (CurrentWorld == track_) CurrentWorld = nullptr;
    delete track_;
    FreeMaterial(&LogoMaterial);
    DestroyWorldLightMap();   // the race made it on this test's device
    CloseRecordingDevice();
    SkipDrawing = 0;
    SysUseFakeClock(false);
    SetupScreenTest::TearDown();
  }
  static Page* RootStep(Page* page) {
    page->StepChild();
    return page;
  }
  // One frame: the clock moves on, the screen adds its Buttons and steps.
  void Frame(int ms) {
    FrameStepMs = FrameRealMs = ms;
    TotalTimeMs += (uint32_t)ms;
    ClearButtons();
    SkipDrawing = 0;   // as the main loop finds the device each frame
    SysResetRecordingGraphics();   // the recording device keeps one frame
    root_.Step(&root_);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame(10);
  }
  // Frames until the session has count slots (the joins came back).
  void WaitForSlots(int count) {
    for (int i = 0; i < 300 && CurrentRaceSession->slotCount < count; ++i) Frame(10);
  }
  // Frames until the button shows, at most n.
  const Button* WaitFor(const char* text, int n = 300) {
    for (int i = 0; i < n; ++i) {
      Frame(10);
      if (const Button* b = FindButton(text)) return b;
    }
    return nullptr;
  }

  int firstTrack_ = 0;   // the kit track loaded before the screen opens
  World* track_ = nullptr;
  Page root_ = {};
};

// Single player: the own slot appears when the join came back, the AI's
// when its join did; "GO" starts the race at the next packet frame on the
// kit track's grid, and closing the screen writes the race file.
TEST_F(SetupScreenRace, SinglePlayerPutsARaceTogetherAndStartsIt) {
  root_.SetChild(OpenSetupScreen(&root_));
  ASSERT_NE(SetupScreen, nullptr);
  EXPECT_EQ(RaceLaps, 3);   // no race file: the defaults
  EXPECT_EQ(SetupScreen->Child, nullptr);   // and the reader's popup dropped unseen
  EXPECT_EQ(TrackChoiceValid, 1);
  RaceSession* session = CurrentRaceSession;
  ASSERT_NE(session, nullptr);

  WaitForSlots(1);
  ASSERT_EQ(session->slotCount, 1);
  EXPECT_EQ(JoinRequests.size(), 1u);
  EXPECT_EQ(session->slots[0].info.kind, PLAYER_LOCAL_HUMAN);

  Click(FindButton("add AI driver"));
  WaitForSlots(2);
  EXPECT_EQ(JoinRequests.size(), 2u);
  ASSERT_EQ(session->slotCount, 2);
  EXPECT_EQ(session->slots[1].info.kind, PLAYER_LOCAL_AI);

  const Button* go = WaitFor("GO");
  ASSERT_NE(go, nullptr) << "car error: " << SessionReadyFlag;
  Click(go);
  for (int i = 0; i < 300 && !CurrentRaceView; ++i) Frame(10);
  ASSERT_NE(CurrentRaceView, nullptr);
  EXPECT_EQ(CurrentRaceView->HostPage, SetupScreen);
  EXPECT_EQ(GameState, GAME_RACING);
  EXPECT_EQ(SessionType, 1);
  ASSERT_NE(session->slots[0].car, nullptr);
  ASSERT_NE(session->slots[1].car, nullptr);
  FixedVector start;
  float heading;
  track_->GetStartPosition(&start, &heading, 0, 0, 0, nullptr);
  EXPECT_EQ(session->startPositions[0][0], start.x);
  EXPECT_EQ(session->startPositions[0][1], start.y);
  const uint32_t clock = session->stepClock;
  Frames(100);
  EXPECT_GT(session->stepClock, clock);

  // Leaving the race gives the screen back; Q closes it and writes the file.
  LeaveRaceView();
  Frames(2);
  EXPECT_EQ(CurrentRaceView, nullptr);
  int q = 'Q';
  SetupScreenInput(SetupScreen, 1, &q);
  Frames(2);
  EXPECT_EQ(SetupScreen, nullptr);
  EXPECT_EQ(CurrentRaceSession, nullptr);
  PendingMessageBox = {};
  RaceSession read;
  EXPECT_EQ(read.LoadConfig(RACE_CONFIG_PATH, nullptr), 1);
  EXPECT_EQ(read.slotCount, 2);

  // Opened again, the screen takes the race from the file.
  RaceLaps = 0;
  SessionReadyFlag = 0;
  root_.SetChild(OpenSetupScreen(&root_));
  ASSERT_NE(CurrentRaceSession, nullptr);
  EXPECT_EQ(CurrentRaceSession->slotCount, 2);
  EXPECT_EQ(RaceLaps, 3);
  EXPECT_EQ(SessionReadyFlag, 1);
  EXPECT_EQ(TrackChoiceValid, 1);
}

// "Track", another track on the track screen: the change runs while the new
// world loads, then ends; the track screen lists the new track's
// configurations, its OK leads back to the setup screen, and the race
// starts on the new track.
TEST_F(SetupScreenRace, AnotherTrackChosenOnTheTrackScreenLoadsAndRaces) {
  root_.SetChild(OpenSetupScreen(&root_));
  ASSERT_NE(SetupScreen, nullptr);
  WaitForSlots(1);
  ASSERT_EQ(CurrentRaceSession->slotCount, 1);
  const Button* track = WaitFor(Texts[TX_3A_TRACKBTN]);
  ASSERT_NE(track, nullptr);
  Click(track);
  Frames(2);
  ASSERT_NE(TrackScreen, nullptr);
  const Button* bramwell = WaitFor(TrackNames[1]);
  ASSERT_NE(bramwell, nullptr);
  Click(bramwell);
  Frames(2);
  EXPECT_EQ(IsTrackChanging(), 1);
  // The change ends once the new track has loaded: the configurations show.
  for (int i = 0; i < 20000 && IsTrackChanging(); ++i) Frame(10);
  EXPECT_EQ(IsTrackChanging(), 0) << "running " << TrackChangeRunning << " stage " << (int)TrackChangeStage;
  ASSERT_NE(CurrentWorld, nullptr);
  track_ = CurrentWorld;   // the first track went with the change
  EXPECT_STREQ(Config.mapName, TrackNames[1]);
  const Button* ok = WaitFor(Texts[TX_3A_CAPITLOK]);
  ASSERT_NE(ok, nullptr);
  bool configs = false;
  for (int i = 0; i < ButtonList.Count; ++i)
    configs |= ButtonList.Buttons[i].Callback && ButtonList.Buttons[i].Value.Int() == 2 &&
               ButtonList.Buttons[i].X1 == -0.4f;
  EXPECT_TRUE(configs) << "no configuration listed";
  Click(ok);
  Frames(2);
  EXPECT_EQ(TrackScreen, nullptr);
  // The drivers went with the old track: the player joins again.
  EXPECT_EQ(CurrentRaceSession->slotCount, 0);
  const Button* join = WaitFor("join race");
  ASSERT_NE(join, nullptr) << "running " << TrackChangeRunning << " session type " << SessionType << " mode " << RunMode
                           << " slots " << CurrentRaceSession->slotCount << " changing " << IsTrackChanging();
  Click(join);
  WaitForSlots(1);
  ASSERT_EQ(CurrentRaceSession->slotCount, 1);
  const Button* go = WaitFor("GO");
  ASSERT_NE(go, nullptr) << "car error: " << SessionReadyFlag;
  Click(go);
  for (int i = 0; i < 300 && !CurrentRaceView; ++i) Frame(10);
  ASSERT_NE(CurrentRaceView, nullptr);
  EXPECT_STREQ(CurrentRaceSession->trackName, TrackNames[1]);
  ASSERT_NE(CurrentRaceSession->slots[0].car, nullptr);
}

// Each kit track (the parameter) chosen on the track screen, then every
// configuration of it, each way it may be driven, chosen there and raced:
// the world takes that configuration, and the race starts on it with the
// player and, where the configuration has a timed path, an AI driver.
class SetupScreenEveryTrack : public SetupScreenRace, public ::testing::WithParamInterface<int> {
 protected:
  SetupScreenEveryTrack() { firstTrack_ = GetParam() == 0 ? 1 : 0; }
  // The track screen's button of that configuration value, null without.
  static const Button* ConfigButtonOf(int value) {
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (b.Callback && b.X1 == -0.4f && b.Value.Int() == value) return &b;
    }
    return nullptr;
  }
  int AiDrivers() const {
    int count = 0;
    for (int i = 0; i < CurrentRaceSession->slotCount; ++i)
      count += CurrentRaceSession->slots[i].info.kind == PLAYER_LOCAL_AI;
    return count;
  }
  void RaceOn(int config, int reversed);
};

// From the setup screen: "Track", the configuration's button, OK; the
// drivers, "GO", and "end race".
void SetupScreenEveryTrack::RaceOn(int config, int reversed) {
  SCOPED_TRACE(testing::Message() << "configuration " << config << " reversed " << reversed);
  Click(WaitFor(Texts[TX_3A_TRACKBTN]));
  Frames(2);
  ASSERT_NE(TrackScreen, nullptr);
  const int value = 2 * config + reversed;
  for (int i = 0; i < 50 && !ConfigButtonOf(value); ++i) Frame(10);
  const Button* button = ConfigButtonOf(value);
  ASSERT_NE(button, nullptr) << "no button for the configuration";
  World* world = CurrentWorld;
  ASSERT_NE(world, nullptr);
  char name[17] = {};
  memcpy(name, world->configs[config - 1].name, 16);
  EXPECT_EQ(strncmp(button->Text.Text(), name, strlen(name)), 0) << button->Text.Text();
  EXPECT_EQ(strstr(button->Text.Text(), Texts[TX_3A_REVERSED]) != nullptr, reversed == 1) << button->Text.Text();
  Click(button);
  for (int i = 0; i < 2000 && (IsTrackChanging() || world->IsLoading() || world->config != config ||
                               world->reversed != reversed);
       ++i)
    Frame(10);
  ASSERT_EQ(CurrentWorld, world) << "the track was loaded again, not reconfigured";
  ASSERT_EQ(world->config, config);
  ASSERT_EQ(world->reversed, reversed);
  ASSERT_NE(world->currentPath, nullptr);
  EXPECT_GT(world->currentPath->nodeCount, 0);
  EXPECT_EQ(RaceTrackConfig, config);
  EXPECT_EQ(RaceReversed, reversed);
  Click(WaitFor(Texts[TX_3A_CAPITLOK]));
  Frames(2);
  EXPECT_EQ(TrackScreen, nullptr);

  RaceSession* session = CurrentRaceSession;
  if (session->slotCount == 0 || session->slots[session->localSlot].info.kind != PLAYER_LOCAL_HUMAN) {
    const Button* join = WaitFor("join race");
    ASSERT_NE(join, nullptr);
    Click(join);
    for (int i = 0; i < 300 && session->slotCount < 1; ++i) Frame(10);
  }
  const bool timed = (world->currentPath->flags & PATH_TIMING) != 0;
  if (timed && AiDrivers() == 0) {
    const int slots = session->slotCount;
    const Button* ai = WaitFor("add AI driver");
    ASSERT_NE(ai, nullptr) << "no AI offered on a timed path";
    Click(ai);
    WaitForSlots(slots + 1);
    ASSERT_EQ(AiDrivers(), 1);
  } else if (!timed) {
    Frames(2);
    EXPECT_EQ(FindButton("add AI driver"), nullptr) << "an AI offered without a timed path";
  }
  const Button* go = WaitFor("GO");
  ASSERT_NE(go, nullptr) << "car error: " << SessionReadyFlag;
  Click(go);
  for (int i = 0; i < 300 && !CurrentRaceView; ++i) Frame(10);
  ASSERT_NE(CurrentRaceView, nullptr);
  EXPECT_STREQ(session->trackName, TrackNames[GetParam()]);
  EXPECT_EQ(CurrentWorld, world);
  EXPECT_EQ(world->config, config);
  EXPECT_EQ(world->reversed, reversed);
  for (int i = 0; i < session->slotCount; ++i) EXPECT_NE(session->slots[i].car, nullptr) << "slot " << i;
  const uint32_t clock = session->stepClock;
  for (int i = 0; i < 1000 && session->stepClock == clock; ++i) Frame(10);
  EXPECT_GT(session->stepClock, clock) << "the race does not run";
  VoteEndRace();   // "end race": the setup screen again, not ready
  for (int i = 0; i < 300 && CurrentRaceView; ++i) Frame(10);
  ASSERT_EQ(CurrentRaceView, nullptr);
}

TEST_P(SetupScreenEveryTrack, EachConfigurationLoadsAndRaces) {
  const int track = GetParam();
  root_.SetChild(OpenSetupScreen(&root_));
  ASSERT_NE(SetupScreen, nullptr);
  WaitForSlots(1);
  Click(WaitFor(Texts[TX_3A_TRACKBTN]));
  Frames(2);
  ASSERT_NE(TrackScreen, nullptr);
  Click(WaitFor(TrackNames[track]));
  Frames(2);
  for (int i = 0; i < 20000 && IsTrackChanging(); ++i) Frame(10);
  ASSERT_EQ(IsTrackChanging(), 0);
  World* world = CurrentWorld;
  ASSERT_NE(world, nullptr);
  track_ = world;   // the first track went with the change
  EXPECT_STREQ(Config.mapName, TrackNames[track]);
  ASSERT_EQ(world->configCount, TrackConfigCounts[track]);
  Click(WaitFor(Texts[TX_3A_CAPITLOK]));
  Frames(2);
  for (int config = 1; config <= world->configCount; ++config)
    for (int reversed = 0; reversed <= ((world->configs[config - 1].path.flags & PATH_REVERSIBLE) ? 1 : 0); ++reversed) {
      RaceOn(config, reversed);
      if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(KitTracks, SetupScreenEveryTrack, ::testing::Range(0, AvailableTrackCount),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(TrackNames[info.param]); });

// "Garage" asks for the pits; when the packet comes back for this machine
// the screen drops its preview car and opens the garage over itself.
TEST_F(SetupScreenRace, GarageGoesThroughThePitsPacket) {
  root_.SetChild(OpenSetupScreen(&root_));
  ASSERT_NE(SetupScreen, nullptr);
  WaitForSlots(1);
  ASSERT_EQ(CurrentRaceSession->slotCount, 1);
  Frames(2);
  ASSERT_NE(SetupPreviewCar, nullptr);
  Click(FindButton("Garage"));
  ASSERT_EQ(BundlePackets().back(), (Bytes{18, 0, 0, 0}));
  // Only the packet's return opens the garage: it drops the screen's car
  // and shows its own.
  for (int i = 0; i < 100 && !Garage; ++i) Frame(10);
  ASSERT_NE(Garage, nullptr);
  EXPECT_EQ(SetupScreen->Child, (Page*)Garage);
  EXPECT_EQ(SetupPreviewCar, nullptr);
}

// A screen opened in multiplayer never writes the race file.
TEST_F(SetupScreenRace, AScreenOpenedInMultiplayerWritesNoRaceFile) {
  MultiplayerActive = 1;
  CurrentRaceSession = new RaceSession();
  root_.SetChild(OpenSetupScreen(&root_));
  ASSERT_NE(SetupScreen, nullptr);
  SetupScreen->Close();
  Frame(10);
  EXPECT_EQ(SetupScreen, nullptr);
  RaceSession read;
  EXPECT_EQ(read.LoadConfig(RACE_CONFIG_PATH, nullptr), 0);
  PendingMessageBox = {};
  MultiplayerActive = 0;
}

}  // namespace

namespace {

// The loaded track chosen again is reconfigured, not reloaded; settings out
// of range are clamped to it and written back.
TEST_F(SetupScreenRace, TheLoadedTrackIsReconfiguredInPlace) {
  ASSERT_GE(track_->configCount, 1);
  struct Case {
    int config, reversed, weather;
  } cases[] = {
      {99, 0, 0},
      {-3, 5, 0},
      {1, 0, track_->lightSchemeCount > 1 ? 1 : 0},
      {1, 0, 1000},
  };
  for (const Case& c : cases) {
    RaceTrackConfig = c.config;
    RaceReversed = c.reversed;
    RaceWeather = c.weather;
    ApplyTrackChoice();
    EXPECT_EQ(CurrentWorld, track_);
    EXPECT_EQ(RaceTrackConfig, track_->config);
    EXPECT_GE(RaceTrackConfig, 1);
    EXPECT_LE(RaceTrackConfig, track_->configCount);
    EXPECT_EQ(RaceReversed, track_->reversed);
    EXPECT_EQ(RaceWeather, track_->lightScheme);
    EXPECT_LT(RaceWeather, track_->lightSchemeCount > 0 ? track_->lightSchemeCount : 1);
  }
}

}  // namespace

namespace {

int CountButtons(const char* text) {
  int n = 0;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    n += b.Text.pointer && strcmp(b.Text.Text(), text) == 0;
  }
  return n;
}

// What the screen shows for each state of the lobby: the bottom right's
// reasons, the race options of a guest without the host's permission, the
// connection rows of a host and a guest, and long lists.
TEST_F(SetupScreenRace, TheScreenShowsWhatTheLobbyAllows) {
  root_.SetChild(OpenSetupScreen(&root_));
  ASSERT_NE(SetupScreen, nullptr);
  RaceSession* session = CurrentRaceSession;
  // The layout alone: no frames run in these steps.
  GameState = GAME_REPLAY;
  CurrentWorld = nullptr;
  Frame(10);
  EXPECT_EQ(CountButtons("no track"), 1);
  EXPECT_EQ(CountButtons("[no track]"), 1);
  CurrentWorld = track_;
  Frame(10);
  EXPECT_EQ(CountButtons("no drivers"), 1);
  EXPECT_EQ(CountButtons("Single Player"), 1);
  EXPECT_EQ(CountButtons("Track"), 1);
  EXPECT_EQ(CountButtons("back"), 1);
  session->AddSlot(Info("Driver", 0, PLAYER_LOCAL_HUMAN, 1));
  Frame(10);
  EXPECT_EQ(CountButtons("car error"), 1);
  SessionReadyFlag = 1;
  SessionType = 1;
  Frame(10);
  EXPECT_EQ(CountButtons("race in progress"), 1);
  SessionType = 0;
  Frame(10);
  EXPECT_EQ(CountButtons("GO"), 1);
  EXPECT_EQ(CountButtons("race 3 laps"), 1);
  GameConnections[0].lobbyReady = 1;
  Frame(10);
  EXPECT_EQ(CountButtons("cancel"), 1);
  EXPECT_EQ(CountButtons("GO"), 0);
  EXPECT_EQ(CountButtons("Player"), 0);
  EXPECT_EQ(CountButtons("back"), 0);
  GameConnections[0].lobbyReady = 0;

  // A guest without the host's permission: plain options, "ready", no
  // "Track", no kick or ban.
  MultiplayerActive = 1;
  MultiplayerHostFlag = 0;
  ActiveHostFlags = 0;
  ConnectionCount = 3;
  OwnConnectionIndex = 1;
  for (int i = 0; i < 3; ++i) snprintf(GameConnections[i].name, 24, "Conn %d", i);
  strcpy(GameConnections[2].userName, "user2");
  GameConnections[2].lobbyReady = 1;
  Frame(10);
  EXPECT_EQ(CountButtons("ready"), 2);   // the button and connection 2's state
  EXPECT_EQ(CountButtons("Track"), 0);
  EXPECT_EQ(CountButtons("kick"), 0);
  EXPECT_EQ(CountButtons("leave"), 1);
  EXPECT_EQ(CountButtons("local"), 2);   // the own row's state and the slot's kind
  EXPECT_EQ(CountButtons("via host"), 1);
  // Ctrl and Shift show the user names.
  CtrlHeld = ShiftHeld = 1;
  Frame(10);
  EXPECT_EQ(CountButtons("user2"), 1);
  CtrlHeld = ShiftHeld = 0;

  // The host: its own row has the options and no kick or ban.
  MultiplayerHostFlag = 1;
  OwnConnectionIndex = 0;
  Frame(10);
  EXPECT_EQ(CountButtons("GO"), 1);
  EXPECT_EQ(CountButtons("Options"), 1);
  EXPECT_EQ(CountButtons("kick"), 2);
  EXPECT_EQ(CountButtons("ban"), 2);
  EXPECT_EQ(CountButtons("end game"), 1);

  // More than 16 slots and connections: the rows share 0.96.
  SlotLimit = MaxPlayerCount;
  for (int i = 1; i < 17; ++i) session->AddSlot(Info("AI", i, PLAYER_REMOTE_AI, i + 1));
  ConnectionCount = 17;
  Frame(10);
  int slotRows = 0, connectionRows = 0;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    if (b.Callback == RemovePlayerButton) {
      EXPECT_NEAR(b.Y2 - b.Y1, 0.96f / 17, 1e-5f);
      EXPECT_LE(b.Y2, 0.72f + 1e-4f);
      ++slotRows;
    }
    if (b.X1 == -0.4f && b.X2 == -0.1f) {
      EXPECT_NEAR(b.Y2 - b.Y1, 0.96f / 17, 1e-5f);
      ++connectionRows;
    }
  }
  EXPECT_EQ(slotRows, 17);
  EXPECT_EQ(connectionRows, 17);
  ConnectionCount = 1;
  MultiplayerActive = 0;
  GameState = GAME_MENUS;
}

// The track change ends at once without a layout, with one packet 23 that
// every machine applies; hot lapping loads no layout either.
std::vector<Bytes> Executed;
void RecordExecuted(int, int, const uint8_t* bytes, int n) { Executed.emplace_back(bytes, bytes + n); }

TEST_F(SetupScreenRace, AnnouncingATrackWithoutLayoutsEndsTheChange) {
  RaceSession session;
  CurrentRaceSession = &session;
  ExecutedEntryObserver = RecordExecuted;
  for (int hotLap : {0, 1}) {
    HotLapMode = hotLap;
    ResetMultiplayerState(1, 0);
    Executed.clear();
    TrackChangeStage = 1;
    TrackChangeRunning = 1;
    AnnounceTrackChoice();
    EXPECT_EQ(TrackChangeStage, 0) << hotLap;
    EXPECT_EQ(LayoutTransferOpen(), 0) << hotLap;
    for (int i = 0; i < 100; ++i) {
      TotalTimeMs += 10;
      UpdateMultiplayerTime();
      RunDueFrames(nullptr);
    }
    ASSERT_EQ(Executed.size(), 1u) << hotLap;
    EXPECT_EQ(Executed[0], (Bytes{4, 23, 0, 0, 0})) << hotLap;
    EXPECT_EQ(TrackChangeRunning, 0) << hotLap;
  }
  ExecutedEntryObserver = nullptr;
  HotLapMode = 0;
  CurrentRaceSession = nullptr;
}

}  // namespace

namespace {

// The preview shows a known car type only; a change of flags or colours
// rebuilds it, a change of figure updates it in place; a local driver's
// unknown car type is reset and that driver removed.
TEST_F(SetupScreenTest, ThePreviewCarFollowsItsSource) {
  SetupScreenPage screen;
  SetupScreen = &screen;
  RaceSession session;
  CurrentRaceSession = &session;
  DriverSlot* remote = session.AddSlot(Info("Remote", 0, PLAYER_REMOTE_HUMAN, 5));
  ASSERT_NE(remote, nullptr);
  strcpy(remote->setup.carName, "..\\x");
  ChooseLocalSlot(0);
  UpdatePreviewCar(&screen);
  EXPECT_EQ(SetupPreviewCar, nullptr);
  EXPECT_TRUE(BundlePackets().empty());   // not a local driver: nothing removed

  remote->setup.BuildForAi(0);   // a whole setup block, as a peer's packet 5 gives
  UpdatePreviewCar(&screen);
  ASSERT_NE(SetupPreviewCar, nullptr);
  Car* car = SetupPreviewCar;
  EXPECT_STREQ(screen.previewCarName, remote->setup.carName);
  remote->info.figure = 1;
  UpdatePreviewCar(&screen);
  ASSERT_EQ(SetupPreviewCar, car);
  EXPECT_EQ(car->driverFigure, 1);
  remote->info.flags ^= 0x40;
  UpdatePreviewCar(&screen);
  ASSERT_NE(SetupPreviewCar, nullptr);
  EXPECT_EQ(screen.previewFlags, remote->info.flags);
  // New colours from the slot rebuild the car in them.
  remote->setup.colours.body[0].r ^= 0x10;
  UpdatePreviewCar(&screen);
  ASSERT_NE(SetupPreviewCar, nullptr);
  EXPECT_EQ(memcmp(&screen.previewColours, &remote->setup.colours, sizeof(CarColours)), 0);

  // Choosing the slot started the 4 s timer that brings the own car back.
  EXPECT_EQ(session.slotChangeTimer, 4000);

  // A local driver whose car type is unknown.
  DropPreviewCar();
  session.RemoveSlot(0);
  DriverSlot* local = session.AddSlot(Info("Driver", 0, PLAYER_LOCAL_HUMAN, 6));
  strcpy(local->setup.carName, "Nonsense");
  strcpy(SelectedCar, "Nonsense");
  ClearBundle();
  UpdatePreviewCar(&screen);
  EXPECT_EQ(SetupPreviewCar, nullptr);
  EXPECT_STREQ(SelectedCar, CarNames[0]);
  ASSERT_EQ(BundlePackets().size(), 1u);
  EXPECT_EQ(BundlePackets()[0], (Bytes{11, 0, 6, 0}));

  DropPreviewCar();
  SetupScreen = nullptr;
  CurrentRaceSession = nullptr;
}

}  // namespace



namespace {

// Opening takes the saved race's drivers and options; hot lapping keeps
// none of them: no slots until the own join comes back, no length, no wind.
TEST_F(SetupScreenRace, OpeningTakesTheSavedRaceOrPreparesAHotLap) {
  {
    RaceSession saved;
    snprintf(saved.trackName, sizeof saved.trackName, "%s", TrackNames[0]);
    saved.config = 1;
    saved.qualifyMinutes = 10;
    saved.raceLengthCode = 7;
    saved.windSetting = 2;
    DriverSlot* own = saved.AddSlot(Info("Driver", 0, PLAYER_LOCAL_HUMAN, 1));
    snprintf(own->setup.carName, sizeof own->setup.carName, "%s", SelectedCar);
    saved.AddSlot(Info(AiNameTable[0].name, 0, PLAYER_LOCAL_AI, 2));
    saved.localSlot = 0;
    ASSERT_EQ(saved.SaveConfig(RACE_CONFIG_PATH, nullptr), 1);
  }
  struct Case {
    int hotLap;
    int slots, laps, wind, qualify;
    const char* title;
  } cases[] = {
      {0, 2, 7, 2, 10, "Single Player"},
      {1, 0, 0, 0, 0, "Hot Lapping"},
  };
  for (const Case& c : cases) {
    HotLapMode = c.hotLap;
    RaceLaps = RaceWind = RaceQualifyMinutes = 50;
    SessionReadyFlag = 0;
    JoinRequests.clear();
    root_.SetChild(OpenSetupScreen(&root_));
    ASSERT_NE(CurrentRaceSession, nullptr) << c.title;
    EXPECT_EQ(CurrentRaceSession->slotCount, c.slots) << c.title;
    EXPECT_EQ(RaceLaps, c.laps) << c.title;
    EXPECT_EQ(RaceWind, c.wind) << c.title;
    EXPECT_EQ(RaceQualifyMinutes, c.qualify) << c.title;
    EXPECT_EQ(TrackChoiceValid, 1) << c.title;
    Frame(10);
    EXPECT_NE(FindButton(c.title), nullptr) << c.title;
    EXPECT_EQ(FindButton("Skill level") != nullptr, !c.hotLap) << c.title;
    EXPECT_EQ(FindButton("add AI driver") != nullptr, !c.hotLap) << c.title;
    if (c.hotLap) {
      WaitForSlots(1);
      EXPECT_EQ(CurrentRaceSession->slotCount, 1);
      EXPECT_EQ(JoinRequests.size(), 1u);
    } else {
      EXPECT_EQ(SessionReadyFlag, 1);
      EXPECT_TRUE(JoinRequests.empty());   // the saved drivers are in already
    }
    SetupScreen->Close();
    Frame(10);
    ASSERT_EQ(SetupScreen, nullptr) << c.title;
    EXPECT_EQ(HotLapMode, 0) << c.title;
  }
}

// Moorend's stage does not close on itself: a saved race of three laps
// there (the loaded track, its one configuration, chosen before) opens as
// one lap, and the race that starts from it counts one.
class SetupScreenOnAStage : public SetupScreenRace {
 protected:
  SetupScreenOnAStage() { firstTrack_ = 5; }
};

TEST_F(SetupScreenOnAStage, ASavedRaceOfSeveralLapsIsDrivenOnce) {
  ASSERT_EQ(track_->config, 1);
  {
    RaceSession saved;
    snprintf(saved.trackName, sizeof saved.trackName, "%s", TrackNames[5]);
    saved.config = 1;
    saved.raceLengthCode = 3;
    DriverSlot* own = saved.AddSlot(Info("Driver", 0, PLAYER_LOCAL_HUMAN, 1));
    snprintf(own->setup.carName, sizeof own->setup.carName, "%s", SelectedCar);
    saved.localSlot = 0;
    ASSERT_EQ(saved.SaveConfig(RACE_CONFIG_PATH, nullptr), 1);
  }
  RaceLaps = 3;
  root_.SetChild(OpenSetupScreen(&root_));
  ASSERT_NE(CurrentRaceSession, nullptr);
  EXPECT_EQ(RaceLaps, 1);
  EXPECT_EQ(CurrentRaceSession->raceLengthCode, 1);
  const Button* go = WaitFor("GO");
  ASSERT_NE(go, nullptr) << "car error: " << SessionReadyFlag;
  Click(go);
  for (int i = 0; i < 300 && !CurrentRaceView; ++i) Frame(10);
  ASSERT_NE(CurrentRaceView, nullptr);
  EXPECT_EQ(CurrentRaceSession->raceLengthCode, 1);
}

// Clicking another driver's row shows that driver for 4000 ms of shown
// frames; then the preview returns to this machine's own driver.
TEST_F(SetupScreenRace, AnotherDriversRowShowsFor4000Ms) {
  root_.SetChild(OpenSetupScreen(&root_));
  WaitForSlots(1);
  Click(FindButton("add AI driver"));
  WaitForSlots(2);
  RaceSession* session = CurrentRaceSession;
  ASSERT_EQ(session->slotCount, 2);
  ASSERT_NE(WaitFor("GO"), nullptr);   // both cars are in
  // The AI's join chose its slot, and with it the timer.
  Frames(410);
  EXPECT_EQ(session->localSlot, 0);
  ChooseLocalSlotButton(SetupScreen, 1, 1);
  Frames(390);
  EXPECT_EQ(session->localSlot, 1);
  EXPECT_STREQ(SetupScreen->previewCarName, session->slots[1].setup.carName);
  Frames(20);
  EXPECT_EQ(session->localSlot, 0);
  EXPECT_STREQ(SetupScreen->previewCarName, session->slots[0].setup.carName);
}

// The turntable turns 4 units a millisecond with the track loaded and stands
// still while it loads.
TEST_F(SetupScreenRace, TheTurntableStandsStillWhileTheTrackLoads) {
  SetupScreenPage screen{};
  FrameStepMs = 10;
  DrawSetupPreview(&screen);
  EXPECT_EQ(screen.turntableAngle, 40);
  const int state = track_->loaderState;
  track_->loaderState = 5;
  DrawSetupPreview(&screen);
  EXPECT_EQ(screen.turntableAngle, 40);
  track_->loaderState = state;
  screen.turntableAngle = 65530;
  DrawSetupPreview(&screen);
  EXPECT_EQ(screen.turntableAngle, 34);   // 16-bit wrap
}

// A display change frees every mesh, material and texture (another track's
// start does it too): the preview car builds its appearance again and draws
// with what was made anew, keeping its setup and colours.
TEST_F(SetupScreenRace, ThePreviewCarIsRebuiltAfterADisplayChange) {
  LoadKitBodyObjects();   // the program loads them at its start
  SetupScreenPage screen{};
  SetupScreen = &screen;
  RaceSession session;
  CurrentRaceSession = &session;
  UpdatePreviewCar(&screen);   // no slot: the player's own choice
  Car* car = SetupPreviewCar;
  ASSERT_NE(car, nullptr);
  ASSERT_NE(car->bodyModel, nullptr);
  DrawSetupPreview(&screen);
  ASSERT_NE(car->solidMesh, nullptr);

  RenderEngine::ReleaseResources(1);
  RebuildAfterDeviceReset();
  SkipDrawing = 0;
  EXPECT_EQ(SetupPreviewCar, car);   // rebuilt in place, not reloaded
  EXPECT_EQ(car->solidMesh, nullptr);
  EXPECT_EQ(car->currentSetup, &screen.previewSetup);
  EXPECT_EQ(car->currentColours, &screen.previewColours);
  SysResetRecordingGraphics();
  DrawSetupPreview(&screen);   // the old meshes are gone: this draws the new ones
  EXPECT_NE(car->solidMesh, nullptr);

  // Without a preview car the rebuild has nothing to do.
  DropPreviewCar();
  RebuildSetupPreviewGraphics();
  EXPECT_EQ(SetupPreviewCar, nullptr);
  SetupScreen = nullptr;
  CurrentRaceSession = nullptr;
  FreeKitBodyObjects();
}

// A host alone ends its running track change once nothing loads or streams;
// with a guest it waits for the closing packet.
TEST_F(SetupScreenRace, AHostAloneClearsItsRunningTrackChange) {
  root_.SetChild(OpenSetupScreen(&root_));
  GameState = GAME_REPLAY;   // the layout and the track change alone
  MultiplayerActive = 1;
  TrackChangeRunning = 1;
  ConnectionCount = 2;
  Frame(10);
  EXPECT_EQ(TrackChangeRunning, 1);
  ConnectionCount = 1;
  Frame(10);
  EXPECT_EQ(TrackChangeRunning, 0);
  MultiplayerActive = 0;
  GameState = GAME_MENUS;
}

// A track with layout files streams the newest to the guests, chunk by
// chunk; hot lapping loads none.
TEST_F(SetupScreenRace, AnnouncingATrackWithLayoutsStreamsTheNewest) {
  const std::string layouts = folder_->path() + "/data/layout/";
  std::string error;
  ASSERT_EQ(WriteDefaultLayouts(folder_->path() + "/data", &error), 1) << error;
  std::filesystem::copy_file(layouts + "AS1_cones.lyt", layouts + "AS1_newest.lyt");
  std::filesystem::copy_file(layouts + "AS1_cones.lyt", layouts + "AS1_oldest.lyt");
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(layouts + "AS1_newest.lyt", now + std::chrono::hours(1));
  std::filesystem::last_write_time(layouts + "AS1_oldest.lyt", now - std::chrono::hours(1));
  std::filesystem::last_write_time(layouts + "AS1_cones.lyt", now);
  RaceSession session;
  CurrentRaceSession = &session;
  ResetMultiplayerState(1, 0);
  HotLapMode = 0;
  AnnounceTrackChoice();
  EXPECT_EQ(TrackChangeStage, 2);
  EXPECT_STREQ(LayoutState.name, "AS1_newest");
  EXPECT_EQ(LayoutTransferOpen(), 1);
  // The rest follows chunk by chunk as the connections report each one.
  int chunks = 0;
  for (; LayoutTransferOpen() && chunks < 100; ++chunks) SendLayoutChunk();
  EXPECT_EQ(LayoutTransferOpen(), 0);
  EXPECT_LT(chunks, 100);
  CurrentWorld->RemoveLayoutObjects();
  ClearBundle();
  TrackChangeStage = 0;
  HotLapMode = 1;
  AnnounceTrackChoice();
  EXPECT_EQ(TrackChangeStage, 0);
  EXPECT_EQ(LayoutState.mode, 0);
  EXPECT_EQ(LayoutState.name[0], 0);
  EXPECT_EQ(LayoutTransferOpen(), 0);
  HotLapMode = 0;
  CurrentRaceSession = nullptr;
}

// A guest's kick or ban is an 8-byte vote sent to the host as one frame and
// asks nothing; the host asks first.
TEST_F(SetupScreenTest, AGuestsKickIsAVoteTheHostsAQuestion) {
  SetupScreenPage screen{};
  SetupScreen = &screen;
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  IPClientCount = 1;
  IPClientTable[0].socket = fds[0];
  IPClientTable[0].trafficFlag = 1;
  ConnectionCount = 3;
  snprintf(GameConnections[2].name, sizeof GameConnections[2].name, "Guest");
  snprintf(GameConnections[2].userName, sizeof GameConnections[2].userName, "guestuser");
  MultiplayerHostFlag = 0;
  KickButton(&screen, 1, 2);
  BanButton(&screen, 1, 2);
  KickButton(&screen, 1, 3);   // no such connection: nothing
  uint8_t got[64];
  const ssize_t n = read(fds[1], got, sizeof got);
  ASSERT_EQ(n, 20);
  EXPECT_EQ(Bytes(got, got + 10), (Bytes{9, FT_PACKET, 21, 1, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(got + 10, got + 20), (Bytes{9, FT_PACKET, 21, 2, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(screen.Child, nullptr);
  EXPECT_EQ(screen.questionText[0], 0);

  MultiplayerHostFlag = 1;
  GameConnections[1].id = 41;
  GameConnections[2].id = 42;
  BanButton(&screen, 1, 2);
  EXPECT_NE(screen.Child, nullptr);
  EXPECT_EQ(std::string(screen.questionText).rfind("Ban player Guest", 0), 0u) << screen.questionText;
  EXPECT_NE(std::string(screen.questionText).find("guestuser"), std::string::npos);
  EXPECT_STREQ(screen.kickBanTarget, "guestuser");
  EXPECT_EQ(screen.kickBanId, 42);
  EXPECT_LT(recv(fds[1], got, sizeof got, MSG_DONTWAIT), 1);   // the host sends no vote
  screen.DropChild();
  // The kick takes the connection asked about, though connection 1 has the
  // same (empty) user name.
  GameConnections[2].userName[0] = 0;
  KickButton(&screen, 1, 2);
  // No user name: no empty brackets after the question.
  EXPECT_STREQ(screen.questionText, "Kick player Guest^8?");
  screen.DropChild();
  KickBanConfirmed(0);
  EXPECT_EQ(GameConnections[2].kick, 1);
  EXPECT_EQ(GameConnections[1].kick, 0);
  GameConnections[2].kick = 0;
  IPClientTable[0].socket = SYS_NO_SOCKET;
  IPClientTable[0].trafficFlag = 0;
  IPClientCount = 0;
  ConnectionCount = 1;
  close(fds[0]);
  close(fds[1]);
  SetupScreen = nullptr;
}

}  // namespace

namespace {

// With qualifying minutes and a race length the race starts as qualifying.
TEST_F(SetupScreenRace, QualifyingMinutesStartAQualifyingSession) {
  root_.SetChild(OpenSetupScreen(&root_));
  WaitForSlots(1);
  ASSERT_NE(WaitFor("GO"), nullptr);
  RaceQualifyMinutes = 10;
  GameConnections[0].lobbyReady = 1;
  StartRaceWhenAllReady();
  EXPECT_EQ(SessionType, 2);
  EXPECT_NE(CurrentRaceView, nullptr);
  EXPECT_EQ(CurrentRaceSession->qualifyMinutes, 10);
}

// Another track is loaded as a new world; the settings name it.
TEST_F(SetupScreenRace, AnotherTrackIsLoadedAsANewWorld) {
  snprintf(RaceTrackName, sizeof RaceTrackName, "%s", TrackNames[1]);
  TrackChoiceValid = 1;
  ASSERT_FALSE(track_->IsLoading());
  ApplyTrackChoice();
  ASSERT_NE(CurrentWorld, nullptr);
  // A new world, whatever address it was given (the old one's may be used
  // again): it loads from the start, and it is the chosen track.
  EXPECT_TRUE(CurrentWorld->IsLoading());
  EXPECT_EQ(std::string(CurrentWorld->shortName), std::string(TrackNames[1], 2));
  track_ = CurrentWorld;             // the fixture frees the new one
  EXPECT_STREQ(Config.mapName, TrackNames[1]);
  EXPECT_EQ(TrackChoiceValid, 1);
  for (int i = 0; i < 100000 && CurrentWorld->IsLoading(); ++i) CurrentWorld->LoadStep();
  EXPECT_FALSE(CurrentWorld->IsLoading());
}

// A track whose world file was cut short is refused with the loader's
// message; the track loaded before it is loaded again in its place.
TEST_F(SetupScreenRace, ATrackCutShortIsRefusedAndThePreviousTrackComesBack) {
  const std::string cut = folder_->path() + "/data/wld/" + TrackNames[1] + ".wld";
  std::vector<unsigned char> file = ReadWholeFile(cut);
  ASSERT_GT(file.size(), 1000u);
  file.resize(file.size() * 2 / 5);
  WriteWholeFile(cut, file);
  ClearMessageLines();
  snprintf(RaceTrackName, sizeof RaceTrackName, "%s", TrackNames[1]);
  TrackChoiceValid = 1;
  ApplyTrackChoice();
  ASSERT_NE(CurrentWorld, nullptr);
  track_ = nullptr;   // StartRace deleted it
  // The load that is refused brings back the track before it at once.
  for (int i = 0; i < 100000 && strcmp(Config.mapName, TrackNames[0]) != 0 && StepWorldLoader(); ++i) {
  }
  EXPECT_EQ(CountLines(std::string("Corrupted file data\\wld\\") + TrackNames[1] + ".wld"), 1);
  for (int i = 0; i < 100000 && StepWorldLoader(); ++i) {
  }
  ASSERT_NE(CurrentWorld, nullptr);
  track_ = CurrentWorld;
  EXPECT_FALSE(CurrentWorld->refused);
  EXPECT_GT(CurrentWorld->configCount, 0);
  EXPECT_STREQ(Config.mapName, TrackNames[0]);
  EXPECT_STREQ(RaceTrackName, TrackNames[0]);
}

// Without a driver slot the preview is the player's own choice, built with
// the profile's option word as its flags: changing the driver's side
// rebuilds it.
TEST_F(SetupScreenTest, WithoutASlotThePreviewTakesTheProfilesOptionWord) {
  SetupScreenPage screen;
  SetupScreen = &screen;
  RaceSession session;
  CurrentRaceSession = &session;
  strcpy(SelectedCar, CarNames[0]);
  for (int side : {1, 0}) {
    PlayerProfile.driverPosition = side;
    screen.previewRebuild = 1;
    UpdatePreviewCar(&screen);
    ASSERT_NE(SetupPreviewCar, nullptr) << side;
    EXPECT_EQ(screen.previewFlags, (uint32_t)side);
  }
  // A change of side alone, without the rebuild flag, rebuilds the car.
  PlayerProfile.driverPosition = 1;
  UpdatePreviewCar(&screen);
  EXPECT_NE(SetupPreviewCar, nullptr);
  EXPECT_EQ(screen.previewFlags, 1u);
  PlayerProfile.driverPosition = 0;
  DropPreviewCar();
  SetupScreen = nullptr;
  CurrentRaceSession = nullptr;
}

}  // namespace
