#include "race/gamehooks.h"

#include "net/packetbundle.h"
#include "net/skindownload.h"
#include "race/aiknowledge.h"
#include "race/raceservices.h"
#include "race/racestart.h"
#include "scene/tyremarks.h"
#include "state/gamehooks.h"
#include "vehicle/car.h"

void InstallGameHooks() {
  // The cars.

  // The world.
  SendGamePacketHook = SendGamePacket;
  CompleteSendHook = CompleteSend;
  SendToHostHook = SendToHost;
  SaveAiKnowledgeHook = SaveAiKnowledge;
  SkinWorkerRunningHook = SkinWorkerRunning;
  LockSkinStateHook = LockSkinState;
  UnlockSkinStateHook = UnlockSkinState;
  CarPassesCheckpointHook = CarPassesCheckpoint;
  SyncRaceCarsToStartHook = SyncRaceCarsToStart;
  DrawTyreMarksHook = DrawTyreMarks;
  CarFlushDrawHook = [](Car* car, int blend) { car->FlushDraw(blend); };
}
