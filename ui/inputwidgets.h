// The steering dial and the pedal bars: drawn by the controls screen and by
// the race view over the 3D scene.
#pragma once

struct SteeringDial {
  float value;       // the needle, radians
  float reference;   // a second needle, radians
  float lock;        // the value at which the needle reaches the end of the scale
};

// The arc of the dial near the bottom of the screen; scale 1 puts it at its
// lowest. Nothing is drawn while the render area has no size.
void DrawSteeringDial(const SteeringDial* dial, float scale);
// Four bars standing on y, 0..1 each, the throttle's right edge at x.
void DrawInputBars(float handbrake, float clutch, float brake, float throttle, float x, float y);
