#include "world/aidriver.h"

// Until the AI drivers drive, a driver leaves its car's controls as they are.
void AIDriver::Update(AIDriver* ai, float dt) {
  (void)ai;
  (void)dt;
}
