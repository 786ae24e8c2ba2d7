// The AI driver: the computer player that drives a car along the track's
// path. Its driving, line building and learning come with the AI work.
#pragma once

class AIDriver {
 public:
  // Asks the driver to plan its line afresh (after each lap).
  void RequestReplan() { replanRequested = 1; }
  int replanRequested = 0;
};
