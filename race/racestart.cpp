#include "race/racestart.h"

#include "race/gamestate.h"
#include "race/racesession.h"
#include "vehicle/car.h"

// The grid order and the qualifying statistics come with the race start's
// work: until then the voted start keeps the present grid.
void PrepareVotedStart(int kind) { (void)kind; }

// At the green light every car of the race takes the start.
void SyncRaceCarsToStart() {
  RaceSession* session = CurrentRaceSession;
  if (!RaceViewExists || !session) return;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (Car* car = session->slots[i].car) car->SyncToRaceStart();
}
