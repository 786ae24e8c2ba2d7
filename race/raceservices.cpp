#include "race/raceservices.h"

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
