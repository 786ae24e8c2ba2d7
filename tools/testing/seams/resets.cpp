// Functions that put a module's state back as a fresh process has it, for
// tests and tools that run more than one session in one process. Tests only:
// the program never resets itself this way.
#include <cstring>

#include "race/raceinterface.h"
#include "ui/messagelines.h"
#include "audio/sound.h"
#include "core/app.h"
#include "core/clockstep.h"
#include "core/messages.h"
#include "core/window.h"
#include "net/insim.h"
#include "net/session.h"
#include "graphics/view.h"
#include "net/hostcommands.h"
#include "race/dial.h"
#include "state/gamestate.h"
#include "vehicle/carclass.h"
#include "vehicle/vehicleglobals.h"

// Values the modules keep to themselves.
extern uint32_t LastClockAdjustQuotient;
extern uint8_t NextMessageId;
extern int DialClockHour, DialClockMinute;
extern uint32_t DialClockReadMs;

void ResetRaceGlobals() {
  GameState = GAME_MENUS;
  SessionType = 0;
  RaceViewWithoutCar = 0;
  CurrentRaceSession = nullptr;
  RaceViewExists = 0;
  LessonState = 0;
  LessonWatchedCar = nullptr;
  LessonCollision = 0;
  HotLapMode = 0;
  CurrentAiIndex = 0;
  SmallMapBottom = -1.0f;
}

void ResetSoundGlobals() {
  CloseSound();
  ClearSoundRing();
  SoundOutputOpen = 0;
  SoundPaused = 1;
  MixReference = 0;
  memset(Voices, 0, sizeof Voices);
  VoiceCount = 0;
  for (SoundSample& s : SoundSamples) {
    s.flags = 0;
    s.repeats = 1;
  }
}

void ResetCarClassTable() {
  CarClassTable[0] = BIKE_CLASS;
  for (int i = 1; i < CAR_CLASS_COUNT; ++i) CarClassTable[i] = CarClass{};
}

void ResetVehicleGlobals() {
  CurrentPhysicsList = nullptr;
  SteppingCar = nullptr;
  Resimulating = 0;
  ResetCarClassTable();
}

void ResetViewGlobals() {
  CurrentView = nullptr;
  ViewFrame = {{{65536, 0, 0, 0, 65536, 0, 0, 0, 65536}}, {0, 0, 0}};
  OrthoZoom = 0;
  ViewTop = ViewBottom = 0;
  ClipLeft4 = ClipTop4 = ClipRight4 = ClipBottom4 = ClipCentreX4 = ClipCentreY4 = 0;
  ClipPixelScale4 = 0;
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

void ResetMessageLines() {
  memset(CurrentLines, 0, sizeof CurrentLines);
  memset(MessageHistory, 0, sizeof MessageHistory);
  MessagesChanged = 0;
  MessageHistoryShown = 0;
  MessageFilter = 0;
  NextMessageId = 0;
  MessageLinesBelow = -1.0f;
}

void ResetDialClock() {
  DialClockHour = -1;
  DialClockMinute = 0;
  DialClockReadMs = 0;
}
