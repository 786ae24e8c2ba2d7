// Game controllers, control assignments and the head tracker, over SDL's
// virtual joysticks, the input service's fake devices and a fake tracker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "core/app.h"
#include "core/config.h"
#include "core/datafile.h"
#include "input/controllers.h"
#include "input/controlmap.h"
#include "input/headtracker.h"
#include "core/profile.h"
#include "core/window.h"
#include "platform/files.h"
#include "platform/input.h"
#include "tools/testing/testutil.h"

namespace {

class ControllersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    ResetWindowGlobals();
    ClearControllers();
    ResetAxisRanges();
    ForgetCalibration();
    CalibrationLock = 0;
    SysCreateFolder("data");
    SysCreateFolder("data\\misc");
  }
  void TearDown() override {
    ReleaseControllers();
    SysUseFakeInput(false);
  }
  // Polls until every device has been acquired and read.
  void Poll() {
    for (int i = 0; i <= ControllerDeviceCount; ++i) PollControllers();
  }
  TempFolder folder;
};

TEST_F(ControllersTest, VirtualJoystickReadsThroughSdl) {
  int joystick = SysAttachVirtualJoystick(8, 4, 1);
  ASSERT_GE(joystick, 0);
  SysSetVirtualJoystickAxis(joystick, 0, -32768);
  SysSetVirtualJoystickAxis(joystick, 1, 32767);
  SysSetVirtualJoystickButton(joystick, 2, true);
  SysSetVirtualJoystickHat(joystick, 0, 2 | 1);  // right and up: 4500
  Config.useFf = 0;
  ASSERT_EQ(InitControllers(), 0);
  Poll();

  ASSERT_EQ(ControllerDeviceCount, 1);
  ASSERT_EQ(AxisSlotCount, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(AxisSlots[i].kind, i);   // the sliders are kinds 6 and 7
  EXPECT_EQ(AxisSlots[0].value, -1000);
  EXPECT_EQ(AxisSlots[1].value, 1000);
  EXPECT_EQ(AxisSlots[2].value, 0);
  EXPECT_EQ(ButtonSlots[2], 0x80);
  EXPECT_EQ(ButtonSlots[0], 0);
  EXPECT_EQ(ButtonSlotCount, 32 + 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ButtonSlots[32 + k], 0) << "diagonal hat presses nothing";

  const struct {
    int bits;
    int pressed;   // hat slot pressed, -1 none
  } hats[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {0, -1}};
  for (const auto& h : hats) {
    SysSetVirtualJoystickHat(joystick, 0, h.bits);
    PollControllers();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ButtonSlots[32 + k], k == h.pressed ? 0xFF : 0) << h.bits;
  }
  ReleaseControllers();
  SysDetachVirtualJoystick(joystick);
}

TEST_F(ControllersTest, WithoutControllersTheMouseAxesStillRead) {
  SysUseFakeInput(true);
  EXPECT_EQ(InitControllers(), 0);
  EXPECT_EQ(AxisSlotCount, 0);
  EXPECT_EQ(ForceFeedbackDeviceCount, 0);
  int calls;
  SysFakeEffectCalls(&calls);
  EXPECT_EQ(calls, 0);

  RenderWidth = 640;
  RenderHeight = 480;
  MouseState.x = 0;
  MouseState.y = 480;
  EXPECT_FLOAT_EQ(AxisValueSigned(AXIS_MOUSE_X), -1.0f);
  EXPECT_FLOAT_EQ(AxisValueUnit(AXIS_MOUSE_Y), 1.0f);
  MouseState.x = 320;
  EXPECT_FLOAT_EQ(AxisValueSigned(AXIS_MOUSE_X), 0.0f);

  // Steering by the mouse through the control map.
  ControlMap.axes[FUNCTION_STEER] = AXIS_MOUSE_X;
  MouseState.x = 0;
  ReadControlAxes();
  EXPECT_FLOAT_EQ(ControlMap.steer, -1.0f);

  // A host without a render area divides by nothing.
  RenderWidth = RenderHeight = 0;
  EXPECT_FLOAT_EQ(AxisValueSigned(AXIS_MOUSE_X), 0.0f);
  EXPECT_FLOAT_EQ(AxisValueUnit(AXIS_MOUSE_Y), 0.0f);
  // Slots that do not exist read 0.
  EXPECT_FLOAT_EQ(AxisValueSigned(5), 0.0f);
  EXPECT_FLOAT_EQ(AxisValueUnit(64), 0.0f);
}

TEST_F(ControllersTest, RangesCalibrateThemselvesUntilLocked) {
  SysUseFakeInput(true);
  int d = SysAddFakeInputDevice(FakeInputDevice{2, 8, 0, 0, false, false});
  SysSetFakeInputAxis(d, 0, 16384);
  ASSERT_EQ(InitControllers(), 0);
  ResetAxisRanges();
  Poll();
  // The first reading after the reset: an empty range, read as 0.
  EXPECT_EQ(AxisSlots[0].minimum, AxisSlots[0].maximum);
  EXPECT_FLOAT_EQ(AxisValueSigned(0), 0.0f);
  EXPECT_FLOAT_EQ(AxisValueUnit(0), 0.0f);

  SysSetFakeInputAxis(d, 0, -32768);
  PollControllers();
  SysSetFakeInputAxis(d, 0, 32767);
  PollControllers();
  EXPECT_FLOAT_EQ(AxisValueSigned(0), 1.0f);
  SysSetFakeInputAxis(d, 0, 0);
  PollControllers();
  EXPECT_FLOAT_EQ(AxisValueUnit(0), 0.5f);

  // Locked: readings stay inside the stored range.
  AxisSlots[1].minimum = -500;
  AxisSlots[1].maximum = 500;
  CalibrationLock = 1;
  SysSetFakeInputAxis(d, 1, 32767);
  PollControllers();
  EXPECT_EQ(AxisSlots[1].value, 500);
  EXPECT_EQ(AxisSlots[1].maximum, 500);
}

TEST_F(ControllersTest, CalibrationFileRoundTripsAndAShortOneChangesNothing) {
  // Readings calibrate the ranges, then the lock holds them.
  AxisSlots[0].SetValue(-812);
  AxisSlots[0].SetValue(790);
  AxisSlots[63].SetValue(-3);
  AxisSlots[63].SetValue(4);
  CalibrationLock = 1;
  ASSERT_EQ(SaveCalibration(), 1);
  auto bytes = ReadWholeFile(folder.path() + "/data/misc/cfg.clb");
  ASSERT_EQ(bytes.size(), 12u + 256u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "QZCALI");
  EXPECT_EQ(bytes[7], 246);
  EXPECT_EQ(bytes[8], 1);
  EXPECT_EQ(bytes[12] | bytes[13] << 8, 0x10000 - 812);

  ResetAxisRanges();
  CalibrationLock = 0;
  ASSERT_EQ(LoadCalibration(), 1);
  EXPECT_EQ(CalibrationLock, 1);
  EXPECT_EQ(AxisSlots[0].minimum, -812);
  EXPECT_EQ(AxisSlots[0].maximum, 790);
  EXPECT_EQ(AxisSlots[63].maximum, 4);

  bytes.resize(100);
  WriteWholeFile(folder.path() + "/data/misc/cfg.clb", bytes);
  ResetAxisRanges();
  CalibrationLock = 0;
  EXPECT_EQ(LoadCalibration(), 0);
  EXPECT_EQ(CalibrationLock, 0);
  EXPECT_EQ(AxisSlots[0].minimum, 1000);
}

// The reset ranges of a run that never loaded or made a calibration must not
// replace the user's file, and a file this version cannot read stays as it is.
TEST_F(ControllersTest, OnlyALoadedOrMadeCalibrationIsSaved) {
  const std::string path = folder.path() + "/data/misc/cfg.clb";
  std::vector<unsigned char> custom(12 + 256, 0);
  memcpy(custom.data(), "QZCALI", 6);
  custom[7] = 246;
  custom[8] = 1;
  for (size_t i = 12; i < custom.size(); ++i) custom[i] = (unsigned char)(i * 7);
  SysUseFakeInput(true);

  // Nothing loaded, nothing read: no file is written.
  EXPECT_EQ(SaveCalibration(), 0);
  EXPECT_FALSE(FileExists("data\\misc\\cfg.clb"));
  // No controller attached: the file is not read, and not written either.
  WriteWholeFile(path, custom);
  ASSERT_EQ(InitControllers(), 0);
  EXPECT_EQ(SaveCalibration(), 0);
  EXPECT_EQ(ReadWholeFile(path), custom);

  // A controller: the file loads and is saved back as it was.
  int d = SysAddFakeInputDevice(FakeInputDevice{2, 8, 0, 0, false, false});
  ASSERT_EQ(InitControllers(), 0);
  Poll();
  EXPECT_EQ(CalibrationLock, 1);
  ASSERT_EQ(SaveCalibration(), 1);
  EXPECT_EQ(ReadWholeFile(path), custom);

  struct Refused {
    const char* what;
    std::function<void(std::vector<unsigned char>*)> damage;
  } refused[] = {
      {"later version", [](std::vector<unsigned char>* b) { (*b)[7] = 247; }},
      {"wrong magic", [](std::vector<unsigned char>* b) { (*b)[0] = 'X'; }},
      {"cut short", [](std::vector<unsigned char>* b) { b->resize(100); }},
  };
  for (const Refused& r : refused) {
    std::vector<unsigned char> bytes = custom;
    r.damage(&bytes);
    WriteWholeFile(path, bytes);
    ForgetCalibration();
    ResetAxisRanges();
    CalibrationLock = 0;
    ASSERT_EQ(InitControllers(), 0);
    // The readings calibrate the ranges afresh, but the file stays.
    SysSetFakeInputAxis(d, 0, -32768);
    Poll();
    EXPECT_EQ(AxisSlots[0].minimum, -1000) << r.what;
    EXPECT_EQ(SaveCalibration(), 0) << r.what;
    EXPECT_EQ(ReadWholeFile(path), bytes) << r.what;
  }

  // No file yet: what this run's readings made is saved.
  std::filesystem::remove(path);
  ForgetCalibration();
  ResetAxisRanges();
  ASSERT_EQ(InitControllers(), 0);
  Poll();
  ASSERT_EQ(SaveCalibration(), 1);
  auto bytes = ReadWholeFile(path);
  ASSERT_EQ(bytes.size(), 12u + 256u);
  EXPECT_EQ(bytes[12] | bytes[13] << 8, 0x10000 - 1000);
}

TEST_F(ControllersTest, ForceFeedbackDeviceBeyondTheFoundOnesFallsBackToTheFirst) {
  SysUseFakeInput(true);
  SysAddFakeInputDevice(FakeInputDevice{3, 12, 1, 1, false, false});
  Config.useFf = 1;
  Config.ffDevice = 3;
  Config.ffShiftDevice = 2;
  ASSERT_EQ(InitControllers(), 0);
  EXPECT_EQ(ForceFeedbackDeviceCount, 1);
  EXPECT_EQ(Config.ffDevice, 0);
  EXPECT_EQ(Config.ffShiftDevice, 0);

  int before;
  SysFakeEffectCalls(&before);
  EXPECT_EQ(SetSteerForce(1.5f), 0);
  EXPECT_EQ(SetShiftForce(0.5f, 0.5f), 0);   // no shifter role: nothing sent
  int count;
  const FakeEffectCall* calls = SysFakeEffectCalls(&count);
  ASSERT_EQ(count, before + 1);
  EXPECT_EQ(calls[count - 1].magnitude, 10000);
  EXPECT_EQ(calls[count - 1].directionX, 0);
}

TEST_F(ControllersTest, TwoAxisForceGoesByDirection) {
  SysUseFakeInput(true);
  SysAddFakeInputDevice(FakeInputDevice{2, 8, 0, 2, false, false});
  SysAddFakeInputDevice(FakeInputDevice{2, 8, 0, 2, false, false});
  Config.useFf = 1;
  Config.ffDevice = 0;
  Config.ffShiftDevice = 1;
  PlayerProfile.shiftType = SHIFT_FF_STICK;
  ASSERT_EQ(InitControllers(), 0);
  SetSteerForce(-0.25f);
  SetShiftForce(0.3f, -0.4f);
  PlayerProfile.shiftType = SHIFT_SEQUENTIAL;
  int count;
  const FakeEffectCall* calls = SysFakeEffectCalls(&count);
  ASSERT_GE(count, 2);
  EXPECT_EQ(calls[count - 2].device, 0);
  EXPECT_EQ(calls[count - 2].magnitude, 2500);
  EXPECT_EQ(calls[count - 2].directionX, -2500);
  EXPECT_EQ(calls[count - 1].device, 1);
  EXPECT_EQ(calls[count - 1].magnitude, 5000);
  EXPECT_EQ(calls[count - 1].directionX, 3000);
  EXPECT_EQ(calls[count - 1].directionY, -4000);
}

TEST_F(ControllersTest, ALostDeviceIsReacquiredWithoutHanging) {
  SysUseFakeInput(true);
  int d = SysAddFakeInputDevice(FakeInputDevice{2, 8, 0, 0, false, false});
  Config.useFf = 0;
  ASSERT_EQ(InitControllers(), 0);
  Poll();
  SysLoseFakeInputDevice(d);
  EXPECT_EQ(PollControllers(), 0);
  EXPECT_EQ(PollControllers(), 0);
}

// cfg.txt's controller and control keys, read at start-up after the default
// control map, drive the devices and the map, and are written back.
TEST_F(ControllersTest, SettingsFileKeysReachTheControllersAndTheMap) {
  std::string cfg =
      "Use FF 1\nFF Device 1\nFF Shift Device 0\nDual Axis 1\nSTR Axis -3\nSTR Invert 1\n"
      "THR Axis 2\nBRK Invert 1\nCombined Non Linear 0.50\nKAC_ACCEL 5 90\nKAC_G1 999 300\n";
  WriteWholeFile("cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
  LoadConfig();
  EXPECT_EQ(ControlMap.pedalMode, PEDALS_SEPARATE);
  EXPECT_EQ(ControlMap.axes[FUNCTION_STEER], AXIS_MOUSE_X);
  EXPECT_EQ(ControlMap.invert[FUNCTION_STEER], 1);
  EXPECT_EQ(ControlMap.axes[FUNCTION_THROTTLE], 2);
  EXPECT_EQ(ControlMap.axes[FUNCTION_BRAKE], 2);   // kept from the defaults
  EXPECT_EQ(ControlMap.invert[FUNCTION_BRAKE], 1);
  EXPECT_EQ(ControlMap.buttons[CONTROL_ACCELERATE], 5);
  EXPECT_EQ(ControlMap.keys[CONTROL_ACCELERATE], 'Z');
  EXPECT_EQ(ControlMap.buttons[CONTROL_FIRST], -1);   // out of range: none
  EXPECT_EQ(ControlMap.keys[CONTROL_FIRST], -1);
  EXPECT_EQ(ControlMap.keys[CONTROL_STEER_LEFT], 'J');   // not in the file: the default

  // The second of two force-feedback devices steers.
  SysUseFakeInput(true);
  SysAddFakeInputDevice(FakeInputDevice{3, 8, 0, 1, false, false});
  SysAddFakeInputDevice(FakeInputDevice{3, 8, 0, 1, false, false});
  ASSERT_EQ(InitControllers(), 0);
  Poll();
  EXPECT_EQ(ForceFeedbackDeviceCount, 2);
  EXPECT_EQ(Config.ffDevice, 1);
  SetSteerForce(0.5f);
  int count;
  const FakeEffectCall* calls = SysFakeEffectCalls(&count);
  ASSERT_GT(count, 0);
  EXPECT_EQ(calls[count - 1].device, 1);
  EXPECT_EQ(calls[count - 1].magnitude, 5000);

  // The inverted mouse steers, the brake reads its inverted axis, the pedal
  // curve shapes both pedals, and the new key presses "Accelerate".
  RenderWidth = 640;
  RenderHeight = 480;
  MouseState.x = 0;
  for (int axis = 0; axis < 3; ++axis) {
    AxisSlots[axis].minimum = -1000;
    AxisSlots[axis].maximum = 1000;
  }
  CalibrationLock = 1;
  SysSetFakeInputAxis(0, 2, 32767);
  ReadControlAxes();
  EXPECT_FLOAT_EQ(ControlMap.steer, 1.0f);
  EXPECT_FLOAT_EQ(ControlMap.throttle, 1.0f);
  EXPECT_FLOAT_EQ(ControlMap.brake, 0.0f);
  SysSetFakeInputAxis(0, 2, 0);
  ReadControlAxes();
  EXPECT_FLOAT_EQ(ControlMap.throttle, 0.5f * 0.125f + 0.5f * 0.5f);
  EXPECT_FLOAT_EQ(ControlMap.brake, 0.5f * 0.125f + 0.5f * 0.5f);
  KeyStates['Z'] = 1;
  EXPECT_EQ(IsControlPressed(CONTROL_ACCELERATE, 1), 1);

  ASSERT_EQ(SaveConfig(), 1);
  std::string saved = ReadTextFile("cfg.txt");
  for (const char* line : {"\nSTR Axis -3\n", "\nSTR Invert 1\n", "\nDual Axis 1\n", "\nFF Device 1\n",
                           "\nKAC_ACCEL 5 90\n", "\nKAC_G1 -1 -1\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line;
}

// Control assignments over a fake device whose three axes have their full
// range calibrated.
class ControlMapTest : public ControllersTest {
 protected:
  void SetUp() override {
    ControllersTest::SetUp();
    SysUseFakeInput(true);
    device = SysAddFakeInputDevice(FakeInputDevice{3, 8, 0, 0, false, false});
    Config.useFf = 0;
    ASSERT_EQ(InitControllers(), 0);
    Poll();
    for (int axis = 0; axis < 3; ++axis) {
      AxisSlots[axis].minimum = -1000;
      AxisSlots[axis].maximum = 1000;
    }
    CalibrationLock = 1;
  }
  void Set(int axis, int raw) { SysSetFakeInputAxis(device, axis, raw); }
  int device = 0;
};

TEST_F(ControlMapTest, CombinedPedalsSplitAtTheCentre) {
  const struct {
    int raw;
    float throttle, brake;
  } cases[] = {{0, 0.0f, 0.0f}, {-32768, 1.0f, 0.0f}, {32767, 0.0f, 1.0f}};
  for (const auto& c : cases) {
    Set(1, c.raw);
    ReadControlAxes();
    EXPECT_FLOAT_EQ(ControlMap.throttle, c.throttle) << c.raw;
    EXPECT_FLOAT_EQ(ControlMap.brake, c.brake) << c.raw;
  }
}

TEST_F(ControlMapTest, NonLinearPedalsAndInvertedAxes) {
  ControlMap.pedalMode = PEDALS_SEPARATE;
  Set(1, 0);   // throttle at half
  Config.combinedNonLinear = 1.0f;
  ReadControlAxes();
  EXPECT_FLOAT_EQ(ControlMap.throttle, 0.125f);
  Config.combinedNonLinear = 0.0f;
  ReadControlAxes();
  EXPECT_FLOAT_EQ(ControlMap.throttle, 0.5f);

  ControlMap.axes[FUNCTION_CLUTCH] = 2;
  ControlMap.invert[FUNCTION_CLUTCH] = 1;
  Set(2, -32768);
  ReadControlAxes();
  EXPECT_FLOAT_EQ(ControlMap.clutch, 1.0f);
}

TEST_F(ControlMapTest, ButtonPedalsAreLeftAlone) {
  ControlMap.pedalMode = PEDALS_BUTTONS;
  ControlMap.throttle = 0.7f;
  ControlMap.brake = 0.2f;
  Set(1, 32767);
  ReadControlAxes();
  EXPECT_FLOAT_EQ(ControlMap.throttle, 0.7f);
  EXPECT_FLOAT_EQ(ControlMap.brake, 0.2f);
}

TEST_F(ControlMapTest, PressedByButtonOrKey) {
  SysSetFakeInputButton(device, 0, true);
  PollControllers();
  EXPECT_EQ(IsControlPressed(CONTROL_ACCELERATE, 0), 1);   // button 0 by default

  KeyStates['J'] = 1;
  EXPECT_EQ(IsControlPressed(CONTROL_STEER_LEFT, 1), 1);
  EXPECT_EQ(IsControlPressed(CONTROL_STEER_LEFT, 0), 0);   // keys only when asked

  // Nothing assigned: never pressed, whatever is down.
  memset(KeyStates, 1, sizeof KeyStates);
  memset(ButtonSlots, 0xFF, sizeof ButtonSlots);
  EXPECT_EQ(IsControlPressed(CONTROL_STEER_FAST, 1), 0);
  EXPECT_EQ(IsControlPressed(27, 1), 0);
}

// A fake tracker library: frames whose signature and angles the test sets.
HeadTrackerData TrackerFrame;
int TrackerResult = 0;
int Ok() { return 0; }
int OkWindow(unsigned long) { return 0; }
int OkId(unsigned short) { return 0; }
int OkVersion(unsigned short* v) {
  *v = 0x0400;
  return 0;
}
int GetFrame(HeadTrackerData* data) {
  *data = TrackerFrame;
  return TrackerResult;
}
const HeadTrackerEntryPoints FakeTracker = {OkWindow, Ok, OkId, OkVersion, OkId, GetFrame,
                                            Ok,       Ok, Ok,   Ok,        Ok};

TEST(HeadTracker, StaleFramesStopDrivingTheCameraAndPitchIsClamped) {
  UseHeadTrackerEntryPoints(&FakeTracker);
  ASSERT_EQ(LoadHeadTracker(), TRACKER_RUNNING);
  HeadTrackerState = TRACKER_RUNNING;
  TrackerFrame = HeadTrackerData{};
  TrackerFrame.frameSignature = 1;
  TrackerFrame.yaw = 16383.0f * 0.5f;
  TrackerFrame.pitch = -16383.0f;   // looking far up: held at 0.5 pi
  float heading = 0, pitch = 0, roll = 1;
  ASSERT_EQ(ReadHeadTrackerLook(&heading, &pitch, &roll), 1);
  EXPECT_NEAR(heading, 3.14159265f * 0.5f, 1e-5);
  EXPECT_NEAR(pitch, 3.14159265f * 0.5f, 1e-5);
  EXPECT_EQ(roll, 0.0f);
  TrackerFrame.pitch = 16383.0f;    // far down: held at -0.133 pi
  TrackerFrame.frameSignature = 2;
  ASSERT_EQ(ReadHeadTrackerLook(&heading, &pitch, &roll), 1);
  EXPECT_NEAR(pitch, -0.133f * 3.14159265f, 1e-5);

  // The same frame again: 29 more frames still drive, the 30th does not.
  for (int i = 1; i <= 29; ++i) EXPECT_EQ(ReadHeadTrackerLook(&heading, &pitch, &roll), 1) << i;
  EXPECT_EQ(ReadHeadTrackerLook(&heading, &pitch, &roll), 0);
  TrackerFrame.frameSignature = 3;
  EXPECT_EQ(ReadHeadTrackerLook(&heading, &pitch, &roll), 1);
  TrackerFrame.status = 1;   // no valid data: stale at once
  EXPECT_EQ(ReadHeadTrackerLook(&heading, &pitch, &roll), 0);

  TrackerResult = 5;   // the library fails: unloaded
  EXPECT_EQ(ReadHeadTrackerLook(&heading, &pitch, &roll), -1);
  EXPECT_EQ(HeadTrackerState, TRACKER_NOT_STARTED);
  UseHeadTrackerEntryPoints(nullptr);
}

TEST(HeadTracker, WithoutItsLibraryItIsNotInstalled) {
  TempFolder folder;
  unsetenv("ZVR_HEADTRACKER_PATH");
  EXPECT_EQ(LoadHeadTracker(), TRACKER_NOT_INSTALLED);
  setenv("ZVR_HEADTRACKER_PATH", (folder.path() + "/").c_str(), 1);
  EXPECT_EQ(LoadHeadTracker(), TRACKER_NOT_INSTALLED);   // no library there
  setenv("ZVR_HEADTRACKER_PATH", std::string(257, 'x').c_str(), 1);
  EXPECT_EQ(LoadHeadTracker(), TRACKER_NOT_INSTALLED);   // longer than 256 bytes
  unsetenv("ZVR_HEADTRACKER_PATH");
}

}  // namespace
