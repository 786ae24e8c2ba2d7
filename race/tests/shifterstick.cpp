// The shifter stick's axes for the race view tests, apart from the car's
// control names, which share the control map's: the stick is the second
// fake device's X and Y axes, calibrated to their full range, so that the
// frame's axis reading sees it.
#include "input/controllers.h"
#include "input/controlmap.h"
#include "platform/input.h"

void SetShifterStick(float x, float y) {
  int first = ControllerDevices[1].firstAxisSlot;
  for (int axis = 0; axis < 2; ++axis) {
    AxisSlots[first + axis].minimum = -1000;
    AxisSlots[first + axis].maximum = 1000;
  }
  CalibrationLock = 1;
  ControlMap.axes[FUNCTION_SHIFTER_X] = first;
  ControlMap.axes[FUNCTION_SHIFTER_Y] = first + 1;
  SysSetFakeInputAxis(1, 0, (int)(x * 32767.0f));
  SysSetFakeInputAxis(1, 1, (int)(y * 32767.0f));
}
