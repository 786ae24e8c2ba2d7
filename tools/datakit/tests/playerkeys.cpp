// The keys a player drives with in the datakit's race tests, apart from the
// car's control names, which share the control map's.
#include "core/config.h"
#include "input/controlmap.h"

// Keyboard steering on the default map's keys, the pedals moved from the
// mouse buttons to two letters.
void UsePlayerKeys(int gas, int brake) {
  Config.controlType = 0;
  Config.steerKb = 1;
  DefaultControlMap();
  ControlMap.keys[CONTROL_ACCELERATE] = gas;
  ControlMap.keys[CONTROL_BRAKE] = brake;
}
