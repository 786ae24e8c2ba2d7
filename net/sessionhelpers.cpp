#include "net/sessionhelpers.h"

#include <cctype>
#include <cstdio>

#include "race/racesettings.h"

int SettingsLapCount() {
  if (RaceLaps >= 1 && RaceLaps <= 100) return RaceLaps;
  if (RaceLaps >= 101 && RaceLaps <= 190) return RaceLaps * 10 - 900;
  return 0;
}

int SettingsHourCount() { return RaceLaps >= 191 && RaceLaps <= 238 ? RaceLaps - 190 : 0; }

void TrackConfigCode(char* out) {
  char first = RaceTrackName[0] ? (char)toupper((unsigned char)RaceTrackName[0]) : 'X';
  char second = RaceTrackName[0] && RaceTrackName[1] ? (char)toupper((unsigned char)RaceTrackName[1]) : 'X';
  if (RaceReversed) snprintf(out, 16, "%c%c%dR", first, second, RaceTrackConfig);
  else snprintf(out, 16, "%c%c%d", first, second, RaceTrackConfig);
}
