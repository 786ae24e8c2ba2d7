// The program's state and the race globals the rest of the program reads.
#pragma once

enum GameStates {
  GAME_MENUS = 1,
  GAME_RACING = 2,
  GAME_REPLAY = 3,
};

extern int GameState;
extern int SessionType;          // 0 none, 1 race, 2 qualifying
// Set each frame by the race view while it has no viewed car.
extern int RaceViewWithoutCar;
