#include "vehicle/wheel.h"

#include <cmath>
#include <cstring>

#include "core/datafile.h"
#include "core/detmath.h"
#include "vehicle/axlepart.h"
#include "vehicle/tyre.h"

namespace {

float Sin(float a) { return (float)DetSin((double)a); }
float Cos(float a) { return (float)DetCos((double)a); }

// The spin axis and the hub-to-centre offset of a tilted upright whose
// direction in the x-z plane is (ax, az), unit length. The axle is the
// upright turned by the camber angle; the offset reaches along the axle by
// the wheel offset (outward on either side) and down to the tyre's foot,
// so it is formed from the axle before the side turns it outward.
void UprightAxes(Wheel* w, const AxlePart& axle, float ax, float az) {
  float cc = w->camberCos, sc = w->camberSin, s = w->side;
  float x = az * sc + ax * cc, z = az * cc - ax * sc;
  w->spinAxis = {s * x, 0.0f, s * z};
  float r = axle.tyreRadius, o = axle.wheelOffset;
  w->centreOffset = {r * z + o * x * s, 0.0f, o * z * s - r * x};
}

// The travel axis of the arm types: the wheel centre moves about the
// suspension's instant centre I, where the arm's line from pivot 2 (along
// u, at angle a) meets the line through the other pivot square to (ax, az):
// I = pivot 2 + (g / d) u with g = (other pivot - pivot 2) . (ax, az) and
// d = u . (ax, az). Formed this way it mirrors exactly between the sides.
void ArmTravelAxis(Wheel* w, float ax, float az, float ux, float uz, float a) {
  float dx = w->pivotDifference.x, dz = w->pivotDifference.z;
  float g = az * dz + ax * dx;
  float d = ax * ux + az * uz;
  float s = w->side;
  if (d < -0.001f || d > 0.001f) {
    float ix = w->pivots[1].x + (g / d) * ux, iz = w->pivots[1].z + (g / d) * uz;
    float cx = w->hubPosition.x + w->centreOffset.x, cz = w->hubPosition.z + w->centreOffset.z;
    Vec2 t = d < 0.0f ? Vec2{iz - cz, cx - ix} : Vec2{cz - iz, ix - cx};
    if (t.LengthSq() > 0.0f) t.Normalise();
    w->travelAxis = {t.x * s, 0.0f, t.y * s};
  } else {
    w->travelAxis = {-s * Sin(a), 0.0f, Cos(a)};
  }
}

}  // namespace

FloatMatrix Wheel::SteerRotation() {
  uint32_t bits;
  memcpy(&bits, &steerAngle, sizeof bits);
  if (bits != steerMemoBits) {
    double sine, cosine;
    DetSinCos((double)steerAngle, &sine, &cosine);
    steerMemoCos = (float)cosine;
    steerMemoSin = (float)sine;
    steerMemoBits = bits;
    steerAxisMemo.held = 0;
  }
  // The rotation itself while neither the angle nor the axis moves.
  if (!steerAxisMemo.Holds(steeringAxis.x, steeringAxis.y, steeringAxis.z)) {
    steerMemoRotation.SetAxisCosSin(steeringAxis.x, steeringAxis.y, steeringAxis.z, steerMemoCos, steerMemoSin);
    steerAxisMemo.Keep(steeringAxis.x, steeringAxis.y, steeringAxis.z, 0.0f);
  }
  return steerMemoRotation;
}

void PrimeSteerRotations(Wheel* wheels, int count) {
  Wheel* moved[2];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    Wheel& w = wheels[i];
    uint32_t bits;
    memcpy(&bits, &w.steerAngle, sizeof bits);
    if (bits == w.steerMemoBits) continue;
    moved[n++] = &w;
    if (n < 2) continue;
    double s0, c0, s1, c1;
    DetSinCosPair((double)moved[0]->steerAngle, (double)moved[1]->steerAngle, &s0, &c0, &s1, &c1);
    const double sines[2] = {s0, s1}, cosines[2] = {c0, c1};
    for (int k = 0; k < 2; ++k) {
      Wheel& m = *moved[k];
      m.steerMemoCos = (float)cosines[k];
      m.steerMemoSin = (float)sines[k];
      memcpy(&m.steerMemoBits, &m.steerAngle, sizeof m.steerMemoBits);
      m.steerAxisMemo.held = 0;
    }
    n = 0;
  }
}

float WheelSide(float x) { return x > 0.01f ? 1.0f : (x < -0.01f ? -1.0f : 0.0f); }
int32_t WheelAxle(float y) { return y > 0.0f ? 1 : 0; }

Wheel::Wheel() {
  definitionPosition = position = {0, 0, 0};
  drumMesh = nullptr;
  Reset();
  ResetDamage();
}

void Wheel::Reset() {
  slipLimit = skidThreshold = 1.0f;
  pressure = TYRE_ATMOSPHERE;
  for (float& z : zoneLoads) z = 0.0f;
  for (uint8_t& b : temperatureBytes) b = 0;
  for (uint8_t& b : wearBytes) b = 0;
  dirtByte = 0;
  frictionLimit = 0.0f;
  carVector = {0, 0, 0};
  surfaceKind = 0;
  steerAngle = rotationAngle = angularVelocity = stepRotation = 0.0f;
  compression = compressionRate = 0.0f;
  wheelForce = rollingDirection = previousCentre = contactPoint = deflection = softAnchor = {0, 0, 0};
  slip = slipRatio = load = contactWidth = patchLength = curveFactor = tyreDeflection = leanSine = 0.0f;
  longitudinalDeflection = lateralDeflection = frictionCoefficient = 0.0f;
  tyreInContact = tyreTouching = sideInContact = sideTouching = 0;
  tyreProbe = {};
  tyrePreviousPlanePoint = tyrePlanePoint = tyreSubStepPlanePoint = {0, 0, 0};
  previousGrip = grip = subStepGrip = 0.0f;
  tyrePreviousNormal = tyreNormal = tyreSubStepNormal = {0, 0, 0};
  sideAnchor = {0, 0, 0};
  sidePreviousDepth = 0.0f;
  sideProbe = {};
  sidePreviousPlanePoint = sidePlanePoint = sideSubStepPlanePoint = {0, 0, 0};
  sidePreviousFriction = sideFriction = sideSubStepFriction = 0.0f;
  sidePreviousNormal = sideNormal = sideSubStepNormal = {0, 0, 0};
  markStrip = -1;
}

void Wheel::ResetDamage() {
  suspensionBend = secondArmBend = firstArmBend = spareFloat = 0.0f;
  suspensionState = secondArmState = firstArmState = toeState = 0;
  punctured = 0;
  position = definitionPosition;
}

void Wheel::ReadDefinition(DataFile* stream) {
  definitionPosition.x = stream->ReadFloat();
  definitionPosition.y = stream->ReadFloat();
  definitionPosition.z = stream->ReadFloat();
}

void Wheel::BreakSuspension() {
  suspensionState = DAMAGE_BROKEN;
  springRate = bumpDamping = reboundDamping = 0.0f;
}

void Wheel::StorePivotDifference() {
  const Vec3& other = suspensionType == 4 ? pivots[0] : pivots[2];
  pivotDifference = other - pivots[1];
  pivotDifference.y = 0.0f;
}

void Wheel::SuspensionGeometry(const AxlePart& axle) {
  float s = compression + suspensionBend;
  float x0 = position.x, y0 = position.y, H = heightOffset;
  switch (suspensionType) {
    case 0:
      hubPosition = {x0, y0, H};
      return;
    case 1:
    case 2:
    case 5:
      hubPosition = Vec3{x0, y0, H} + travelAxis * s;
      return;
    case 3: {
      float L = axle.firstArmLength - firstArmBend;
      float a = s / L + armRestAngle;
      float ux = side * Cos(a), uz = Sin(a);
      Vec3 E = {pivots[1].x + ux * L, y0, pivots[1].z + uz * L};
      Vec3 axis = pivots[2] - E;
      float length = Length(axis);
      if (length > 0.0f) steeringAxis = axis * (1.0f / length);
      hubPosition = E + steeringAxis * axle.uprightLength;
      Vec2 plane = {steeringAxis.x, steeringAxis.z};
      if (plane.LengthSq() > 0.0f) plane.Normalise();
      UprightAxes(this, axle, plane.x, plane.y);
      ArmTravelAxis(this, plane.x, plane.y, ux, uz, a);
      return;
    }
    case 4: {
      float L1 = axle.firstArmLength - firstArmBend, L2 = axle.secondArmLength - secondArmBend;
      float U = axle.uprightLength, b = axle.casterAngle;
      float sb = Sin(b), cb = Cos(b);
      float a = s / L1 + armRestAngle;
      float ux = side * Cos(a), uz = Sin(a);
      Vec3 P = {pivots[1].x + ux * L1, y0 + U * sb, pivots[1].z + uz * L1};
      // The second joint: L2 from pivot 1 and the upright's span from P.
      float span = 2.0f * U * cb;
      Vec2 d = {P.x - pivots[0].x, P.z - pivots[0].z};
      float dl = d.Length();
      if (!(dl > 0.0f) || !(span != 0.0f)) return;
      float g = (L2 * L2 + dl * dl - span * span) / (2.0f * dl);
      float k2 = L2 * L2 - g * g;
      if (!(k2 >= 0.001f)) return;   // the arms cannot meet: keep the previous geometry
      float ex = d.x / dl, ez = d.y / dl, k = sqrtf(k2);
      Vec3 Q = {pivots[0].x + g * ex - side * ez * k, y0 - U * sb, pivots[0].z + g * ez + side * ex * k};
      hubPosition = (P + Q) * 0.5f;
      float ax = (Q.x - P.x) / span, az = (Q.z - P.z) / span;
      UprightAxes(this, axle, ax, az);
      float mx = (Q.x - pivots[0].x) / L2, mz = (Q.z - pivots[0].z) / L2;
      ArmTravelAxis(this, -mz, mx, ux, uz, a);
      steeringAxis = Vec3{Q.x - P.x, -2.0f * U * sb, Q.z - P.z} * (1.0f / (2.0f * U));
      return;
    }
    default:
      return;   // an unknown type leaves the hub where it was
  }
}
