#include "core/controlmap.h"

#include <cstring>

ControlMapRecord ControlMap;

void DefaultControlMap() {
  memset(&ControlMap, 0, sizeof ControlMap);
  for (int i = 0; i < NUM_DIGITAL_CONTROLS; ++i) {
    ControlMap.buttons[i] = i < 4 ? -1 : i - 4;
    ControlMap.keys[i] = -1;
  }
  // Steer left and right, accelerate and brake on the mouse buttons, views,
  // shifts, clutch, handbrake, horn, flash, reset, limiter and zoom.
  static const int keys[NUM_DIGITAL_CONTROLS] = {'J', 'K', -1,  -1,  1,   2,   'W', 'E', 'R',
                                                 'S', 'X', 'C', 'Q', 'B', 'G', ' ', 'L', '5',
                                                 '6', -1,  -1,  -1,  -1,  -1,  -1,  -1,  -1};
  memcpy(ControlMap.keys, keys, sizeof keys);
  for (int i = 0; i < NUM_ANALOGUE_FUNCTIONS; ++i) ControlMap.axes[i] = -1;
  ControlMap.axes[AXF_STEER] = 0;
  ControlMap.axes[AXF_COMBINED] = 1;
  ControlMap.axes[AXF_THROTTLE] = 1;
  ControlMap.axes[AXF_BRAKE] = 2;
}
