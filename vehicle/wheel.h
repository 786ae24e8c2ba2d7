// One wheel of a car: its place on the car, its suspension (type, travel,
// spring, dampers, anti-roll, damage), its steering and spin, its two ground
// probes with their contact data, the whole state of its tyre, and what its
// drawing keeps. A car holds one per wheel (four, or two on a centre line).
//
// "Local" means the car's axes (x right, y forward, z up); "world" means
// world axes relative to the car's 16.16 position. Floats in SI units.
//
// The car build fills the values derived from the axle parts and the setup;
// the car's physics sets up the probes; the drivetrain calls the tyre model
// (tyre.cpp) once per sub-step.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "vehicle/physicsobject.h"
#include "vehicle/vec3.h"

struct AxlePart;
struct DataFile;
class Car;
class EngineMesh;

constexpr int TREAD_SECTIONS = 16;
constexpr int TREAD_ZONES = 3;   // inner, middle, outer

// Damage states of the suspension, the arms and the toe.
enum WheelDamageStates {
  DAMAGE_INTACT = 0,
  DAMAGE_FROM_NETWORK = 1,
  DAMAGE_BENT = 2,
  DAMAGE_BROKEN = 3,   // or at its limit: no further damage of that item
};

// One of the 16 sections of the tread round the circumference.
struct TreadSection {
  float depth[TREAD_ZONES];       // m of tread left
  float bulkHeat[TREAD_ZONES];    // J
  float surfaceHeat[TREAD_ZONES]; // J
  float sidewallHeat[2];          // J, inner and outer
  float dirt;                     // 0 to 0.24
};

// A working-out the tyre repeats with the same operands call after call:
// the operands' bits and what they gave.
struct OperandMemo {
  uint32_t bits[3] = {};
  float result = 0.0f;
  uint8_t held = 0;
  static uint32_t Bits(float v) {
    uint32_t b;
    __builtin_memcpy(&b, &v, 4);
    return b;
  }
  bool Holds(float x, float y, float z) const {
    return held && bits[0] == Bits(x) && bits[1] == Bits(y) && bits[2] == Bits(z);
  }
  void Keep(float x, float y, float z, float r) {
    bits[0] = Bits(x);
    bits[1] = Bits(y);
    bits[2] = Bits(z);
    result = r;
    held = 1;
  }
};

class Wheel {
 public:
  // Clears the positions and the drum mesh, then Reset and ResetDamage.
  Wheel();

  // Contact, spin, tyre display and probe state back to a wheel at rest.
  void Reset();
  // Bends, damage states and the puncture cleared; the position back to the
  // definition's.
  void ResetDamage();
  // The definition position: three floats.
  void ReadDefinition(DataFile* stream);
  // Places the hub for the compression (and bends) by the suspension type;
  // types 3 and 4 also refresh the steering, spin and travel axes and the
  // wheel centre offset. A type 4 whose arms cannot meet keeps what it had;
  // a type above 5 leaves the hub.
  void SuspensionGeometry(const AxlePart& axle);
  // State 3, no spring and no dampers: the wheel moves freely in its travel.
  void BreakSuspension();
  // The difference vector of the pivots that the travel axis of types 3 and
  // 4 reads, from the pivots (the build calls it once the pivots are set).
  void StorePivotDifference();

  // The tyre (tyre.cpp).
  // A new tyre at its starting temperature; with singleSection only section 0.
  void InitTyre(const AxlePart& axle, int singleSection);
  // One contact evaluation. hub: the hub position in world axes relative to
  // the car's position. steeringTorque null selects the simple mode (one call
  // a 0.01 s step, rigid tyre, no heat or wear), else the full mode (one call
  // a sub-step; the front wheels add their aligning torque to it). gravity:
  // the z acceleration (negative). external: on entry the wheel's share of
  // the aerodynamic lift; on return it has gained the wheel's weight and the
  // tyre force.
  void TyreContact(const AxlePart& axle, const FloatMatrix& orientation, Vec3 hub, float brakeTorque,
                   float* steeringTorque, float h, float inverseH, float gravity, Car* car, Vec3* external);
  // Once a step: heat between tread surface, bulk, sidewalls, air and rim;
  // the display, wear and dirt bytes; overheating punctures.
  void UpdateTemperatures(const AxlePart& axle, float dt, float cooling, int singleSection);
  // Between the 16 sections and the one summary section of a remote car.
  void SpreadSections();
  void GatherSections();
  // 1 when a zone is worn to the percentage or the tyre is punctured.
  int IsWornTo(int percent) const;
  // The diagnostic marker: slip against its limit, and the compression.
  void DrawStateMarker(const FixedFrame& carFrame, const FixedVector& point, const FixedVector& size,
                       Fixed scale) const;

  // The drawing (wheeldraw.cpp). p: the wheel centre relative to the view;
  // sideOffset: along the axle from the hub point to the tyre's centre plane.
  void Draw(Car* car, const FloatMatrix& orientation, Vec3 p, float sideOffset, const AxlePart& axle,
            int drawHub, int deform);
  // The wheel's drum: an octagonal engine mesh "Wheel%d", a new one each call.
  void BuildHubMesh(const AxlePart& axle, float sideOffset);

  // Temperatures (K) of the tyre's stores.
  float ZoneTemperature(const AxlePart& axle, const TreadSection& s, int zone) const;
  float AirTemperature() const;
  float RimTemperature(const AxlePart& axle) const;

  // The car's probes name these by their use.
  // The steering rotation about the steering axis by the steer angle, as
  // AxisAngleMatrix makes it; the angle's cosine and sine are kept for the
  // next call while the angle stays the same (a rear wheel's never changes).
  FloatMatrix SteerRotation();
  Vec3 MountingPoint() const { return hubPosition; }
  Vec3 TyreOffset() const { return centreOffset; }
  Vec3 LateralDirection() const { return spinAxis; }

  float heightOffset = 0.0f;      // the hub height of types 0, 1, 2 and 5
  float springRate = 0.0f;        // N/m
  float bumpDamping = 0.0f;       // N s/m
  float reboundDamping = 0.0f;    // N s/m
  float spinInertia = 0.0f;       // kg m^2
  float brakeTorqueShare = 0.0f;  // N m
  float toeAngle = 0.0f;          // rad
  float maxCompression = 0.0f;    // m
  float wheelMass = 0.0f;         // kg
  float frictionLimit = 0.0f;     // N
  float side = 0.0f;              // +1 right, -1 left, 0 on the centre line
  float armReference = 0.0f;      // types 3 and 4
  float rimHeat = 0.0f;           // J
  float airHeat = 0.0f;           // J
  float setPressure = 0.0f;       // gauge, Pa
  float airMass = 0.0f;           // kg
  TreadSection sections[TREAD_SECTIONS] = {};
  float zoneLoads[TREAD_ZONES] = {};  // m of deflection each zone carries
  // Zones 0-2, air, sidewalls 0-1, rim, spare: (T - 293.15) x 63 / 180.
  uint8_t temperatureBytes[8] = {};
  uint8_t wearBytes[TREAD_ZONES] = {};  // 7 new, 0 worn through
  uint8_t dirtByte = 0;                 // 0-7
  int32_t driven = 0;
  int32_t axle = 0;               // 1 front (steered), 0 rear (handbrake)
  Vec3 definitionPosition = {0, 0, 0};
  Vec3 position = {0, 0, 0};      // x placed by the build from the track and camber
  Vec3 carVector = {0, 0, 0};     // the car's; cleared on reset
  int32_t suspensionType = 0;     // 0-5
  float armRestAngle = 0.0f;      // rad, types 3 and 4
  // The axle is the upright's x-z direction turned by this angle: a quarter
  // turn (cos 0, sin 1) puts it square to the upright.
  float camberCos = 0.0f, camberSin = 1.0f;
  Vec3 pivots[3] = {};            // local, x mirrored by the side
  // Types 3 and 4: the x-z difference of the pivot the travel axis's
  // construction runs through and pivot 2: type 3 pivot 3 - pivot 2,
  // type 4 pivot 1 - pivot 2 (y 0).
  Vec3 pivotDifference = {0, 0, 0};
  Vec3 steeringAxis = {0, 0, 1};  // local
  Vec3 spinAxis = {1, 0, 0};      // wheel frame (x, 0, z): the camber-tilted axle
  Vec3 centreOffset = {0, 0, 0};  // wheel frame, hub to wheel centre
  Vec3 travelAxis = {0, 0, 1};    // local
  Vec3 hubPosition = {0, 0, 0};   // local
  float strength = 0.0f;          // N a suspension or arm bears before it bends
  float suspensionBend = 0.0f;    // m
  float secondArmBend = 0.0f;     // m
  float firstArmBend = 0.0f;      // m
  float spareFloat = 0.0f;
  uint8_t suspensionState = 0;    // DAMAGE_...
  uint8_t secondArmState = 0;
  uint8_t firstArmState = 0;
  uint8_t toeState = 0;
  uint8_t punctured = 0;
  int32_t markStrip = -1;         // the tyre-mark strip, -1 none
  FixedVector markPoint = {0, 0, 0};
  int32_t surfaceKind = 0;        // under the tyre
  int32_t carValue = 0;
  float steerAngle = 0.0f;        // rad
  // The angle SteerRotation last turned by (its bits; a NaN's never match)
  // and its cosine and sine.
  uint32_t steerMemoBits = 0x7FC00001u;
  float steerMemoCos = 1.0f, steerMemoSin = 0.0f;
  // The rotation those and the steering axis (its bits here) gave.
  OperandMemo steerAxisMemo;
  FloatMatrix steerMemoRotation = {};
  // The pressure from the air's heat, mass and the set pressure; the spin
  // step h / inertia (tyre.cpp).
  OperandMemo pressureMemo, spinMemo;
  // Worked out at the end of a tyre call for the next, off its critical
  // path: the spin axis's lean q from the lateral deflection and the tyre
  // radius, with the root of 1 - q^2; the tread section under the rotation
  // angle.
  OperandMemo leanMemo, sectionMemo;
  float leanRoot = 1.0f;
  float rotationAngle = 0.0f;     // rad, within +-32 pi
  float slipLimit = 1.0f;
  float skidThreshold = 1.0f;
  float pressure = 0.0f;          // gauge, Pa
  float angularVelocity = 0.0f;   // rad/s
  float stepRotation = 0.0f;      // rad turned in the last call
  float compression = 0.0f;       // m
  float compressionRate = 0.0f;   // m/s
  float antiRollForce = 0.0f;     // N
  float driveTorque = 0.0f;       // N m, set by the drivetrain before the tyre call
  EngineMesh* drumMesh = nullptr;
  // The car's further words: the probe's distance counter (Fixed) and its
  // three probe values (bump kind, blend, value), the smoke counter, and the
  // suspension-integration flag (set by the build when the type is not 0).
  Fixed probeDistance = 0;
  int32_t probeValues[3] = {};
  int32_t smokeCounter = 0;
  int32_t integrateSuspension = 0;
  int32_t spareWords[9] = {};
  // World vectors of the tyre model.
  Vec3 wheelForce = {0, 0, 0};        // what the wheel passes to the car this call
  Vec3 rollingDirection = {0, 0, 0};
  Vec3 previousCentre = {0, 0, 0};
  Vec3 contactPoint = {0, 0, 0};
  Vec3 deflection = {0, 0, 0};        // of the carcass
  Vec3 softAnchor = {0, 0, 0};
  float slip = 0.0f;
  float slipRatio = 0.0f;             // the slip clamped to 1.75 slip limits
  float load = 0.0f;                  // N
  float contactWidth = 0.0f;          // m, 0 without contact
  float patchLength = 0.0f;           // m
  float curveFactor = 0.0f;
  float tyreDeflection = 0.0f;        // m
  float leanSine = 0.0f;
  float longitudinalDeflection = 0.0f;  // m
  float lateralDeflection = 0.0f;       // m
  float frictionCoefficient = 0.0f;
  // The longitudinal slip of the rolling regime: positive while the tread
  // outruns the ground; 0 in the static regime and without contact.
  float longitudinalSlip = 0.0f;
  uint8_t tyreInContact = 0;          // set at the end of a contact call
  uint8_t tyreTouching = 0;           // the tyre probe found a plane
  uint8_t sideInContact = 0;
  uint8_t sideTouching = 0;
  ProbeRay tyreProbe = {};
  // Plane point, grip factor and normal of the previous step, this step
  // and the current sub-step.
  Vec3 tyrePreviousPlanePoint = {0, 0, 0}, tyrePlanePoint = {0, 0, 0}, tyreSubStepPlanePoint = {0, 0, 0};
  float previousGrip = 0.0f, grip = 0.0f, subStepGrip = 0.0f;
  Vec3 tyrePreviousNormal = {0, 0, 0}, tyreNormal = {0, 0, 0}, tyreSubStepNormal = {0, 0, 0};
  Vec3 sideAnchor = {0, 0, 0};
  float sidePreviousDepth = 0.0f;
  ProbeRay sideProbe = {};
  Vec3 sidePreviousPlanePoint = {0, 0, 0}, sidePlanePoint = {0, 0, 0}, sideSubStepPlanePoint = {0, 0, 0};
  float sidePreviousFriction = 0.0f, sideFriction = 0.0f, sideSubStepFriction = 0.0f;
  Vec3 sidePreviousNormal = {0, 0, 0}, sideNormal = {0, 0, 0}, sideSubStepNormal = {0, 0, 0};
};

// The side of a wheel at local x, and its axle at local y.
// Works out, two at a time, the sine and cosine of the steer angles that
// moved since the wheels' last SteerRotation, and keeps them for it: the
// same bits it would work out itself, one wheel after the other.
void PrimeSteerRotations(Wheel* wheels, int count);
float WheelSide(float x);
int32_t WheelAxle(float y);
