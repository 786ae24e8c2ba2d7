#include "race/racestart.h"

#include "state/gamestate.h"
#include "state/racesession.h"
#include "vehicle/car.h"

// At the green light every car of the race takes the start.
void SyncRaceCarsToStart() {
  RaceSession* session = CurrentRaceSession;
  if (!RaceViewExists || !session) return;
  for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS; ++i)
    if (Car* car = session->slots[i].car) car->SyncToRaceStart();
}
