// Multiplayer session globals the rest of the program reads.
#pragma once
#include <cstdint>

extern int MultiplayerActive;
extern int MultiplayerHostFlag;
extern int MultiplayerReplayPlaying;
extern int ClockAdjust;       // -50..50: ms gained or lost every 5 s
extern int TimeStopped;       // an external controller holds the time
extern int MenuFrameTime;     // ms: the menus' minimum frame time
extern int DebugMessages;       // network diagnostic messages shown

// Entries of the game's connection list (entry 0 is the host).
extern int ConnectionCount;
// The player name of a connection; "" for an index outside the list.
const char* ConnectionName(int index);
// The name of the host this guest joined.
extern char JoinedHostName[32];
// The cars the host's screens allow in the session (a copy of "MP Rules ").
extern uint32_t HostAllowedCars;
// The host's restart time limits in seconds: a restart vote before the
// first is too early; after the first result the second applies.
extern int HostRestartMinimum;
extern int HostRestartEnd;
extern int OwnConnectionIndex;
extern uint32_t AllowedCars;  // CarMask of the cars allowed in the session
extern uint32_t ActiveHostFlags;  // host rules in effect: 0x1 vote kick, 0x2 guests pick tracks, ...
// Message lines from players carry the connection's name: sets the message
// store's hook (start-up).
void InstallSessionMessageHooks();
