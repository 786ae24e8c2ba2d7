/*
 * Defines the shared simulation state, starting with nothing in use or running.
 */
#include "vehicle/vehicleglobals.h"

PhysicsList* CurrentPhysicsList = nullptr;
Car* SteppingCar = nullptr;
int Resimulating = 0;
