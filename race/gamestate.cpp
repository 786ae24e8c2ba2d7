/*
 * Defines three shared race globals; the program starts in the menus.
 */
#include "race/gamestate.h"

int GameState = GAME_MENUS;
int SessionType = 0;
int RaceViewWithoutCar = 0;
