#include "world/cameraease.h"

void CameraEase::Start(CameraEase* e, float targetValue, float targetSpeed, float duration) {
  e->startValue = e->value;
  e->startSpeed = e->speed;
  e->target = targetValue;
  e->time = 0.0f;
  e->duration = duration;
  e->accel = e->jerk = e->snap = 0.0f;
  // The coefficients divide by the duration: a zero one has none and
  // simply snaps to the target at its first advance.
  if (duration <= 0.0f) return;
  const float T = duration;
  const float D = targetValue - e->startValue - e->startSpeed * T;  // distance left over the plain drift
  const float E = targetSpeed - e->startSpeed;                       // speed to gain
  // value(T) = target, speed(T) = target speed, acceleration(T) = 0.
  e->snap = (72.0f * D - 48.0f * E * T) / (T * T * T * T);
  e->jerk = -2.0f * E / (T * T) - 2.0f * e->snap * T / 3.0f;
  e->accel = -e->jerk * T - e->snap * T * T / 2.0f;
}

void CameraEase::Advance(CameraEase* e, float dt) {
  e->time += dt;
  if (e->time >= e->duration) {
    e->time = e->duration;
    e->value = e->target;
    e->speed = 0.0f;
    return;
  }
  const float t = e->time;
  e->value = e->startValue + e->startSpeed * t + e->accel * t * t / 2.0f + e->jerk * t * t * t / 6.0f +
             e->snap * t * t * t * t / 24.0f;
  e->speed = e->startSpeed + e->accel * t + e->jerk * t * t / 2.0f + e->snap * t * t * t / 6.0f;
}
