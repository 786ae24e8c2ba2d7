// What the simulation tells the game: a car crossed a line, a car wants a
// packet sent, a telemetry frame, a sound. The simulation calls these
// pointers; the game points them at its own functions at start-up
// (InstallGameHooks in race/gamehooks.h). Until then each does what a
// simulation without a game needs: nothing, or the single-player answer.
#pragma once
#include <cstdint>

class Car;

// The cars (vehicle/).

// The world (world/).
// Appends a game packet to the frame's bundle (a layout edit, a layout chunk,
// the race length a layout carries); 0 when refused.
extern int (*SendGamePacketHook)(const void* bytes, int length);
// Sends the frame's bundle at once (after a layout chunk).
extern int (*CompleteSendHook)();
// A packet for the host alone (a layout chunk's acknowledgement).
extern void (*SendToHostHook)(const uint8_t* packet, int length);
// Keeps what the AI drivers learned before the world renumbers its objects.
extern void (*SaveAiKnowledgeHook)();
// The skin download worker: whether it runs, and the skin-file lock the
// texture loader holds while it opens a skin that may be a download.
extern int (*SkinWorkerRunningHook)();
extern void (*LockSkinStateHook)();
extern void (*UnlockSkinStateHook)();
// A car crossed the track's own timing line (no layout gives the lines).
extern void (*CarPassesCheckpointHook)(int point, Car* car, int lineFlag);
// The start lights began the race start: every car of the race takes it.
extern void (*SyncRaceCarsToStartHook)();
// Draws the tyre marks of the path stretch in view, after the world's
// transparent objects.
extern void (*DrawTyreMarksHook)(int firstNode, int lastNode);
// Draws a car where the world's far-to-near sort of transparent objects
// reaches it.
extern void (*CarFlushDrawHook)(Car* car, int blend);
