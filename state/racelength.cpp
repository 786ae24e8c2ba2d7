/*
 * Decodes a race length from the session or the settings; the code ranges do not overlap, so laps
 * and hours are never both nonzero.
 */
#include "state/racelength.h"

#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"

int LapCountOfCode(int code) {
  if (code >= 1 && code <= 100) return code;
  // Steps of ten: 101 gives 110 laps, 190 gives 1000.
  if (code >= 101 && code <= 190) return code * 10 - 900;
  return 0;
}

// 191 gives 1 hour, 238 gives 48.
int HourCountOfCode(int code) { return code >= 191 && code <= 238 ? code - 190 : 0; }

int RaceLapCount() { return CurrentRaceSession ? LapCountOfCode(CurrentRaceSession->raceLengthCode) : 0; }
int RaceHourCount() { return CurrentRaceSession ? HourCountOfCode(CurrentRaceSession->raceLengthCode) : 0; }
int SettingsLapCount() { return LapCountOfCode(RaceLaps); }
int SettingsHourCount() { return HourCountOfCode(RaceLaps); }

int IsRaceSession() { return CurrentRaceSession && SessionType != 2 && CurrentRaceSession->raceLengthCode != 0; }
