/*
 * Hands each entered name to the matching save or output request; the page and the tag are
 * ignored.
 */
#include "race/nameentries.h"

#include "race/raceservices.h"
#include "race/raceview.h"

void SprNameEntered(Page*, const char* name, int) {
  if (CurrentRaceView) SaveSprUnderName(name);
}

void MprNameEntered(Page*, const char* name, int) {
  if (CurrentRaceView) SaveMprUnderName(name);
}

void LapDataNameEntered(Page*, const char* name, int) {
  if (CurrentRaceView) RequestLapDataOutput(name);
}
