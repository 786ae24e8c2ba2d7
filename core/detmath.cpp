#include "core/detmath.h"

#include <cmath>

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

// Reduces x to r in [-pi/4, pi/4] and the quadrant k mod 4.
int Reduce(double x, double* r) {
  double k = std::nearbyint(x * TWO_OVER_PI);
  double y = x - k * PIO2_1;
  y = y - k * PIO2_2;
  y = y - k * PIO2_3;
  *r = y;
  long long q = (long long)k;
  return (int)(q & 3);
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
