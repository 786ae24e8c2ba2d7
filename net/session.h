// Multiplayer session globals the rest of the program reads.
#pragma once

extern int MultiplayerActive;
extern int MultiplayerHostFlag;
extern int MultiplayerReplayPlaying;
extern int ClockAdjust;       // -50..50: ms gained or lost every 5 s
extern int TimeStopped;       // an external controller holds the time
extern int MenuFrameTime;     // ms: the menus' minimum frame time
extern int DebugMessages;       // network diagnostic messages shown
