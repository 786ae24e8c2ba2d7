#include "state/gamehooks.h"

// Each hook starts at the single-player answer of a simulation with no game
// above it.
namespace {

// The world.
int NoSendGamePacket(const void*, int) { return 0; }
int NoCompleteSend() { return 0; }
void NoSendToHost(const uint8_t*, int) {}
void NoSaveAiKnowledge() {}
int NoSkinWorker() { return 0; }
void NoSkinLock() {}
void NoCarPassesCheckpoint(int, Car*, int) {}
void NoSyncRaceCarsToStart() {}
void NoDrawTyreMarks(int, int) {}
void NoCarFlushDraw(Car*, int) {}

}  // namespace

// The cars.

// The world.
int (*SendGamePacketHook)(const void* bytes, int length) = NoSendGamePacket;
int (*CompleteSendHook)() = NoCompleteSend;
void (*SendToHostHook)(const uint8_t* packet, int length) = NoSendToHost;
void (*SaveAiKnowledgeHook)() = NoSaveAiKnowledge;
int (*SkinWorkerRunningHook)() = NoSkinWorker;
void (*LockSkinStateHook)() = NoSkinLock;
void (*UnlockSkinStateHook)() = NoSkinLock;
void (*CarPassesCheckpointHook)(int point, Car* car, int lineFlag) = NoCarPassesCheckpoint;
void (*SyncRaceCarsToStartHook)() = NoSyncRaceCarsToStart;
void (*DrawTyreMarksHook)(int firstNode, int lastNode) = NoDrawTyreMarks;
void (*CarFlushDrawHook)(Car* car, int blend) = NoCarFlushDraw;
