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

// 1 while the setup screen serves a hot-lap session (set by the entry
// screen, cleared when the setup screen closes); race-length packets leave
// the length alone while it is set.
extern int HotLapMode;
// The entry of the AI name table (0-11) that joins next.
extern int CurrentAiIndex;

// Puts the race globals back to their state before a race (tests).
void ResetRaceGlobals();
