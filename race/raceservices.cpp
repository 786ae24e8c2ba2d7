#include "race/raceservices.h"

#include <cstdio>

#include "race/racesession.h"
#include "vehicle/car.h"
#include "vehicle/physicslist.h"
#include "vehicle/vehicleglobals.h"

// The view's cars, the physics list and the results due come with the race
// controls work; until then leaving takes the car out of the physics
// list and releases it.
void RemoveRaceCar(DriverSlot* slot) {
  if (!slot || !slot->car) return;
  if (CurrentPhysicsList) PhysicsList::Remove(CurrentPhysicsList, slot->car);
  delete slot->car;
  slot->car = nullptr;
}

void FormatRaceTime(char* out, const char* prefix, int space, int t) {
  if (t < 0) t = 0;
  const char* separator = space ? " " : "";
  int hours = t / 360000, minutes = t / 6000 % 60, seconds = t / 100 % 60, hundredths = t % 100;
  if (hours)
    snprintf(out, 64, "%s%s%d:%02d:%02d.%02d", prefix, separator, hours, minutes, seconds, hundredths);
  else
    snprintf(out, 64, "%s%s%d:%02d.%02d", prefix, separator, t / 6000, seconds, hundredths);
}
