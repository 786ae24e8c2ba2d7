// The road bump map: a wrapping 256 x 256 height field of small bumps made
// from 32 features of a fixed seed, and the shape of one bump.
#include "core/detmath.h"
#include "world/world.h"

uint16_t BumpRandom = 0;

namespace {

uint16_t StepBump() { return BumpRandom = (uint16_t)(BumpRandom * 5 + 1); }

// Wraps a texel difference into -128..127.
int Wrap(int d) {
  if (d < -128) d += 256;
  if (d > 127) d -= 256;
  return d;
}

}  // namespace

void World::MakeBumpTexture() {
  // f(t) = 2t^3 - 3t^2 + 1 from 1 down to 0 with zero slopes, 16.16.
  IntCubic falloff;
  falloff.SetHermite(65536, 0, 0, 0);
  const int64_t r2 = (int64_t)bumpRadius * bumpRadius;
  for (int y = 0; y < BUMP_SIZE; ++y) {
    for (int x = 0; x < BUMP_SIZE; ++x) {
      int value = 0;
      BumpRandom = (uint16_t)bumpSeed;
      for (int k = 0; k < bumpFeatures; ++k) {
        int height = StepBump() % 65 - 32;
        int fx = StepBump() >> 8;
        int fy = StepBump() >> 8;
        int dx = Wrap(fx - x), dy = Wrap(fy - y);
        int64_t d2 = (int64_t)dx * dx + (int64_t)dy * dy;
        if (d2 < r2) {
          int64_t t = (d2 << 16) / r2;
          // ((a t + b) t + c) t + d in 16.16, each product shifted once.
          int64_t f = falloff.a;
          f = (f * t >> 16) + falloff.b;
          f = (f * t >> 16) + falloff.c;
          f = (f * t >> 16) + falloff.d;
          value += (int)((int64_t)height * f >> 16);
          if (value < -32) value = -32;
          if (value > 32) value = 32;
        }
      }
      bumpMap[y * BUMP_SIZE + x] = (int8_t)value;
    }
  }
  for (int i = 0; i < 256; ++i)
    bumpShape[i] = (uint8_t)RoundToInt((1.0 - DetCos(i * 2.0 * 3.14159265358979323846 / 256.0)) * 32.0);
}
