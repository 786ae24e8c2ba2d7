// Services of the in-race view that the rest of the program calls. The race
// view itself comes with the race-view work.
#pragma once

#include "core/fixedmath.h"

class Car;

// The car the race view looks at, or null.
Car* GetViewedCar();
// Gives a time penalty of 2 s to the car nearest the position within the
// radius (metres) plus the car's bounding radius: offline at once, online
// through the host. Nothing without a race view.
void PenaliseNearestCar(const FixedVector& position, float radius);
