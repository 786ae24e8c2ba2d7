#include "vehicle/vehicleglobals.h"

PhysicsList* CurrentPhysicsList = nullptr;
Car* SteppingCar = nullptr;
int Resimulating = 0;

void ResetVehicleGlobals() {
  CurrentPhysicsList = nullptr;
  SteppingCar = nullptr;
  Resimulating = 0;
  ResetCarClassTable();
}
