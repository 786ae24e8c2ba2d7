#include "core/fixedmath.h"

#include "core/datafile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

class FixedMathTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildTrigTables();
    ResetIdentityFrame();
  }
};

// Every machine must build the same tables: their checksum is pinned.
TEST_F(FixedMathTest, TrigTablesArePinned) {
  EXPECT_EQ(SineTable[0], 0);
  EXPECT_EQ(SineTable[16384], 65536);
  EXPECT_EQ(CosineTable[0], 65536);
  EXPECT_EQ(CosineTable[32768], -65536);
  EXPECT_EQ(SineTable[8192], 46341);  // sin 45 degrees
  EXPECT_EQ(ByteAngleTable[0].cos, 65536);
  EXPECT_EQ(ByteAngleTable[90].sin, -65536);     // sin of -90 degrees
  EXPECT_EQ(ByteAngleTable[166].sin, 65536);     // 256 - 166 = 90 degrees
  EXPECT_EQ(ByteAngleTable[100].cos, 0);         // 91..165 stay 0
  EXPECT_EQ(TrigTableChecksum(), 0x3f0c873au) << std::hex << TrigTableChecksum();
}

TEST_F(FixedMathTest, ProductsShiftOnceTowardMinusInfinity) {
  FixedVector out;
  FixedMatMulVec(IdentityMatrix, {-1, 0, 0}, &out);
  EXPECT_EQ(out.x, -1);
  FixedMatrix half;
  FixedMatrixScaledIdentity(&half, 32768);
  FixedMatMulVec(half, {-1, 0, 0}, &out);
  EXPECT_EQ(out.x, -1);
  FixedMatMulVec(half, {1, 0, 0}, &out);
  EXPECT_EQ(out.x, 0);
  // Sums wrap in the low 32 bits.
  EXPECT_EQ(FixedAdd(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(FixedSub(INT32_MIN, 1), INT32_MAX);
  EXPECT_EQ(FixedMul(3 * 65536, -65536 / 2), -3 * 32768);
}

TEST_F(FixedMathTest, RoundingIsHalfToEven) {
  struct { double in; int out; } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {-2.6, -3}};
  for (auto c : cases) EXPECT_EQ(RoundToInt(c.in), c.out) << c.in;
}

// The rounding the program had from the library: every value rounds as
// nearbyint does, and values beyond 32 bits saturate.
TEST_F(FixedMathTest, RoundingMatchesTheLibraryEverywhere) {
  const double edges[] = {0.0, -0.0, 0.49999999999999994, -0.49999999999999994, 3.5, -3.5, 1e9 + 0.5,
                          -1e9 - 0.5, 2147483646.5, 2147483647.0, 2147483647.4, 2147483647.5, -2147483648.0,
                          -2147483648.4, -2147483648.5, -2147483649.0, 4503599627370495.5, 1e300, -1e300,
                          INFINITY, -INFINITY, NAN};
  auto reference = [](double v) {
    double r = std::nearbyint(v);
    if (!(r >= -2147483648.0)) return INT32_MIN;
    if (r > 2147483647.0) return INT32_MAX;
    return (int32_t)r;
  };
  for (double v : edges) EXPECT_EQ(RoundToInt(v), reference(v)) << v;
  uint64_t seed = 12345;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    double v = std::ldexp((double)(int64_t)seed, -(int)(seed >> 58) - 8);
    ASSERT_EQ(RoundToInt(v), reference(v)) << v;
    ASSERT_EQ(RoundToInt(std::floor(v) + 0.5), reference(std::floor(v) + 0.5)) << v;
  }
}

// Lengths are the extended-precision root rounded through single
// precision, also where the root lies next to a midpoint between singles.
TEST_F(FixedMathTest, LengthsMatchTheExtendedRoot) {
  auto reference = [](int32_t x, int32_t y, int32_t z) {
    long double lx = x, ly = y, lz = z;
    return RoundViaFloat((double)sqrtl(lx * lx + ly * ly + lz * lz));
  };
  const int32_t edges[] = {0, 1, -1, 255, 256, 65536, 46341, 46340, 1518500249, INT32_MAX, INT32_MIN, -65536};
  for (int32_t x : edges)
    for (int32_t y : edges)
      for (int32_t z : edges) {
        ASSERT_EQ(IntLength3(x, y, z), reference(x, y, z)) << x << " " << y << " " << z;
        ASSERT_EQ(IntLength2(x, y), reference(x, y, 0)) << x << " " << y;
      }
  uint64_t seed = 777;
  for (int i = 0; i < 300000; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    int shift = (int)(seed >> 59);
    int32_t x = (int32_t)(seed >> 8) >> shift, y = (int32_t)(seed >> 20) >> shift, z = (int32_t)seed >> (shift / 2);
    ASSERT_EQ(IntLength3(x, y, z), reference(x, y, z)) << x << " " << y << " " << z;
    ASSERT_EQ(IntLength2(x, y), reference(x, y, 0)) << x << " " << y;
  }
  // Roots just either side of midpoints between singles: n = m^2 with m a
  // midpoint (odd multiple of half a single step) and its neighbours.
  for (int e = 24; e <= 30; ++e)
    for (int k = 1; k < 400; k += 2) {
      double m = std::ldexp((double)((1 << 24) + k), e - 24) + std::ldexp(0.5, e - 24);
      if (m * m >= 9.2e18) continue;
      int64_t n = (int64_t)(m * m);
      for (int64_t d = -2; d <= 2; ++d) {
        int64_t v = n + d;
        int32_t x = (int32_t)std::sqrt((double)v);
        int64_t rest = v - (int64_t)x * x;
        if (rest < 0 || rest > INT32_MAX) continue;
        int32_t y = (int32_t)std::sqrt((double)rest);
        int32_t zz = (int32_t)std::sqrt((double)(rest - (int64_t)y * y));
        ASSERT_EQ(IntLength3(x, y, zz), reference(x, y, zz)) << x << " " << y << " " << zz;
      }
    }
}

TEST_F(FixedMathTest, RotationsAndFrames) {
  FixedMatrix z;
  FixedRotationZ(&z, 16384);
  FixedMatrix expected;
  FixedMatrixSet(&expected, 0, -65536, 0, 65536, 0, 0, 0, 0, 65536);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(z.m[i], expected.m[i]);
  FixedMatrix wrapped;
  FixedRotationZ(&wrapped, 65536 + 16384);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(wrapped.m[i], expected.m[i]);

  // A frame and its inverse bring a point back (within a unit of rounding).
  FixedFrame frame;
  FixedRotationFromAngles(&frame.matrix, 5000, 1200, -700);
  frame.origin = {10 * 65536, -3 * 65536, 65536 / 2};
  FixedVector p = {123456, -654321, 98765}, world, back;
  FixedFrameTransform(frame, p, &world);
  FixedFrameInverseTransform(frame, world, &back);
  EXPECT_NEAR(back.x, p.x, 32);
  EXPECT_NEAR(back.y, p.y, 32);
  EXPECT_NEAR(back.z, p.z, 32);

  // Composition applies b first, then a.
  FixedFrame a = frame, b = {IdentityMatrix, {65536, 0, 0}}, ab;
  FixedFrameCompose(a, b, &ab);
  FixedVector viaCompose, viaSteps, step;
  FixedFrameTransform(ab, p, &viaCompose);
  FixedFrameTransform(b, p, &step);
  FixedFrameTransform(a, step, &viaSteps);
  EXPECT_NEAR(viaCompose.x, viaSteps.x, 2);
  EXPECT_NEAR(viaCompose.y, viaSteps.y, 2);
}

TEST_F(FixedMathTest, LengthsAndNormals) {
  EXPECT_EQ(IntLength2(3, 4), 5);
  EXPECT_EQ(IntLength3(1, 1, 1), 2);
  FixedVector zero = {0, 0, 0};
  EXPECT_EQ(FixedNormalise(&zero), 0);
  EXPECT_EQ(zero.x, 0);
  FixedVector out;
  FixedNormaliseSafe({255, 0, 0}, &out);
  EXPECT_EQ(out.z, 65536);
  EXPECT_EQ(out.x, 0);
  FixedNormaliseSafe({256, 0, 0}, &out);
  EXPECT_EQ(out.x, 65536);
}

TEST_F(FixedMathTest, FloatHelpers) {
  FloatMatrix m;
  m.SetAxisAngle(0, 0, 1, 1.5707964f);
  // (1, 0, 0) maps to the first column.
  EXPECT_NEAR(m.m[0], 0.0f, 1e-6f);
  EXPECT_NEAR(m.m[3], 1.0f, 1e-6f);
  FixedMatrix f;
  m.ToFixed(&f);
  EXPECT_EQ(f.m[3], 65536);
  Vec2 v = {3, 4};
  EXPECT_EQ(v.Normalise(), 5.0f);
  EXPECT_FLOAT_EQ(v.x, 0.6f);

  IntCubic c;
  c.SetHermite(10, 20, 1, 2);
  EXPECT_EQ(c.a + c.b + c.c + c.d, 20);  // value at s = 1 is the end
  c.SetLinear(5, -5);
  EXPECT_EQ(c.c, -10);
}

// The cross product's unit normal, and nothing for parallel or zero inputs.
TEST_F(FixedMathTest, CrossNormal) {
  struct Case {
    FixedVector a, b, expected;
  } cases[] = {
      {{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}},
      {{0, 3 * 65536, 0}, {2 * 65536, 0, 0}, {0, 0, -65536}},
      {{65536, 65536, 0}, {0, 0, 7}, {46341, -46341, 0}},   // lengths do not matter
      {{65536, 2 * 65536, 3}, {-2 * 65536, -4 * 65536, -6}, {0, 0, 0}},  // parallel
      {{0, 0, 0}, {0, 65536, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    FixedVector out = {1, 2, 3};
    FixedCrossNormal(c.a, c.b, &out);
    EXPECT_EQ(out.x, c.expected.x);
    EXPECT_EQ(out.y, c.expected.y);
    EXPECT_EQ(out.z, c.expected.z);
  }
}

TEST_F(FixedMathTest, FrameReadsMatrixThenOrigin) {
  std::vector<unsigned char> block = {'Q', 'Z', 'F', 'R', 'M', 'E', 0, 1};
  for (int32_t value = 1; value <= 12; ++value) {
    int32_t v = value == 12 ? -65536 : value * 1000;
    for (int i = 0; i < 4; ++i) block.push_back((unsigned char)((uint32_t)v >> (8 * i)));
  }
  DataFile stream;
  int headerByte = 0, version = 0;
  ASSERT_TRUE(stream.OpenMemory(block.data(), &headerByte, &version, block.size()));
  FixedFrame frame;
  ReadFixedFrame(&frame, &stream);
  stream.Close();
  EXPECT_EQ(frame.matrix.m[0], 1000);
  EXPECT_EQ(frame.matrix.m[8], 9000);
  EXPECT_EQ(frame.origin.x, 10000);
  EXPECT_EQ(frame.origin.y, 11000);
  EXPECT_EQ(frame.origin.z, -65536);
}

TEST_F(FixedMathTest, Vec2SetLengthKeepsTheDirection) {
  Vec2 v = {3, -4};
  v.SetLength(10);
  EXPECT_FLOAT_EQ(v.x, 6.0f);
  EXPECT_FLOAT_EQ(v.y, -8.0f);
  v.SetLength(0.5f);
  EXPECT_FLOAT_EQ(v.Length(), 0.5f);
}

}  // namespace

#include "core/detmath.h"
#include <cmath>

namespace {
// The deterministic functions agree with the C library to the last bits
// that matter over the ranges the program uses.
TEST(DetMath, SineAndCosineMatchTheLibrary) {
  for (int i = -20000; i <= 20000; ++i) {
    double x = i * 0.000731;
    EXPECT_NEAR(DetSin(x), std::sin(x), 4.5e-16) << x;
    EXPECT_NEAR(DetCos(x), std::cos(x), 4.5e-16) << x;
  }
  // Arguments far beyond any integer type (a body spinning out of control)
  // still give a sine and a cosine.
  for (double x : {1e7, 1e19, -3e25, 1e300}) {
    double s = DetSin(x), c = DetCos(x);
    EXPECT_NEAR(s * s + c * c, 1.0, 1e-15) << x;
  }
}

// The pair from one reduction is bit for bit the two single functions (the
// physics takes its steer rotation from it), in every quadrant, at the
// quadrant edges, for huge arguments and for the non-finite ones; the
// tangent is still their quotient; two angles at once are each the same
// bits, whichever angle shares the call.
TEST(DetMath, SineAndCosineTogetherAreTheSingleOnesBitForBit) {
  auto bits = [](double v) {
    uint64_t b;
    memcpy(&b, &v, sizeof b);
    return b;
  };
  std::vector<double> angles = {0.0, -0.0, 0.7853981633974483, 1.5707963267948966, -1.5707963267948966,
                                3.141592653589793, 4.71238898038469, -2.356194490192345, 1e7, -3e25,
                                1e300, 5e-324, INFINITY, -INFINITY, NAN, -5e-324, 1e-300, -1e-30,
                                1e6, -1e6, 1000000.0000000001, 2.356194490192345, 0.4f, -0.4f, 1e-8f};
  for (int i = -4000; i <= 4000; ++i) angles.push_back(i * 0.0031);
  for (double x : angles) {
    double s = 1.0, c = 1.0;
    DetSinCos(x, &s, &c);
    EXPECT_EQ(bits(s), bits(DetSin(x))) << x;
    EXPECT_EQ(bits(c), bits(DetCos(x))) << x;
    if (std::isfinite(x)) EXPECT_EQ(bits(DetTan(x)), bits(DetSin(x) / DetCos(x))) << x;
  }
  for (size_t i = 0; i < angles.size(); ++i) {
    const double x0 = angles[i], x1 = angles[(i * 7 + 3) % angles.size()];
    double s0 = 1.0, c0 = 1.0, s1 = 1.0, c1 = 1.0;
    DetSinCosPair(x0, x1, &s0, &c0, &s1, &c1);
    EXPECT_EQ(bits(s0), bits(DetSin(x0))) << x0;
    EXPECT_EQ(bits(c0), bits(DetCos(x0))) << x0;
    EXPECT_EQ(bits(s1), bits(DetSin(x1))) << x1;
    EXPECT_EQ(bits(c1), bits(DetCos(x1))) << x1;
  }
}
}  // namespace

namespace {
TEST(DetMath, ArcTangentMatchesTheLibrary) {
  for (int i = -3000; i <= 3000; ++i) {
    double y = i * 0.0173, x = 7.3 - i * 0.0029;
    EXPECT_NEAR(DetAtan2(y, x), std::atan2(y, x), 2e-15) << y << " " << x;
    EXPECT_NEAR(DetAtan2(x, y), std::atan2(x, y), 2e-15) << x << " " << y;
  }
  struct { double y, x; } edges[] = {{0, 0}, {0, -0.0}, {-0.0, -1}, {1, 0}, {-1, 0}, {0, -1},
                                     {1e-300, 1}, {1, 1e-300}, {INFINITY, 1}, {1, -INFINITY},
                                     {INFINITY, -INFINITY}, {-5, -5}};
  for (auto e : edges) EXPECT_DOUBLE_EQ(DetAtan2(e.y, e.x), std::atan2(e.y, e.x)) << e.y << " " << e.x;
}

// Two at once are each bit for bit the single function, over the steering's
// range (both lanes ordinary) and with one lane at an edge case (which takes
// the single path for both).
TEST(DetMath, ArcTangentsInPairsAreTheSingleOnesBitForBit) {
  auto bits = [](double v) {
    uint64_t b;
    memcpy(&b, &v, sizeof b);
    return b;
  };
  std::vector<std::pair<double, double>> args = {{0, 0},        {-0.0, -1},     {1, 0},         {0, -1},
                                                 {1e-300, 1},   {INFINITY, 1},  {1, -INFINITY}, {NAN, 1},
                                                 {-5, -5},      {2.6, -2.6},    {-0.0, 0.0},    {3, 1e-310}};
  for (int i = -300; i <= 300; ++i) args.push_back({2.6 + i * 0.001, 1.7 * i - 0.35});
  for (size_t i = 0; i < args.size(); ++i) {
    const auto [y0, x0] = args[i];
    const auto [y1, x1] = args[(i * 7 + 3) % args.size()];
    double a0 = 1.0, a1 = 1.0;
    DetAtan2Pair(y0, x0, y1, x1, &a0, &a1);
    EXPECT_EQ(bits(a0), bits(DetAtan2(y0, x0))) << y0 << " " << x0;
    EXPECT_EQ(bits(a1), bits(DetAtan2(y1, x1))) << y1 << " " << x1;
  }
}

TEST(DetMath, CubeRootMatchesTheLibrary) {
  for (int i = -2000; i <= 2000; ++i) {
    double x = (double)i * i * i * 0.37 + i * 0.011;
    EXPECT_NEAR(DetCbrt(x), std::cbrt(x), 1e-15 * std::fabs(std::cbrt(x))) << x;  // a few units of the last place
  }
  for (double x : {1e-300, 3e-310, 8.0, 27.0, 1e300, -64.0}) EXPECT_DOUBLE_EQ(DetCbrt(x), std::cbrt(x)) << x;
  EXPECT_EQ(DetCbrt(0.0), 0.0);
}

TEST(DetMath, ExpLogAndPowMatchTheLibrary) {
  for (int i = -700; i <= 700; ++i) {
    double x = i * 0.997 + 0.013;
    EXPECT_NEAR(DetExp(x), std::exp(x), 4e-15 * std::exp(x)) << x;
  }
  for (int i = 1; i <= 2000; ++i) {
    double x = i * i * 0.0371 + 1e-3 / i;
    EXPECT_NEAR(DetLog(x), std::log(x), 4e-15 * std::fabs(std::log(x)) + 1e-16) << x;
  }
  // The engine's cube root of a cylinder's volume, and the kit's powers.
  for (double x : {31.25, 250.0, 700.0, 1998.0, 5000.0, 0.5, 2.0})
    for (double y : {0.33333298563957214, 1.0 / 3.0, 0.5, 2.5, -1.5})
      EXPECT_NEAR(DetPow(x, y), std::pow(x, y), 1e-14 * std::pow(x, y)) << x << " " << y;
  EXPECT_EQ(DetPow(0.0, 2.0), 0.0);
  EXPECT_EQ(DetPow(5.0, 0.0), 1.0);
  EXPECT_NEAR(DetPow(-2.0, 3.0), -8.0, 1e-14);  // an odd whole power keeps the sign
  EXPECT_LT(DetPow(-2.0, 3.0), 0.0);
  EXPECT_TRUE(std::isnan(DetPow(-2.0, 0.5)));
  EXPECT_TRUE(std::isnan(DetLog(-1.0)));
  EXPECT_EQ(DetExp(-800.0), 0.0);
}
}  // namespace
