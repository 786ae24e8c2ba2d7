// Control assignments for the race tests, apart from the car's control
// names, which share the control map's.
#include "input/controlmap.h"

void AssignControlKey(int control, int key) { ControlMap.keys[control] = key; }

void AssignPedalAxes(int throttleSlot, int brakeSlot, int separate) {
  ControlMap.axes[FUNCTION_THROTTLE] = throttleSlot;
  ControlMap.axes[FUNCTION_BRAKE] = brakeSlot;
  ControlMap.pedalMode = separate ? PEDALS_SEPARATE : PEDALS_COMBINED;
}
