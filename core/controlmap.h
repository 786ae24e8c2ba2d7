// Control assignments: which controller button and which key drive each of
// the 27 digital controls, which axis drives each of the 11 analogue
// functions, and this frame's analogue values. cfg.txt stores the assignments.
#pragma once
#include <cstdint>

constexpr int NUM_DIGITAL_CONTROLS = 27;
constexpr int NUM_ANALOGUE_FUNCTIONS = 11;
constexpr int MAX_BUTTON_SLOT = 383;   // button slots 0..383
constexpr int MAX_KEY_CODE = 259;      // virtual-key codes 0..259

// Analogue functions in the order of their cfg.txt keys.
enum AnalogueFunctions {
  AXF_STEER, AXF_COMBINED, AXF_THROTTLE, AXF_BRAKE, AXF_LOOK_HEADING, AXF_LOOK_PITCH,
  AXF_LOOK_ROLL, AXF_CLUTCH, AXF_HANDBRAKE, AXF_SHIFT_X, AXF_SHIFT_Y,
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
  int32_t buttons[NUM_DIGITAL_CONTROLS];     // button slot, -1 none
  int32_t keys[NUM_DIGITAL_CONTROLS];        // virtual-key code, -1 none
  int32_t axes[NUM_ANALOGUE_FUNCTIONS];      // axis slot 0..63, -3/-2 mouse x/y, -1 none
  int32_t invert[NUM_ANALOGUE_FUNCTIONS];    // 0 or 1
  int32_t pedalMode;   // 0 combined axis, 1 separate axes, 2 buttons
};

extern ControlMapRecord ControlMap;

// The assignments every player starts with, set before cfg.txt is read.
void DefaultControlMap();
