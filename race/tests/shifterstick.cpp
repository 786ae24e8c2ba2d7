// The shifter stick's axes for the race view tests, apart from the car's
// control names, which share the control map's.
#include "input/controlmap.h"

void SetShifterStick(float x, float y) {
  ControlMap.shifterX = x;
  ControlMap.shifterY = y;
}
