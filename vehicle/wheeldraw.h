// What the wheel drawing shares with its tests and the car drawing.
#pragma once

// Every drum mesh gets the next number of this counter: "Wheel%d".
extern int WheelMeshCounter;

// Rings the tyre is swept in for a wheel at that distance (m) from the eye:
// 24 near, fewer farther, an even count of at least 6; 24 under the
// orthographic projection.
int TyreRingCount(float distance);
