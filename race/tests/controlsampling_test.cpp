// The player's controls of a frame: pedals and their dead zone, the
// steering word and its modes, the one-shot latches, the shifter's gears,
// the look code, the horn and flash packets, and the held states, over the
// controllers' SDL virtual joysticks and key states through the control map.
#include "race/controlsampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/profile.h"
#include "core/window.h"
#include "input/controllers.h"
#include "input/controlstate.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "platform/input.h"
#include "race/customview.h"
#include "race/racecamera.h"
#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "state/gamestate.h"
#include "tools/testing/racerig.h"
#include "ui/pages.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carsetup.h"
#include "world/world.h"

void AssignControlKey(int control, int key);
void AssignPedalAxes(int throttleSlot, int brakeSlot, int separate);

namespace {

constexpr float PI = 3.14159265358979f;

class ControlSampling : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    ResetPlayerProfile();
    ResetWindowGlobals();
    ClearControllers();
    ResetAxisRanges();
    CalibrationLock = 0;
    Config.controlType = 0;
    Config.steerKb = 1;
    Config.thrBrkRate = 4.0f;
    Config.kbSteerRate = 1.0f;
    Config.kbReturnRate = 0.5f;
    Config.kbFastMul = 2.0f;
    Config.kbSlowMul = 0.5f;
    Config.speedSteerReductionKb = Config.speedSteerReductionWm = 0.0f;
    Config.steerSmooth = 0.0f;
    Config.turnCompensation = 0.0f;
    RenderWidth = 640;
    RenderHeight = 480;
    FrameStepMs = 10;
    setup_.MaxLock = 30;
    car_.currentSetup = &setup_;
    view_ = RaceView{};
    view_.Controls.Clear();
    view_.PendingControls.Clear();
    view_.OwnCar = view_.ViewedCar = &car_;
    host_.Init(nullptr, nullptr, nullptr, "race", 1);
    view_.HostPage = &host_;
    view_.ControlsActive = 1;
  }
  void TearDown() override {
    ReleaseControllers();
    if (joystick_ >= 0) SysDetachVirtualJoystick(joystick_);
    MultiplayerActive = 0;
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    FrameStepMs = 0;
  }
  // A joystick of three axes and eight buttons, calibrated to full range.
  void AttachJoystick() {
    joystick_ = SysAttachVirtualJoystick(3, 8, 0);
    ASSERT_GE(joystick_, 0);
    Config.controlType = 1;
    Config.useFf = 0;
    ASSERT_EQ(InitControllers(), 0);
    for (int i = 0; i <= ControllerDeviceCount; ++i) PollControllers();
    for (int axis = 0; axis < 3; ++axis) {
      AxisSlots[axis].minimum = -1000;
      AxisSlots[axis].maximum = 1000;
    }
    CalibrationLock = 1;
  }
  // Raw joystick value for a pedal at fraction u of its travel.
  static int Raw(float u) { return (int)lrintf((u * 2.0f - 1.0f) * 32767.0f); }
  const ControlRecord& Sample() {
    SampleControls(&view_);
    return view_.Controls;
  }
  void Hold(int key, int down) { KeyStates[key] = (unsigned char)down; }

  Car car_;
  CarSetup setup_ = {};
  RaceView view_ = {};
  Page host_ = {};
  Page child_ = {};
  int joystick_ = -1;
};

TEST_F(ControlSampling, PedalDeadZoneAndFullTravel) {
  AttachJoystick();
  AssignPedalAxes(1, 2, 1);
  const struct {
    float travel;
    int low, high;   // the word's range
  } cases[] = {{0.0f, 0, 0}, {0.04f, 0, 0}, {0.5f, 30000, 36000}, {0.96f, 65535, 65535}, {1.0f, 65535, 65535}};
  for (const auto& c : cases) {
    SysSetVirtualJoystickAxis(joystick_, 1, Raw(c.travel));
    SysSetVirtualJoystickAxis(joystick_, 2, Raw(c.travel));
    const ControlRecord& r = Sample();
    EXPECT_GE(r.words[1], c.low) << c.travel;
    EXPECT_LE(r.words[1], c.high) << c.travel;
    EXPECT_EQ(r.words[2], r.words[1]) << c.travel;
  }
}

TEST_F(ControlSampling, TheSteeringWordIsNeverZero) {
  AttachJoystick();
  const struct {
    int raw;
    int word;
  } cases[] = {{-32768, 1}, {32767, 65535}, {0, 32768}};
  for (const auto& c : cases) {
    SysSetVirtualJoystickAxis(joystick_, 0, c.raw);
    EXPECT_EQ(Sample().words[0], c.word) << c.raw;
  }
  // The keyboard at full lock, with the wheels there already.
  ReleaseControllers();
  Config.controlType = 0;
  AssignControlKey(0, 'J');
  AssignControlKey(1, 'K');
  for (int side = 0; side < 2; ++side) {
    Hold(side ? 'K' : 'J', 1);
    car_.steeringAngle = side ? -30.0f * PI / 180.0f : 30.0f * PI / 180.0f;
    for (int i = 0; i < 300; ++i) Sample();
    EXPECT_EQ(view_.Controls.words[0], side ? 65535 : 1) << side;
    Hold(side ? 'K' : 'J', 0);
  }
}

TEST_F(ControlSampling, KeyboardSteeringRatesAndBothKeys) {
  AssignControlKey(0, 'J');
  AssignControlKey(1, 'K');
  AssignControlKey(2, 'Y');
  AssignControlKey(3, 'U');
  const struct {
    const char* name;
    int fast, slow;
    float step;
  } cases[] = {{"plain", 0, 0, 0.01f}, {"fast", 1, 0, 0.02f}, {"slow", 0, 1, 0.005f}};
  for (const auto& c : cases) {
    view_.KeyboardSteer = 0.0f;
    Hold('J', 1);
    Hold('Y', c.fast);
    Hold('U', c.slow);
    Sample();
    EXPECT_NEAR(view_.KeyboardSteer, c.step, 1e-6f) << c.name;
  }
  Hold('Y', 0);
  Hold('U', 0);
  Hold('K', 1);   // both held: the angle stays
  float before = view_.KeyboardSteer;
  for (int i = 0; i < 10; ++i) Sample();
  EXPECT_EQ(view_.KeyboardSteer, before);
  Hold('J', 0);
  Hold('K', 0);   // neither: back at the return rate
  Sample();
  EXPECT_NEAR(view_.KeyboardSteer, before - 0.005f, 1e-6f);
}

TEST_F(ControlSampling, ResetAndLimiterGiveOneRequestAHold) {
  AssignControlKey(15, 'Z');
  AssignControlKey(16, 'L');
  for (int round = 0; round < 2; ++round) {
    Hold('Z', 1);
    Hold('L', 1);
    int resets = 0, limiters = 0;
    for (int i = 0; i < 20; ++i) {
      resets += Sample().words[6];
      limiters += view_.Controls.words[16];
    }
    EXPECT_EQ(resets, 1) << round;
    EXPECT_EQ(limiters, 1) << round;
    Hold('Z', 0);
    Hold('L', 0);
    Sample();
  }
  // A car too fast to be replaced asks for no reset.
  car_.speed = 5.0f;
  Hold('Z', 1);
  EXPECT_EQ(Sample().words[6], 0);
}

TEST_F(ControlSampling, AChildPageLetsTheThrottleFallAndCentresTheMouse) {
  AssignControlKey(4, 'A');
  Hold('A', 1);
  for (int i = 0; i < 50; ++i) Sample();
  EXPECT_EQ(view_.Controls.words[1], 65535);
  host_.Child = &child_;
  Sample();
  EXPECT_EQ(view_.Controls.words[1], (int)lrintf((1.0f - 4.0f * 0.01f) * 65535.0f));
  for (int i = 0; i < 30; ++i) Sample();
  EXPECT_EQ(view_.Controls.words[1], 0);

  Config.steerKb = 0;
  MouseState.x = 0;
  EXPECT_EQ(Sample().words[0], 32768);
  host_.Child = nullptr;
  EXPECT_EQ(Sample().words[0], 1);
}

TEST_F(ControlSampling, StartHoldAndNoOwnCarHoldEverything) {
  AssignControlKey(4, 'A');
  AssignControlKey(5, 'B');
  AssignControlKey(0, 'J');
  Hold('A', 1);
  Hold('B', 1);
  Hold('J', 1);
  car_.steeringAngle = 0.5f;
  for (int hold = 0; hold < 2; ++hold) {
    view_.StartHold = hold == 0;
    view_.OwnCar = hold == 0 ? &car_ : nullptr;
    for (int i = 0; i < 10; ++i) Sample();
    EXPECT_EQ(view_.Controls.words[0], 32768) << hold;
    EXPECT_EQ(view_.Controls.words[1], 0) << hold;
    EXPECT_EQ(view_.Controls.words[2], 0) << hold;
  }
}

// The start lights hold the car, not the pedals: a car waiting for the
// green light gets the throttle key as a moving one does (the engine revs
// behind the lights, as the AI drivers' do), whatever its clutch.
TEST_F(ControlSampling, AWaitingCarGetsTheThrottleKeyWhateverItsClutch) {
  AssignControlKey(4, 'A');
  AssignControlKey(5, 'B');
  Hold('A', 1);
  Hold('B', 1);
  World world;
  World* saved = CurrentWorld;
  CurrentWorld = &world;
  const struct {
    int lights;       // 0 waiting, 1-3 reds, 4 green
    uint32_t clutch;  // the automatic clutch's option bit
  } cases[] = {{0, 0x200}, {3, 0x200}, {4, 0x200}, {3, 0}};
  for (const auto& c : cases) {
    world.startLightState = c.lights;
    car_.autoClutch = c.clutch;
    view_.ThrottleLevel = 0.0f;
    for (int i = 0; i < 30; ++i) Sample();
    EXPECT_EQ(view_.Controls.words[1], 65535) << c.lights << " " << c.clutch;
    EXPECT_EQ(view_.Controls.words[2], 65535) << c.lights << " " << c.clutch;
  }
  CurrentWorld = saved;
}

TEST_F(ControlSampling, TheShiftersGears) {
  Config.controlType = 1;
  PlayerProfile.shiftType = SHIFT_SHIFTER;
  for (int c = 19; c <= 26; ++c) AssignControlKey(c, 'A' + (c - 19));
  car_.carClass = 1;
  car_.gearCount = 6;   // reverse, neutral and four gears: index 5 the highest
  uint8_t savedRule = CarClassTable[1].ShiftRule;
  const struct {
    int control;   // -1 none
    int rule;
    int word;
  } cases[] = {{-1, 0, 1}, {19, 0, 0}, {19, 1, 1}, {20, 0, 2}, {23, 0, 5}, {24, 0, 5}, {26, 0, 5}};
  for (const auto& c : cases) {
    CarClassTable[1].ShiftRule = (uint8_t)c.rule;
    if (c.control >= 0) Hold('A' + (c.control - 19), 1);
    EXPECT_EQ(Sample().words[14], c.word) << c.control << " " << c.rule;
    if (c.control >= 0) Hold('A' + (c.control - 19), 0);
  }
  CarClassTable[1].ShiftRule = savedRule;
  PlayerProfile.shiftType = SHIFT_SEQUENTIAL;
  EXPECT_EQ(Sample().words[14], 255);
}

TEST_F(ControlSampling, LookCodesAroundTheQuarterTurns) {
  Config.steerLook = 1;
  const struct {
    float angle;
    int code;
  } cases[] = {{0.0f, 0},    {0.78f, 0},   {0.79f, 4},   {2.35f, 4},  {2.36f, 5},
               {-0.78f, 0},  {-0.79f, 6},  {-2.35f, 6},  {-2.36f, 7}, {3.1f, 5}};
  for (const auto& c : cases) {
    view_.LookAngle = c.angle;
    EXPECT_EQ(Sample().words[15], c.code) << c.angle;
  }
  view_.ViewedCar = nullptr;   // another car viewed: no code
  view_.LookAngle = 2.0f;
  EXPECT_EQ(Sample().words[15], 0);
}

// Without a look axis the look target gives the code; in the custom view,
// looking along its own turn is looking ahead.
TEST_F(ControlSampling, WithoutALookAxisTheTargetGivesTheCode) {
  Config.steerLook = 0;
  CustomView.rotate = 1.0f;
  const struct {
    int viewType;
    float target;
    int code;
  } cases[] = {{VIEW_CUSTOM, -1.0f, 0}, {VIEW_DRIVER, -1.0f, 6}, {VIEW_CUSTOM, 1.0f, 4}, {VIEW_CUSTOM, PI, 5}};
  for (const auto& c : cases) {
    ViewType = c.viewType;
    view_.LookTarget = c.target;
    EXPECT_EQ(Sample().words[15], c.code) << c.viewType << " " << c.target;
  }
  ViewType = 0;
  CustomView.rotate = 0.0f;
}

TEST_F(ControlSampling, HornAndFlashPacketsOnlyOnAChange) {
  AssignControlKey(13, 'B');
  AssignControlKey(14, 'G');
  PlayerProfile.hornType = 2;
  MultiplayerActive = 1;
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  Hold('B', 1);
  Hold('G', 1);
  for (int i = 0; i < 5; ++i) Sample();
  EXPECT_EQ(view_.Controls.words[9], 3);
  EXPECT_EQ(view_.Controls.words[10], 1);
  Hold('B', 0);
  Hold('G', 0);
  for (int i = 0; i < 5; ++i) Sample();
  const uint8_t expected[] = {4, 30, 3, 0, 0, 4, 31, 1, 0, 0, 4, 30, 0, 0, 0, 4, 31, 0, 0, 0};
  ASSERT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES + sizeof expected);
  EXPECT_EQ(memcmp(PacketBundle + BUNDLE_HEADER_BYTES, expected, sizeof expected), 0);
  EXPECT_EQ(view_.HornChanged, 1);
  EXPECT_EQ(view_.FlashChanged, 1);

  MultiplayerActive = 0;   // offline: the words only
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  Hold('B', 1);
  EXPECT_EQ(Sample().words[9], 3);
  EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
}

TEST_F(ControlSampling, NoWidthAndNoLockGiveFiniteWords) {
  RenderWidth = 0;
  Config.steerKb = 0;   // the mouse
  MouseState.x = 100;
  EXPECT_EQ(Sample().words[0], 32768);
  Config.steerLook = 2;
  view_.CursorHidden = 1;
  EXPECT_EQ(Sample().words[15], 0);
  RenderWidth = 640;
  Config.steerKb = 1;   // the keyboard without a lock
  setup_.MaxLock = 0;
  AssignControlKey(0, 'J');
  Hold('J', 1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Sample().words[0], 32768);
}

TEST_F(ControlSampling, ZoomAndThePendingRequests) {
  AssignControlKey(17, 'O');
  Config.driverFov = 90.0f;
  Hold('O', 1);
  for (int i = 0; i < 100; ++i) Sample();
  EXPECT_NEAR(Config.driverFov, 50.0f, 0.01f);
  for (int i = 0; i < 100; ++i) Sample();
  EXPECT_EQ(Config.driverFov, 40.0f);
  Hold('O', 0);

  view_.PendingControls.words[5] = 1;
  view_.PendingControls.words[8] = 1;
  view_.PendingControls.words[13] = 3;
  const ControlRecord& r = Sample();
  EXPECT_EQ(r.words[5], 1);
  EXPECT_EQ(r.words[8], 1);
  EXPECT_EQ(r.words[13], 3);
  EXPECT_EQ(view_.PendingControls.words[0], 32768);
  EXPECT_EQ(view_.PendingControls.words[13], 0);
  EXPECT_EQ(view_.PendingControls.words[14], 255);
  EXPECT_EQ(Sample().words[5], 0);
}

// The race view's own car: its throttle key held from the green light on
// drives it off its grid place.
class SampledRace : public RaceTest {};

TEST_F(SampledRace, TheThrottleKeyMovesTheOwnCar) {
  RaceRig rig(1, 1);
  DriverSlot* slot = &rig.session()->slots[0];
  slot->info.kind = PLAYER_LOCAL_HUMAN;
  slot->info.flags = PLAYER_AI_FLAGS;   // automatic gears and clutch
  ResetWindowGlobals();
  Config.controlType = 0;
  Config.steerKb = 1;
  AssignControlKey(4, 'A');
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->OwnCar, nullptr);
  Car* car = view->OwnCar;
  int frames = 0;
  while (!rig.world()->StartLightsGreen() && frames++ < 3000) rig.Frame(10);
  ASSERT_TRUE(rig.world()->StartLightsGreen());
  FixedVector grid = car->position;
  KeyStates['A'] = 1;
  for (int i = 0; i < 300; ++i) rig.Frame(10);
  KeyStates['A'] = 0;
  Vec3 moved = FixedDifference(car->position, grid);
  EXPECT_GT(sqrtf(moved.x * moved.x + moved.y * moved.y), 5.0f);
  EXPECT_GT(car->speed, 2.0f);
}


// A slow machine's start: the first frame of the race, which holds the
// time the cars took to load, runs past the start hold's end and past the
// green light, and the frames after it are seconds long. Throttle held from
// before the lights (the driver's own clutch): at every frame's end the car
// is where the same race in 10 ms frames had it at that step, so it left the
// line at the same step.
TEST_F(SampledRace, AfterLongFramesTheCarLeavesAtTheStepOfShortFrames) {
  struct Run {
    std::vector<float> travelled;  // metres from the grid place after each step
    std::vector<int> frameEnds;    // the race clock at each frame's end
  };
  auto drive = [](int firstMs, int thenMs, int steps) {
    Run run;
    RaceRig rig(1, 1);
    DriverSlot* slot = &rig.session()->slots[0];
    slot->info.kind = PLAYER_LOCAL_HUMAN;
    slot->info.flags = PLAYER_AI_FLAGS & ~0x0200;   // automatic gears, the driver's clutch
    ResetWindowGlobals();
    Config.controlType = 0;
    Config.steerKb = 1;
    AssignControlKey(4, 'A');
    RaceView* view = rig.Create();
    Car* car = view->OwnCar;
    const FixedVector grid = car->position;
    KeyStates['A'] = 1;
    for (int ms = firstMs; (int)rig.session()->stepClock < steps; ms = thenMs) {
      rig.Frame(ms);
      const Vec3 d = FixedDifference(car->position, grid);
      run.travelled.resize(rig.session()->stepClock + 1, std::sqrt(d.x * d.x + d.y * d.y));
      run.frameEnds.push_back((int)rig.session()->stepClock);
    }
    KeyStates['A'] = 0;
    return run;
  };
  const Run steady = drive(10, 10, 2000);
  int left = 0;
  while (left < (int)steady.travelled.size() && steady.travelled[left] < 0.01f) ++left;
  ASSERT_GT(left, 600);   // not before the green light
  ASSERT_LT(left, 700);
  for (auto [firstMs, thenMs] : {std::pair{7000, 2500}, std::pair{6400, 3700}, std::pair{3700, 1800}}) {
    const Run slow = drive(firstMs, thenMs, 1200);
    for (int clock : slow.frameEnds)
      EXPECT_NEAR(slow.travelled[clock], steady.travelled[clock], 0.02f + 0.001f * steady.travelled[clock])
          << "frames of " << firstMs << " then " << thenMs << " ms, at step " << clock;
  }
}

}  // namespace
