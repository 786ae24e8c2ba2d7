// The vehicle simulation's globals.
#pragma once

#include "vehicle/carclass.h"

struct PhysicsList;
class Car;

// The list in use, or null; every body's collision step reads it for
// collisions between bodies.
extern PhysicsList* CurrentPhysicsList;
// The car whose collision step runs, or null.
extern Car* SteppingCar;
// Set while a remote car is re-simulated from a corrected state: no
// collisions between bodies are made meanwhile.
extern int Resimulating;

// Puts the globals back to their start (tests); the class table too.
void ResetVehicleGlobals();
