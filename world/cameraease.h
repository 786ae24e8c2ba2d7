// One smoothly eased camera axis: value and speed follow a quartic in time
// that reaches the target value and speed with no acceleration left at the
// end, so a camera glides into place instead of jumping. The race cameras and
// the layout editor's free camera each ease their axes with it.
#pragma once

struct CameraEase {
  float value;        // metres (or whatever the axis holds)
  float target;
  float speed;        // a second
  float cleared;      // kept at 0
  float time;         // seconds since the start
  float duration;     // seconds; 0 snaps at the next advance
  float startValue;
  float startSpeed;
  float accel, jerk, snap;   // coefficients of t^2/2, t^3/6 and t^4/24

  // Starts toward the target value and speed from the current value and
  // speed, over the duration.
  static void Start(CameraEase* axis, float targetValue, float targetSpeed, float duration);
  // Moves on by dt seconds; at or past the duration the value is the target,
  // the speed 0 and the time the duration.
  static void Advance(CameraEase* axis, float dt);
};
