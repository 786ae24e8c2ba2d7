/*
 * Copies out the control map's look values and flags the assigned axes; -1 means unassigned, and
 * pitch and roll share one bit.
 */
#include "race/lookaxes.h"

#include "input/controlmap.h"

int ReadLookAxes(float* heading, float* pitch, float* roll) {
  *heading = ControlMap.lookHeading;
  *pitch = ControlMap.lookPitch;
  *roll = ControlMap.lookRoll;
  int bits = 0;
  if (ControlMap.axes[FUNCTION_LOOK_HEADING] != -1) bits |= LOOK_AXIS_HEADING;
  if (ControlMap.axes[FUNCTION_LOOK_PITCH] != -1 || ControlMap.axes[FUNCTION_LOOK_ROLL] != -1)
    bits |= LOOK_AXIS_PITCH_OR_ROLL;
  return bits;
}
