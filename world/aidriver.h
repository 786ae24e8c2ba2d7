// The AI driver of a driver slot: it sets its car's controls every physics
// step. Its path knowledge, line choice and learning come with the AI
// driver work.
#pragma once

class AIDriver {
 public:
  // One physics step of dt seconds for the driver.
  static void Update(AIDriver* ai, float dt);
  // Asks the driver to plan its line afresh (after each lap).
  void RequestReplan() { replanRequested = 1; }
  int replanRequested = 0;
};
