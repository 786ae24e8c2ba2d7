/*
 * Holds the program-wide race settings, starting at five laps without qualifying.
 */
#include "state/racesettings.h"

char RaceTrackName[32];
int RaceTrackConfig = 1;
int RaceReversed = 0;
int RaceWeather = 0;
int RaceLaps = 5;
int RaceWind = 0;
int RaceQualifyMinutes = 0;
