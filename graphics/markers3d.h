// Diagnostic markers drawn in a car's frame in the world batch.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "core/colours.h"

// Axis-line markers of a vector at a point: three thin triangles from the
// point along x and y (colour a) and z (colour b), each axis's length the
// vector's component x 65536 / scale. frame: the car's view-space frame.
void DrawPointMarker3D(const FixedFrame& frame, const FixedVector& point, const FixedVector& vector,
                       int32_t scale, const Colour& a, const Colour& b);

// One world-batch triangle of fixed-point view-space points; nothing when all
// three lie closer than a quarter metre in depth.
void DrawFixedTriangle(const FixedVector& p0, const FixedVector& p1, const FixedVector& p2,
                       uint32_t colour);
