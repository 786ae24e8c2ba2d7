// 16.16 fixed point (65536 = 1 metre), vectors, matrices and frames, the
// angle tables, and the float helpers that go with them. Products of Fixed
// values are formed in 64 bits, summed, and shifted right by 16 once
// (rounding toward minus infinity); results keep the low 32 bits.
#pragma once
#include <cstdint>

struct DataFile;

typedef int32_t Fixed;
typedef uint16_t Angle16;   // 65536 steps a turn

constexpr Fixed FIXED_ONE = 65536;

struct FixedVector {
  Fixed x, y, z;
};

struct FixedMatrix {
  Fixed m[9];   // row order: m[3 * row + column]
  Fixed& at(int row, int column) { return m[3 * row + column]; }
  Fixed at(int row, int column) const { return m[3 * row + column]; }
};

struct FixedFrame {
  FixedMatrix matrix;
  FixedVector origin;
};

static_assert(sizeof(FixedVector) == 12);
static_assert(sizeof(FixedMatrix) == 36);
static_assert(sizeof(FixedFrame) == 48);

// A float read from a file lies in [low, high]: false for NaN and for the
// infinities.
inline bool FloatWithin(float v, float low, float high) { return v >= low && v <= high; }

// Wrapping arithmetic on the low 32 bits (no signed-overflow undefined behaviour).
inline Fixed FixedAdd(Fixed a, Fixed b) { return (Fixed)((uint32_t)a + (uint32_t)b); }
inline Fixed FixedSub(Fixed a, Fixed b) { return (Fixed)((uint32_t)a - (uint32_t)b); }
inline Fixed FixedNeg(Fixed a) { return (Fixed)(0u - (uint32_t)a); }
// One product shifted once.
inline Fixed FixedMul(Fixed a, Fixed b) { return (Fixed)(uint32_t)(((int64_t)a * b) >> 16); }
// A 64-bit sum of products shifted once.
inline Fixed FixedShiftSum(int64_t sum) { return (Fixed)(uint32_t)(uint64_t)(sum >> 16); }
inline int64_t FixedProduct(Fixed a, Fixed b) { return (int64_t)a * b; }

// Values outside 32 bits (and NaN) for RoundToInt: clamped to its ends.
int32_t RoundToIntOutside(double value);
// Rounds to the nearest integer, halves to even: the one rounding of the
// program for packed values and table entries. Inside 32 bits adding and
// taking away 1.5 x 2^52 rounds to the nearest whole number, halves to even,
// as nearbyint does in the default rounding mode (which the program never
// changes), without its library call; inline, since the physics rounds
// several times a wheel each sub-step.
inline int32_t RoundToInt(double value) {
  if (value > -2147483648.0 && value < 2147483647.0) {
    const double shift = 0x1.8p52;
    return (int32_t)((value + shift) - shift);
  }
  return RoundToIntOutside(value);
}
// value rounded to single precision first, then to the nearest integer.
int32_t RoundViaFloat(double value);
// Metres to Fixed: x 65536, rounded to the nearest integer.
inline Fixed MetresToFixed(float metres) { return RoundToInt((double)metres * 65536.0); }

extern Fixed SineTable[65536];
extern Fixed CosineTable[65536];
// Indexed by the unsigned byte of a whole-degree angle b of -90..90:
// (cos, sin) of -b degrees; entries 91..165 are 0.
struct FixedCosSin { Fixed cos, sin; };
extern FixedCosSin ByteAngleTable[256];

inline Fixed SinA(uint32_t angle) { return SineTable[angle & 0xFFFF]; }
inline Fixed CosA(uint32_t angle) { return CosineTable[angle & 0xFFFF]; }

extern FixedFrame IdentityFrame;
extern FixedMatrix IdentityMatrix;
extern FixedVector UnitAxisX, UnitAxisY, UnitAxisZ, ZeroVector;

void BuildTrigTables();      // the "tables" stage of start-up
void ResetIdentityFrame();
uint32_t TrigTableChecksum();  // CRC-free sum over both tables, for tests

FixedMatrix* FixedMatrixSet(FixedMatrix* m, Fixed a, Fixed b, Fixed c, Fixed d, Fixed e, Fixed f,
                            Fixed g, Fixed h, Fixed i);
void FixedMatrixFromColumns(FixedMatrix* out, const FixedVector& c0, const FixedVector& c1,
                            const FixedVector& c2);
void FixedMatrixScaledIdentity(FixedMatrix* m, Fixed s);
void FixedMatMul(const FixedMatrix& a, const FixedMatrix& b, FixedMatrix* out);
void FixedMatMulVec(const FixedMatrix& m, const FixedVector& v, FixedVector* out);
void FixedRotationX(FixedMatrix* out, uint32_t angle);
void FixedRotationY(FixedMatrix* out, uint32_t angle);
void FixedRotationZ(FixedMatrix* out, uint32_t angle);
void FixedRotationXY(FixedMatrix* out, uint32_t pitch, uint32_t roll);
void FixedRotationFromTwoAngles(FixedMatrix* out, uint32_t heading, uint32_t pitch);
void FixedRotationFromAngles(FixedMatrix* out, uint32_t heading, uint32_t pitch, uint32_t roll);
void FixedFrameSet(FixedFrame* frame, const FixedMatrix& m, const FixedVector& origin);
void FixedFrameCompose(const FixedFrame& a, const FixedFrame& b, FixedFrame* out);
void FixedFrameTransform(const FixedFrame& frame, const FixedVector& p, FixedVector* out);
void FixedFrameInverseTransform(const FixedFrame& frame, const FixedVector& p, FixedVector* out);
int32_t IntLength2(int32_t x, int32_t y);
int32_t IntLength3(int32_t x, int32_t y, int32_t z);
int FixedNormalise(FixedVector* v);
int FixedNormaliseSafe(const FixedVector& source, FixedVector* out);
// The unit normal of a x b (single precision from the raw values); (0, 0, 0)
// when the two are parallel or either is zero.
void FixedCrossNormal(const FixedVector& a, const FixedVector& b, FixedVector* out);
float FixedDistance(const FixedVector& a, const FixedVector& b);
void KeepMaxLengthSq(float* runningMax, const FixedVector& v);
void ReadFixedVector(FixedVector* v, DataFile* stream);
void ReadFixedMatrix(FixedMatrix* m, DataFile* stream);
// The matrix, then the origin.
void ReadFixedFrame(FixedFrame* frame, DataFile* stream);

struct Vec2 {
  float x, y;
  float Length() const;
  float LengthSq() const { return x * x + y * y; }
  float Normalise();
  // Scales the vector to the given length; a zero vector is no direction.
  void SetLength(float length);
};

struct FloatMatrix {
  float m[9];   // row order
  void SetAxisAngle(float x, float y, float z, float angle);
  // The same rotation from the angle's cosine and sine (as SetAxisAngle
  // takes them: single precision from the program's own functions).
  void SetAxisCosSin(float x, float y, float z, float c, float s);
  void ToFixed(FixedMatrix* out) const;
  void FromFixed(const FixedMatrix& in);
};

struct IntCubic {
  int32_t a, b, c, d;
  void SetLinear(int32_t start, int32_t end);
  void SetHermite(int32_t start, int32_t end, int32_t startSlope, int32_t endSlope);
};

struct FloatCubic {
  float a, b, c, d;
  void SetHermite(float start, float end, float startSlope, float endSlope);
};

// The records of a collision hull: a vertex (the part frame it belongs to
// and its position) and a triangle (unit normal, flags, part, a zero byte,
// its colour slot and its three vertices).
struct ColourSlot;
struct HullVertex {
  uint8_t part;
  uint8_t spare[3];
  FixedVector position;
};
struct HullTriangle {
  FixedVector normal;
  uint16_t flags;
  uint8_t part;
  uint8_t zero;
  ColourSlot* slot;
  HullVertex* vertex[3];
};
// Fills a hull triangle; its normal is the unit vector of (b - a) x (c - a).
void TriangleNormal(HullTriangle* t, HullVertex* a, HullVertex* b, HullVertex* c, ColourSlot* slot,
                    uint16_t flags, uint8_t part);
