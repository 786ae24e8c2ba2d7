// The numbering of the controls that can be assigned (digital controls,
// analogue functions, pedal modes) and the ranges of what is assigned to
// them, as the settings store them.
#pragma once

constexpr int DIGITAL_CONTROL_COUNT = 27;
constexpr int ANALOGUE_FUNCTION_COUNT = 11;
constexpr int MAX_BUTTON_SLOT = 383;   // button slots 0..383
constexpr int MAX_KEY_CODE = 259;      // virtual-key codes 0..259

enum DigitalControl {
  CONTROL_STEER_LEFT, CONTROL_STEER_RIGHT, CONTROL_STEER_FAST, CONTROL_STEER_SLOW,
  CONTROL_ACCELERATE, CONTROL_BRAKE, CONTROL_LEFT_VIEW, CONTROL_RIGHT_VIEW, CONTROL_REAR_VIEW,
  CONTROL_SHIFT_UP, CONTROL_SHIFT_DOWN, CONTROL_CLUTCH, CONTROL_HANDBRAKE, CONTROL_HORN,
  CONTROL_FLASH, CONTROL_RESET_CAR, CONTROL_SPEED_LIMITER, CONTROL_ZOOM_IN, CONTROL_ZOOM_OUT,
  CONTROL_REVERSE, CONTROL_FIRST,   // CONTROL_FIRST + n - 1: gear n, 1-7
};

enum AnalogueFunction {
  FUNCTION_STEER, FUNCTION_COMBINED, FUNCTION_THROTTLE, FUNCTION_BRAKE, FUNCTION_LOOK_HEADING,
  FUNCTION_LOOK_PITCH, FUNCTION_LOOK_ROLL, FUNCTION_CLUTCH, FUNCTION_HANDBRAKE, FUNCTION_SHIFTER_X,
  FUNCTION_SHIFTER_Y,
};

enum PedalMode {
  PEDALS_COMBINED = 0,   // one axis for throttle and brake
  PEDALS_SEPARATE = 1,
  PEDALS_BUTTONS = 2,    // no pedal axes
};
