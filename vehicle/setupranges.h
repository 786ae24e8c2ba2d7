// The ranges within which a car's setup may be chosen, from its class, its
// first built-in setup and its geometry; the garage, the pit panels and the
// car build keep setups inside them.
#pragma once

class Car;

// Tyre types (0..7) a setup of the car may use.
void TyreTypeRange(const Car* car, int* lowest, int* highest);
// Whole kilopascals, for the axle (0 rear, 1 front).
void TyrePressureRange(const Car* car, int axle, int* lowest, int* highest);
// Metres.
void RideHeightReductionRange(const Car* car, int axle, float* lowest, float* highest);
// The setup's maximum brake torque per wheel, N m.
void BrakeTorqueRange(const Car* car, float* lowest, float* highest);
// Springs and anti-roll bars in N/m, dampers in N s/m.
void SuspensionRanges(const Car* car, float* stiffnessLowest, float* stiffnessHighest, float* dampingLowest,
                      float* dampingHighest, float* antiRollHighest);
// The next multiple of step strictly above value: a multiple gains a step.
float NextMultipleAbove(float value, float step);
