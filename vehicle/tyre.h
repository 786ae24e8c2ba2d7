// The terms of the tyre model's grip, shared by the contact evaluation
// (Wheel::TyreContact in tyre.cpp) and whoever shows or checks them.
#pragma once

// One atmosphere in Pa (14.7 pounds-force a square inch).
constexpr float TYRE_ATMOSPHERE = 14.7f * 6897.11279f;

// The grip of a tread zone at temperature t (K) for the tyre type's optimum
// (K): 1 at the optimum, 0.7 at 60 K off, toward 0.4 far off.
float TyreThermalGrip(float t, float optimum);
// The load spread across the three zones: 1 when equal, down to 0.75 with
// all the load on one edge.
float TyreLoadSpread(const float loads[3]);
// The pressure's effect on grip for an effective pressure p (gauge, Pa):
// 1 at 260000.062 Pa, less above, more below.
float TyrePressureTerm(float p);
