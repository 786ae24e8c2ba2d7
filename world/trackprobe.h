// Probes of the track objects through the world's map squares: the ground
// under a point, for the path, the layout objects and the cameras.
#pragma once
#include "core/fixedmath.h"

struct ProbeRay;

// Tests the segment from point - ray to point against every track object
// listed in the map square under the point whose plan bounds strictly hold
// the point. 1 on a hit; the probe then holds the hit fraction (the hit
// point being point - fraction x ray), point, normal, surface and timing
// line. Nothing is hit outside the map or without a world.
int ProbeTrackObjects(const FixedVector& point, const FixedVector& ray, ProbeRay* probe);
// The height (Fixed) of the track objects under (x, y): mode 0 looks from
// z + 2 m down to z - 2 m, any other mode from 50 m down to 0. 0 when
// nothing is hit or no world is loaded.
Fixed TrackObjectHeightBelow(Fixed x, Fixed y, Fixed z, int mode);
