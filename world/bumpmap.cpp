// The road bump map: a wrapping 256 x 256 height field of small bumps made
// from 32 features of a fixed seed, and the shape of one bump.
#include <cstring>
#include <vector>

#include "core/detmath.h"
#include "world/world.h"

uint16_t BumpRandom = 0;

namespace {

uint16_t StepBump() { return BumpRandom = (uint16_t)(BumpRandom * 5 + 1); }

}  // namespace

void World::MakeBumpTexture() {
  // The map depends on the three bump parameters only: a map made before
  // with the same ones is copied (every track load makes it).
  static struct {
    bool made = false;
    int seed = 0, features = 0, radius = 0;
    uint16_t random = 0;   // the generator's word after the features
    int8_t map[BUMP_SIZE * BUMP_SIZE];
  } last;
  if (last.made && last.seed == bumpSeed && last.features == bumpFeatures && last.radius == bumpRadius) {
    memcpy(bumpMap, last.map, sizeof bumpMap);
    BumpRandom = last.random;
  } else {
    // f(t) = 2t^3 - 3t^2 + 1 from 1 down to 0 with zero slopes, 16.16.
    IntCubic falloff;
    falloff.SetHermite(65536, 0, 0, 0);
    const int64_t r2 = (int64_t)bumpRadius * bumpRadius;
    // Every texel adds the features in their order, clamping the sum after
    // each: feature by feature over the texels its radius reaches gives the
    // same sums as texel by texel over all features.
    std::vector<int> value(BUMP_SIZE * BUMP_SIZE, 0);
    const int reach = bumpRadius < 128 ? bumpRadius : 128;
    BumpRandom = (uint16_t)bumpSeed;
    for (int k = 0; k < bumpFeatures; ++k) {
      int height = StepBump() % 65 - 32;
      int fx = StepBump() >> 8;
      int fy = StepBump() >> 8;
      // dy, dx: the wrapped differences feature - texel, -128..127.
      for (int dy = -reach; dy <= reach && dy < 128; ++dy) {
        for (int dx = -reach; dx <= reach && dx < 128; ++dx) {
          int64_t d2 = (int64_t)dx * dx + (int64_t)dy * dy;
          if (d2 >= r2) continue;
          int64_t t = (d2 << 16) / r2;
          // ((a t + b) t + c) t + d in 16.16, each product shifted once.
          int64_t f = falloff.a;
          f = (f * t >> 16) + falloff.b;
          f = (f * t >> 16) + falloff.c;
          f = (f * t >> 16) + falloff.d;
          int& v = value[(size_t)(((fy - dy) & (BUMP_SIZE - 1)) * BUMP_SIZE + ((fx - dx) & (BUMP_SIZE - 1)))];
          v += (int)((int64_t)height * f >> 16);
          if (v < -32) v = -32;
          if (v > 32) v = 32;
        }
      }
    }
    for (int i = 0; i < BUMP_SIZE * BUMP_SIZE; ++i) bumpMap[i] = (int8_t)value[(size_t)i];
    last.made = true;
    last.seed = bumpSeed;
    last.features = bumpFeatures;
    last.radius = bumpRadius;
    last.random = BumpRandom;
    memcpy(last.map, bumpMap, sizeof bumpMap);
  }
  for (int i = 0; i < 256; ++i)
    bumpShape[i] = (uint8_t)RoundToInt((1.0 - DetCos(i * 2.0 * 3.14159265358979323846 / 256.0)) * 32.0);
}
