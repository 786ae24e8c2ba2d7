/*
 * Fills the angle tables and implements the 16.16 vector, matrix and frame arithmetic, with float
 * helpers for rotations, cubics and hull triangles. BuildTrigTables must run before any of the
 * FixedRotation functions, which read sines and cosines from the tables, and ResetIdentityFrame
 * before the identity and axis globals are used. Rotations are built as matrices, combined by
 * FixedMatMul and carried in frames together with an origin. Table entries come from the Det
 * functions and pass through one fixed rounding path, so their bits depend on the order and
 * precision of each step.
 */
#include "core/fixedmath.h"

#include <cfenv>
#include <cmath>
#include <cstring>

#include "core/datafile.h"
#include "core/detmath.h"

Fixed SineTable[65536];
Fixed CosineTable[65536];
FixedCosSin ByteAngleTable[256];
FixedFrame IdentityFrame;
FixedMatrix IdentityMatrix;
FixedVector UnitAxisX, UnitAxisY, UnitAxisZ, ZeroVector;

int32_t RoundToIntOutside(double value) {
  double r = std::nearbyint(value);
  // Rounding comes before the range tests, so 2147483647.2 still returns 2147483647 as a value in
  // range, while 2147483647.5 rounds up to 2147483648 and is clamped.
  if (!(r >= -2147483648.0)) return INT32_MIN;  // also NaN
  if (r > 2147483647.0) return INT32_MAX;
  return (int32_t)r;
}

// The two roundings can differ from one: 40001.4999999 becomes 40001.5 in single precision and
// then 40002, where rounding directly would give 40001.
int32_t RoundViaFloat(double value) { return RoundToInt((double)(float)value); }

void BuildTrigTables() {
  const float piF = 3.14159265358979323846f;
  const float twoPiF = 2.0f * piF;
  for (int i = 0; i < 65536; ++i) {
    // The index is a fraction of a turn, scaled by a single-precision two pi. The sine takes the
    // angle in double and the cosine takes it rounded to float; changing either precision can
    // change table entries.
    double angle = (double)i * (1.0 / 65536.0) * (double)twoPiF;
    SineTable[i] = RoundViaFloat(DetSin(angle) * 65536.0);
    CosineTable[i] = RoundViaFloat(DetCos((double)(float)angle) * 65536.0);
  }
  // Pins the cosine of 0 and the sine of a quarter turn (16384 of 65536 steps) to exactly one.
  CosineTable[0] = 65536;
  SineTable[16384] = 65536;

  const float degToRad = 1.0f / 180.0f;
  // Clears the whole table, because the two loops below leave 91..165 untouched.
  for (int k = 0; k < 256; ++k) ByteAngleTable[k] = {0, 0};
  for (int k = 0; k <= 90; ++k) {
    // Byte k holds the values for -k degrees: k = 90 gives a sine of -65536 and a cosine of 0.
    double angle = (double)(-k) * (double)piF * (double)degToRad;
    ByteAngleTable[k].cos = RoundViaFloat(DetCos(angle) * 65536.0);
    ByteAngleTable[k].sin = RoundViaFloat(DetSin((double)(float)angle) * 65536.0);
  }
  for (int k = 166; k <= 255; ++k) {
    // Bytes from 166 up are the negative angles k - 256, so the negated angle is 256 - k: byte 255
    // means -1 and holds the values for +1 degree.
    double angle = (double)(256 - k) * (double)piF * (double)degToRad;
    ByteAngleTable[k].cos = RoundViaFloat(DetCos(angle) * 65536.0);
    ByteAngleTable[k].sin = RoundViaFloat(DetSin((double)(float)angle) * 65536.0);
  }
}

void ResetIdentityFrame() {
  UnitAxisX = {FIXED_ONE, 0, 0};
  UnitAxisY = {0, FIXED_ONE, 0};
  UnitAxisZ = {0, 0, FIXED_ONE};
  ZeroVector = {0, 0, 0};
  // The axes and the zero vector must already be set, as the matrix is made from them and the
  // frame from the matrix.
  FixedMatrixFromColumns(&IdentityMatrix, UnitAxisX, UnitAxisY, UnitAxisZ);
  FixedFrameSet(&IdentityFrame, IdentityMatrix, ZeroVector);
}

FixedMatrix* FixedMatrixSet(FixedMatrix* m, Fixed a, Fixed b, Fixed c, Fixed d, Fixed e, Fixed f,
                            Fixed g, Fixed h, Fixed i) {
  m->m[0] = a; m->m[1] = b; m->m[2] = c;
  m->m[3] = d; m->m[4] = e; m->m[5] = f;
  m->m[6] = g; m->m[7] = h; m->m[8] = i;
  return m;
}

void FixedMatrixFromColumns(FixedMatrix* out, const FixedVector& c0, const FixedVector& c1,
                            const FixedVector& c2) {
  // Each vector fills a column, so multiplying the x axis by the result gives c0, the y axis c1
  // and the z axis c2.
  FixedMatrixSet(out, c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z);
}

void FixedMatrixScaledIdentity(FixedMatrix* m, Fixed s) { FixedMatrixSet(m, s, 0, 0, 0, s, 0, 0, 0, s); }

void FixedMatMul(const FixedMatrix& a, const FixedMatrix& b, FixedMatrix* out) {
  // The result is built in a local, so out may be a or b itself.
  FixedMatrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[3 * i + j] = FixedShiftSum(FixedProduct(a.m[3 * i], b.m[j]) + FixedProduct(a.m[3 * i + 1], b.m[3 + j]) +
                                     FixedProduct(a.m[3 * i + 2], b.m[6 + j]));
  *out = r;
}

void FixedMatMulVec(const FixedMatrix& m, const FixedVector& v, FixedVector* out) {
  FixedVector r;
  r.x = FixedShiftSum(FixedProduct(m.m[0], v.x) + FixedProduct(m.m[1], v.y) + FixedProduct(m.m[2], v.z));
  r.y = FixedShiftSum(FixedProduct(m.m[3], v.x) + FixedProduct(m.m[4], v.y) + FixedProduct(m.m[5], v.z));
  r.z = FixedShiftSum(FixedProduct(m.m[6], v.x) + FixedProduct(m.m[7], v.y) + FixedProduct(m.m[8], v.z));
  *out = r;
}

// A positive quarter turn takes the y axis to the z axis.
void FixedRotationX(FixedMatrix* out, uint32_t angle) {
  Fixed c = CosA(angle), s = SinA(angle);
  FixedMatrixSet(out, FIXED_ONE, 0, 0, 0, c, FixedNeg(s), 0, s, c);
}

// A positive quarter turn takes the z axis to the x axis.
void FixedRotationY(FixedMatrix* out, uint32_t angle) {
  Fixed c = CosA(angle), s = SinA(angle);
  FixedMatrixSet(out, c, 0, s, 0, FIXED_ONE, 0, FixedNeg(s), 0, c);
}

// A positive quarter turn takes the x axis to the y axis.
void FixedRotationZ(FixedMatrix* out, uint32_t angle) {
  Fixed c = CosA(angle), s = SinA(angle);
  FixedMatrixSet(out, c, FixedNeg(s), 0, s, c, 0, 0, 0, FIXED_ONE);
}

// The product of FixedRotationX(pitch) and FixedRotationY(roll) written out, so a vector is rolled
// first and then pitched. No entry needs more than one multiplication.
void FixedRotationXY(FixedMatrix* out, uint32_t pitch, uint32_t roll) {
  Fixed cp = CosA(pitch), sp = SinA(pitch), cr = CosA(roll), sr = SinA(roll);
  FixedMatrixSet(out, cr, 0, sr,
                 FixedMul(sp, sr), cp, FixedNeg(FixedMul(cr, sp)),
                 FixedNeg(FixedMul(sr, cp)), sp, FixedMul(cr, cp));
}

void FixedRotationFromTwoAngles(FixedMatrix* out, uint32_t heading, uint32_t pitch) {
  FixedMatrix z, x;
  FixedRotationZ(&z, heading);
  FixedRotationX(&x, pitch);
  // The right-hand matrix acts first: pitch about x, then heading about z.
  FixedMatMul(z, x, out);
}

// Applied to a vector, roll about y comes first, then pitch about x, then heading about z. Matrix
// products do not commute, so swapping the factors gives another orientation.
void FixedRotationFromAngles(FixedMatrix* out, uint32_t heading, uint32_t pitch, uint32_t roll) {
  FixedMatrix z, xy;
  FixedRotationZ(&z, heading);
  FixedRotationXY(&xy, pitch, roll);
  FixedMatMul(z, xy, out);
}

void FixedFrameSet(FixedFrame* frame, const FixedMatrix& m, const FixedVector& origin) {
  frame->matrix = m;
  frame->origin = origin;
}

// The result transforms a point by b and then by a, which is why b's origin is turned by a's
// matrix before a's origin is added. Out may be either input.
void FixedFrameCompose(const FixedFrame& a, const FixedFrame& b, FixedFrame* out) {
  FixedFrame r;
  FixedMatMul(a.matrix, b.matrix, &r.matrix);
  FixedMatMulVec(a.matrix, b.origin, &r.origin);
  r.origin.x = FixedAdd(r.origin.x, a.origin.x);
  r.origin.y = FixedAdd(r.origin.y, a.origin.y);
  r.origin.z = FixedAdd(r.origin.z, a.origin.z);
  *out = r;
}

void FixedFrameTransform(const FixedFrame& frame, const FixedVector& p, FixedVector* out) {
  FixedVector r;
  FixedMatMulVec(frame.matrix, p, &r);
  out->x = FixedAdd(r.x, frame.origin.x);
  out->y = FixedAdd(r.y, frame.origin.y);
  out->z = FixedAdd(r.z, frame.origin.z);
}

// Undoes FixedFrameTransform by taking off the origin and then multiplying by the transpose. The
// transpose is the inverse only for a pure rotation, so the frame's matrix must carry no scale or
// shear.
void FixedFrameInverseTransform(const FixedFrame& frame, const FixedVector& p, FixedVector* out) {
  FixedVector d = {FixedSub(p.x, frame.origin.x), FixedSub(p.y, frame.origin.y), FixedSub(p.z, frame.origin.z)};
  const Fixed* m = frame.matrix.m;
  FixedVector r;
  r.x = FixedShiftSum(FixedProduct(m[0], d.x) + FixedProduct(m[3], d.y) + FixedProduct(m[6], d.z));
  r.y = FixedShiftSum(FixedProduct(m[1], d.x) + FixedProduct(m[4], d.y) + FixedProduct(m[7], d.z));
  r.z = FixedShiftSum(FixedProduct(m[2], d.x) + FixedProduct(m[5], d.y) + FixedProduct(m[8], d.z));
  *out = r;
}

namespace {

// The root of a whole number below 2^64 in extended precision, rounded to
// single precision and then to the nearest integer: the lengths of whole-
// number vectors. Below 2^53 the double root lands on the same single as
// the extended one whenever it lies clear of the midpoints between singles
// (both are within 2^-50 of the true root), which saves the extended
// arithmetic nearly always; near a midpoint the extended root decides.
int32_t RootViaFloat(uint64_t sum) {
  // Below 2^53 the sum converts to double exactly, so only the root itself is rounded.
  if (sum < ((uint64_t)1 << 53)) {
    // Zero has to leave here, since stepping its bits down by one would not give a neighbouring
    // float.
    if (sum == 0) return 0;
    const double t = std::sqrt((double)sum);
    const float f = (float)t;
    // f is at least 1 and finite: its neighbours are one unit of its bits
    // down and up (as nextafter gives them, without the library call).
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    float lower, upper;
    const uint32_t downBits = bits - 1, upBits = bits + 1;
    memcpy(&lower, &downBits, sizeof lower);
    memcpy(&upper, &upBits, sizeof upper);
    const double below = 0.5 * ((double)f + (double)lower);
    const double above = 0.5 * ((double)f + (double)upper);
    const double margin = t * 0x1p-48;
    // For the vector (3, 4) the sum is 25 and t and f are both 5; the midpoints lie about 2.4e-7
    // away, far beyond the margin, so 5 is returned at once.
    if (t - below > margin && above - t > margin) return RoundToInt((double)f);
  }
  return RoundViaFloat((double)sqrtl((long double)sum));
}

// The largest square is 2^62, from -2^31. Three of them exceed a signed 64-bit integer but fit the
// unsigned sum.
uint64_t Square(int32_t v) { return (uint64_t)((int64_t)v * v); }

}  // namespace

int32_t IntLength2(int32_t x, int32_t y) { return RootViaFloat(Square(x) + Square(y)); }

// The length is in the units of its inputs, so raw Fixed components give a raw Fixed length. A
// root too large for 32 bits is clamped to INT32_MAX by the rounding.
int32_t IntLength3(int32_t x, int32_t y, int32_t z) { return RootViaFloat(Square(x) + Square(y) + Square(z)); }

// Scales the vector to length 65536 and returns 1, or returns 0 and leaves a zero vector as it is.
// The divisions truncate toward zero: raw (3, 4, 0) has length 5 and becomes (39321, 52428, 0).
int FixedNormalise(FixedVector* v) {
  int32_t length = IntLength3(v->x, v->y, v->z);
  if (length == 0) return 0;
  v->x = (Fixed)((int64_t)v->x * 65536 / length);
  v->y = (Fixed)((int64_t)v->y * 65536 / length);
  v->z = (Fixed)((int64_t)v->z * 65536 / length);
  return 1;
}

int FixedNormaliseSafe(const FixedVector& source, FixedVector* out) {
  int32_t length = IntLength3(source.x, source.y, source.z);
  // Under 256 raw units, 1/256 of one, the source is treated as having no direction: the caller
  // gets the z axis and a 0.
  if (length < 256) {
    *out = {0, 0, FIXED_ONE};
    return 0;
  }
  out->x = (Fixed)((int64_t)source.x * 65536 / length);
  out->y = (Fixed)((int64_t)source.y * 65536 / length);
  out->z = (Fixed)((int64_t)source.z * 65536 / length);
  return 1;
}

void FixedCrossNormal(const FixedVector& a, const FixedVector& b, FixedVector* out) {
  float ax = (float)a.x, ay = (float)a.y, az = (float)a.z;
  float bx = (float)b.x, by = (float)b.y, bz = (float)b.z;
  float cx = ay * bz - az * by;
  float cy = az * bx - ax * bz;
  float cz = ax * by - ay * bx;
  float lengthSq = cx * cx + cy * cy + cz * cz;
  // The components are whole numbers here, as the inputs are raw integers, so any cross product
  // that is not zero has a squared length of at least 1 and passes.
  if (!(lengthSq > 0.0001f)) {
    *out = {0, 0, 0};
    return;
  }
  float scale = 65536.0f / sqrtf(lengthSq);
  *out = {RoundToInt(cx * scale), RoundToInt(cy * scale), RoundToInt(cz * scale)};
}

float FixedDistance(const FixedVector& a, const FixedVector& b) {
  // Subtracting in fixed point before the conversion keeps low bits that a float would lose: at
  // 1000 metres the raw value is 65536000, where floats are 4 apart.
  float dx = (float)FixedSub(a.x, b.x) / 65536.0f;
  float dy = (float)FixedSub(a.y, b.y) / 65536.0f;
  float dz = (float)FixedSub(a.z, b.z) / 65536.0f;
  return sqrtf(dx * dx + dy * dy + dz * dz);
}

// Works on squared metres and so needs no root. The running maximum is read before it is written,
// so the caller must give it a starting value.
void KeepMaxLengthSq(float* runningMax, const FixedVector& v) {
  float x = (float)v.x / 65536.0f, y = (float)v.y / 65536.0f, z = (float)v.z / 65536.0f;
  float sq = x * x + y * y + z * z;
  if (sq > *runningMax) *runningMax = sq;
}

void ReadFixedVector(FixedVector* v, DataFile* stream) {
  v->x = stream->ReadInt();
  v->y = stream->ReadInt();
  v->z = stream->ReadInt();
}

void ReadFixedMatrix(FixedMatrix* m, DataFile* stream) {
  for (int i = 0; i < 9; ++i) m->m[i] = stream->ReadInt();
}

void ReadFixedFrame(FixedFrame* frame, DataFile* stream) {
  ReadFixedMatrix(&frame->matrix, stream);
  ReadFixedVector(&frame->origin, stream);
}

float Vec2::Length() const { return sqrtf(x * x + y * y); }

void Vec2::SetLength(float length) {
  float scale = length / sqrtf(x * x + y * y);
  x *= scale;
  y *= scale;
}

// Returns the length from before the scaling. The vector must not be zero, since its inverse
// length is infinite and the components would become NaN.
float Vec2::Normalise() {
  float r = sqrtf(x * x + y * y);
  float inv = 1.0f / r;
  x *= inv;
  y *= inv;
  return r;
}

void FloatMatrix::SetAxisAngle(float x, float y, float z, float angle) {
  double sine, cosine;
  // The angle is in radians; the sine and cosine are found in double and narrowed to float
  // afterwards.
  DetSinCos(angle, &sine, &cosine);
  SetAxisCosSin(x, y, z, (float)cosine, (float)sine);
}

// The axis must have unit length, or the result is not a rotation. For the axis (0, 0, 1) it
// reduces to the layout of FixedRotationZ.
void FloatMatrix::SetAxisCosSin(float x, float y, float z, float c, float s) {
  float t = 1.0f - c;
  float xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z;
  float xs = x * s, ys = y * s, zs = z * s;
  m[0] = c + xx * t;  m[1] = xy * t - zs; m[2] = xz * t + ys;
  m[3] = xy * t + zs; m[4] = c + yy * t;  m[5] = yz * t - xs;
  m[6] = xz * t - ys; m[7] = yz * t + xs; m[8] = c + zz * t;
}

void FloatMatrix::ToFixed(FixedMatrix* out) const {
  for (int i = 0; i < 9; ++i) out->m[i] = RoundViaFloat((double)(m[i] * 65536.0f));
}

void FloatMatrix::FromFixed(const FixedMatrix& in) {
  // Entries up to 2^24 raw, or 256.0, convert exactly; larger ones may lose low bits.
  for (int i = 0; i < 9; ++i) m[i] = (float)in.m[i] * (1.0f / 65536.0f);
}

void IntCubic::SetLinear(int32_t start, int32_t end) {
  a = 0;
  b = 0;
  // Subtracted as unsigned so that a difference beyond 32 bits wraps instead of being undefined.
  c = (int32_t)((uint32_t)end - (uint32_t)start);
  d = start;
}

// Coefficients of a t^3 + b t^2 + c t + d that give start and startSlope at t = 0, end and
// endSlope at t = 1. From 0 to 10 with zero slopes, a is -20 and b is 30, which gives 5 at t =
// 0.5. Unsigned arithmetic makes overflow wrap.
void IntCubic::SetHermite(int32_t start, int32_t end, int32_t startSlope, int32_t endSlope) {
  uint32_t s = (uint32_t)start, e = (uint32_t)end, s0 = (uint32_t)startSlope, s1 = (uint32_t)endSlope;
  a = (int32_t)(2u * (s - e) + s0 + s1);
  b = (int32_t)(3u * (e - s) - 2u * s0 - s1);
  c = startSlope;
  d = start;
}

void FloatCubic::SetHermite(float start, float end, float startSlope, float endSlope) {
  a = 2.0f * (start - end) + startSlope + endSlope;
  b = 3.0f * (end - start) - 2.0f * startSlope - endSlope;
  c = startSlope;
  d = start;
}

// The order of the vertices sets the side the normal points to: swapping b and c reverses it. The
// triangle keeps the pointers to its vertices and slot, so these must outlive it.
void TriangleNormal(HullTriangle* t, HullVertex* a, HullVertex* b, HullVertex* c, ColourSlot* slot,
                    uint16_t flags, uint8_t part) {
  float e1x = (float)FixedSub(b->position.x, a->position.x) / 65536.0f;
  float e1y = (float)FixedSub(b->position.y, a->position.y) / 65536.0f;
  float e1z = (float)FixedSub(b->position.z, a->position.z) / 65536.0f;
  float e2x = (float)FixedSub(c->position.x, a->position.x) / 65536.0f;
  float e2y = (float)FixedSub(c->position.y, a->position.y) / 65536.0f;
  float e2z = (float)FixedSub(c->position.z, a->position.z) / 65536.0f;
  float nx = e1y * e2z - e1z * e2y;
  float ny = e1z * e2x - e1x * e2z;
  float nz = e1x * e2y - e1y * e2x;
  float length = sqrtf(nx * nx + ny * ny + nz * nz);
  // A triangle with no area has no direction, so a scale of 0 gives it a zero normal and avoids
  // the division.
  float scale = length > 0.0f ? 65536.0f / length : 0.0f;
  t->normal = {RoundToInt(nx * scale), RoundToInt(ny * scale), RoundToInt(nz * scale)};
  t->flags = flags;
  t->part = part;
  t->zero = 0;
  t->slot = slot;
  t->vertex[0] = a;
  t->vertex[1] = b;
  t->vertex[2] = c;
}
