#include "net/sessionhelpers.h"

#include <cctype>
#include <cstdio>
#include <strings.h>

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

const char* const TrackTableNames[TRACK_TABLE_SIZE] = {"Ashgrove",    "Bramwell", "Coldbeck", "Tarnfield",
                                                       "Kestrelmoor", "Moorend",  "Harrowdale"};

int FindTrackIndex(const char* name, int* value, const char** code) {
  if (value) *value = 0;
  if (code) *code = nullptr;
  if (!name) return -1;
  for (int i = 0; i < TRACK_TABLE_SIZE; ++i)
    if (!strcasecmp(name, TrackTableNames[i])) return i;
  return -1;
}
