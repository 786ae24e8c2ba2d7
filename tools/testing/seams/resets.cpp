// Functions that put a module's state back as a fresh process has it, for
// tests and tools that run more than one session in one process. Tests only:
// the program never resets itself this way.
#include <cstring>

#include "audio/sound.h"
#include "core/messages.h"
#include "graphics/view.h"
#include "state/gamestate.h"
#include "ui/messagelines.h"
#include "vehicle/carclass.h"
#include "vehicle/vehicleglobals.h"

// Values the modules keep to themselves.
extern uint8_t NextMessageId;

void ResetGameState() {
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

void ResetMessageLines() {
  memset(CurrentLines, 0, sizeof CurrentLines);
  memset(MessageHistory, 0, sizeof MessageHistory);
  MessagesChanged = 0;
  MessageHistoryShown = 0;
  MessageFilter = 0;
  NextMessageId = 0;
  MessageLinesBelow = -1.0f;
}
