#include "race/raceview.h"

// The race view comes with the race work; until then there is none.
RaceView* CurrentRaceView = nullptr;
