#include "race/aiknowledge.h"

#include "race/gamestate.h"
#include "race/racesession.h"
#include "world/aidriver.h"
#include "world/world.h"

// Writes the learned path of every local AI driver that learned something
// since the last save, then the world's path information when a car has
// changed it. Resetting the path followers and the drivers joins when the
// drivers drive.
void SaveAiKnowledge() {
  if (RaceSession* session = CurrentRaceSession) {
    for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
      DriverSlot& slot = session->slots[i];
      AIDriver* ai = slot.ai;
      if (!ai || slot.info.kind != PLAYER_LOCAL_AI) continue;
      if (ai->knowledgeChanged && ai->pathInfo.nodeCount > 0) ai->SaveKnowledge();
      ai->knowledgeChanged = 0;
    }
  }
  World* world = CurrentWorld;
  if (!world || !world->pathInfoChanged) return;
  if (!world->pathInfoPath || world->pathInfoPath->nodeCount <= 0) return;
  world->SaveTrackPathInfo();
  world->pathInfoChanged = 0;
}
