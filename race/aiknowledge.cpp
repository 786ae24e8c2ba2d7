#include "race/aiknowledge.h"

#include "world/world.h"

// The AI drivers' learned paths come with the AI work; the path info is
// saved here when a car has changed it.
void SaveAiKnowledge() {
  World* world = CurrentWorld;
  if (!world || !world->pathInfoChanged) return;
  if (!world->pathInfoPath || world->pathInfoPath->nodeCount <= 0) return;
  world->SaveTrackPathInfo();
  world->pathInfoChanged = 0;
}
