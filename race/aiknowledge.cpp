#include "race/aiknowledge.h"

#include "core/messages.h"
#include "core/texts.h"
#include "core/colours.h"
#include "net/session.h"
#include "race/aidriver.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "vehicle/car.h"
#include "world/world.h"

// Every car's path follower starts afresh; every local AI driver writes its
// driver file and the learned path it changed since the last save and goes
// back to waiting for the start. Then the world's path information is
// written when a car has changed it.
void SaveAiKnowledge() {
  if (RaceSession* session = CurrentRaceSession) {
    for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i) {
      DriverSlot& slot = session->slots[i];
      if (slot.car) slot.car->follower.Reset();
      AIDriver* ai = slot.ai;
      if (!ai || slot.info.kind != PLAYER_LOCAL_AI) continue;
      if (ai->knowledgeChanged && ai->pathInfo.nodeCount > 0) {
        SaveAIDriverFile(ai);
        ai->SaveKnowledge();
        if (DebugMessages) AddMessage(Texts[TX_3A_AISVDKNW], &ColourPaleYellow);
      }
      ai->knowledgeChanged = 0;
      ai->Reset(0);
    }
  }
  World* world = CurrentWorld;
  if (!world || !world->pathInfoChanged) return;
  if (!world->pathInfoPath || world->pathInfoPath->nodeCount <= 0) return;
  world->SaveTrackPathInfo();
  world->pathInfoChanged = 0;
}
