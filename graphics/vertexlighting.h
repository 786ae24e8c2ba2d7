// Vertex lighting on the processor, in 16.16 fixed point: a surface normal
// and a material colour become a packed vertex colour under the current
// view's sun and the hemisphere light between ground and sky.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "core/colours.h"

// The light level of a surface facing straight down, per channel, and the
// sky level minus that; set per frame by the drawing of the world and cars.
extern uint8_t HemisphereGround[3];
extern int32_t HemisphereSpan[3];

// The environment (reflection) orientation the world writes with its light:
// the cosine and sine of the sun heading, and the ratio of the world's two
// sky values, which scales the height of a reflected ray. 1, 0 and 1 while
// no world set them.
extern float SunHeadingCos, SunHeadingSin, SkyHeightRatio;

// The colour lit for a view-space unit normal, packed by PackColour.
uint32_t LightColour(const FixedVector& normal, const Colour& colour);
// LightColour of the negated normal.
uint32_t LightColourBackFace(const FixedVector& normal, const Colour& colour);
// The same for a world-space normal.
uint32_t LightColourWorld(const FixedVector& normal, const Colour& colour);
// With the view's highlight, each channel shifted down by shift more bits;
// packed 0xFF000000 + r x 65536 + g x 256 + b.
uint32_t LightColourPrecise(const FixedVector& normal, const Colour& colour, int shift);
// The specular colour of the view's two highlights (the sun's about the
// first half vector, the sky's about the second), packed opaque; 0 without
// highlights.
uint32_t HighlightColour(const FixedVector& normal);
