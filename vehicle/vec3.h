// Single-precision 3-vectors and the products with FloatMatrix that the
// simulation uses. Every operation is written out in a fixed order: with no
// contraction and no fast-math the results are the same on every machine.
#pragma once
#include <cmath>

#include "core/fixedmath.h"

struct Vec3 {
  float x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }
inline Vec3& operator-=(Vec3& a, Vec3 b) { return a = a - b; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float LengthSq(Vec3 a) { return Dot(a, a); }
inline float Length(Vec3 a) { return sqrtf(LengthSq(a)); }

// fmaxf and fminf as the C library works them out with a as its first
// operand and b as its second: for two ordered values a when it is the
// greater (smaller), else b (so of +0 and -0 the second); an unordered pair
// goes to the library itself, through a pointer so that the compiler keeps
// the operands' order (it takes fmaxf and fminf as symmetric and may swap
// them). Inline, the values live in registers stay there: a library call
// gives up every one.
inline float LibraryMax(float a, float b) {
  if (__builtin_isunordered(a, b)) {
    float (*volatile library)(float, float) = fmaxf;
    return library(a, b);
  }
  return a > b ? a : b;
}
inline float LibraryMin(float a, float b) {
  if (__builtin_isunordered(a, b)) {
    float (*volatile library)(float, float) = fminf;
    return library(a, b);
  }
  return a < b ? a : b;
}

// m x v (world = orientation x local).
inline Vec3 MatMul(const FloatMatrix& m, Vec3 v) {
  return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
          m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}
// transpose(m) x v (local = transpose(orientation) x world).
inline Vec3 MatMulTransposed(const FloatMatrix& m, Vec3 v) {
  return {m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z, m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z,
          m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z};
}
inline FloatMatrix MatMul(const FloatMatrix& a, const FloatMatrix& b) {
  FloatMatrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
  return r;
}

// Metres to Fixed and back; the rounding of the one helper.
inline FixedVector ToFixed(Vec3 v) { return {MetresToFixed(v.x), MetresToFixed(v.y), MetresToFixed(v.z)}; }
inline float FixedToMetres(Fixed v) { return (float)v * (1.0f / 65536.0f); }
// a - b in metres (the difference is formed in Fixed first).
inline Vec3 FixedDifference(const FixedVector& a, const FixedVector& b) {
  return {FixedToMetres(FixedSub(a.x, b.x)), FixedToMetres(FixedSub(a.y, b.y)),
          FixedToMetres(FixedSub(a.z, b.z))};
}
inline FixedVector FixedVectorAdd(const FixedVector& a, const FixedVector& b) {
  return {FixedAdd(a.x, b.x), FixedAdd(a.y, b.y), FixedAdd(a.z, b.z)};
}
inline FixedVector FixedVectorSub(const FixedVector& a, const FixedVector& b) {
  return {FixedSub(a.x, b.x), FixedSub(a.y, b.y), FixedSub(a.z, b.z)};
}
// 64-bit sum of products shifted once.
inline Fixed FixedDot(const FixedVector& a, const FixedVector& b) {
  return FixedShiftSum(FixedProduct(a.x, b.x) + FixedProduct(a.y, b.y) + FixedProduct(a.z, b.z));
}
// 16.16 division (truncating toward 0); the caller rules out a zero divisor.
inline Fixed FixedDiv(Fixed a, Fixed b) { return (Fixed)(((int64_t)a * 65536) / b); }

// A rotation about a unit axis, in single precision with the program's own
// sine and cosine.
inline FloatMatrix AxisAngleMatrix(Vec3 axis, float angle) {
  FloatMatrix r;
  r.SetAxisAngle(axis.x, axis.y, axis.z, angle);
  return r;
}
