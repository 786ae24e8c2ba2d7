// The ranges the world file's floats keep to, each far wider than any track
// needs: a value outside (NaN and the infinities included) is damage, and
// the record that holds it fails the load as a cut file does. Floats the
// program only keeps (spare values) are not checked.
#pragma once
#include <initializer_list>   // the readers check a few floats as one list

#include "core/fixedmath.h"

constexpr float WORLD_MAX_ANGLE = 100.0f;        // radians, some sixteen turns
constexpr float WORLD_MAX_DISTANCE = 1.0e6f;     // metres: view, fog and switch distances, the sky dome
constexpr float WORLD_MAX_REACH = 16000.0f;      // metres: heights and sizes, half a fixed-point place's range
constexpr float WORLD_MAX_SLOPE = 10000.0f;      // rise over run of a strip's or an attachment's edge
constexpr float WORLD_MAX_SCALE = 100.0f;        // a template's scale either way
constexpr float WORLD_MAX_FACTOR = 1000.0f;      // template scales, tree length factors, texture repeats, pose levels
constexpr float WORLD_MAX_COEFFICIENT = 1.0e9f;  // a body's contact stiffness, friction, damping and surface density

inline bool WorldAngle(float v) { return FloatWithin(v, -WORLD_MAX_ANGLE, WORLD_MAX_ANGLE); }
inline bool WorldReach(float v) { return FloatWithin(v, -WORLD_MAX_REACH, WORLD_MAX_REACH); }
inline bool WorldDistance(float v) { return FloatWithin(v, -WORLD_MAX_DISTANCE, WORLD_MAX_DISTANCE); }
inline bool WorldFactor(float v) { return FloatWithin(v, -WORLD_MAX_FACTOR, WORLD_MAX_FACTOR); }
