// The program's state and the race globals the rest of the program reads.
#pragma once

struct RaceSession;
class Car;

enum GameStates {
  GAME_MENUS = 1,
  GAME_RACING = 2,
  GAME_REPLAY = 3,
};

extern int GameState;
extern int SessionType;          // 0 none, 1 race, 2 qualifying
// Set each frame by the race view while it has no viewed car.
extern int RaceViewWithoutCar;
extern RaceSession* CurrentRaceSession;  // the race, or null
extern int RaceViewExists;               // the in-race view exists
// The lesson's state: 0 no lesson, 1 the exercise is driven, 2 it ended
// early and the race view closes, 3 its replay plays in the race view, 4 the
// lesson screen took over from 3.
extern int LessonState;
extern Car* LessonWatchedCar;            // the car a running lesson watches, or null
extern int LessonCollision;              // set when the watched car touched another car

// Puts the race globals back to their state before a race (tests).
void ResetRaceGlobals();
