#include "core/detmath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <limits>

namespace {

// pi/2 split in three parts (Cody-Waite) so that x - k pi/2 loses nothing for
// the arguments the program uses (|x| up to some thousands).
constexpr double PIO2_1 = 1.57079632673412561417e+00;
constexpr double PIO2_2 = 6.07710050650619224932e-11;
constexpr double PIO2_3 = 2.02226624879595063154e-21;
constexpr double TWO_OVER_PI = 6.36619772367581382433e-01;

// Kernels on [-pi/4, pi/4]: Taylor series with every term that still counts
// in double precision there.
double SinKernel(double r) {
  double r2 = r * r;
  double p = -1.0 / 121645100408832000.0;   // -1/19!
  p = p * r2 + 1.0 / 355687428096000.0;     // 1/17!
  p = p * r2 - 1.0 / 1307674368000.0;       // 1/15!
  p = p * r2 + 1.0 / 6227020800.0;          // 1/13!
  p = p * r2 - 1.0 / 39916800.0;            // 1/11!
  p = p * r2 + 1.0 / 362880.0;              // 1/9!
  p = p * r2 - 1.0 / 5040.0;                // 1/7!
  p = p * r2 + 1.0 / 120.0;                 // 1/5!
  p = p * r2 - 1.0 / 6.0;                   // 1/3!
  return r + r * r2 * p;
}

double CosKernel(double r) {
  double r2 = r * r;
  double p = 1.0 / 2432902008176640000.0;  // 1/20!
  p = p * r2 - 1.0 / 6402373705728000.0;    // 1/18!
  p = p * r2 + 1.0 / 20922789888000.0;      // 1/16!
  p = p * r2 - 1.0 / 87178291200.0;         // 1/14!
  p = p * r2 + 1.0 / 479001600.0;           // 1/12!
  p = p * r2 - 1.0 / 3628800.0;             // 1/10!
  p = p * r2 + 1.0 / 40320.0;               // 1/8!
  p = p * r2 - 1.0 / 720.0;                 // 1/6!
  p = p * r2 + 1.0 / 24.0;                  // 1/4!
  double hz = 0.5 * r2;
  double w = 1.0 - hz;
  return w + (((1.0 - w) - hz) + r2 * r2 * p);
}

// Beyond this the three-part reduction loses every digit; such arguments
// (only a body spinning out of control makes them) are first taken modulo
// 2 pi as a double, which fmod does exactly, so they still give a sine and
// a cosine, the same on every machine.
constexpr double LARGE_ARGUMENT = 1e6;
constexpr double TWO_PI = 6.28318530717958623200e+00;

// The whole number nearest v, ties to even, as nearbyint gives it in the
// default rounding: below 2^51 adding and taking away 1.5 x 2^52 rounds v
// to a whole number exactly, without the library call (which saves and
// restores the floating-point state each time); the sign keeps a zero's.
double NearestWhole(double v) {
  if (!(std::fabs(v) < 0x1p51)) return std::nearbyint(v);
  // Without fast-math the compiler keeps both operations as written.
  const double shift = 0x1.8p52;
  double whole = (v + shift) - shift;
  return std::copysign(whole, v);
}

// Reduces x to r in [-pi/4, pi/4] and the quadrant k mod 4.
int Reduce(double x, double* r) {
  if (std::fabs(x) > LARGE_ARGUMENT) x = std::fmod(x, TWO_PI);
  double k = NearestWhole(x * TWO_OVER_PI);
  double y = x - k * PIO2_1;
  y = y - k * PIO2_2;
  y = y - k * PIO2_3;
  *r = y;
  // k mod 4 in double arithmetic, which is exact for every whole k: a cast to
  // an integer type would be undefined for the huge arguments a runaway body
  // can produce.
  double q = k - 4.0 * std::floor(k * 0.25);
  return (int)q;
}

}  // namespace

double DetSin(double x) {
  if (!std::isfinite(x)) return x - x;
  double r;
  switch (Reduce(x, &r)) {
    case 0: return SinKernel(r);
    case 1: return CosKernel(r);
    case 2: return -SinKernel(r);
    default: return -CosKernel(r);
  }
}

double DetTan(double x) {
  double s, c;
  DetSinCos(x, &s, &c);
  return s / c;
}

void DetSinCos(double x, double* sine, double* cosine) {
  if (!std::isfinite(x)) {
    *sine = *cosine = x - x;
    return;
  }
  double r;
  const int quadrant = Reduce(x, &r);
  const double s = SinKernel(r), c = CosKernel(r);
  switch (quadrant) {
    case 0: *sine = s; *cosine = c; break;
    case 1: *sine = c; *cosine = -s; break;
    case 2: *sine = -s; *cosine = -c; break;
    default: *sine = -c; *cosine = s; break;
  }
}

namespace {

// The sine and cosine from the kernels' values of the reduced angle.
void Quadrant(int quadrant, double s, double c, double* sine, double* cosine) {
  switch (quadrant) {
    case 0: *sine = s; *cosine = c; break;
    case 1: *sine = c; *cosine = -s; break;
    case 2: *sine = -s; *cosine = -c; break;
    default: *sine = -c; *cosine = s; break;
  }
}

}  // namespace

void DetSinCosPair(double x0, double x1, double* sine0, double* cosine0, double* sine1, double* cosine1) {
#if defined(__SSE2__)
  // Two angles the plain reduction takes (finite, no fmod, the nearest
  // whole number without the library) go in the two lanes of each step,
  // the same operations in the same order as Reduce and the kernels.
  auto plain = [](double x) { return std::fabs(x) <= LARGE_ARGUMENT; };
  if (plain(x0) && plain(x1)) {
    const __m128d x = _mm_set_pd(x1, x0);
    const __m128d signBit = _mm_set1_pd(-0.0);
    // NearestWhole: |v| stays far below 2^51 for |x| up to LARGE_ARGUMENT.
    const __m128d v = _mm_mul_pd(x, _mm_set1_pd(TWO_OVER_PI));
    const __m128d shift = _mm_set1_pd(0x1.8p52);
    const __m128d whole = _mm_sub_pd(_mm_add_pd(v, shift), shift);
    const __m128d k = _mm_or_pd(_mm_andnot_pd(signBit, whole), _mm_and_pd(signBit, v));
    __m128d y = _mm_sub_pd(x, _mm_mul_pd(k, _mm_set1_pd(PIO2_1)));
    y = _mm_sub_pd(y, _mm_mul_pd(k, _mm_set1_pd(PIO2_2)));
    const __m128d r = _mm_sub_pd(y, _mm_mul_pd(k, _mm_set1_pd(PIO2_3)));
    // The quadrant: k is whole and small, so its integer's last two bits
    // are k mod 4.
    double kk[2];
    _mm_storeu_pd(kk, k);
    const int q0 = (int)((int64_t)kk[0] & 3), q1 = (int)((int64_t)kk[1] & 3);
    const __m128d r2 = _mm_mul_pd(r, r);
    static const double sineTerms[] = {1.0 / 355687428096000.0, -1.0 / 1307674368000.0, 1.0 / 6227020800.0,
                                       -1.0 / 39916800.0,       1.0 / 362880.0,         -1.0 / 5040.0,
                                       1.0 / 120.0,             -1.0 / 6.0};
    static const double cosineTerms[] = {-1.0 / 6402373705728000.0, 1.0 / 20922789888000.0, -1.0 / 87178291200.0,
                                         1.0 / 479001600.0,         -1.0 / 3628800.0,       1.0 / 40320.0,
                                         -1.0 / 720.0,              1.0 / 24.0};
    __m128d ps = _mm_set1_pd(-1.0 / 121645100408832000.0);
    __m128d pc = _mm_set1_pd(1.0 / 2432902008176640000.0);
    for (int i = 0; i < 8; ++i) {
      ps = _mm_add_pd(_mm_mul_pd(ps, r2), _mm_set1_pd(sineTerms[i]));
      pc = _mm_add_pd(_mm_mul_pd(pc, r2), _mm_set1_pd(cosineTerms[i]));
    }
    const __m128d sines = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, r2), ps));
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d hz = _mm_mul_pd(_mm_set1_pd(0.5), r2);
    const __m128d w = _mm_sub_pd(one, hz);
    const __m128d cosines =
        _mm_add_pd(w, _mm_add_pd(_mm_sub_pd(_mm_sub_pd(one, w), hz), _mm_mul_pd(_mm_mul_pd(r2, r2), pc)));
    double s[2], c[2];
    _mm_storeu_pd(s, sines);
    _mm_storeu_pd(c, cosines);
    Quadrant(q0, s[0], c[0], sine0, cosine0);
    Quadrant(q1, s[1], c[1], sine1, cosine1);
    return;
  }
#endif
  DetSinCos(x0, sine0, cosine0);
  DetSinCos(x1, sine1, cosine1);
}

double DetCos(double x) {
  if (!std::isfinite(x)) return x - x;
  double r;
  switch (Reduce(x, &r)) {
    case 0: return CosKernel(r);
    case 1: return -SinKernel(r);
    case 2: return -CosKernel(r);
    default: return SinKernel(r);
  }
}

namespace {

constexpr double PI = 3.14159265358979311600e+00;
constexpr double PI_2 = 1.57079632679489655800e+00;

// atan on [0, 1]: three halvings, atan t = 2 atan(t / (1 + sqrt(1 + t^2))),
// bring t below 0.1, where the odd series converges in a few terms.
double AtanUnit(double t) {
  for (int i = 0; i < 3; ++i) t = t / (1.0 + std::sqrt(1.0 + t * t));
  double t2 = t * t;
  double p = 1.0 / 23.0;
  p = -p * t2 + 1.0 / 21.0;
  p = -p * t2 + 1.0 / 19.0;
  p = -p * t2 + 1.0 / 17.0;
  p = -p * t2 + 1.0 / 15.0;
  p = -p * t2 + 1.0 / 13.0;
  p = -p * t2 + 1.0 / 11.0;
  p = -p * t2 + 1.0 / 9.0;
  p = -p * t2 + 1.0 / 7.0;
  p = -p * t2 + 1.0 / 5.0;
  p = -p * t2 + 1.0 / 3.0;
  p = -p * t2 + 1.0;
  return 8.0 * (t * p);
}

}  // namespace

double DetAsin(double x) {
  if (std::isnan(x)) return x;
  if (x > 1.0) x = 1.0;
  if (x < -1.0) x = -1.0;
  return DetAtan2(x, std::sqrt((1.0 - x) * (1.0 + x)));
}

double DetAtan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  double ax = std::fabs(x), ay = std::fabs(y);
  double a;  // the angle in the first quadrant
  if (ay == 0.0 && ax == 0.0) {
    a = 0.0;
  } else if (std::isinf(ax) || std::isinf(ay)) {
    if (std::isinf(ax) && std::isinf(ay)) a = 0.5 * PI_2;
    else a = std::isinf(ay) ? PI_2 : 0.0;
  } else if (ay <= ax) {
    a = AtanUnit(ay / ax);
  } else {
    a = PI_2 - AtanUnit(ax / ay);
  }
  if (std::signbit(x)) a = PI - a;
  return std::signbit(y) ? -a : a;
}

namespace {

// AtanUnit of two arguments at once, one in each lane: the same operations
// in the same order on each, so each lane gives AtanUnit's bits, while the
// two chains of roots and divisions overlap.
void AtanUnitPair(double t0, double t1, double* a0, double* a1) {
#if !defined(__SSE2__)
  *a0 = AtanUnit(t0);
  *a1 = AtanUnit(t1);
#else
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d sign = _mm_set1_pd(-0.0);
  __m128d t = _mm_set_pd(t1, t0);
  for (int i = 0; i < 3; ++i) t = _mm_div_pd(t, _mm_add_pd(one, _mm_sqrt_pd(_mm_add_pd(one, _mm_mul_pd(t, t)))));
  const __m128d t2 = _mm_mul_pd(t, t);
  static const double terms[] = {1.0 / 21.0, 1.0 / 19.0, 1.0 / 17.0, 1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0,
                                 1.0 / 9.0,  1.0 / 7.0,  1.0 / 5.0,  1.0 / 3.0,  1.0};
  __m128d p = _mm_set1_pd(1.0 / 23.0);
  for (double c : terms) p = _mm_add_pd(_mm_mul_pd(_mm_xor_pd(p, sign), t2), _mm_set1_pd(c));
  const __m128d r = _mm_mul_pd(_mm_set1_pd(8.0), _mm_mul_pd(t, p));
  *a0 = _mm_cvtsd_f64(r);
  *a1 = _mm_cvtsd_f64(_mm_unpackhi_pd(r, r));
#endif
}

// The quadrant-folding of DetAtan2 for finite arguments not both zero:
// the AtanUnit argument and whether the angle is its complement.
bool AtanArgument(double y, double x, double* t) {
  double ax = std::fabs(x), ay = std::fabs(y);
  if (ay <= ax) {
    *t = ay / ax;
    return false;
  }
  *t = ax / ay;
  return true;
}

double AtanUnfold(double y, double x, double unit, bool complement) {
  double a = complement ? PI_2 - unit : unit;
  if (std::signbit(x)) a = PI - a;
  return std::signbit(y) ? -a : a;
}

}  // namespace

void DetAtan2Pair(double y0, double x0, double y1, double x1, double* a0, double* a1) {
  auto ordinary = [](double y, double x) { return std::isfinite(x) && std::isfinite(y) && (x != 0.0 || y != 0.0); };
  if (!ordinary(y0, x0) || !ordinary(y1, x1)) {
    *a0 = DetAtan2(y0, x0);
    *a1 = DetAtan2(y1, x1);
    return;
  }
  double t0, t1, u0, u1;
  const bool c0 = AtanArgument(y0, x0, &t0), c1 = AtanArgument(y1, x1, &t1);
  AtanUnitPair(t0, t1, &u0, &u1);
  *a0 = AtanUnfold(y0, x0, u0, c0);
  *a1 = AtanUnfold(y1, x1, u1, c1);
}

double DetCbrt(double x) {
  if (x == 0.0 || !std::isfinite(x)) return x;
  double a = std::fabs(x);
  int e;
  double m = std::frexp(a, &e);  // a = m 2^e, m in [0.5, 1)
  int r = ((e % 3) + 3) % 3;
  m = std::ldexp(m, r);          // m in [0.5, 4), e - r a multiple of 3
  e -= r;
  // A rough start, then Newton steps; each doubles the correct digits.
  double y = 0.6 + 0.4 * m - 0.03 * m * m;
  for (int i = 0; i < 6; ++i) y = y - (y * y * y - m) / (3.0 * y * y);
  y = std::ldexp(y, e / 3);
  return std::signbit(x) ? -y : y;
}

namespace {

constexpr double LN2_HI = 6.93147180369123816490e-01;
constexpr double LN2_LO = 1.90821492927058770002e-10;
constexpr double INV_LN2 = 1.44269504088896338700e+00;
constexpr double SQRT_HALF = 7.07106781186547524401e-01;

}  // namespace

double DetExp(double x) {
  if (std::isnan(x)) return x;
  if (x > 709.78) return HUGE_VAL;
  if (x < -745.2) return 0.0;
  // x = k ln 2 + r with |r| <= ln 2 / 2, then the series of e^r to the
  // terms that still count there.
  double k = NearestWhole(x * INV_LN2);
  double r = (x - k * LN2_HI) - k * LN2_LO;
  double p = 1.0 / 6402373705728000.0;  // 1/18!
  static const double inverseFactorials[] = {
      1.0 / 355687428096000.0, 1.0 / 20922789888000.0, 1.0 / 1307674368000.0, 1.0 / 87178291200.0,
      1.0 / 6227020800.0,      1.0 / 479001600.0,      1.0 / 39916800.0,      1.0 / 3628800.0,
      1.0 / 362880.0,          1.0 / 40320.0,          1.0 / 5040.0,          1.0 / 720.0,
      1.0 / 120.0,             1.0 / 24.0,             1.0 / 6.0,             0.5,
      1.0,                     1.0};
  for (double c : inverseFactorials) p = p * r + c;
  return std::ldexp(p, (int)k);
}

double DetLog(double x) {
  if (std::isnan(x) || x < 0.0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) return -HUGE_VAL;
  if (std::isinf(x)) return x;
  int e;
  double m = std::frexp(x, &e);  // x = m 2^e, m in [0.5, 1)
  if (m < SQRT_HALF) {
    m *= 2.0;
    e -= 1;
  }
  // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| < 0.172: the odd series.
  double s = (m - 1.0) / (m + 1.0);
  double s2 = s * s;
  double p = 1.0 / 31.0;
  for (int n = 29; n >= 1; n -= 2) p = p * s2 + 1.0 / n;
  double lnM = 2.0 * s * p;
  return (double)e * LN2_LO + lnM + (double)e * LN2_HI;
}

double DetPow(double x, double y) {
  if (y == 0.0) return 1.0;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (x == 0.0) return y > 0.0 ? 0.0 : HUGE_VAL;
  if (x < 0.0) {
    if (y != std::floor(y)) return std::numeric_limits<double>::quiet_NaN();
    double v = DetExp(y * DetLog(-x));
    return std::fmod(y, 2.0) != 0.0 ? -v : v;
  }
  return DetExp(y * DetLog(x));
}
