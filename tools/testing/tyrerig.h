// A one-wheel rig for the tyre model: one wheel under a body that is held
// at a height and moved along the ground at a set velocity, on a flat
// surface of a chosen kind. The rig integrates the suspension as the
// drivetrain does and calls the tyre model in full mode (sub-steps of
// 0.0005 s) or simple mode (steps of 0.01 s).
#pragma once
#include <cmath>

#include "core/fixedmath.h"
#include "core/response.h"
#include "core/colours.h"
#include "vehicle/axlepart.h"
#include "vehicle/car.h"
#include "vehicle/griptables.h"
#include "vehicle/tyre.h"
#include "vehicle/vehicleglobals.h"
#include "vehicle/wheel.h"

struct TyreRig {
  AxlePart axle;
  Wheel wheel;
  Car car;
  FloatMatrix orientation = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  Vec3 body = {0, 0, 0.31f};      // the car's reference point, relative to its 16.16 position
  Vec3 velocity = {0, 0, 0};      // of the body
  float brake = 0.0f;             // N m
  float drive = 0.0f;             // N m the drivetrain gives the wheel each call
  float steeringTorque = 0.0f;
  Vec3 lastExternal = {0, 0, 0};

  static void Prepare() {
    BuildTrigTables();
    BuildResponseTables();
    InitGripTable();
    InitNamedColours();
    ResetVehicleGlobals();
  }

  // A 0.2 m tyre of the type on a 0.2 m rim (r = 0.3 m), a right front
  // wheel on sliding suspension, a new tyre at its starting temperature.
  explicit TyreRig(int tyreType = 0, int kind = 0) {
    axle.tyreWidth = 0.2f;
    axle.sidewallRatio = 0.5f;
    axle.rimRadius = 0.2f;
    axle.rimWidth = 0.18f;
    axle.suspensionType = 1;
    axle.firstArmLength = 0.4f;
    axle.secondArmLength = 0.35f;
    axle.tyreType = tyreType;
    axle.BuildTyre(0.0f, 0, nullptr, 1, 0);
    float r = axle.tyreRadius, arc = 2.0f * 3.14159265f * r / 16.0f;
    axle.zoneArea = axle.treadWidth / 3.0f * arc;
    axle.sidewallArea = (r - axle.rimRadius) * arc;
    axle.rimVolume = 0.0008f;
    axle.airVolume = 0.02f;
    car.stiffness = 60000.0f;
    car.damping = 600.0f;
    car.friction = 0.7f;
    wheel.side = 1.0f;
    wheel.axle = 1;
    wheel.position = wheel.definitionPosition = {0.7f, 1.2f, 0.0f};
    wheel.suspensionType = 1;
    wheel.integrateSuspension = 1;
    wheel.heightOffset = -0.05f;
    wheel.travelAxis = {0, 0, 1};
    wheel.centreOffset = {0, 0, -r};
    wheel.springRate = 40000.0f;
    wheel.bumpDamping = 2500.0f;
    wheel.reboundDamping = 3500.0f;
    wheel.maxCompression = 0.15f;
    wheel.wheelMass = 15.0f;
    wheel.spinInertia = 0.5f * 15.0f * r * r;
    wheel.strength = 30000.0f;
    wheel.setPressure = 200000.0f;
    wheel.airMass = (TYRE_ATMOSPHERE + wheel.setPressure) * axle.airVolume / (287.0f * 293.15f);
    wheel.InitTyre(axle, 0);
    wheel.SuspensionGeometry(axle);
    wheel.previousCentre = body + wheel.hubPosition + wheel.centreOffset;
    SetKind(kind);
  }

  void SetKind(int kind) {
    wheel.surfaceKind = kind;
    wheel.subStepGrip = wheel.grip = wheel.previousGrip = GripTable[axle.tyreType][kind];
  }

  // Every zone of every section at temperature t (K).
  void SetTreadTemperature(float t) {
    for (TreadSection& s : wheel.sections)
      for (int z = 0; z < TREAD_ZONES; ++z) s.bulkHeat[z] = t * s.depth[z] * axle.zoneArea * 910.0f * 2000.0f;
  }
  void SetAirTemperature(float t) { wheel.airHeat = wheel.airMass * 1005.0f * t; }

  // One call of the tyre model; full mode sub-steps integrate the
  // suspension first, as the drivetrain does.
  void Step(bool full) {
    float h = full ? 0.0005f : 0.01f;
    if (full && wheel.integrateSuspension) {
      wheel.compression += h * wheel.compressionRate;
      if (wheel.compression < 0.0f || wheel.compression > wheel.maxCompression) {
        wheel.compression = wheel.compression < 0.0f ? 0.0f : wheel.maxCompression;
        wheel.compressionRate = 0.0f;
      }
    }
    if (full) wheel.SuspensionGeometry(axle);
    body += velocity * h;
    Vec3 hub = body + MatMul(orientation, wheel.hubPosition);
    wheel.tyreTouching = 1;
    wheel.tyreSubStepNormal = wheel.tyreNormal = {0, 0, 1};
    wheel.tyreSubStepPlanePoint = wheel.tyrePlanePoint = {hub.x, hub.y, 0.0f};
    Vec3 external = {0, 0, 0};
    wheel.driveTorque = drive;
    wheel.TyreContact(axle, orientation, hub, brake, full ? &steeringTorque : nullptr, h, 1.0f / h, -9.81f,
                      &car, &external);
    lastExternal = external;
  }
  void Run(int calls, bool full) {
    for (int i = 0; i < calls; ++i) Step(full);
  }
  // Rolling at the body's forward speed.
  void RollWithBody() {
    wheel.angularVelocity = velocity.y / axle.tyreRadius;
    wheel.stepRotation = 0.0f;
  }
  // The force of the carcass's spring: the tyre's grip force once the
  // deflection has settled.
  float CarcassForce() const {
    float kt = axle.stiffnessPerPressure * wheel.pressure;
    float along = 2.0f * kt * wheel.longitudinalDeflection, across = kt * wheel.lateralDeflection;
    return sqrtf(along * along + across * across);
  }
};
