/*
 * Looks up the tracks of the default data by name and builds the short code of the chosen track.
 * The four tables run parallel, so an index must mean the same track in each of them.
 */
#include "world/tracklist.h"

#include <cctype>
#include <cstdio>
#include <strings.h>

#include "state/racesettings.h"

const char* const TrackNames[AvailableTrackCount] = {"Ashgrove",    "Bramwell", "Coldbeck", "Tarnfield",
                                                     "Kestrelmoor", "Moorend",  "Harrowdale"};
const int TrackConfigCounts[AvailableTrackCount] = {3, 2, 1, 4, 1, 1, 2};

namespace {

// The short code and the per-track value of each track; a value of 0 means
// no statistics are kept for it. Tarnfield is the open area.
const char* const TrackCodes[AvailableTrackCount] = {"", "BR", "CO", "TA", "KE", "MO", "HA"};
const int32_t TrackValues[AvailableTrackCount] = {0, 0x0101, 0x0102, 0, 0x0104, 0x0105, 0x0106};

}  // namespace

// A null name counts as unknown. Tarnfield also yields value 0, so test the returned index to tell
// an unknown name.
int FindTrackIndex(const char* name, int32_t* value, const char** code) {
  for (int i = 0; name && i < AvailableTrackCount; ++i) {
    if (strcasecmp(name, TrackNames[i]) != 0) continue;
    if (value) *value = TrackValues[i];
    if (code) *code = TrackCodes[i];
    return i;
  }
  if (value) *value = 0;
  if (code) *code = "";
  return -1;
}

void TrackConfigCode(char* out) {
  char first = RaceTrackName[0] ? (char)toupper((unsigned char)RaceTrackName[0]) : 'X';
  // The second letter is read only after a non-empty first, so leftovers behind an empty name are
  // not used. Bramwell, configuration 2, reversed gives BR2R.
  char second = RaceTrackName[0] && RaceTrackName[1] ? (char)toupper((unsigned char)RaceTrackName[1]) : 'X';
  if (RaceReversed) snprintf(out, 16, "%c%c%dR", first, second, RaceTrackConfig);
  else snprintf(out, 16, "%c%c%d", first, second, RaceTrackConfig);
}
