/*
 * Holds the shared game state at its starting values and gives the menu pictures and button labels
 * two functions to ask it with.
 */
#include "state/gamestate.h"

#include "graphics/madetextures.h"
#include "ui/buttons.h"
#include "state/gamehooks.h"

int GameState = GAME_MENUS;
int SessionType = 0;
int RaceViewWithoutCar = 0;
RaceSession* CurrentRaceSession = nullptr;
int RaceViewExists = 0;
int ViewType = 0;
int LessonState = 0;
Car* LessonWatchedCar = nullptr;
int LessonCollision = 0;
int HotLapMode = 0;
int CurrentAiIndex = 0;
int GamePaused = 0;

int MultiplayerActive = 0;
int MultiplayerHostFlag = 1;
int MultiplayerReplayPlaying = 0;
int DebugMessages = 0;
int AutoKickArmed = 0;
int SessionBusy = 0;

namespace {

int InTheMenus() { return GameState == GAME_MENUS; }
int TheLessonStage() { return LessonState; }

}  // namespace

// The menu pictures show only in the menus; the button labels follow the
// lesson.
void InstallGameStateHooks() {
  // Functions are handed over, not values, so each call reads the state of that moment.
  MenuPicturesAllowed = InTheMenus;
  LessonStage = TheLessonStage;
}
