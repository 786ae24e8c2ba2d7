// Control assignments: which button, key and axis drive each control, and
// this frame's analogue control values.
#pragma once
#include <cstdint>

#include "core/controlnumbers.h"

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
