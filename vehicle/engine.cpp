#include "vehicle/engine.h"

void CarEngine::ResetState() {
  throttle = 0.05f;
  engineSpeed = 0.0f;
  clutchEngagement = 1.0f;
  running = 0;
}
