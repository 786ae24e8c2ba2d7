// Probes of the track objects under a point, for placing cars and objects.
#pragma once

#include "core/fixedmath.h"

struct ProbeRay;

// Clears the result's hit fraction and probes every track object of the
// world's map square under P whose plan bounds strictly hold P, along the
// segment from P - D to P. 1 when something was hit; the result holds the
// hit (the hit point being P - t D).
int ProbeTrackObjects(const FixedVector& P, const FixedVector& D, ProbeRay* result);
// The height (Fixed) of the track under (x, y): mode 0 probes from z + 2 m
// down to z - 2 m, any other mode from 50 m down to 0. 0 without a world or
// a hit.
Fixed TrackObjectHeightBelow(Fixed x, Fixed y, Fixed z, int mode);
