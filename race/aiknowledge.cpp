#include "race/aiknowledge.h"

#include "race/gamestate.h"
#include "race/racesession.h"
#include "world/aidriver.h"

// Writes the learned path of every local AI driver that learned something
// since the last save. Resetting the path followers and the drivers, and the
// world's own path information, join when the drivers drive.
void SaveAiKnowledge() {
  RaceSession* session = CurrentRaceSession;
  if (!session) return;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
    DriverSlot& slot = session->slots[i];
    AIDriver* ai = slot.ai;
    if (!ai || slot.info.kind != PLAYER_LOCAL_AI) continue;
    if (ai->knowledgeChanged && ai->pathInfo.nodeCount > 0) ai->SaveKnowledge();
    ai->knowledgeChanged = 0;
  }
}
