// The local player's controls of a frame, sampled from the keys, the mouse
// and the game controllers into the race view's control record.
#pragma once

struct RaceView;

// Once a frame before the race steps: the view's Controls from the inputs,
// the pending key requests merged in and then cleared.
void SampleControls(RaceView* view);

// The parts of the sampling, each moving its own filter state in the view;
// dt in seconds. The words are the control record's.
int SampleSteering(RaceView* view, float dt);   // 1..65535, 32768 straight ahead
int SampleThrottle(RaceView* view, float dt);   // 0..65535
int SampleBrake(RaceView* view, float dt);
int SampleClutch(RaceView* view, float dt);
int SampleHandbrake(RaceView* view, float dt);
// 255 no request, 0 reverse, 1 neutral, n + 1 gear n.
int SampleGearSelect(RaceView* view);
// Where the driver looks, for the other machines: 0 ahead, 4 and 5 one way
// (5 beyond three quarters of a half turn), 6 and 7 the other way.
int LookDirectionCode(RaceView* view);

// The shifter stick's position (-1..1 each) and whether it is the
// H-pattern stick with force feedback.
void ShifterStickPosition(float* x, float* y);
int ShifterHasForce();
// The look mode of the look controls: 1 back (or left and right together),
// 2 left, 3 right, 0 ahead.
int LookModeFromControls();
