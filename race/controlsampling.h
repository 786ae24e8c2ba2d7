// The local player's controls of a frame, sampled from the keys, the mouse
// and the game controllers into the race view's control record.
#pragma once

struct RaceView;

void SampleControls(RaceView* view);
// The shifter stick's position (-1..1 each) and whether it is the
// H-pattern stick with force feedback.
void ShifterStickPosition(float* x, float* y);
int ShifterHasForce();
// The look mode of the look controls: 1 back (or left and right together),
// 2 left, 3 right, 0 ahead.
int LookModeFromControls();
