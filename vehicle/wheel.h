// One wheel of a car: its place on the car, its suspension, steering and
// spin, and its tyre. The suspension geometry and the tyre model come with
// the wheel and tyre work; until then a wheel holds what the car build and
// the drivetrain set and read, its hub stays where the build placed it and
// its tyre gives no force.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "vehicle/vec3.h"

struct AxlePart;
struct DataFile;
class Car;

class Wheel {
 public:
  Wheel() { Reset(); }

  void Reset();
  void ResetDamage() { position = definitionPosition; }
  // The definition position: three floats.
  void ReadDefinition(DataFile* stream);
  void SuspensionGeometry(const AxlePart& axle);
  void StorePivotDifference();
  void InitTyre(const AxlePart& axle, int singleSection);
  void TyreContact(const AxlePart& axle, const FloatMatrix& orientation, Vec3 hub, float brakeTorque,
                   float* steeringTorque, float h, float inverseH, float gravity, Car* car, Vec3* external);

  float heightOffset = 0.0f;      // the hub height of types 0, 1, 2 and 5
  float springRate = 0.0f;        // N/m
  float bumpDamping = 0.0f;       // N s/m
  float reboundDamping = 0.0f;    // N s/m
  float spinInertia = 0.0f;       // kg m^2
  float brakeTorqueShare = 0.0f;  // N m
  float toeAngle = 0.0f;          // rad
  float maxCompression = 0.0f;    // m
  float wheelMass = 0.0f;         // kg
  float side = 0.0f;              // +1 right, -1 left, 0 on the centre line
  float armReference = 0.0f;      // types 3 and 4
  float setPressure = 0.0f;       // gauge, Pa
  float airMass = 0.0f;           // kg
  int32_t driven = 0;
  int32_t axle = 0;               // 1 front, 0 rear
  Vec3 definitionPosition = {0, 0, 0};
  Vec3 position = {0, 0, 0};
  int32_t suspensionType = 0;
  float armRestAngle = 0.0f;
  float camberCos = 1.0f, camberSin = 0.0f;
  Vec3 pivots[3] = {};
  Vec3 pivotDifference = {0, 0, 0};
  Vec3 steeringAxis = {0, 0, 1};
  Vec3 spinAxis = {1, 0, 0};
  Vec3 centreOffset = {0, 0, 0};
  Vec3 travelAxis = {0, 0, 1};
  Vec3 hubPosition = {0, 0, 0};
  float steerAngle = 0.0f;        // rad
  float rotationAngle = 0.0f;     // rad, within +-32 pi
  float pressure = 0.0f;          // gauge, Pa
  float angularVelocity = 0.0f;   // rad/s
  float stepRotation = 0.0f;      // rad turned in the last call
  float compression = 0.0f;       // m
  float compressionRate = 0.0f;   // m/s
  float antiRollForce = 0.0f;     // N
  float driveTorque = 0.0f;       // N m
  uint8_t suspensionState = 0;    // 3: broken
  int32_t integrateSuspension = 0;
};

// The side of a wheel at local x, and its axle at local y.
float WheelSide(float x);
int32_t WheelAxle(float y);
