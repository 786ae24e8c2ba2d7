#include "race/racestart.h"

#include "race/gamestate.h"
#include "race/racesession.h"

// The cars' own start state comes with their race progress; until then the
// green light changes nothing in them.
void SyncRaceCarsToStart() {
  if (!RaceViewExists || !CurrentRaceSession) return;
}
