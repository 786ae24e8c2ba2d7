// What the simulation tells the game: a car crossed a line, a car wants a
// packet sent, a telemetry frame, a sound. The simulation calls these
// pointers; the game points them at its own functions at start-up
// (InstallGameHooks in race/gamehooks.h). Until then each does what a
// simulation without a game needs: nothing, or the single-player answer.
#pragma once
#include <cstdint>

#include "core/colours.h"
#include "core/fixedmath.h"

class Car;
struct HelmetSkin;

// The cars (vehicle/).

// A car's packets, and the world's (a layout edit, a layout chunk, the race
// length a layout carries, a chunk's acknowledgement) (net/packetbundle.h):
// a game packet into the bundle (0 when refused), the bundle sent at once,
// a packet for the host alone. Nothing is sent without a game.
extern int (*SendGamePacketHook)(const void* bytes, int length);
extern int (*CompleteSendHook)();
extern void (*SendToHostHook)(const uint8_t* packet, int length);
// 0 while a decided race vote is about to act (net/votes.h); 1 without one.
extern int (*NoVoteActionPendingHook)();
// A wheel's smoke (scene/particles.h).
extern void (*AddParticleHook)(const FixedVector& position, const FixedVector& velocity, Fixed startSize,
                               Fixed endSize, Colour colour, int32_t lifetimeMs);
// A wheel's tyre mark and the end of its strip (scene/tyremarks.h). Without
// a game no mark is laid: -1, the next mark starts a strip.
extern int (*AddTyreMarkHook)(const FixedVector& left, const FixedVector& right, float intensity, int previous,
                              int section);
extern void (*EndTyreMarkStripHook)(int segment);
// A car crosses a timing point (race/raceservices.h), a layout's or the
// track's own timing line.
extern void (*CarPassesCheckpointHook)(int point, Car* car, int lineFlag);
// The car's telemetry output (race/telemetry.h): a frame while it records,
// and the output finished and closed.
extern void (*RafWriteFrameHook)(Car* car);
extern void (*RafCloseHook)(Car* car);
// The host counts a car driving the wrong way and warns its driver
// (Car::CountWrongWay, net/remotecar.cpp).
extern void (*CountWrongWayHook)(Car* car);
// A body hit another car (race/lessons.h); a body hit a layout object that
// penalises the nearest car (race/raceservices.h).
extern void (*LessonNoteCollisionHook)();
extern void (*PenaliseNearestCarHook)(const FixedVector& position, float radius);
// The driver's and passengers' figure animations freed
// (Car::FreeDriverAnimations, scene/driveranimation.cpp).
extern void (*FreeDriverAnimationsHook)(Car* car);
// The helmet (scene/helmet.h): whether its model is loaded (0 without a
// game), a driver's helmet skin looked up, its environment map refreshed.
extern int (*HelmetModelLoadedHook)();
extern void (*HelmetSkinLoadHook)(HelmetSkin* skin, const char* name, uint32_t stamp);
extern void (*HelmetSkinUpdateEnvironmentHook)(HelmetSkin* skin);
// Skins another player uses (net/sessionhelpers.h, net/skindownload.h): a
// missing one listed, a download asked for (0, refused, without a game),
// whether an automatic download may go out.
extern int (*AddMissingSkinHook)(const char* name);
extern int (*RequestSkinDownloadHook)(const char* carCode, const char* skinName, int onlineOnly);
extern int (*SkinDownloadConditionsAllowHook)();

// The world (world/).
// The world's packets and timing line crossings go through the cars' hooks
// above.
// Keeps what the AI drivers learned before the world renumbers its objects.
extern void (*SaveAiKnowledgeHook)();
// The skin download worker: whether it runs, and the skin-file lock the
// texture loader holds while it opens a skin that may be a download.
extern int (*SkinWorkerRunningHook)();
extern void (*LockSkinStateHook)();
extern void (*UnlockSkinStateHook)();
// The start lights began the race start: every car of the race takes it.
extern void (*SyncRaceCarsToStartHook)();
// Draws the tyre marks of the path stretch in view, after the world's
// transparent objects.
extern void (*DrawTyreMarksHook)(int firstNode, int lastNode);
// Draws a car where the world's far-to-near sort of transparent objects
// reaches it.
extern void (*CarFlushDrawHook)(Car* car, int blend);

// The menu pictures and the button labels ask the game state: set by
// InstallSimulationHooks (world/simulationhooks.h).
void InstallGameStateHooks();
