// The drivetrain: the clutch torque through the gears to the two axle parts,
// split between each axle's wheels by its differential; the anti-roll bars;
// each wheel's steer angle and brake torque; the tyre call; and the driven
// wheels' turn fed back to the clutch's driven side.
#include <cmath>

#include "core/detmath.h"
#include "vehicle/car.h"
#include "vehicle/carsetup.h"

namespace {

constexpr float CRANK_WRAP = 32.0f * 3.14159265f;

float MeanSpeed(const AxlePart& axle) {
  if (!axle.leftWheel) return 0.0f;
  if (!axle.rightWheel) return axle.leftWheel->angularVelocity;
  return 0.5f * (axle.leftWheel->angularVelocity + axle.rightWheel->angularVelocity);
}

}  // namespace

void Car::UpdateDrivetrain(float h, int simple, float gravity) {
  const CarSetup& setup = *currentSetup;
  steeringTorque = 0.0f;

  // Axle torques.
  float axleTorque[2] = {0.0f, 0.0f};
  bool neutral = gear == 1;
  float T = drivetrainEfficiency * engine.clutchTorque * engine.totalGearRatio;
  if (!neutral) {
    switch (driveType) {
      case 1: axleTorque[0] = T; break;
      case 2: axleTorque[1] = T; break;
      case 3: {
        axleTorque[0] = 0.5f * T * driveFactors[0];
        axleTorque[1] = 0.5f * T * driveFactors[1];
        if (setup.CentreDiff == 1) {
          float d = (MeanSpeed(axleParts[1]) - MeanSpeed(axleParts[0])) * (float)setup.CentreViscous;
          axleTorque[0] += d;
          axleTorque[1] -= d;
        }
        break;
      }
      default: break;
    }
  }

  // Each axle's differential and anti-roll bar.
  for (int a = 0; a < 2; ++a) {
    AxlePart& axle = axleParts[a];
    const AxleSetup& block = setup.Axle[a];
    Wheel* first = axle.leftWheel;
    Wheel* second = axle.rightWheel;
    if (!first) continue;
    if (!axle.present || !second) {
      first->driveTorque = axleTorque[a];
      continue;
    }
    float roll = (second->compression - first->compression) * block.AntiRoll;
    first->antiRollForce = roll;
    second->antiRollForce = -roll;
    if (!first->driven) {
      first->driveTorque = second->driveTorque = 0.0f;
      continue;
    }
    float half = axleTorque[a] * 0.5f;
    if (block.DiffType == DIFF_VISCOUS) {
      float v = (second->angularVelocity - first->angularVelocity) * (float)block.ViscousTorque;
      first->driveTorque = half + v;
      second->driveTorque = half - v;
    } else if (block.DiffType == DIFF_CLUTCH_PACK) {
      float lock = half >= 0.0f ? (float)block.LockingPower * half * 0.01f
                                : (float)block.LockingCoast * half * -0.01f;
      // With equal speeds the first wheel counts as the slower.
      bool secondFaster = second->angularVelocity >= first->angularVelocity;
      Wheel* faster = secondFaster ? second : first;
      Wheel* slower = secondFaster ? first : second;
      faster->driveTorque = half - lock;
      slower->driveTorque = half + lock;
    } else {
      first->driveTorque = second->driveTorque = half;
    }
  }

  // Each wheel: suspension, steering, brakes and the tyre.
  float turned = 0.0f;
  float ackermann = (float)setup.ParallelSteer * 0.01f;
  // The geometric angle of a steered side wheel; nothing in this loop
  // changes its inputs, so a wheel's is worked out together with the next
  // such wheel's, and that one keeps it here.
  auto geometricInput = [&](const Wheel& w) {
    return turningDirection == 1 ? turningRadius + w.position.x : turningRadius - w.position.x;
  };
  auto geometricWheel = [&](int i) {
    return (turningDirection == 1 || turningDirection == 2) && wheels[i].axle == 1 && wheels[i].side != 0.0f;
  };
  // The steer angles first: they take nothing the wheels' suspension and
  // tyres change (a wheel's toe changes in its own tyre contact, after its
  // angle), so the steered wheels' rotations can be worked out together.
  int pendingWheel = -1;
  float pendingAngle = 0.0f;
  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    if (w.axle == 0) {
      w.steerAngle = 0.0f;
    } else if (w.side == 0.0f) {
      w.steerAngle = steeringAngle;
    } else {
      float geometric = 0.0f;
      if (geometricWheel(i)) {
        double angle = 0.0;
        if (pendingWheel == i) {
          angle = pendingAngle;
        } else {
          int next = i + 1;
          while (next < wheelCount && !geometricWheel(next)) ++next;
          if (next < wheelCount) {
            double other;
            DetAtan2Pair(wheelbase, geometricInput(w), wheelbase, geometricInput(wheels[next]), &angle, &other);
            pendingWheel = next;
            pendingAngle = (float)other;
          } else {
            angle = DetAtan2(wheelbase, geometricInput(w));
          }
        }
        geometric = turningDirection == 1 ? (float)angle : -(float)angle;
      }
      w.steerAngle = turningDirection == 0 ? steeringAngle * ackermann
                                           : ackermann * steeringAngle + (1.0f - ackermann) * geometric;
    }
    w.steerAngle += w.toeAngle * w.side;
  }
  PrimeSteerRotations(wheels, wheelCount);

  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    AxlePart& axle = axleParts[w.axle == 1 ? 1 : 0];
    if (!simple && w.integrateSuspension) {
      w.compression += h * w.compressionRate;
      if (w.compression < 0.0f) {
        w.compression = 0.0f;
        w.compressionRate = 0.0f;
      } else if (w.compression > w.maxCompression) {
        w.compression = w.maxCompression;
        w.compressionRate = 0.0f;
      }
      w.SuspensionGeometry(axle);
    }
    float brakeTorque = w.brakeTorqueShare * brake;
    if (brakeAid && !remote && speed > 5.0f) {
      // The brake aid: no more than the tyre's grip takes at its peak, and
      // the axle part's share of that while its wheels slide.
      float grip = w.frictionLimit * axle.tyreRadius * brakeAidShare[w.axle == 1 ? 1 : 0];
      if (brakeTorque > grip) brakeTorque = grip;
    }
    brakeTorque += 0.1f;
    if (w.axle == 0) brakeTorque += setup.BrakeTorque * handbrake;
    Vec3 hub = MatMul(orientation, w.hubPosition) + stepDisplacement;
    Vec3 wingLift = {0, 0, 0};
    if (definitionFlags & DEFINITION_WING_LIFT_ON_WHEELS) wingLift = aero[w.axle == 1 ? 1 : 0].force[1] * 0.5f;
    w.TyreContact(axle, orientation, hub, brakeTorque, simple ? nullptr : &steeringTorque, h, 1.0f / h, gravity,
                  this, &wingLift);
    if (w.driven) turned += driveFactors[w.axle == 1 ? 1 : 0] * w.stepRotation;
  }
  steeringTorqueSum += steeringTorque;

  // Solid axles turn as one.
  for (AxlePart& axle : axleParts) {
    if (!axle.locked || !axle.leftWheel || !axle.rightWheel) continue;
    Wheel &a = *axle.leftWheel, &b = *axle.rightWheel;
    float speedMean = 0.5f * (a.angularVelocity + b.angularVelocity);
    float stepMean = 0.5f * (a.stepRotation + b.stepRotation);
    a.angularVelocity = b.angularVelocity = speedMean;
    a.stepRotation = b.stepRotation = stepMean;
    a.rotationAngle += stepMean;
    if (a.rotationAngle > CRANK_WRAP) a.rotationAngle -= 2.0f * CRANK_WRAP;
    else if (a.rotationAngle < -CRANK_WRAP) a.rotationAngle += 2.0f * CRANK_WRAP;
    b.rotationAngle = a.rotationAngle;
  }

  // The driven wheels' turn back to the clutch. Without a driven wheel the
  // gearbox does not turn.
  float s = drivenWheelCount > 0 ? turned / (float)drivenWheelCount : 0.0f;
  outputShaftSpeed = fabsf((1.0f / h) * finalDrive * s);
  if (neutral) {
    engine.gearboxAngle = engine.crankAngle;
  } else {
    float x = engine.totalGearRatio * s;
    engine.gearboxAngle += x;
    if (simple && engine.clutchEngagement > 0.5f) {
      engine.crankAngle += x;
      float speed = x / h;
      engine.engineSpeed = speed > 0.0f ? speed : 0.0f;
    }
  }
}
