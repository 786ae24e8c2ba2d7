// The game's functions that put a module's state back as a fresh process has
// it, for tests and tools that run more than one session in one process.
// Tests only: the program never resets itself this way.
#include <cstring>

#include "core/app.h"
#include "core/clockstep.h"
#include "core/window.h"
#include "net/hostcommands.h"
#include "net/insim.h"
#include "net/session.h"
#include "race/dial.h"
#include "race/raceinterface.h"
#include "state/gamestate.h"

// Values the modules keep to themselves.
extern uint32_t LastClockAdjustQuotient;
extern int DialClockHour, DialClockMinute;
extern uint32_t DialClockReadMs;

void ResetRaceGlobals() {
  ResetGameState();
  SmallMapBottom = -1.0f;
}

void ResetHostCommands() {
  HostCommandReply[0] = 0;
  RaceControlText[0] = 0;
}

void ResetAppGlobals() {
  NowMs = 0;
  FrameRealMs = 0;
  FrameStepMs = 0;
  TotalTimeMs = 0;
  ClockStepOwedMs = 0;
  TimeFactor = 1.0f;
  PreviousFrameMs = 0;
  RollingRandom = 0;
  LastClockAdjustQuotient = 0;
  SkipDrawing = 0;
  FrameCleared = 0;
  ScreenScale = 1.0f;
  TextScale = 1.0f;
  FrameHook = nullptr;
  FrameHookArgument = nullptr;
  RunMode = RUN_NORMAL;
  ClockAdjust = 0;
  InSimTimeStop = 0;
  QuitRequested = 0;
  BuildClockAdjustPeriods();
}

void ResetDialClock() {
  DialClockHour = -1;
  DialClockMinute = 0;
  DialClockReadMs = 0;
}
