// This frame's control states as plain values, for code that also sees the
// car's control-word names (which share the control map's names).
#pragma once
#include <cstdint>

constexpr int CONTROL_STATE_COUNT = 27;

struct ControlState {
  uint8_t withKeys[CONTROL_STATE_COUNT];   // button or key down
  uint8_t buttons[CONTROL_STATE_COUNT];    // button down
  float steer, throttle, brake, clutch, handbrake;
  float lookHeading;
  float shifterX, shifterY;
  uint8_t lookHeadingAssigned, lookPitchAssigned, lookRollAssigned;
  uint8_t pedalsAsButtons;                 // the pedal-axis mode has no pedal axes
};

// Polls the controllers (ReadControlAxes) and takes the states.
void ReadControlState(ControlState* out);
// The states without polling again.
void TakeControlState(ControlState* out);
// The control (0-26) whose key is this virtual-key code, or -1.
int ControlOfKey(int key);
