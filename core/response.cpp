/*
 * Fills the two 64-sample curve tables that ReadResponseCurve interpolates, each from two Hermite
 * cubics that join at the knee.
 */
#include "core/response.h"

#include "core/fixedmath.h"

ResponseCurve ResponseCurves[2];

namespace {

float Evaluate(const FloatCubic& c, float s) { return ((c.a * s + c.b) * s + c.c) * s + c.d; }

}  // namespace

void BuildResponseCurve(ResponseCurve* curve, float a, float b, float c, float d, float e, float f) {
  curve->knee = b;
  curve->end = e;
  curve->scale = a * b;
  curve->step = e / 64.0f;
  // Tangents are in units of s on each segment, so both meet the knee with slope c.
  FloatCubic rise, fall;
  rise.SetHermite(0.0f, d, a, b * c);
  fall.SetHermite(d, f, c * (e - b), 0.0f);
  float x = 0.0f;
  for (int i = 0; i < 64; ++i) {
    // Summed step by step; i x step could round differently and change the hashed bits. The end is
    // 1.75 knees, so samples 0 to 35 lie on the rise and the rest on the fall.
    x += curve->step;
    curve->samples[i] = x < b ? Evaluate(rise, x / b) : Evaluate(fall, (x - b) / (e - b));
  }
}

void BuildResponseTables() {
  const float b0 = 2.5f / 2.0f;
  BuildResponseCurve(&ResponseCurves[0], 2.0f, b0, 0.0f, 1.0f, RESPONSE_END_RATIO * b0, 0.9f);
  const float b1 = 4.0f / 1.5f;
  BuildResponseCurve(&ResponseCurves[1], 1.5f, b1, 0.15f, 0.85f, RESPONSE_END_RATIO * b1, 1.0f);
}

