// Game controllers over the input service: devices, axis and button slots,
// self-calibrating ranges stored in data\misc\cfg.clb, and the steering and
// shifter force effects.
#include "input/controllers.h"

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/profile.h"
#include "core/window.h"
#include "platform/files.h"
#include "platform/input.h"
#include "core/messages.h"

// Entries 0 to ControllerDeviceCount - 1 hold open devices. Each one owns a consecutive run of
// AxisSlots and of ButtonSlots, starting at its firstAxisSlot and firstButtonSlot.
ControllerDevice ControllerDevices[MAX_CONTROLLER_DEVICES];
int ControllerDeviceCount = 0;
Axis AxisSlots[AXIS_SLOT_COUNT];
int AxisSlotCount = 0;
uint8_t ButtonSlots[BUTTON_SLOT_COUNT];
int ButtonSlotCount = 0;
int32_t CalibrationLock = 0;
int ForceFeedbackDeviceCount = 0;

// The ranges in memory are worth saving only once they hold a calibration:
// the one read from cfg.clb, or one that this run's readings made. Until
// then they are the empty reset ranges, which must never replace the user's
// file (a dedicated host, or a start with the wheel unplugged).
namespace controllerstate {
bool CalibrationHeld = false;
// cfg.clb is there but could not be read (damaged, or from a later version):
// it stays as it is for the whole run.
bool CalibrationFileRefused = false;
}  // namespace controllerstate
using namespace controllerstate;

namespace {

const char CALIBRATION_PATH[] = "data\\misc\\cfg.clb";
// SaveCalibration stores this in a single byte, so it can't go above 255 without changing the file
// layout.
constexpr int CALIBRATION_VERSION = 246;
// A device that keeps reporting lost input is tried this often a poll.
constexpr int MAX_REACQUIRE_TRIES = 4;

// Set before the input service starts, so an InitControllers that fails halfway is still released
// by the next InitControllers.
bool SetUp = false;

// A role is either empty or complete: a non-null effect implies a device and an axisCount of 1 or
// 2, so the force setters test only the effect.
struct ForceRole {
  InputDevice* device;
  int axisCount;   // 1 or 2
  InputEffect* effect;
};
ForceRole SteerRole, ShiftRole;

void ReleaseRole(ForceRole* role) {
  // The effect goes before the device it was created on.
  if (role->effect) SysReleaseEffect(role->effect);
  if (role->device) {
    SysUnacquireInputDevice(role->device);
    SysReleaseInputDevice(role->device);
  }
  *role = ForceRole{nullptr, 0, nullptr};
}

// Sets up one force-feedback device for a role; the role stays empty on failure.
void SetUpForceRole(ForceRole* role, int id, bool steer) {
  InputDevice* device = SysCreateInputDevice(id);
  if (!device) {
    AddMessage("CreateDevice failed", &ColourPaleRed);
    return;
  }
  // The device's own centring force is turned off so that it doesn't add to the constant force
  // sent here.
  if (SysSetAutoCentre(device, false) != INPUT_OK) {
    AddMessage("SetProperty failed", &ColourPaleRed);
    SysReleaseInputDevice(device);
    return;
  }
  InputObjects objects;
  bool ok = true;
  if (SysGetInputObjects(device, &objects) != INPUT_OK) {
    AddMessage("EnumObjects failed", &ColourPaleRed);
    ok = false;
  }
  // A device with more than two force axes is driven on two. With none, or after a failed query,
  // no effect is created and the device is released below.
  int axes = ok ? (objects.forceAxisCount > 2 ? 2 : objects.forceAxisCount) : 0;
  InputEffect* effect = nullptr;
  if (ok && axes > 0) effect = SysCreateConstantForce(device, axes);
  if (ok && !effect) AddMessageInt("CreateEffect failed (%d axes)", axes, &ColourPaleRed);
  if (!effect) {
    AddMessage(steer ? "Could not set up FF steer device" : "Could not set up FF shift device", &ColourLightGrey);
    SysReleaseInputDevice(device);
    return;
  }
  *role = ForceRole{device, axes, effect};
}

// One pass over the force-feedback devices; their count.
int SetUpForceFeedback() {
  int ids[MAX_CONTROLLER_DEVICES];
  int count = SysEnumInputDevices(true, ids, MAX_CONTROLLER_DEVICES);
  // Both device choices are positions in this force-feedback enumeration, not indices into
  // ControllerDevices. One device takes one role at most: if both choices name the same position,
  // steering gets it while useFf is on.
  bool ffStick = PlayerProfile.shiftType == SHIFT_FF_STICK;
  for (int n = 0; n < count; ++n) {
    if (Config.useFf && n == Config.ffDevice) SetUpForceRole(&SteerRole, ids[n], true);
    else if (ffStick && n == Config.ffShiftDevice) SetUpForceRole(&ShiftRole, ids[n], false);
  }
  StartForceEffects();
  return count;
}

// Scales a force of -1..1 to the effect's -10000..10000 and limits it: 0.25 gives 2500, 1.7 gives
// 10000.
int ForceValue(float force) {
  long v = std::lround(force * 10000.0f);
  if (v > 10000) v = 10000;
  if (v < -10000) v = -10000;
  return (int)v;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < AxisSlotCount; }

float Clamp(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

}  // namespace

// After a reset the range is inverted (1000 to -1000), so a first unlocked reading of 200 passes
// both tests and makes the range 200 to 200; a following -300 widens it to -300 to 200.
void Axis::SetValue(int raw) {
  if (CalibrationLock) {
    if (raw < minimum) raw = minimum;
    else if (raw > maximum) raw = maximum;
    value = (int16_t)raw;
  } else {
    value = (int16_t)raw;
    // Tested before the range is widened, as afterwards the reading would lie inside it. A reading
    // that widens nothing doesn't mark the calibration as worth saving.
    if (raw < minimum || raw > maximum) CalibrationHeld = true;
    if (raw < minimum) minimum = (int16_t)raw;
    if (raw > maximum) maximum = (int16_t)raw;
  }
}

// Opens the devices, hands out their slots, loads the ranges, polls once and then sets up force
// feedback. An early error return leaves what was opened so far in place for ReleaseControllers.
// Force feedback trouble shows only as messages and doesn't change the result.
int InitControllers() {
  if (SetUp) ReleaseControllers();
  ClearControllers();
  SetUp = true;

  int result = SysInputStart();
  if (result != INPUT_OK) return result;

  // Room for eight devices: further ones are not taken.
  int ids[MAX_CONTROLLER_DEVICES];
  int found = SysEnumInputDevices(false, ids, MAX_CONTROLLER_DEVICES);
  for (int i = 0; i < found; ++i) {
    InputDevice* device = SysCreateInputDevice(ids[i]);
    if (device) ControllerDevices[ControllerDeviceCount++].device = device;
  }
  // Without a controller the calibration file isn't read and no force feedback is set up.
  if (ControllerDeviceCount == 0) return 0;

  for (int d = 0; d < ControllerDeviceCount; ++d) {
    ControllerDevice& c = ControllerDevices[d];
    // The runs start where the previous device's ended, so slot numbers depend on the enumeration
    // order and on what each earlier device has.
    c.firstAxisSlot = AxisSlotCount;
    c.firstButtonSlot = ButtonSlotCount;
    InputObjects objects;
    result = SysGetInputObjects(c.device, &objects);
    if (result != INPUT_OK) return result;
    // One slot per axis the device has, in kind order, while slots remain.
    for (int kind = 0; kind < AXIS_KIND_COUNT; ++kind) {
      if (!objects.axisPresent[kind] || AxisSlotCount >= AXIS_SLOT_COUNT) continue;
      c.axisPresent[kind] = 1;
      Axis& axis = AxisSlots[AxisSlotCount++];
      axis.kind = (int16_t)kind;
      axis.value = 0;
    }
    // Its 32 buttons, then 4 slots for each hat, while the slots last.
    int room = BUTTON_SLOT_COUNT - ButtonSlotCount - DEVICE_BUTTON_COUNT;
    // Hats are cut to what fits after the 32 buttons. Eight devices with four hats need 8 * (32 +
    // 16) = 384 slots, exactly BUTTON_SLOT_COUNT: the eighth finds room = 384 - 336 - 32 = 16,
    // still four hats.
    c.hatCount = objects.hatCount > MAX_DEVICE_HATS ? MAX_DEVICE_HATS : objects.hatCount;
    if (room < 0) room = 0;
    if (c.hatCount * 4 > room) c.hatCount = room / 4;
    if (Config.deadZoneOff) {
      result = SysSetInputDeadZone(c.device, 0);
      if (result != INPUT_OK) return result;
    }
    ButtonSlotCount += DEVICE_BUTTON_COUNT + 4 * c.hatCount;
    if (ButtonSlotCount > BUTTON_SLOT_COUNT) ButtonSlotCount = BUTTON_SLOT_COUNT;
  }

  // The slots must be assigned and the stored ranges loaded before the first poll, since its
  // readings are clamped to those ranges or widen them.
  LoadCalibration();
  PollControllers();

  if (Config.useFf || PlayerProfile.shiftType == SHIFT_FF_STICK) {
    ForceFeedbackDeviceCount = SetUpForceFeedback();
    // If either choice is beyond the devices found, such as device 2 when only one is attached,
    // both fall back to 0 and the pass is repeated. The roles are released first because
    // SetUpForceRole overwrites a role without freeing it.
    if (ForceFeedbackDeviceCount > 0 &&
        (Config.ffDevice >= ForceFeedbackDeviceCount || Config.ffShiftDevice >= ForceFeedbackDeviceCount)) {
      Config.ffDevice = 0;
      Config.ffShiftDevice = 0;
      ReleaseRole(&SteerRole);
      ReleaseRole(&ShiftRole);
      ForceFeedbackDeviceCount = SetUpForceFeedback();
    }
  }
  return 0;
}

int PollControllers() {
  for (int d = 0; d < ControllerDeviceCount; ++d) {
    ControllerDevice& c = ControllerDevices[d];
    // A failed poll makes one attempt to acquire the device, with up to three more while it
    // reports lost input, and ends this pass. Slots not reached keep their previous readings.
    if (SysPollInputDevice(c.device) != INPUT_OK) {
      int result = SysAcquireInputDevice(c.device);
      for (int tries = 1; result == INPUT_ERR_INPUT_LOST && tries < MAX_REACQUIRE_TRIES; ++tries)
        result = SysAcquireInputDevice(c.device);
      return 0;
    }
    InputState state;
    int result = SysGetInputState(c.device, &state);
    if (result != INPUT_OK) return result;
    // Walks the kinds in the same order as InitControllers did, so each reading lands in the slot
    // given to that kind.
    int slot = c.firstAxisSlot;
    for (int kind = 0; kind < AXIS_KIND_COUNT; ++kind)
      if (c.axisPresent[kind]) AxisSlots[slot++].SetValue(state.axes[kind]);
    for (int b = 0; b < DEVICE_BUTTON_COUNT; ++b) ButtonSlots[c.firstButtonSlot + b] = state.buttons[b];
    // Hat angles in hundredths of a degree. The match is exact, so a diagonal such as 4500 sets
    // none of the four slots.
    static const int32_t directions[4] = {0, 9000, 18000, 27000};   // up, right, down, left
    for (int h = 0; h < c.hatCount; ++h)
      for (int k = 0; k < 4; ++k)
        ButtonSlots[c.firstButtonSlot + DEVICE_BUTTON_COUNT + 4 * h + k] = state.hats[h] == directions[k] ? 0xFF : 0;
  }
  return 0;
}

// Devices, effects and roles are released while the input service still runs; ClearControllers
// comes last because it wipes the pointers needed for that.
void ReleaseControllers() {
  SetUp = false;
  for (int d = 0; d < ControllerDeviceCount; ++d) {
    SysUnacquireInputDevice(ControllerDevices[d].device);
    SysReleaseInputDevice(ControllerDevices[d].device);
  }
  ReleaseRole(&SteerRole);
  ReleaseRole(&ShiftRole);
  SysInputStop();
  ClearControllers();
}

// Only forgets the devices and roles without releasing them, so anything open must be released
// first. The axis ranges are left alone and outlive a release and a new InitControllers.
void ClearControllers() {
  memset(ControllerDevices, 0, sizeof ControllerDevices);
  ControllerDeviceCount = 0;
  memset(ButtonSlots, 0, sizeof ButtonSlots);
  ButtonSlotCount = 0;
  for (Axis& axis : AxisSlots) {
    axis.kind = 0;
    axis.value = 0;
  }
  AxisSlotCount = 0;
  SteerRole = ForceRole{nullptr, 0, nullptr};
  ShiftRole = ForceRole{nullptr, 0, nullptr};
  ForceFeedbackDeviceCount = 0;
}

int ControllersSetUp() { return SetUp ? 1 : 0; }

// Minimum above maximum marks an empty range, which the first unlocked reading between -1000 and
// 1000 replaces at both ends.
void ResetAxisRanges() {
  for (Axis& axis : AxisSlots) {
    axis.value = 0;
    axis.minimum = 1000;
    axis.maximum = -1000;
  }
}

void StartRecalibration() {
  CalibrationLock = 0;
  ResetAxisRanges();
  CalibrationHeld = true;
  CalibrationFileRefused = false;
}

int LoadCalibration() {
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(nullptr, CALIBRATION_PATH, "QZCALI", &headerByte, &version, CALIBRATION_VERSION)) {
    // A missing file isn't a refusal: a calibration made in this run may then create it.
    if (FileExists(CALIBRATION_PATH)) CalibrationFileRefused = true;
    return 0;
  }
  // Read everything first: a short file changes nothing.
  int32_t lock = file.ReadInt();
  int16_t ranges[AXIS_SLOT_COUNT][2];
  for (auto& range : ranges) {
    range[0] = (int16_t)file.ReadWord();
    range[1] = (int16_t)file.ReadWord();
  }
  if (file.overran) {
    CalibrationFileRefused = true;
    return 0;
  }
  CalibrationHeld = true;
  CalibrationFileRefused = false;
  CalibrationLock = lock;
  for (int i = 0; i < AXIS_SLOT_COUNT; ++i) {
    AxisSlots[i].minimum = ranges[i][0];
    AxisSlots[i].maximum = ranges[i][1];
  }
  return 1;
}

int SaveCalibration() {
  if (!CalibrationHeld || CalibrationFileRefused) return 0;
  // Signature, a zero byte and the version take 8 bytes, the lock 4, then each slot a minimum and
  // a maximum of 2 bytes. LoadCalibration reads in this same order.
  uint8_t bytes[12 + 4 * AXIS_SLOT_COUNT];
  memcpy(bytes, "QZCALI", 6);
  bytes[6] = 0;
  bytes[7] = CALIBRATION_VERSION;
  // Low byte first; -1000 (0xFC18) is stored as 18 FC.
  auto put16 = [&](int at, int v) {
    bytes[at] = (uint8_t)(v & 0xFF);
    bytes[at + 1] = (uint8_t)((v >> 8) & 0xFF);
  };
  put16(8, CalibrationLock & 0xFFFF);
  put16(10, (CalibrationLock >> 16) & 0xFFFF);
  for (int i = 0; i < AXIS_SLOT_COUNT; ++i) {
    put16(12 + 4 * i, AxisSlots[i].minimum);
    put16(14 + 4 * i, AxisSlots[i].maximum);
  }
  return SysWriteFileAtomic(CALIBRATION_PATH, bytes, sizeof bytes);
}

// Mouse axes measure from the middle of the render area: at width 800, x = 600 gives 200 * 2 / 800
// = 0.5. Controller axes measure across their calibrated range: 500 in -1000 to 1000 gives (0.75 -
// 0.5) * 2 = 0.5. An unused slot number gives 0.
float AxisValueSigned(int slot) {
  if (slot == AXIS_MOUSE_X || slot == AXIS_MOUSE_Y) {
    int size = slot == AXIS_MOUSE_X ? RenderWidth : RenderHeight;
    int position = slot == AXIS_MOUSE_X ? MouseState.x : MouseState.y;
    if (size <= 0) return 0.0f;   // no render area (a host without graphics)
    return Clamp((float)(position - size / 2) * (2.0f / (float)size), -1.0f, 1.0f);
  }
  if (!ValidSlot(slot)) return 0.0f;
  const Axis& a = AxisSlots[slot];
  int range = a.maximum - a.minimum;
  // A range of one point, as after a single reading, would divide by zero.
  if (range == 0) return 0.0f;
  return ((float)(a.value - a.minimum) / (float)range - 0.5f) * 2.0f;
}

float AxisValueUnit(int slot) {
  if (slot == AXIS_MOUSE_X || slot == AXIS_MOUSE_Y) {
    int size = slot == AXIS_MOUSE_X ? RenderWidth : RenderHeight;
    int position = slot == AXIS_MOUSE_X ? MouseState.x : MouseState.y;
    if (size <= 0) return 0.0f;
    return Clamp((float)position / (float)size, 0.0f, 1.0f);
  }
  if (!ValidSlot(slot)) return 0.0f;
  const Axis& a = AxisSlots[slot];
  int range = a.maximum - a.minimum;
  if (range == 0) return 0.0f;
  return (float)(a.value - a.minimum) / (float)range;
}

// With one axis the sign travels in the magnitude. With two, the magnitude is positive and the
// direction carries the sign: -0.5 sends 5000 with direction (-5000, 0).
int SetSteerForce(float force) {
  if (!SteerRole.effect) return 0;
  int v = ForceValue(force);
  if (SteerRole.axisCount == 1) return SysSetConstantForce(SteerRole.effect, v, 0, 0);
  return SysSetConstantForce(SteerRole.effect, v < 0 ? -v : v, v, 0);
}

// On two axes the magnitude is the length of the vector: 0.3 and 0.4 give 3000 and 4000, so 5000.
// A one-axis device gets x alone.
int SetShiftForce(float x, float y) {
  if (!ShiftRole.effect) return 0;
  int vx = ForceValue(x), vy = ForceValue(y);
  if (ShiftRole.axisCount == 1) return SysSetConstantForce(ShiftRole.effect, vx, 0, 0);
  int magnitude = (int)std::lround(std::sqrt((double)vx * vx + (double)vy * vy));
  return SysSetConstantForce(ShiftRole.effect, magnitude, vx, vy);
}

void StartForceEffects() {
  for (ForceRole* role : {&SteerRole, &ShiftRole}) {
    if (!role->effect) continue;
    // The device is acquired before its effect is started; roles without an effect are skipped.
    SysAcquireInputDevice(role->device);
    SysStartEffect(role->effect);
  }
}
