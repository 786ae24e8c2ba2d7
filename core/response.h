// The two tyre response curves: friction against slip, rising from 0 to a
// peak at the knee and running on to a tail value. Curve 0 is for hard
// ground, curve 1 for soft. Built once at start-up from constants; the
// multiplayer synchronisation check hashes both records as they lie in
// memory, so their layout and every bit of their values is fixed.
#pragma once
#include <cstddef>

struct ResponseCurve {
  float knee;          // input b where the rising segment ends
  float end;           // input e at the last sample
  float scale;         // a x b
  float step;          // e / 64, the input distance between samples
  float samples[64];   // sample i is the curve at input (i + 1) x step
};
static_assert(sizeof(ResponseCurve) == 272);
static_assert(offsetof(ResponseCurve, samples) == 16);

extern ResponseCurve ResponseCurves[2];
static_assert(sizeof(ResponseCurves) == 544);

// The ratio of a curve's end to its knee; the tyre model clamps its slip
// ratio to the same multiple of its slip limit.
constexpr float RESPONSE_END_RATIO = 1.75f;

void BuildResponseTables();
// a: start tangent, b: knee, c: tangent at the knee, d: value at the knee,
// e: end, f: tail value.
void BuildResponseCurve(ResponseCurve* curve, float a, float b, float c, float d, float e, float f);
// The curve at input u: linear from 0 to sample 0 below the first step,
// linear between samples, sample 63 from the end on. Inline: the tyre reads
// it for every rolling wheel each sub-step.
inline float ReadResponseCurve(const ResponseCurve& curve, float u) {
  float t = u / curve.step;
  if (t < 1.0f) return t * curve.samples[0];
  if (!(t < 64.0f)) return curve.samples[63];   // also a NaN input
  int n = (int)t;
  return curve.samples[n - 1] + (t - (float)n) * (curve.samples[n] - curve.samples[n - 1]);
}
