#include "net/session.h"

int MultiplayerActive = 0;
int MultiplayerHostFlag = 1;
int MultiplayerReplayPlaying = 0;
int ClockAdjust = 0;
int TimeStopped = 0;
int MenuFrameTime = 25;
int ConnectionCount = 0;
int OwnConnectionIndex = 0;
int DebugMessages = 0;
uint32_t AllowedCars = 0;
uint32_t ActiveHostFlags = 0;
