/*
 * Turns raw controller slots, keys and mouse axes into the values of the program's controls.
 * ControlMap holds both the assignments and the latest analogue values: ReadControlAxes polls and
 * refreshes the values, and IsControlPressed looks up buttons and keys on demand. TakeControlState
 * copies both into a plain ControlState, so it must follow a ReadControlAxes to be current;
 * ReadControlState does the two in that order.
 */
#include "input/controlmap.h"
#include "input/controlstate.h"

#include <cstring>

#include "core/config.h"
#include "input/controllers.h"
#include "core/window.h"

ControlMapRecord ControlMap;

void DefaultControlMap() {
  memset(&ControlMap, 0, sizeof ControlMap);
  for (int n = 0; n < DIGITAL_CONTROL_COUNT; ++n) {
    // Controls from CONTROL_ACCELERATE on get button slots 0, 1, 2 and so on; those before it
    // start without a button.
    ControlMap.buttons[n] = n >= CONTROL_ACCELERATE ? n - CONTROL_ACCELERATE : -1;
    ControlMap.keys[n] = -1;
  }
  // Letters and digits serve as their own virtual-key codes, and the mouse buttons count as keys.
  static const struct { int control, key; } keys[] = {
      {CONTROL_STEER_LEFT, 'J'},   {CONTROL_STEER_RIGHT, 'K'},     {CONTROL_ACCELERATE, VK_LBUTTON},
      {CONTROL_BRAKE, VK_RBUTTON}, {CONTROL_LEFT_VIEW, 'W'},       {CONTROL_RIGHT_VIEW, 'E'},
      {CONTROL_REAR_VIEW, 'R'},    {CONTROL_SHIFT_UP, 'S'},        {CONTROL_SHIFT_DOWN, 'X'},
      {CONTROL_CLUTCH, 'C'},       {CONTROL_HANDBRAKE, 'Q'},       {CONTROL_HORN, 'B'},
      {CONTROL_FLASH, 'G'},        {CONTROL_RESET_CAR, VK_SPACE},  {CONTROL_SPEED_LIMITER, 'L'},
      {CONTROL_ZOOM_IN, '5'},      {CONTROL_ZOOM_OUT, '6'}};
  for (const auto& k : keys) ControlMap.keys[k.control] = k.key;
  // The memset left 0, which would name axis slot 0, so unassigned functions need -1 explicitly.
  for (int& axis : ControlMap.axes) axis = -1;
  ControlMap.axes[FUNCTION_STEER] = 0;
  // Combined pedals and throttle can share slot 1 because pedalMode decides which of them is read.
  ControlMap.axes[FUNCTION_COMBINED] = 1;
  ControlMap.axes[FUNCTION_THROTTLE] = 1;
  ControlMap.axes[FUNCTION_BRAKE] = 2;
  ControlMap.pedalMode = PEDALS_COMBINED;
}

namespace {

// A signed reading (-1..1) of a function's axis, negated when inverted; 0
// without an axis.
float SignedReading(int function) {
  int axis = ControlMap.axes[function];
  // Only -1 means no axis; the mouse axes, -3 and -2, go on to AxisValueSigned.
  if (axis == -1) return 0.0f;
  float v = AxisValueSigned(axis);
  return ControlMap.invert[function] ? -v : v;
}

// A unit reading (0..1), 1 - reading when inverted; 0 without an axis.
float UnitReading(int function) {
  int axis = ControlMap.axes[function];
  if (axis == -1) return 0.0f;
  float v = AxisValueUnit(axis);
  return ControlMap.invert[function] ? 1.0f - v : v;
}

}  // namespace

void ReadControlAxes() {
  PollControllers();
  // Without controllers set up, every analogue value stays as it was, including those assigned to
  // the mouse.
  if (!ControllersSetUp()) return;
  ControlMap.steer = SignedReading(FUNCTION_STEER);
  ControlMap.lookHeading = SignedReading(FUNCTION_LOOK_HEADING);
  ControlMap.lookPitch = SignedReading(FUNCTION_LOOK_PITCH);
  ControlMap.lookRoll = SignedReading(FUNCTION_LOOK_ROLL);
  ControlMap.clutch = UnitReading(FUNCTION_CLUTCH);
  ControlMap.handbrake = UnitReading(FUNCTION_HANDBRAKE);
  ControlMap.shifterX = SignedReading(FUNCTION_SHIFTER_X);
  ControlMap.shifterY = SignedReading(FUNCTION_SHIFTER_Y);

  switch (ControlMap.pedalMode) {
    case PEDALS_COMBINED: {
      if (ControlMap.axes[FUNCTION_COMBINED] == -1) {
        ControlMap.throttle = 0.0f;
        ControlMap.brake = 0.0f;
        return;
      }
      // One axis drives both pedals, negative for throttle and positive for brake: -0.6 gives
      // throttle 0.6 and brake 0.
      float v = SignedReading(FUNCTION_COMBINED);
      ControlMap.throttle = v < 0.0f ? -v : 0.0f;
      ControlMap.brake = v < 0.0f ? 0.0f : v;
      break;
    }
    case PEDALS_SEPARATE:
      ControlMap.throttle = UnitReading(FUNCTION_THROTTLE);
      ControlMap.brake = UnitReading(FUNCTION_BRAKE);
      break;
    default:
      // Leaving here also skips the curve below, which would otherwise bend the same stored values
      // again on every call.
      return;  // the pedals are buttons: the values stay theirs
  }

  // Blends a cubic with a straight response, for separate pedals too. 0 and 1 stay put and the
  // middle drops: with m = 0.5, a pedal at 0.5 becomes 0.5 * 0.125 + 0.5 * 0.5 = 0.3125.
  float m = Config.combinedNonLinear;
  if (m != 0.0f) {
    ControlMap.throttle = m * ControlMap.throttle * ControlMap.throttle * ControlMap.throttle +
                          (1.0f - m) * ControlMap.throttle;
    ControlMap.brake = m * ControlMap.brake * ControlMap.brake * ControlMap.brake + (1.0f - m) * ControlMap.brake;
  }
}

int IsControlPressed(int control, int alsoKeys) {
  if (control < 0 || control >= DIGITAL_CONTROL_COUNT) return 0;
  int button = ControlMap.buttons[control];
  // The bounds test also rejects -1, the mark for no button; the key test below does the same.
  if (button >= 0 && button < BUTTON_SLOT_COUNT && ButtonSlots[button]) return 1;
  int key = ControlMap.keys[control];
  if (alsoKeys && key >= 0 && key < KEY_STATE_COUNT && KeyStates[key]) return 1;
  return 0;
}

void TakeControlState(ControlState* out) {
  // IsControlPressed returns 0 for numbers outside the control map, so this loop needs no check of
  // its own.
  for (int c = 0; c < CONTROL_STATE_COUNT; ++c) {
    out->withKeys[c] = (uint8_t)IsControlPressed(c, 1);
    out->buttons[c] = (uint8_t)IsControlPressed(c, 0);
  }
  out->steer = ControlMap.steer;
  out->throttle = ControlMap.throttle;
  out->brake = ControlMap.brake;
  out->clutch = ControlMap.clutch;
  out->handbrake = ControlMap.handbrake;
  out->lookHeading = ControlMap.lookHeading;
  out->shifterX = ControlMap.shifterX;
  out->shifterY = ControlMap.shifterY;
  // Only controller slots count as assigned here; a mouse axis is negative and gives 0.
  out->lookHeadingAssigned = ControlMap.axes[FUNCTION_LOOK_HEADING] >= 0;
  out->lookPitchAssigned = ControlMap.axes[FUNCTION_LOOK_PITCH] >= 0;
  out->lookRollAssigned = ControlMap.axes[FUNCTION_LOOK_ROLL] >= 0;
  out->pedalsAsButtons = ControlMap.pedalMode == PEDALS_BUTTONS;
}

void ReadControlState(ControlState* out) {
  ReadControlAxes();
  TakeControlState(out);
}

int ControlOfKey(int key) {
  // Otherwise -1 would match the first control that has no key. When several controls share a key,
  // the lowest number is returned.
  if (key < 0) return -1;
  for (int c = 0; c < DIGITAL_CONTROL_COUNT; ++c)
    if (ControlMap.keys[c] == key) return c;
  return -1;
}
