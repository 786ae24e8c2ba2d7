// Race view services the rest of the program uses.
#pragma once

struct DriverSlot;

// A driver leaves the race: the slot loses its car.
void RemoveRaceCar(DriverSlot* slot);
