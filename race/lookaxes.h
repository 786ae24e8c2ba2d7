// The look axes of the control map as the in-car camera reads them (kept
// apart from the car's headers, whose control names differ).
#pragma once

enum LookAxisBits { LOOK_AXIS_HEADING = 1, LOOK_AXIS_PITCH_OR_ROLL = 2 };

// The look heading, pitch and roll (-1..1) and which of them are assigned.
int ReadLookAxes(float* heading, float* pitch, float* roll);
