// The arrow keys as a driver's controls for the screens' tests, apart from
// the car's control names, which share the control map's.
#include "input/controlmap.h"

void AssignArrowKeys() {
  DefaultControlMap();
  ControlMap.keys[CONTROL_STEER_LEFT] = 37;
  ControlMap.keys[CONTROL_ACCELERATE] = 38;
  ControlMap.keys[CONTROL_STEER_RIGHT] = 39;
  ControlMap.keys[CONTROL_BRAKE] = 40;
}
