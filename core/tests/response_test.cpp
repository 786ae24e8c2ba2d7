// The two tyre response curves: their shape at the knee and the end, the
// reading rule, and the bytes the synchronisation check hashes.
#include "core/response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/crc.h"
#include "core/fixedmath.h"

namespace {

class ResponseCurveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildCrcTable();
    BuildResponseTables();
  }
};

// The curve's value and slope at input x, from its own segments.
float CurveAt(const ResponseCurve& c, float a, float d, float f, float cKnee, float x) {
  FloatCubic rise, fall;
  rise.SetHermite(0.0f, d, a, c.knee * cKnee);
  fall.SetHermite(d, f, cKnee * (c.end - c.knee), 0.0f);
  auto eval = [](const FloatCubic& k, float s) { return ((k.a * s + k.b) * s + k.c) * s + k.d; };
  return x < c.knee ? eval(rise, x / c.knee) : eval(fall, (x - c.knee) / (c.end - c.knee));
}

TEST_F(ResponseCurveTest, KneeAndTailOfBothCurves) {
  const ResponseCurve& hard = ResponseCurves[0];
  const ResponseCurve& soft = ResponseCurves[1];
  EXPECT_EQ(hard.knee, 1.25f);
  EXPECT_EQ(hard.end, 1.75f * 1.25f);
  EXPECT_EQ(hard.scale, 2.5f);
  EXPECT_EQ(soft.knee, 4.0f / 1.5f);
  EXPECT_EQ(soft.end, 1.75f * (4.0f / 1.5f));
  EXPECT_EQ(soft.step, soft.end / 64.0f);
  EXPECT_NEAR(hard.samples[63], 0.9f, 1e-5f);
  EXPECT_NEAR(soft.samples[63], 1.0f, 1e-5f);

  // Value and slope at the knee, from either side (slope per unit of input).
  struct Case {
    const ResponseCurve* curve;
    float a, d, f, c;
  } cases[] = {{&hard, 2.0f, 1.0f, 0.9f, 0.0f}, {&soft, 1.5f, 0.85f, 1.0f, 0.15f}};
  for (const Case& k : cases) {
    const ResponseCurve& c = *k.curve;
    EXPECT_NEAR(CurveAt(c, k.a, k.d, k.f, k.c, c.knee), k.d, 1e-6f);
    const float e = 1e-3f;
    float below = (CurveAt(c, k.a, k.d, k.f, k.c, c.knee) - CurveAt(c, k.a, k.d, k.f, k.c, c.knee - e)) / e;
    float above = (CurveAt(c, k.a, k.d, k.f, k.c, c.knee + e) - CurveAt(c, k.a, k.d, k.f, k.c, c.knee)) / e;
    EXPECT_NEAR(below, k.c, 0.01f) << "slope below the knee";
    EXPECT_NEAR(above, k.c, 0.01f) << "slope above the knee";
  }
  // Hard ground peaks at the knee: no sample lies above 1.
  for (float s : hard.samples) EXPECT_LE(s, 1.0f + 1e-6f);
}

TEST_F(ResponseCurveTest, ReadingRule) {
  const ResponseCurve& c = ResponseCurves[0];
  struct Case {
    float u;
    float expected;
  } cases[] = {
      {0.0f, 0.0f},
      {0.5f * c.step, 0.5f * c.samples[0]},                          // t below 1
      {1.0f * c.step, c.samples[0]},                                 // n = 1
      {10.25f * c.step, c.samples[9] + 0.25f * (c.samples[10] - c.samples[9])},
      {63.5f * c.step, c.samples[62] + 0.5f * (c.samples[63] - c.samples[62])},
      {64.0f * c.step, c.samples[63]},                               // n of 64
      {500.0f, c.samples[63]},                                       // far beyond
  };
  for (const Case& k : cases) EXPECT_FLOAT_EQ(ReadResponseCurve(c, k.u), k.expected) << "u " << k.u;
  EXPECT_EQ(ReadResponseCurve(c, NAN), c.samples[63]);
}

TEST_F(ResponseCurveTest, SynchronisationBytesArePinned) {
  for (int k = 0; k < 2; ++k) {
    printf("curve %d:", k);
    for (int i = 0; i < 64; ++i) printf("%s%a", i % 8 ? " " : "\n  ", (double)ResponseCurves[k].samples[i]);
    printf("\n");
  }
  // The same on every build of the program: no library function, no contraction.
  EXPECT_EQ(Crc32(ResponseCurves, sizeof ResponseCurves), 0xEF8083ECu);
}

}  // namespace
