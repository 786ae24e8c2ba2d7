// Multiplayer session globals the rest of the program reads.
#pragma once
#include <cstdint>

extern int MultiplayerActive;
extern int MultiplayerHostFlag;
extern int MultiplayerReplayPlaying;
extern int ClockAdjust;       // -50..50: ms gained or lost every 5 s
extern int TimeStopped;       // an external controller holds the time
extern int MenuFrameTime;     // ms: the menus' minimum frame time
extern int ConnectionCount;   // entries of the connection list, 0 the host
extern int OwnConnectionIndex;
extern int DebugMessages;     // show the network diagnostics (Shift+F8)
extern uint32_t AllowedCars;  // CarMask of the cars allowed in the session
extern uint32_t ActiveHostFlags;  // host rules in effect: 0x1 vote kick, 0x2 guests pick tracks, ...
