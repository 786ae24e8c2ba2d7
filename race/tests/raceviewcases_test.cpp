// The race view's edge cases: no drivers, a car that cannot load, lesson AI
// levels, placement rules, the grid along the path, a join in progress, the
// start hold of a session and the force-feedback helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/app.h"
#include "core/messages.h"
#include "net/connection.h"
#include "net/transport.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "race/aidriver.h"
#include "race/racescene.h"
#include "race/tests/peerpipe.h"
#include "race/tests/racetest.h"
#include "tools/testing/racerig.h"
#include "scene/cardraw.h"
#include "graphics/frameclear.h"
#include "input/controllers.h"
#include "platform/input.h"
#include "tools/testing/testutil.h"

void SetShifterStick(float x, float y);

namespace {

class RaceViewCases : public RaceTest {};

TEST_F(RaceViewCases, NoDriverSlotsEndTheRaceAndTearDownCleanly) {
  RaceRig rig(0, 1);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(GameState, GAME_RACING);
  // A frame of no time: nothing to view, and the main loop learns it.
  rig.Frame(0);
  ASSERT_EQ(CurrentRaceView, view);
  EXPECT_EQ(view->ViewedCar, nullptr);
  EXPECT_EQ(view->OwnCar, nullptr);
  EXPECT_EQ(RaceViewWithoutCar, 1);
  // Offline without drivers the race ends itself at the first packet frame
  // (an end-race vote that does not wait), and the view goes.
  for (int i = 0; i < 100 && CurrentRaceView; ++i) rig.Frame(20);
  EXPECT_EQ(CurrentRaceView, nullptr);
  EXPECT_EQ(GameState, GAME_MENUS);
  EXPECT_EQ(RaceViewWithoutCar, 0);
  EXPECT_EQ(CurrentRaceSession, rig.session());
}

// A race of the dedicated host announces its start and end; a test drive
// names the local driver; the lesson's spare replay is deleted.
TEST_F(RaceViewCases, StartEndTestDriveAndTheSpareReplay) {
  RaceRig rig(2, 1);
  RaceSession* s = rig.session();
  s->slots[1].info.kind = PLAYER_LOCAL_HUMAN;
  TestDriveRequest = 1;
  PushBackgroundMode(BACKGROUND_MENU_PICTURE);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(CountLines("The race is starting"), 1);
  EXPECT_EQ(TestDriveRequest, 0);   // creation drops an old request
  EXPECT_STREQ(s->slots[1].info.name, "Driver B");
  // A test drive asked for and a restart.
  TestDriveRequest = 1;
  RaceView::Reset(view, 0, 0, 0);
  EXPECT_EQ(view->OwnCar, s->slots[1].car);
  EXPECT_EQ(view->ViewedCar, s->slots[1].car);
  EXPECT_EQ(ViewType, 3);
  EXPECT_EQ(TestDriveRequest, 0);
  EXPECT_STREQ(s->slots[1].info.name, "Test Drive");
  EXPECT_EQ(memcmp(s->slots[1].info.plate, "TEST DRV", 8), 0);
  EXPECT_EQ(view->StartHold, 0);   // the picture was on top already

  std::filesystem::create_directories("data/spr");
  WriteWholeFile("data/spr/lesson_1.spr", {1, 2, 3});
  strcpy(view->TempReplayName, "lesson_1");
  rig.Frame(10);
  // The race's message filter and car-drawing toggle end with it.
  MessageFilter = 2;
  CarOverlayMode = 1;
  RaceView::Stop(view);
  rig.Frame(10);
  EXPECT_EQ(CountLines("The race has ended"), 1);
  EXPECT_FALSE(std::filesystem::exists("data/spr/lesson_1.spr"));
  EXPECT_EQ(MessageFilter, 0);
  EXPECT_EQ(CarOverlayMode, 0);
  PopBackgroundMode();
}

// The reset views a car by its slot's kind: a local human (the own car, in
// the car), else a remote human, else an AI; the first slot of a kind wins.
TEST_F(RaceViewCases, TheViewedCarFollowsTheSlotKinds) {
  RaceRig rig(4, 1);
  RaceSession* s = rig.session();
  s->slots[2].info.kind = PLAYER_REMOTE_HUMAN;
  s->slots[3].info.kind = PLAYER_REMOTE_HUMAN;
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->ViewedCar, s->slots[2].car);
  EXPECT_EQ(view->OwnCar, nullptr);
  EXPECT_EQ(ViewType, 2);
  const struct {
    int driverPosView, viewType;
  } cases[] = {{0, 3}, {1, 4}};
  s->slots[3].info.kind = PLAYER_LOCAL_HUMAN;
  for (const auto& c : cases) {
    Config.driverPosView = c.driverPosView;
    RaceView::Reset(view, 0, 0, 0);
    EXPECT_EQ(view->OwnCar, s->slots[3].car);
    EXPECT_EQ(view->ViewedCar, s->slots[3].car);
    EXPECT_EQ(ViewType, c.viewType);
  }
}

// A replay opened from the menu takes its session with it.
TEST_F(RaceViewCases, AMenuReplayDeletesItsSessionAtTheEnd) {
  RaceRig rig(2, 1);
  RaceView* view = rig.Create(RACE_VIEW_MENU_REPLAY, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->MenuReplayMode, 1);
  rig.Frame(800);
  RaceView::Stop(view);
  rig.Frame(10);
  EXPECT_EQ(CurrentRaceView, nullptr);
  EXPECT_EQ(CurrentRaceSession, nullptr);
  EXPECT_EQ(GameState, GAME_MENUS);
  rig.Forget();
}

// A name that is no car type never becomes a path: the error line, no car,
// and the race is no longer started; the other cars load. The line names
// the driver as names are drawn: one typed in another code page is marked
// to be read in the names' own.
TEST_F(RaceViewCases, ACarThatCannotLoadLeavesItsSlotEmpty) {
  RaceRig rig(3, 1);
  RaceSession* s = rig.session();
  strcpy(s->slots[1].setup.carName, "..\\..\\cfg");
  strcpy(s->slots[2].setup.carName, "NOT A CAR");
  strcpy(s->slots[2].info.name, "Driver \xC7");
  const int codepage = TextCodepage;
  TextCodepage = 1;
  RaceView* view = rig.Create();
  TextCodepage = codepage;
  ASSERT_NE(view, nullptr);
  EXPECT_NE(s->slots[0].car, nullptr);
  EXPECT_EQ(s->slots[1].car, nullptr);
  EXPECT_EQ(s->slots[2].car, nullptr);
  EXPECT_EQ(s->slots[1].ai, nullptr);
  EXPECT_EQ(s->started, 0);
  EXPECT_EQ(CountLines("Could not load Driver B^8's car"), 1);
  EXPECT_EQ(CountLines("Could not load ^LDriver \xC7^8's car"), 1);
  EXPECT_EQ(view->Physics.count, 1);
  for (int i = 0; i < 10; ++i) rig.Frame(20);

  // Without a race view a car that loads is not kept.
  RaceView::Stop(view);
  rig.Frame(10);
  LoadRaceCar(&s->slots[0]);
  EXPECT_EQ(s->slots[0].car, nullptr);
}

// In a lesson the AI in slot 0 drives at level 4, slot 1 at 2, later slots 0.
TEST_F(RaceViewCases, LessonAiLevels) {
  RaceRig rig(4, 1);
  LessonState = 1;
  ASSERT_NE(rig.Create(), nullptr);
  const int expected[4] = {4, 2, 0, 0};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(rig.session()->slots[i].ai, nullptr) << i;
    EXPECT_EQ(rig.session()->slots[i].ai->skillLevel, expected[i]) << i;
  }
  LessonState = 0;
}

TEST_F(RaceViewCases, PlacementAfterAFinishAndInThePits) {
  RaceRig rig(2, 1);
  RaceSession* s = rig.session();
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  Car* car = s->slots[1].car;
  EXPECT_FALSE(car->finished);
  EXPECT_EQ(car->handbrake, 0.0f);
  EXPECT_EQ(car->onGrid, 1);

  // The pit flag: in the pits, handbrake full.
  PlaceCarOnGrid(view, 1, 1);
  EXPECT_EQ(car->handbrake, 1.0f);
  EXPECT_EQ(car->controls[CONTROL_HANDBRAKE], 65535);
  EXPECT_EQ(car->onGrid, 0);
  EXPECT_EQ(memcmp(car->pitSetup, &s->slots[1].setup.setup, sizeof(CarSetup)), 0);

  // Somebody finished: a car placed now is finished at once.
  s->resultCount = 1;
  PlaceCarOnGrid(view, 1, 0);
  EXPECT_TRUE(car->finished);
  s->resultCount = 0;
}

// The session clock's start (a TotalTimeMs value, read unsigned) as the
// race view moves it: the loading's 250 ms for each car, a multiplayer
// replay's start clock and a paused replay's frame step. Near either end
// of its range it stops there and never wraps around to the other.
TEST_F(RaceViewCases, TheClockStartStaysWithinItsRangeAtBothEnds) {
  const struct {
    uint32_t total, start;   // TotalTimeMs and the start before
    int replay, stepClock;   // a multiplayer replay opened at that clock
    uint32_t after;          // the start once two cars have loaded
  } opens[] = {
      {5000, 0x7FFFFF00u, 0, 0, 0x800000F4u},     // past the signed top
      {5000, 0xFFFFFF00u, 0, 0, 0xFFFFFFFFu},     // at the top
      {5000, 0x10000u, 1, 40000, 0},              // the start clock before the program's
      {0xFFFFFF00u, 0, 1, 1, 0xFFFFFFFFu},        // the program's clock near its end
      {0x7FFFFF00u, 0, 1, 0, 0x800000F4u},
  };
  for (const auto& c : opens) {
    SCOPED_TRACE(c.start);
    RaceRig rig(2, 1);
    rig.session()->stepClock = (uint32_t)c.stepClock;
    MultiplayerReplayPlaying = c.replay;
    TotalTimeMs = c.total;
    InitTime = (int32_t)c.start;
    ASSERT_NE(rig.Create(RACE_VIEW_RACE, c.replay), nullptr);
    MultiplayerReplayPlaying = 0;
    EXPECT_EQ((uint32_t)InitTime, c.after);
  }

  // A paused multiplayer replay keeps its clock still: the start follows
  // each frame step, up to the top.
  RaceRig rig(1, 1);
  ASSERT_NE(rig.Create(), nullptr);
  MultiplayerReplayPlaying = 1;
  GamePaused = 1;
  TotalTimeMs = 0xFFFFF000u;
  InitTime = (int32_t)0xFFFFFE00u;
  rig.Frame(100);
  EXPECT_EQ((uint32_t)InitTime, 0xFFFFFE64u);
  rig.Frame(200);
  EXPECT_EQ((uint32_t)InitTime, 0xFFFFFF2Cu);
  rig.Frame(250);
  EXPECT_EQ((uint32_t)InitTime, 0xFFFFFFFFu);
  GamePaused = 0;
  MultiplayerReplayPlaying = 0;
}

// Remote skins load only while the local drivers stand (any time offline
// or in a multiplayer replay); "Update Path " picks the cars that record
// the path, never in a replay.
TEST_F(RaceViewCases, SkinReloadAndPathRecordingRules) {
  RaceRig rig(1, 1);
  DriverSlot* slot = &rig.session()->slots[0];
  slot->info.kind = PLAYER_LOCAL_HUMAN;
  ASSERT_NE(rig.Create(), nullptr);
  Car* car = slot->car;
  ASSERT_NE(car, nullptr);
  const struct {
    int multiplayer, replay;
    float speed;
    int throttle, allowed;
  } skins[] = {{0, 0, 30.0f, 65535, 1}, {1, 0, 0.0f, 0, 1},    {1, 0, 1.9f, 8192, 1},
               {1, 0, 2.0f, 0, 0},      {1, 0, 0.0f, 8193, 0}, {1, 1, 30.0f, 65535, 1}};
  for (const auto& c : skins) {
    MultiplayerActive = c.multiplayer;
    MultiplayerReplayPlaying = c.replay;
    car->speed = c.speed;
    car->controls[CONTROL_THROTTLE] = (uint16_t)c.throttle;
    EXPECT_EQ(SkinReloadAllowed(), c.allowed) << c.multiplayer << c.replay << " " << c.speed << " " << c.throttle;
  }
  MultiplayerActive = 0;
  MultiplayerReplayPlaying = 0;

  const struct {
    int option, kind, gameState, records;
  } paths[] = {{0, PLAYER_LOCAL_HUMAN, GAME_RACING, 0}, {1, PLAYER_LOCAL_HUMAN, GAME_RACING, 1},
               {1, PLAYER_LOCAL_AI, GAME_RACING, 0},    {2, PLAYER_LOCAL_AI, GAME_RACING, 1},
               {2, PLAYER_LOCAL_HUMAN, GAME_REPLAY, 0}};
  for (const auto& c : paths) {
    Config.updatePath = c.option;
    slot->info.kind = (uint8_t)c.kind;
    GameState = c.gameState;
    car->recordsPath = 1 - c.records;
    ApplyUpdatePathOption(slot);
    EXPECT_EQ(car->recordsPath, c.records) << c.option << " " << c.kind << " " << c.gameState;
  }
  GameState = GAME_RACING;
}

// Grid places are 10 nodes apart back from the start node, wrapping below
// node 0 into the end of the lap.
TEST_F(RaceViewCases, PathGridPositionWrapsBelowNodeZero) {
  RaceRig rig(0, 1);
  const TrackPath& path = rig.world()->configs[0].path;
  const struct {
    int n, node;
  } cases[] = {{0, 0}, {1, OVAL_NODES - 10}, {20, (OVAL_NODES * 2 - 200) % OVAL_NODES}, {15, OVAL_NODES - 150 + OVAL_NODES}};
  for (const auto& c : cases) {
    FixedVector p;
    float heading = 9.0f;
    ASSERT_EQ(PathGridPosition(&p, &heading, c.n), 1) << c.n;
    int node = ((c.node % OVAL_NODES) + OVAL_NODES) % OVAL_NODES;
    const PathNode& expected = path.nodes[node];
    // The oval's edges are even on both sides: no sideways offset.
    EXPECT_EQ(p.x, expected.position.x) << c.n;
    EXPECT_EQ(p.y, expected.position.y) << c.n;
    EXPECT_NEAR(heading, atan2f(-expected.direction[0], expected.direction[1]), 1e-4f) << c.n;
  }
}

// A guest joining a race in progress: the host's stored records are applied
// before the first frame (records of the wrong form are not), and the wind
// request goes to the host once.
TEST_F(RaceViewCases, AJoinAppliesTheStoredRecordsAndAsksForTheWindOnce) {
  RaceRig rig(2, 2);
  RaceSession* s = rig.session();
  PeerPipe pipe;
  ASSERT_TRUE(pipe.Open());
  MultiplayerActive = 1;
  MultiplayerHostFlag = 0;
  ConnectionCount = 2;
  OwnConnectionIndex = 1;
  IPClientCount = 1;
  ClearPeerRecord(&IPClientTable[0]);
  IPClientTable[0].connIndex = 0;
  IPClientTable[0].socket = pipe.near;
  IPClientTable[0].trafficFlag = 1;
  s->stepClock = 1000;
  MultiplayerTime = 1200;
  RaceStartFrame = 100;

  // Slot 0: a wheel state with the engine at half health, three impacts
  // (one strength 0, skipped) and a finished state with one lap.
  uint8_t* wear = s->slots[0].wearRecord;
  wear[0] = 2;
  wear[1] = s->slots[0].info.playerId;
  wear[2] = 128;
  wear[3] = 100;
  uint8_t* damage = s->slots[0].damageRecord;
  damage[0] = 58;
  damage[1] = s->slots[0].info.playerId;
  const uint8_t impacts[3][4] = {{1, 40, 0, 0}, {2, 0, 0, 0}, {3, 90, 0, 0}};
  memcpy(damage + 4, impacts, sizeof impacts);
  uint8_t* state = s->slots[0].playerState;
  state[0] = 1;   // finished
  state[4] = 1;   // one lap
  // Slot 1: records of another player and a state that cannot be.
  memcpy(s->slots[1].wearRecord, wear, 52);
  memcpy(s->slots[1].damageRecord, damage, 68);
  s->slots[1].playerState[0] = 7;

  RaceView* view = rig.Create(RACE_VIEW_RACE, 1);
  ASSERT_NE(view, nullptr);
  Car* a = s->slots[0].car;
  Car* b = s->slots[1].car;
  ASSERT_TRUE(a && b);
  EXPECT_EQ(s->stepClock, 1100u);   // MultiplayerTime - RaceStartFrame
  EXPECT_TRUE(rig.world()->StartLightsGreen());
  EXPECT_NEAR(a->engine.health, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(a->impactCount, 2);
  EXPECT_TRUE(a->finished);
  EXPECT_EQ(a->lapsDone, 1);
  EXPECT_EQ(a->stepCounter, 1100);
  EXPECT_EQ(b->impactCount, 0);
  EXPECT_FALSE(b->finished);
  EXPECT_NEAR(b->engine.health, 1.0f, 1e-6f);
  EXPECT_EQ(s->orderCount, 0);

  auto packets = pipe.Packets();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0], std::vector<uint8_t>({41, 0, 0, 0}));

  IPClientCount = 0;
  IPClientTable[0].socket = SYS_NO_SOCKET;
  MultiplayerActive = 0;
  ConnectionCount = 1;
  OwnConnectionIndex = 0;
}

// With more than one connection the start hold lasts past 200 steps.
TEST_F(RaceViewCases, TheStartHoldOfASessionOutlasts200Steps) {
  RaceRig rig(1, 1);
  MultiplayerActive = 1;
  MultiplayerHostFlag = 1;
  ConnectionCount = 2;
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  int ended = -1;
  for (int frame = 0; frame < 400 && ended < 0; ++frame) {
    int before = view->StepCount;
    rig.Frame(10);
    if (!view->StartHold) ended = before;
  }
  EXPECT_EQ(ended, 201);
  MultiplayerActive = 0;
  MultiplayerHostFlag = 0;
  ConnectionCount = 1;
}

// The force-feedback shifter of the own car: in a frame of no time the
// stick has no speed, so the force on the device is the spring's alone.
TEST_F(RaceViewCases, AFrameOfNoTimeSendsAFiniteShifterForce) {
  RaceRig rig(1, 1);
  rig.session()->slots[0].info.kind = PLAYER_LOCAL_HUMAN;
  SysUseFakeInput(true);
  SysAddFakeInputDevice(FakeInputDevice{2, 8, 0, 2, false, false});
  SysAddFakeInputDevice(FakeInputDevice{2, 8, 0, 2, false, false});
  Config.useFf = 1;
  Config.ffDevice = 0;
  Config.ffShiftDevice = 1;
  Config.controlType = 1;
  PlayerProfile.shiftType = SHIFT_FF_STICK;
  ASSERT_EQ(InitControllers(), 0);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->OwnCar, nullptr);
  rig.Frame(750);
  rig.Frame(10);
  SetShifterStick(0.5f, 0.4f);
  int before = 0;
  SysFakeEffectCalls(&before);
  rig.Frame(0);
  int count = 0;
  const FakeEffectCall* calls = SysFakeEffectCalls(&count);
  ASSERT_GT(count, before);
  const FakeEffectCall& last = calls[count - 1];
  EXPECT_EQ(last.device, 1);
  // First gear: the spring pulls toward the gate (-1, -1) with the stick at
  // (0.5, 0.4), both differences past 1: 0.15 each way, no damping.
  EXPECT_EQ(view->OwnCar->gear, 2);
  EXPECT_EQ(last.directionX, 1500);
  EXPECT_EQ(last.directionY, 1500);
  RaceView::Stop(view);
  rig.Frame(10);
  ReleaseControllers();
  SysUseFakeInput(false);
  PlayerProfile.shiftType = SHIFT_SEQUENTIAL;
  Config.controlType = 0;
}

// The steering force on the wheel through the frame: a change of d force
// steps reaches the device after 16 frames for d < 3 ... at once from 24.
// Frames of no time run no step, so the car's torque and speed stay as set.
TEST_F(RaceViewCases, TheSteeringForceReachesTheWheelByTheRepeatTable) {
  RaceRig rig(1, 1);
  rig.session()->slots[0].info.kind = PLAYER_LOCAL_HUMAN;
  SysUseFakeInput(true);
  SysAddFakeInputDevice(FakeInputDevice{2, 8, 0, 2, false, false});
  SysAddFakeInputDevice(FakeInputDevice{2, 8, 0, 2, false, false});
  Config.useFf = 1;
  Config.ffDevice = 0;
  Config.ffShiftDevice = 1;
  Config.controlType = 1;
  Config.ffSteps = 100;
  Config.ffStrength = 100.0f;
  ASSERT_EQ(InitControllers(), 0);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  Car* car = view->OwnCar;
  ASSERT_NE(car, nullptr);
  rig.Frame(750);
  for (int i = 0; i < 250; ++i) rig.Frame(10);   // past the 2 s fade-in
  ASSERT_GT(view->DriveSeconds, 2.0f);

  // Steps of the wheel force for a torque: 100 x 100 x torque x 0.0002.
  auto holdSteps = [&](int steps) {
    car->steeringTorqueSum = (float)steps / 2.0f;
    car->speed = 10.0f;   // no blending above 5 m/s
  };
  // Frames of no time until the wheel takes a force; -1 when none in 40.
  auto framesToSend = [&](int* sent) {
    for (int frames = 1; frames <= 40; ++frames) {
      int before = 0;
      SysFakeEffectCalls(&before);
      rig.Frame(0);
      int count = 0;
      const FakeEffectCall* calls = SysFakeEffectCalls(&count);
      for (int k = before; k < count; ++k)
        if (calls[k].device == 0) {
          *sent = calls[k].directionX;
          return frames;
        }
    }
    return -1;
  };
  int sent = 0;
  holdSteps(0);
  framesToSend(&sent);
  EXPECT_EQ(framesToSend(&sent), -1);   // a force is sent once
  const struct {
    int d, frames;
  } cases[] = {{1, 16}, {2, 16}, {3, 8}, {5, 8}, {6, 4}, {11, 4}, {12, 2}, {23, 2}, {24, 1}};
  int steps = 0;
  for (const auto& c : cases) {
    steps = c.d > 20 ? steps - c.d : steps + c.d;
    holdSteps(steps);
    EXPECT_EQ(framesToSend(&sent), c.frames) << c.d;
    EXPECT_EQ(sent, steps * 100) << c.d;
  }
  RaceView::Stop(view);
  rig.Frame(10);
  ReleaseControllers();
  SysUseFakeInput(false);
  Config.controlType = 0;
}

// A change of d force steps is sent after 16 frames for d < 3, 8 for d < 6,
// 4 for d < 12, 2 for d < 24 and at once from 24.
TEST(SteerForce, TheRepeatTable) {
  const struct {
    int d, frames;
  } cases[] = {{1, 16}, {2, 16}, {3, 8}, {5, 8}, {6, 4}, {11, 4}, {12, 2}, {23, 2}, {24, 1}, {100, 1}};
  const int ffSteps = 128;
  for (const auto& c : cases) {
    SteerForceState state;
    float target = (float)c.d / (float)ffSteps;
    int steps = 0, frames = 0, sent = 0;
    while (!sent && frames < 40) {
      ++frames;
      sent = UpdateSteerForce(&state, target, 10.0f, ffSteps, &steps);
    }
    EXPECT_EQ(frames, c.frames) << c.d;
    EXPECT_EQ(steps, c.d) << c.d;
    // Sent once: nothing more while the force stays.
    EXPECT_EQ(UpdateSteerForce(&state, target, 10.0f, ffSteps, &steps), 0) << c.d;
  }
  // Slow cars blend toward the target: 0.2 of the way below 1 m/s.
  SteerForceState slow;
  int steps = 0;
  UpdateSteerForce(&slow, 1.0f, 0.5f, ffSteps, &steps);
  EXPECT_NEAR(slow.force, 0.2f, 1e-6f);
}

// The shifter's force is finite in every gear, also in a frame of no time,
// and pulls toward the gear's gate.
TEST(ShifterForce, FiniteWithNoFrameTimeAndTowardTheGate) {
  ShifterFeel feel;
  for (int gear = 0; gear <= 8; ++gear) {
    float fx = NAN, fy = NAN;
    ShifterForce(feel, 0.3f, -0.2f, 0.1f, 0.0f, gear, 0, &fx, &fy);
    EXPECT_TRUE(std::isfinite(fx) && std::isfinite(fy)) << gear;
  }
  float fx, fy;
  ShifterForce(feel, 0.0f, 0.0f, 0.0f, 0.0f, 2, 10, &fx, &fy);   // first: gate (-1, -1)
  EXPECT_NEAR(fx, feel.spring, 1e-6f);
  EXPECT_NEAR(fy, feel.spring, 1e-6f);
  ShifterForce(feel, 0.0f, 0.5f, 0.0f, 0.5f, 1, 10, &fx, &fy);    // neutral: back to the middle
  EXPECT_EQ(fx, 0.0f);
  EXPECT_NEAR(fy, 0.5f * feel.spring, 1e-6f);
  // The stick's speed is limited.
  ShifterForce(feel, 1.0f, 0.0f, 0.0f, 0.0f, 7, 1, &fx, &fy);     // gate (1, 1)
  EXPECT_NEAR(fx, feel.damp * feel.speedLimit, 1e-6f);
}

TEST(TrackCameraFov, ZoomOverDistanceAndItsLimit) {
  EXPECT_FLOAT_EQ(TrackCameraFovTangent(2.0f, 0.0f, 0, 0.7f), 6.0f);   // 4 x 1.5 at distance 0
  EXPECT_FLOAT_EQ(TrackCameraFovTangent(2.0f, 40.0f, 0, 0.7f), 0.75f);
  EXPECT_FLOAT_EQ(TrackCameraFovTangent(2.0f, 1.0f, 0, 0.7f), 6.0f);
  EXPECT_FLOAT_EQ(TrackCameraFovTangent(2.0f, 4.0f, 1, 0.7f), 0.5f);
  EXPECT_FLOAT_EQ(TrackCameraFovTangent(2.0f, 0.0f, 1, 0.7f), 0.7f);
}

}  // namespace
