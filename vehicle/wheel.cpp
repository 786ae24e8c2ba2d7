#include "vehicle/wheel.h"

#include "core/datafile.h"
#include "vehicle/axlepart.h"

void Wheel::Reset() {
  angularVelocity = stepRotation = compression = compressionRate = 0.0f;
  steerAngle = rotationAngle = antiRollForce = driveTorque = 0.0f;
}

void Wheel::ReadDefinition(DataFile* stream) {
  definitionPosition.x = stream->ReadFloat();
  definitionPosition.y = stream->ReadFloat();
  definitionPosition.z = stream->ReadFloat();
}

void Wheel::SuspensionGeometry(const AxlePart& axle) {
  (void)axle;
  hubPosition = {position.x, position.y, heightOffset};
}

void Wheel::StorePivotDifference() {}

void Wheel::InitTyre(const AxlePart& axle, int singleSection) { (void)axle, (void)singleSection; }

void Wheel::TyreContact(const AxlePart& axle, const FloatMatrix& orientation, Vec3 hub, float brakeTorque,
                        float* steeringTorque, float h, float inverseH, float gravity, Car* car, Vec3* external) {
  (void)axle, (void)orientation, (void)hub, (void)brakeTorque, (void)steeringTorque, (void)h;
  (void)inverseH, (void)gravity, (void)car, (void)external;
  stepRotation = angularVelocity * h;
}

float WheelSide(float x) { return x > 0.01f ? 1.0f : x < -0.01f ? -1.0f : 0.0f; }
int32_t WheelAxle(float y) { return y > 0.0f ? 1 : 0; }
