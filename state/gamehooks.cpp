#include "state/gamehooks.h"

// Each hook starts at the single-player answer of a simulation with no game
// above it.
namespace {

// The cars.
int SendNoGamePacket(const void*, int) { return 0; }
int CompleteNoSend() { return 0; }
void SendNothingToHost(const uint8_t*, int) {}
// Answers 1 where most neighbours answer 0, because the question is whether no action is pending;
// 0 would announce a vote about to act.
int NoVoteAction() { return 1; }
void AddNoParticle(const FixedVector&, const FixedVector&, Fixed, Fixed, Colour, int32_t) {}
// The answer is -1 and not 0, since -1 is the sign for no mark.
int AddNoTyreMark(const FixedVector&, const FixedVector&, float, int, int) { return -1; }
void EndNoTyreMarkStrip(int) {}
void PassNoCheckpoint(int, Car*, int) {}
void WriteNoTelemetryFrame(Car*) {}
void CloseNoTelemetry(Car*) {}
void CountNoWrongWay(Car*) {}
void NoteNoLessonCollision() {}
void PenaliseNoCar(const FixedVector&, float) {}
void FreeNoDriverAnimations(Car*) {}
int NoHelmetModel() { return 0; }
// Writes nothing to the skin, which stays as the caller set it up.
void LoadNoHelmetSkin(HelmetSkin*, const char*, uint32_t) {}
void UpdateNoHelmetEnvironment(HelmetSkin*) {}
int AddNoMissingSkin(const char*) { return 0; }
int RequestNoSkinDownload(const char*, const char*, int) { return 0; }
int NoSkinDownloads() { return 0; }

// The world.
void NoSaveAiKnowledge() {}
int NoSkinWorker() { return 0; }
// Serves as both lock and unlock. That fits NoSkinWorker, which reports no worker to lock against.
void NoSkinLock() {}
void NoSyncRaceCarsToStart() {}
void NoDrawTyreMarks(int, int) {}
void NoCarFlushDraw(Car*, int) {}

}  // namespace

// The cars.
int (*SendGamePacketHook)(const void* bytes, int length) = SendNoGamePacket;
int (*CompleteSendHook)() = CompleteNoSend;
void (*SendToHostHook)(const uint8_t* packet, int length) = SendNothingToHost;
int (*NoVoteActionPendingHook)() = NoVoteAction;
void (*AddParticleHook)(const FixedVector& position, const FixedVector& velocity, Fixed startSize, Fixed endSize,
                        Colour colour, int32_t lifetimeMs) = AddNoParticle;
int (*AddTyreMarkHook)(const FixedVector& left, const FixedVector& right, float intensity, int previous,
                       int section) = AddNoTyreMark;
void (*EndTyreMarkStripHook)(int segment) = EndNoTyreMarkStrip;
void (*CarPassesCheckpointHook)(int point, Car* car, int lineFlag) = PassNoCheckpoint;
void (*RafWriteFrameHook)(Car* car) = WriteNoTelemetryFrame;
void (*RafCloseHook)(Car* car) = CloseNoTelemetry;
void (*CountWrongWayHook)(Car* car) = CountNoWrongWay;
void (*LessonNoteCollisionHook)() = NoteNoLessonCollision;
void (*PenaliseNearestCarHook)(const FixedVector& position, float radius) = PenaliseNoCar;
void (*FreeDriverAnimationsHook)(Car* car) = FreeNoDriverAnimations;
int (*HelmetModelLoadedHook)() = NoHelmetModel;
void (*HelmetSkinLoadHook)(HelmetSkin* skin, const char* name, uint32_t stamp) = LoadNoHelmetSkin;
void (*HelmetSkinUpdateEnvironmentHook)(HelmetSkin* skin) = UpdateNoHelmetEnvironment;
int (*AddMissingSkinHook)(const char* name) = AddNoMissingSkin;
int (*RequestSkinDownloadHook)(const char* carCode, const char* skinName, int onlineOnly) = RequestNoSkinDownload;
int (*SkinDownloadConditionsAllowHook)() = NoSkinDownloads;

// The world.
void (*SaveAiKnowledgeHook)() = NoSaveAiKnowledge;
int (*SkinWorkerRunningHook)() = NoSkinWorker;
// Replace this and the unlock hook together, or a real lock would be taken and never released.
void (*LockSkinStateHook)() = NoSkinLock;
void (*UnlockSkinStateHook)() = NoSkinLock;
void (*SyncRaceCarsToStartHook)() = NoSyncRaceCarsToStart;
void (*DrawTyreMarksHook)(int firstNode, int lastNode) = NoDrawTyreMarks;
void (*CarFlushDrawHook)(Car* car, int blend) = NoCarFlushDraw;
