#include "race/gamehooks.h"

#include "net/packetbundle.h"
#include "net/sessionhelpers.h"
#include "net/skindownload.h"
#include "net/votes.h"
#include "race/aiknowledge.h"
#include "race/lessons.h"
#include "race/raceservices.h"
#include "race/racestart.h"
#include "race/telemetry.h"
#include "scene/helmet.h"
#include "scene/particles.h"
#include "scene/tyremarks.h"
#include "state/gamehooks.h"
#include "vehicle/car.h"
#include "world/simulationhooks.h"

void InstallGameHooks() {
  // The engines ask the simulation.
  InstallSimulationHooks();

  // The cars.
  SendGamePacketHook = SendGamePacket;
  CompleteSendHook = CompleteSend;
  SendToHostHook = SendToHost;
  NoVoteActionPendingHook = NoVoteActionPending;
  AddParticleHook = AddParticle;
  AddTyreMarkHook = AddTyreMark;
  EndTyreMarkStripHook = EndTyreMarkStrip;
  CarPassesCheckpointHook = CarPassesCheckpoint;
  RafWriteFrameHook = RafWriteFrame;
  RafCloseHook = RafClose;
  CountWrongWayHook = [](Car* car) { car->CountWrongWay(); };
  LessonNoteCollisionHook = LessonNoteCollision;
  PenaliseNearestCarHook = PenaliseNearestCar;
  FreeDriverAnimationsHook = [](Car* car) { car->FreeDriverAnimations(); };
  HelmetModelLoadedHook = HelmetModelLoaded;
  HelmetSkinLoadHook = HelmetSkin::Load;
  HelmetSkinUpdateEnvironmentHook = HelmetSkin::UpdateEnvironment;
  AddMissingSkinHook = AddMissingSkin;
  RequestSkinDownloadHook = RequestSkinDownload;
  SkinDownloadConditionsAllowHook = SkinDownloadConditionsAllow;

  // The world.
  SaveAiKnowledgeHook = SaveAiKnowledge;
  SkinWorkerRunningHook = SkinWorkerRunning;
  LockSkinStateHook = LockSkinState;
  UnlockSkinStateHook = UnlockSkinState;
  SyncRaceCarsToStartHook = SyncRaceCarsToStart;
  DrawTyreMarksHook = DrawTyreMarks;
  CarFlushDrawHook = [](Car* car, int blend) { car->FlushDraw(blend); };

  // The engines and the pages ask the game: the texture loader's skin lock,
  // a refused world, the time buttons, the music, the typed line, the quick
  // messages, the helmets' environment map.
  InstallSkinLockHooks();
  InstallTrackChoiceHooks();
  InstallRaceTimeHooks();
  InstallRaceViewHooks();
  InstallTypedLineHooks();
  InstallQuickMessageHooks();
  InstallHelmetHooks();
}
