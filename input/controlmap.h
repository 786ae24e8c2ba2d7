// Control assignments: which button, key and axis drive each control, and
// this frame's analogue control values.
#pragma once
#include <cstdint>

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

struct ControlMapRecord {
  float steer;         // -1..1
  float throttle;      // 0..1
  float brake;         // 0..1
  float lookHeading;   // -1..1
  float lookPitch;     // -1..1
  float lookRoll;      // -1..1
  float clutch;        // 0..1
  float handbrake;     // 0..1
  float shifterX;      // -1..1
  float shifterY;      // -1..1
  int32_t buttons[DIGITAL_CONTROL_COUNT];   // button slot 0-383, -1 none
  int32_t keys[DIGITAL_CONTROL_COUNT];      // virtual-key code 0-259, -1 none
  int32_t axes[ANALOGUE_FUNCTION_COUNT];    // axis slot 0-63, -3/-2 mouse x/y, -1 none
  int32_t invert[ANALOGUE_FUNCTION_COUNT];  // 0 or 1
  int32_t pedalMode;                        // PedalMode
};

extern ControlMapRecord ControlMap;

void DefaultControlMap();
// Polls the controllers and fills the analogue values from the assigned axes.
void ReadControlAxes();
// 1 when the control's button is down, or, with alsoKeys, its key.
int IsControlPressed(int control, int alsoKeys);
