// The car's part of the physics step: its wheels' probes and contacts, and
// the driving step (controls, aerodynamics, engine, drivetrain, tyres and
// body in 20 sub-steps), body impacts, tyre marks and smoke, flag warnings,
// the travel report and the car's own packets; and the stand-alone stepping
// of a car shown outside the race.
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/detmath.h"
#include "state/gamehooks.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "vehicle/car.h"
#include "vehicle/griptables.h"
#include "vehicle/vehicleglobals.h"
#include "world/path.h"
#include "world/tracktexture.h"
#include "world/trackobject.h"
#include "world/world.h"

namespace {

// A contact's plane moves to the new hit; the previous plane is the old one
// while the contact lasts, else the new one, so a fresh touch has no motion.
void MoveContactPlane(int touching, const Vec3& plane, const Vec3& normal, Vec3& previousPlane,
                      Vec3& previousNormal, Vec3& currentPlane, Vec3& currentNormal) {
  // The old plane must be saved before the new one overwrites it below.
  previousPlane = touching ? currentPlane : plane;
  previousNormal = touching ? currentNormal : normal;
  currentPlane = plane;
  currentNormal = normal;
}

// The factors of 0.05 in Integrate are one over this count, so the two must change together.
constexpr int SUB_STEPS = 20;
constexpr float TWO_PI = 6.28318531f;

Vec3 Column(const FloatMatrix& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }

float ClampFloat(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

AxlePart& AxleOf(Car* car, const Wheel& w) { return car->axleParts[w.axle == 1 ? 1 : 0]; }

// Packs a unit direction in the car's axes into the impact record's word.
void PackDirection(Vec3 d, uint8_t out[2]) {
  // Each component becomes a five-bit two's complement number: 1.0 gives 30720 >> 11 = 15, and
  // -1.0 gives -15, stored as 17. The shift rounds down, so 0.5 gives 7 but -0.5 gives -8.
  auto five = [](float c) { return (uint32_t)(((int32_t)lrintf(c * 30720.0f) >> 11) & 31); };
  uint32_t word = (five(d.x) << 11) | (five(d.y) << 6) | (five(d.z) << 1);
  // Low byte first; bit 0 of the word stays clear.
  out[0] = (uint8_t)(word & 0xFF);
  out[1] = (uint8_t)(word >> 8);
}

// The inverse of an orientation by cofactors.
FloatMatrix Inverse(const FloatMatrix& a) {
  const float* m = a.m;
  float c0 = m[4] * m[8] - m[5] * m[7], c1 = m[5] * m[6] - m[3] * m[8], c2 = m[3] * m[7] - m[4] * m[6];
  float det = m[0] * c0 + m[1] * c1 + m[2] * c2;
  // A singular matrix yields all zeros instead of infinities. Cofactors are used rather than the
  // transpose because the orientation may have drifted from a pure rotation: RecordImpacts runs
  // before Reorthonormalise.
  float s = det != 0.0f ? 1.0f / det : 0.0f;
  FloatMatrix r;
  r.m[0] = c0 * s;
  r.m[1] = (m[2] * m[7] - m[1] * m[8]) * s;
  r.m[2] = (m[1] * m[5] - m[2] * m[4]) * s;
  r.m[3] = c1 * s;
  r.m[4] = (m[0] * m[8] - m[2] * m[6]) * s;
  r.m[5] = (m[2] * m[3] - m[0] * m[5]) * s;
  r.m[6] = c2 * s;
  r.m[7] = (m[1] * m[6] - m[0] * m[7]) * s;
  r.m[8] = (m[0] * m[4] - m[1] * m[3]) * s;
  return r;
}

bool Online() { return MultiplayerActive != 0; }

// Kind 1 is the blue flag and kind 2 the yellow. The slot must not be null, which
// UpdateFlagWarnings ensures.
void SendFlag(const Car* car, const DriverSlot* slot, int on, int kind) {
  uint8_t packet[4] = {70, slot->info.playerId, (uint8_t)on, (uint8_t)kind};
  (void)car;
  SendGamePacketHook(packet, 4);
  CompleteSendHook();
}

// Without a world there are no zones, so the car counts as outside.
bool OutsideSpeedZones(const Car* car) {
  return !CurrentWorld || !CurrentWorld->FindSpeedLimitZone(car->position.x, car->position.y);
}

}  // namespace

// Slot 7: step preparation.
void Car::CollideWithTrack(float dt) {
  // The wake sums start from zero each step, even for a parked or sleeping car. Integrate reads
  // what has been gathered in them since.
  airVelocitySum = {0, 0, 0};
  wakeWeight = 0.0f;
  if (parked || !awake || !currentSetup) {
    PhysicsObject::CollideWithTrack(dt);
    return;
  }
  // The undamaged mesh has to be back before the base class prepares the step, since restoring it
  // moves the contact points and wheels.
  if (damageShown) {
    damageShown = 0;
    ReleaseTextures();
    RestoreUndamagedMesh();
  }
  if (!remote && currentSetup) ApplyMassProperties();
  PhysicsObject::CollideWithTrack(dt);

  const FloatMatrix& o = predictedOrientation;
  const Vec3 down = -Column(o, 2);
  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    const AxlePart& axle = AxleOf(this, w);
    FixedVector mount = FixedVectorAdd(predictedPosition, ToFixed(MatMul(o, w.MountingPoint())));
    FloatMatrix steer = w.SteerRotation();
    w.tyreProbe.Clear();
    // The origin is the far end of the ray, as in ResetAtPosition: it lies probeDepth below the
    // tyre's point, and the ray of one metre leads down to it. A hit therefore tells how much of
    // the ray is beyond the surface.
    Vec3 offset = MatMul(o, MatMul(steer, w.TyreOffset())) + down * axle.probeDepth;
    w.tyreProbe.origin = FixedVectorAdd(mount, ToFixed(offset));
    w.tyreProbe.ray = ToFixed(down);
    // A side of zero means the wheel has no side probe, and every later step tests for that.
    // Otherwise its sign turns the lateral direction outward for that wheel.
    if (w.side != 0.0f) {
      Vec3 lateral = MatMul(o, w.LateralDirection()) * w.side;
      w.sideProbe.Clear();
      w.sideProbe.origin = FixedVectorAdd(mount, ToFixed(lateral * (0.5f * axle.tyreWidth + axle.sideOffset)));
      w.sideProbe.ray = ToFixed(lateral);
    }
  }

  World* world = CurrentWorld;
  airVelocity = world ? Vec3{world->wind[0], world->wind[1], world->wind[2]} : Vec3{0, 0, 0};
  // While resimulating, the wake stored earlier stays as it was.
  if (!Resimulating) {
    wakeVelocity = velocity;
    Vec3 d = airVelocity - velocity;
    float q = LengthSq(d);
    // Below 0.01 m/s through the air there is no direction to normalise, so the wake is switched
    // off.
    if (q < 0.0001f) {
      wakeAxis = {0, 0, 0};
      wakeHalfWidth = wakeForwardLength = wakeBackwardLength = 0.0f;
      wakeFactor = 0.0f;
    } else {
      float l = sqrtf(q);
      // The axis points the way the air passes the car, which is backward when it drives ahead in
      // still air. At 50 m/s the wake reaches 12 m plus the bounding radius along it.
      wakeAxis = d * (1.0f / l);
      wakeHalfWidth = boundingRadius;
      wakeForwardLength = 0.24f * l + boundingRadius;
      wakeBackwardLength = -boundingRadius;
      wakeFactor = 1.0f;
    }
  }
}

// Slot 2.
void Car::CollideWithShape(TrackObject* shape, int flagAbove, int flagSide, int flagOtherSide) {
  if (parked) return;
  bool bodyTested = true;
  bool wheelsTested = true;
  if (!simplePhysics) {
    PhysicsObject::CollideWithShape(shape, flagAbove, flagSide, flagOtherSide);
  } else {
    // The height of the car's up axis: 1 upright, 0 on its side, -1 on its roof. The limits of
    // 0.7071 lie 45 degrees from upright and from upside down.
    float upright = orientation.m[8];
    if (upright < -0.7071f) {
      PhysicsObject::CollideWithShape(shape, flagAbove, flagSide, flagOtherSide);
      // On its roof the wheels point away from the ground, so their probes are left out.
      wheelsTested = false;
    } else if (!(upright > 0.7071f) || roadLane < 1 || roadLane > 6) {
      // On its side, or off the road's lanes: the whole body.
      PhysicsObject::CollideWithShape(shape, flagAbove, flagSide, flagOtherSide);
    } else {
      // Upright on the road: the body only where a wheel has given way.
      int rear = 0, front = 0;
      for (int i = 0; i < wheelCount; ++i) {
        const Wheel& w = wheels[i];
        // A broken suspension, or one pressed past its travel, no longer holds the body up. That
        // end of the body must then be tested itself.
        if (w.suspensionState == DAMAGE_BROKEN || w.compression > w.maxCompression) {
          if (w.axle == 1) front = 1;
          else rear = 1;
        }
      }
      bodyTested = rear || front;
      if (bodyTested) PhysicsObject::CollideWithShape(shape, 0, front, rear);
    }
  }
  if (!wheelsTested) return;
  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    // Counts down by the distance moved in the last step, as ApplyDisplacement stored it, and
    // stops at zero.
    if (w.probeDistance) w.probeDistance = w.probeDistance > stepDistance ? w.probeDistance - stepDistance : 0;
    shape->Probe(w.tyreProbe.origin, w.tyreProbe.ray, &w.tyreProbe, &w.probeValues[0], &w.probeValues[1],
                 &w.probeValues[2]);
    // When the body test was skipped the side probes are too; an intact car standing on the road
    // needs only its tyres.
    if (bodyTested && w.side != 0.0f)
      shape->Probe(w.sideProbe.origin, w.sideProbe.ray, &w.sideProbe, nullptr, nullptr, nullptr);
  }
}

// Slot 3.
void Car::CollideWithObject(PhysicsObject* other, const FixedVector& direction) {
  if (parked) return;
  PhysicsObject::CollideWithObject(other, direction);
  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    // An object that collides with others is tried only while the tyre has hit nothing yet; other
    // objects are tried regardless.
    if (!other->collidesWithObjects || w.tyreProbe.hitFraction == 0)
      other->RayTestFaces(w.tyreProbe.origin, w.tyreProbe.ray, &w.tyreProbe);
    // The side ray is tested only when it points toward the given direction, so the wheels on the
    // far side are passed over.
    if (w.side != 0.0f && FixedDot(w.sideProbe.ray, direction) > 0)
      other->RayTestFaces(w.sideProbe.origin, w.sideProbe.ray, &w.sideProbe);
  }
}

// Slot 4.
void Car::CollideWithGroundPlane() {
  if (parked) return;
  PhysicsObject::CollideWithGroundPlane();
  for (int i = 0; i < wheelCount; ++i) {
    wheels[i].tyreProbe.TestGroundPlane();
    if (wheels[i].side != 0.0f) wheels[i].sideProbe.TestGroundPlane();
  }
}

// Slot 5.
void Car::UpdateContacts() {
  if (parked) return;
  PhysicsObject::UpdateContacts();
  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    const AxlePart& axle = AxleOf(this, w);
    const ProbeRay& tp = w.tyreProbe;
    if (tp.hitFraction <= 0) {
      w.tyreTouching = 0;
    } else {
      int kind = tp.hitSurface ? tp.hitSurface->SurfaceKind() : SURFACE_NONE;
      // An unknown kind becomes SURFACE_NONE, as the kind indexes GripTable here and
      // SurfaceKindTable later.
      if (kind < 0 || kind >= SURFACE_KIND_COUNT) kind = SURFACE_NONE;
      w.surfaceKind = kind;
      // Plane points are kept relative to the car's position. ApplyDisplacement shifts them after
      // each move, so the old and new planes can be compared here.
      MoveContactPlane(w.tyreTouching, FixedDifference(tp.hitPoint, position), tp.hitNormal,
                       w.tyrePreviousPlanePoint, w.tyrePreviousNormal, w.tyrePlanePoint, w.tyreNormal);
      int type = axle.tyreType >= 0 && axle.tyreType < TYRE_TYPE_COUNT ? axle.tyreType : 0;
      w.previousGrip = w.grip;
      w.grip = GripTable[type][kind];
      // On a fresh touch there is no earlier grip to blend from, so both ends get the new value.
      // tyreTouching may be set only after this test and MoveContactPlane, which both need its old
      // value.
      if (!w.tyreTouching) w.previousGrip = w.grip;
      w.tyreTouching = 1;
    }
    if (w.side == 0.0f) continue;
    const ProbeRay& sp = w.sideProbe;
    if (sp.hitFraction <= 0) {
      w.sideTouching = 0;
      continue;
    }
    MoveContactPlane(w.sideTouching, FixedDifference(sp.hitPoint, position), sp.hitNormal,
                     w.sidePreviousPlanePoint, w.sidePreviousNormal, w.sidePlanePoint, w.sideNormal);
    w.sidePreviousFriction = w.sideFriction;
    w.sideFriction = 1.0f;
    if (sp.hitObject) {
      if (sp.hitObject->collidesWithObjects) sp.hitObject->touched = 1;
      w.sideTouching = 1;
    } else if (sp.hitSurface) {
      // Gives 2 when the surface's flag bit 0 is set, else 1. The same bit lets a sliding tyre
      // raise dust in MarksAndSmoke.
      w.sideTouching = (uint8_t)(1 + (sp.hitSurface->SurfaceFlagBits() & 1));
    } else {
      w.sideTouching = 1;
    }
  }
}

// Returns 1 only if the impact was stored, and RecordImpacts sends only those. Once the list is
// full, a new impact must be stronger than the weakest; an equal one is refused.
int Car::AddImpact(const CarImpact& impact) {
  if (impact.point >= pointCount || impact.strength == 0) return 0;
  if (impactCount < 0) impactCount = 0;
  if (impactCount < MAX_IMPACTS) {
    impacts[impactCount++] = impact;
    return 1;
  }
  int weakest = 0;
  // Among equally weak impacts the earliest in the list is chosen.
  for (int i = 1; i < MAX_IMPACTS; ++i)
    if (impacts[i].strength < impacts[weakest].strength) weakest = i;
  if (impacts[weakest].strength >= impact.strength) return 0;
  // The later entries slide down over the weakest, so the list stays in order of arrival with the
  // new one last.
  memmove(&impacts[weakest], &impacts[weakest + 1], (size_t)(MAX_IMPACTS - 1 - weakest) * sizeof(CarImpact));
  impacts[MAX_IMPACTS - 1] = impact;
  return 1;
}

namespace {

// Works from the car's velocity through the air, so wind and wake count. Integrate calls it once a
// step and holds the result through all the sub-steps.
void ComputeAerodynamics(Car* car) {
  Vec3 v = car->velocity - car->airVelocity;
  float q = LengthSq(v);
  car->aeroForce = car->aeroTorque = {0, 0, 0};
  if (q <= 0.001f) {
    car->airSpeed = 0.0f;
    // The element forces are cleared as well, so none is left over from when the car was faster.
    for (AeroElement& e : car->aero)
      if (e.flags & AERO_PRESENT) e.force[0] = e.force[1] = {0, 0, 0};
    return;
  }
  car->airSpeed = sqrtf(q);
  Vec3 u = v * (1.0f / car->airSpeed);
  float f = Dot(u, Column(car->orientation, 1));
  // The squared cosine between the car's nose and its travel, or zero when it moves backward. It
  // scales the lift and blends the drag coefficient from A across the flow to C head on. At 60
  // degrees s is 0.25, giving 0.75 A + 0.25 C.
  float s = f > 0.0f ? f * f : 0.0f;
  Vec3 up = Column(car->orientation, 2);
  for (AeroElement& e : car->aero) {
    if (!(e.flags & AERO_PRESENT)) continue;
    float L = s * e.coefficientB * q;
    float D = ((e.coefficientC - e.coefficientA) * s + e.coefficientA) * q;
    Vec3 force = up * L - u * D;
    e.force[1] = {0, 0, 0};
    if (e.flags & (AERO_LIFT_ON_FRONT | AERO_LIFT_ON_REAR)) {
      // For these elements the part along the car's up axis is stored apart and left out of the
      // body's sums below.
      e.force[1] = up * Dot(up, force);
      force -= e.force[1];
    }
    e.force[0] = force;
    car->aeroForce += force;
    car->aeroTorque += Cross(MatMul(car->orientation, e.position), force);
  }
}

// Forces on the body: aerodynamics, wheels, body contacts and gravity.
void SumForces(Car* car, float gravity, Vec3* force, Vec3* torque) {
  // The wheels' masses are taken off, so the weight added here is that of the sprung part alone,
  // acting at its own centre of mass.
  float sprung = car->mass;
  Vec3 f = car->aeroForce;
  // The torque comes in holding the caller's engine and aerodynamic share and is added to, not
  // replaced.
  Vec3 t = *torque;
  for (int i = 0; i < car->wheelCount; ++i) {
    const Wheel& w = car->wheels[i];
    sprung -= w.wheelMass;
    f += w.wheelForce;
    // Contact points are relative to where the car stood when the step began. Subtracting the
    // displacement so far gives the arm from where it is now.
    t += Cross(w.contactPoint - car->stepDisplacement, w.wheelForce);
  }
  for (int i = 0; i < car->pointCount; ++i) {
    const ContactPoint& p = car->points[i];
    if (p.state == CONTACT_NONE) continue;
    f += p.force;
    t += Cross(p.anchor - car->stepDisplacement, p.force);
  }
  Vec3 weight = {0.0f, 0.0f, sprung * gravity};
  f += weight;
  t += Cross(MatMul(car->orientation, car->sprungCentreOfMass), weight);
  *force = f;
  *torque = t;
}

// Blends each touching wheel's old and new contact, so that the ground moves smoothly under it
// through the sub-steps. In sub-step 5 of 20 the weights are 0.75 old and 0.25 new; simple physics
// passes 0 and 1.
void Interpolate(Car* car, float w0, float w1) {
  for (int j = 0; j < car->wheelCount; ++j) {
    Wheel& w = car->wheels[j];
    if (w.tyreTouching) {
      w.tyreSubStepPlanePoint = w.tyrePreviousPlanePoint * w0 + w.tyrePlanePoint * w1;
      w.tyreSubStepNormal = w.tyrePreviousNormal * w0 + w.tyreNormal * w1;
      w.subStepGrip = w.previousGrip * w0 + w.grip * w1;
    }
    if (w.sideTouching) {
      w.sideSubStepPlanePoint = w.sidePreviousPlanePoint * w0 + w.sidePlanePoint * w1;
      w.sideSubStepNormal = w.sidePreviousNormal * w0 + w.sideNormal * w1;
      w.sideSubStepFriction = w.sidePreviousFriction * w0 + w.sideFriction * w1;
    }
  }
}

void InterpolateBody(Car* car, float w0, float w1) {
  for (int j = 0; j < car->pointCount; ++j) {
    ContactPoint& p = car->points[j];
    // Points that touch nothing keep their old sub-step values.
    if (!p.touching) continue;
    p.subStepPlanePoint = p.previousPlanePoint * w0 + p.planePoint * w1;
    p.subStepNormal = p.previousNormal * w0 + p.normal * w1;
    p.subStepFriction = p.previousFriction * w0 + p.frictionFactor * w1;
  }
}

// Turns hard body contacts into dents. A contact counts when its force along the normal exceeds
// the dry car's weight; its depth is then shared, limited, scaled to a byte and stored through
// AddImpact. Online, each stored impact is also sent.
void RecordImpacts(Car* car, DriverSlot* slot) {
  const float threshold = car->dryMass * 9.81f;
  const float halfBase = car->wheelbase * 0.5f;
  bool haveInverse = false, stored = false;
  FloatMatrix inverse = {};
  for (int i = 0; i < car->pointCount; ++i) {
    ContactPoint& p = car->points[i];
    if (p.state != CONTACT_HELD) continue;
    // The state moves on before the force is checked, so a contact gets one chance and is skipped
    // for as long as it stays in this state.
    p.state = 3;
    if (!(Dot(p.force, p.subStepNormal) > threshold) || !(halfBase > 0.0f)) continue;
    float d = ClampFloat(p.previousDepth, 0.0f, halfBase);
    if (PhysicsObject* other = p.probe.hitObject) {
      float sum = car->stiffness + other->stiffness;
      // The softer body takes the larger part: with stiffness 1 here and 3 in the other object,
      // this car keeps three quarters of the depth.
      if (sum > 0.0f) d *= other->stiffness / sum;
    }
    if (!haveInverse) {
      inverse = Inverse(car->orientation);
      haveInverse = true;
    }
    Vec3 n = MatMul(inverse, p.subStepNormal);
    Vec3 undamaged = car->savedContactPositions && i < car->savedContactCount ? car->savedContactPositions[i]
                                                                               : p.local;
    Vec3 moved = p.local + n * d;
    // A point may end up at most 12% of its distance from the dry centre of mass away from its
    // undamaged place. For a point 2 m out that is 0.24 m: if a dent of 0.10 m would bring it to
    // 0.30 m, e is 0.06 and 0.04 m remains.
    float e = Length(moved - undamaged) - 0.12f * Length(undamaged - car->dryCentreOfMass);
    if (e > 0.0f) d = ClampFloat(d - e, 0.0f, halfBase);
    // Half the wheelbase is full scale. With halfBase 1.25 m, a dent of 0.05 m gives 10.2, stored
    // as 10; one that rounds to zero is dropped.
    int strength = (int)lrintf(d * 255.0f / halfBase);
    // The record names the point in a byte: a point past 255 cannot be
    // recorded (naming another would dent the wrong place everywhere).
    if (strength <= 0 || i > 255) continue;
    CarImpact impact;
    impact.point = (uint8_t)i;
    impact.strength = (uint8_t)(strength > 255 ? 255 : strength);
    PackDirection(n, impact.direction);
    if (!car->AddImpact(impact)) continue;
    stored = true;
    if (Online() && slot && NoVoteActionPendingHook()) {
      uint8_t packet[8] = {57, slot->info.playerId, 0, 0, impact.point, impact.strength, impact.direction[0],
                           impact.direction[1]};
      SendGamePacketHook(packet, 8);
    }
  }
  // Done once after the loop, because restoring the mesh rewrites the local positions that the
  // loop reads.
  if (stored) {
    car->ReleaseTextures();
    car->RestoreUndamagedMesh();
  }
}

// The tread surface's temperature (C) of a zone of a section: the heat of
// its thin surface layer (a thousandth of the radius deep), not the bulk's.
float TreadCelsius(const AxlePart& a, const TreadSection& s, int zone) {
  // The heat divided by the layer's heat capacity gives kelvin, hence the 273.15 below. A tyre
  // without area or radius reports 0.
  float denominator = a.zoneArea * 2000.0f * 910.0f * a.tyreRadius * 0.001f;
  if (!(denominator > 0.0f)) return 0.0f;
  return s.surfaceHeat[zone] / denominator - 273.15f;
}

// markStrip is -2 with no mark under way, -1 when only a first point is held, and otherwise the
// strip number AddTyreMarkHook returned.
void EndStrip(Wheel& w) {
  if (w.markStrip >= 0) {
    EndTyreMarkStripHook(w.markStrip);
    w.markStrip = -2;
  }
}

void MarksAndSmoke(Car* car, Wheel& w, float dt) {
  AxlePart& axle = AxleOf(car, w);
  // Temperatures come first, since the smoke below is judged by them.
  w.UpdateTemperatures(axle, dt, sqrtf(car->airSpeed + 1.0f), car->remote);
  car->punctureCount += w.punctured;

  // Marks.
  float m = 0.0f;
  // Marks begin at 1.2 times the slip limit and grow with the wheel's share of the weight. At 1.7
  // times the limit with a quarter of the weight, m is 0.5 * 0.25 = 0.125, above the 0.0625 needed
  // below.
  if (w.slipLimit > 0.0f && car->mass > 0.0f)
    m = fminf(1.0f, w.slipRatio / w.slipLimit - 1.2f) * w.load / (car->mass * 9.81f);
  int kind = w.surfaceKind >= 0 && w.surfaceKind < SURFACE_KIND_COUNT ? w.surfaceKind : SURFACE_NONE;
  bool onObject = w.tyreProbe.hitObject != nullptr;
  if (Config.noRubber > 1 || m <= 0.0625f || car->follower.node < 0 || onObject || w.patchLength == 0.0f ||
      !SurfaceKindTable[kind].road) {
    EndStrip(w);
  } else {
    FixedVector P = FixedVectorAdd(car->position, ToFixed(w.contactPoint));
    // Lifts the mark 1/64 m, about 16 mm, off the surface.
    P.z += 1024;
    // A mark needs two points, so the first step of a slide only notes where it began.
    if (w.markStrip == -2) {
      w.markStrip = -1;
    } else {
      Vec3 d = FixedDifference(P, w.markPoint);
      float l = Length(d);
      // The upper limit follows the distance covered in a 10 ms step plus 0.4 m: 0.7 m at 30 m/s.
      // A longer jump ends the strip instead of being bridged by it.
      if (l > 0.02f && l < car->speed * 0.01f + 0.4f) {
        Vec3 u = d * (1.0f / l);
        float c = fabsf(Dot(u, w.rollingDirection));
        // A tyre sliding along its rolling direction leaves its contact width, one sliding
        // sideways its patch length, and angles between blend the two.
        float width = c * w.contactWidth + (1.0f - c) * w.patchLength;
        // 39321.6 is 0.6 in fixed point. Each edge lies 0.6 of the width from the centre, so the
        // mark is 1.2 widths across.
        Vec3 across = Cross(w.tyreNormal, u) * (width * 39321.6f);
        FixedVector a = {RoundToInt(across.x), RoundToInt(across.y), RoundToInt(across.z)};
        w.markStrip = AddTyreMarkHook(FixedVectorAdd(P, a), FixedVectorSub(P, a), m, w.markStrip, car->follower.node);
      } else {
        EndStrip(w);
      }
    }
    w.markPoint = P;
  }

  // Smoke and dust.
  if (!w.tyreInContact) return;
  // The section now turned to the road: a quarter turn gives index 4. The mask wraps the index and
  // relies on TREAD_SECTIONS being a power of two. A remote car uses section 0 only.
  const TreadSection& s =
      car->remote ? w.sections[0]
                  : w.sections[RoundToInt((double)(w.rotationAngle * 16.0f / TWO_PI)) & (TREAD_SECTIONS - 1)];
  float T = 0.0f;
  for (int z = 0; z < TREAD_ZONES; ++z) T = fmaxf(T, TreadCelsius(axle, s, z));
  int type = axle.tyreType >= 0 && axle.tyreType < TYRE_TYPE_COUNT ? axle.tyreType : 0;
  float optimum = TyreTypeTable[type].optimumTemperature;
  Colour colour;
  float scale;
  int opacity;
  const TrackTexture* surface = w.tyreProbe.hitSurface;
  if (optimum > 0.0f && T > 2.0f * optimum) {
    // At 2.5 times the optimum this is 319 - 255 = 64. The cap is reached near three times the
    // optimum.
    opacity = RoundToInt(T * 255.0f / (2.0f * optimum)) - 255;
    if (opacity > 128) opacity = 128;
    colour = {255, 255, 255, 0};
    // Smoke takes up a tenth of the motion computed below, dust all of it.
    scale = 0.1f;
  } else if (w.slipRatio > w.slipLimit && surface && (surface->SurfaceFlagBits() & 1)) {
    opacity = 255;
    // Dust takes the colour the ground is drawn in.
    colour = surface->litColour;
    scale = 1.0f;
  } else {
    return;
  }
  ++w.smokeCounter;
  float lod = Config.smokeLod > 0.0f ? Config.smokeLod : 1.0f;
  // The number of smoking steps between particles: 4 at a detail of 1, 2 at a detail of 2, and
  // never under 1, which keeps the remainder below valid.
  int n = RoundToInt(4.0 / lod);
  if (n < 1) n = 1;
  if (w.smokeCounter % n != 0) return;
  float wheelSpeed = w.angularVelocity * axle.tyreRadius;
  // Lifetimes grow over a cycle of four particles: with n = 4 they come at counts 4, 8, 12 and 16
  // and last 600, 1200, 1800 and 2400 ms. The counter then starts again.
  int L = w.smokeCounter * RoundToInt(2400.0 / (4.0 * n));
  float D = (car->speed * 0.3f + fabsf(wheelSpeed)) * 0.04f;
  FloatMatrix steer = AxisAngleMatrix(Column(car->orientation, 2), w.steerAngle);
  Vec3 forward = MatMul(steer, Column(car->orientation, 1));
  Vec3 v = Column(car->orientation, 2) * D + (car->velocity - forward * (wheelSpeed * 0.5f)) * scale;
  // Metres per second times milliseconds, in fixed point: 1 m/s over 1000 ms gives 65536, one
  // metre.
  int growth = RoundToInt(L * D * 65.536);
  Colour c = {(uint8_t)(colour.r * 2 > 255 ? 255 : colour.r * 2), (uint8_t)(colour.g * 2 > 255 ? 255 : colour.g * 2),
              (uint8_t)(colour.b * 2 > 255 ? 255 : colour.b * 2), (uint8_t)(opacity < 0 ? 0 : opacity)};
  // The growth is what the particle gains over its lifetime (D m/s for L ms).
  Fixed start = 0x199A;
  Fixed end = start + (Fixed)growth;
  AddParticleHook(FixedVectorAdd(car->position, ToFixed(w.contactPoint)), ToFixed(v), start, end, c, L);
  if (w.smokeCounter >= 4 * n) w.smokeCounter = 0;
}

// The blue and yellow flag checks.
void FlagWarnings(Car* car, DriverSlot* slot) {
  TrackPath* path = car->follower.path;
  RaceSession* session = CurrentRaceSession;
  if (!path || path->nodeCount <= 0 || car->follower.node < 0 || !session) return;
  const int N = path->nodeCount;
  const PathNode& own = path->nodes[car->follower.node % N];
  auto inside = [](const Car* c, const PathNode& n) { return c->lateral > n.leftLimit && c->lateral < n.rightLimit; };
  // Blue is checked every 32 steps and yellow 16 steps later, so the two never fall in the same
  // step.
  if ((car->stepCounter & 31) == 0) {
    bool found = false;
    if (NoVoteActionPendingHook() && session->started && OutsideSpeedZones(car) &&
        car->speed > car->SlowSpeedThreshold() && inside(car, own)) {
      for (int i = 0; i < session->slotCount && i < MAX_DRIVER_SLOTS && !found; ++i) {
        Car* c = session->slots[i].car;
        if (!c || c == car || c->follower.node < 0) continue;
        // Nodes the other car is behind, wrapped around the lap: on 100 nodes, node 3 against node
        // 98 gives 5. The second remainder keeps the result from being negative.
        int behind = ((car->follower.node - c->follower.node) % N + N) % N;
        const PathNode& theirs = path->nodes[c->follower.node % N];
        if (!inside(c, theirs) || !(c->speed > c->SlowSpeedThreshold())) continue;
        if (SessionType == 2) {
          // Qualifying: a car on a timed lap (its lap clock running since it
          // crossed the line, qualifying not over for it) closing on one
          // that is not.
          auto timed = [](const Car* x) { return x->raceStarted && !x->finished; };
          if (timed(c) && !timed(car) && behind >= 1 && behind <= 12) found = true;
          continue;
        }
        if (c->lapsDone > car->lapsDone && !c->finished && behind >= 1 &&
            behind <= 8)
          found = true;
      }
    }
    if (found) {
      // The counter runs from 0 to 7, and the flag goes out on rising to 5 and in on falling to 2.
      // Five matching checks, about 1.6 s of 10 ms steps, are needed from zero, so a brief
      // encounter shows nothing.
      if (car->blueCounter <= 6) {
        ++car->blueCounter;
        if (car->blueCounter == 5) SendFlag(car, slot, 1, 1);
      }
    } else if (car->blueCounter > 0) {
      --car->blueCounter;
      if (car->blueCounter == 2) SendFlag(car, slot, 0, 1);
    }
  } else if ((car->stepCounter & 31) == 16 && car->stepCounter > 1800 && NoVoteActionPendingHook() &&
             OutsideSpeedZones(car)) {
    bool dangerous = false;
    const float* dir = own.direction;
    if (inside(car, own)) {
      // A car on the road is presumed a danger until the check below finds it driving along
      // normally.
      dangerous = true;
    } else if (car->speed > car->SlowSpeedThreshold()) {
      // The velocity across the track, positive to the right, the same sense as lateral.
      float vx = car->velocity.x * dir[1] - car->velocity.y * dir[0];
      float ax = car->accelerationFilter.x * dir[1] - car->accelerationFilter.y * dir[0];
      // Where the car will be across the track in 3 s: v * 3 + a * 9 / 2, which is 3 * (v + 1.5
      // a). A car off the road is a danger only if this brings it back past the nearer limit.
      float ahead = car->lateral + 3.0f * (vx + 1.5f * ax);
      // Back on the track side of the nearer limit.
      bool leftNearer = fabsf(car->lateral - own.leftLimit) < fabsf(car->lateral - own.rightLimit);
      dangerous = leftNearer ? ahead > own.leftLimit : ahead < own.rightLimit;
    }
    if (dangerous) {
      Vec3 f = Column(car->orientation, 1);
      float h = sqrtf(f.x * f.x + f.y * f.y);
      float along = h > 0.0f ? (f.x * dir[0] + f.y * dir[1]) / h : 0.0f;
      float speedAlong = car->velocity.x * dir[0] + car->velocity.y * dir[1];
      // Pointing within 60 degrees of the track's direction and moving along it fast enough clears
      // the car.
      if (along >= 0.5f && speedAlong >= car->SlowSpeedThreshold()) dangerous = false;
    }
    if (dangerous) {
      // Works as the blue counter does, with a top of 4, showing at 3 and withdrawing at 1.
      if (car->yellowCounter <= 3) {
        ++car->yellowCounter;
        if (car->yellowCounter == 3) SendFlag(car, slot, 1, 2);
      }
    } else if (car->yellowCounter > 0) {
      --car->yellowCounter;
      if (car->yellowCounter == 1) SendFlag(car, slot, 0, 2);
    }
  }
}

// Removes the drift that integration builds up. The forward axis keeps its direction, and up and
// right are rebuilt from it by cross products. If a length comes out zero the matrix is left
// untouched.
void Reorthonormalise(FloatMatrix* o) {
  Vec3 x = Column(*o, 0), y = Column(*o, 1);
  float l = Length(y);
  if (!(l > 0.0f)) return;
  y = y * (1.0f / l);
  Vec3 z = Cross(x, y);
  l = Length(z);
  if (!(l > 0.0f)) return;
  z = z * (1.0f / l);
  x = Cross(y, z);
  *o = {{x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z}};
}

void RescueFromOutOfWorld(Car* car) {
  // The limits are 20 m below and 80 m above the world's zero height, and 200 m/s.
  if (!(car->position.z < -0x140000 || car->position.z > 0x500000 || car->speed > 200.0f)) return;
  TrackPath* path = car->follower.path;
  if (!path || path->nodeCount <= 0 || car->follower.node < 0) {
    // With no path to return to, the car is parked, and the collision and contact steps then skip
    // it.
    car->parked = 1;
    return;
  }
  const PathNode& node = path->nodes[car->follower.NextNode() % path->nodeCount];
  float dx = FixedToMetres(car->position.x - node.position.x);
  float dy = FixedToMetres(car->position.y - node.position.y);
  // The lateral offset is measured afresh from the next node, positive to the right, before
  // KeepInsidePath is called with that node.
  car->lateral = node.direction[1] * dx - node.direction[0] * dy;
  car->KeepInsidePath(node);
}

}  // namespace

void Car::UpdateFlagWarnings(DriverSlot* slot) {
  if (slot) FlagWarnings(this, slot);
}

// Slot 6: the driving step.
void Car::Integrate(float dt, float gravity) {
  // A car not yet built (no setup) moves as a plain body.
  if (!currentSetup) {
    PhysicsObject::Integrate(dt, gravity);
    return;
  }
  // One step is 10 ms, and the countdown is held in milliseconds.
  if (countdown > 0) countdown -= 10;
  // A remote car follows its position records (net/remotecar.cpp); awake, it
  // runs the whole step without a driver slot, so it sends nothing.
  DriverSlot* slot = nullptr;
  if (remote) {
    if (StepRemote()) return;
  } else {
    slot = FindDriverSlot();
  }

  UpdateIndicatorsAndRatio();
  int slowChange = UpdateSlowFlag();
  if (CurrentWorld && !remote) {
    UpdatePitLane(slot, dt, slowChange);
    SelectGear();
  }
  // A zero result ends the step here, before any force is worked out or the car is moved.
  if (!UpdateSwitches(dt)) return;
  UpdateThrottleAndBrake(dt);
  if (upShiftHold > 0.0f) upShiftHold = upShiftHold - dt > 0.0f ? upShiftHold - dt : 0.0f;
  // Kept to compare with the count after MarksAndSmoke, so that a new puncture is sent at once.
  int puncturesBefore = 0;
  if (Online()) {
    UpdateControlBudget();
    for (int i = 0; i < wheelCount; ++i) puncturesBefore += wheels[i].punctured;
  }
  // The last target is saved before the new one is read; the sub-steps ramp from one to the other.
  previousSteeringTarget = newSteeringTarget;
  newSteeringTarget = SteeringTarget(controls[CONTROL_STEER]);
  steeringTarget = newSteeringTarget;

  // Air: the wake of the cars ahead draws the air along with them.
  if (wakeWeight > 0.0f) {
    // Up to a weight of 1 the sum is added to the remaining share of the car's own air. Above it
    // the sum is averaged: a weight of 2 gives half the sum and none of the own air.
    float w = wakeWeight > 1.0f ? 1.0f : wakeWeight;
    airVelocity = airVelocity * (1.0f - w) + airVelocitySum * (w / wakeWeight);
  }
  ComputeAerodynamics(this);
  if (fuel <= 0.0f && engine.running) engine.Stop();

  if (!simplePhysics) {
    const float h = dt * 0.05f;
    const float steerStep = (newSteeringTarget - previousSteeringTarget) * 0.05f;
    steeringTargetRate = steerStep / h;
    interpolatedSteeringTarget = previousSteeringTarget;
    // The clutch moves at most 0.1 a step, spread evenly over the sub-steps.
    const float clutchStep = ClampFloat(clutchTarget - engine.clutchEngagement, -0.1f, 0.1f) * 0.05f;
    float used = 0.0f;
    const Vec3 engineAxisWorld = MatMul(orientation, engineAxis);
    steeringTorqueSum = 0.0f;
    for (int i = 0; i < SUB_STEPS; ++i) {
      engine.clutchEngagement += clutchStep;
      interpolatedSteeringTarget += steerStep;
      // Nothing before AdvanceSubStep changes the body's spin: its turn's
      // sine and cosine come with the steering's.
      Vec3 spin;
      UpdateSteering(h, TurnAngle(h, &spin));
      engine.clutchTorque = engine.ClutchTorque();
      float t = engine.Step(h, &enginePower, &engineTorque);
      Vec3 torque = engineAxisWorld * t;
      used += h * enginePower * 1.1111111e-7f;
      torque += aeroTorque;
      // Below 4 m/s, cars of class 0 are held upright by a spring and damper about their forward
      // axis. m[6] is the height of the right axis, so a raised right side is pushed down. The
      // help fades with speed: half of it is left at 2 m/s.
      if (carClass == 0 && speed < 4.0f && fabsf(orientation.m[6]) < 0.5f) {
        Vec3 forward = Column(orientation, 1);
        float lean = orientation.m[6];
        float k = (1.0f - speed * 0.25f) * (2500.0f * lean - 500.0f * Dot(forward, lastAngularVelocity));
        torque += forward * k;
      }
      AdvanceSubStep(h, &lastAngularVelocity, &spin);
      // The new plane's weight ends at 19/20. The next step begins fully on that plane, as its
      // previous one.
      float w0 = (float)(SUB_STEPS - i) * 0.05f, w1 = (float)i * 0.05f;
      Interpolate(this, w0, w1);
      UpdateDrivetrain(h, 0, gravity);
      InterpolateBody(this, w0, w1);
      ComputeContactForces(h, i == SUB_STEPS - 1);
      Vec3 force;
      SumForces(this, gravity, &force, &torque);
      forceSum = force;
      torqueSum = torque;
      velocity += force * (h / mass);
      // The torque is summed about the car's origin; taking off centre of mass cross force moves
      // it to the centre of mass, about which the body spins.
      angularMomentum += (torque - Cross(WorldCentreOfMass(), force)) * h;
      filteredForce = force * 0.02f + filteredForce * 0.98f;
      filteredAngularVelocity = lastAngularVelocity * 0.02f + filteredAngularVelocity * 0.98f;
    }
    // Only the owner dents a car: a car driven elsewhere takes its owner's
    // impacts from the packets, so every machine shows the same damage.
    if (!remote) RecordImpacts(this, slot);
    fuel = fuel - used > 0.0f ? fuel - used : 0.0f;
    fuelUsed = used;
    steeringTorqueSum *= 0.05f;
  } else {
    engine.clutchEngagement = clutchTarget;
    interpolatedSteeringTarget = newSteeringTarget;
    SetSteeringToTarget();
    Vec3 torque = aeroTorque;
    engine.clutchTorque = engine.ClutchTorque();
    // Gear 1 is neutral. In neutral or with the clutch at most half engaged the engine runs
    // freely, otherwise it turns locked to the drivetrain.
    if (gear == 1 || engine.clutchEngagement <= 0.5f) {
      engine.Step(dt, &enginePower, &engineTorque);
      engine.gearboxAngle = engine.crankAngle;
    } else {
      engine.StepLocked(dt, &enginePower);
    }
    AdvanceSubStep(dt, &lastAngularVelocity);
    Interpolate(this, 0.0f, 1.0f);
    InterpolateBody(this, 0.0f, 1.0f);
    UpdateDrivetrain(dt, 1, gravity);
    ComputeContactForces(dt);
    Vec3 force;
    SumForces(this, gravity, &force, &torque);
    forceSum = force;
    torqueSum = torque;
    velocity += force * (dt / mass);
    angularMomentum += (torque - Cross(WorldCentreOfMass(), force)) * dt;
    filteredForce = force * 0.1f + filteredForce * 0.9f;
    filteredAngularVelocity = lastAngularVelocity * 0.1f + filteredAngularVelocity * 0.9f;
    // Simple physics burns no fuel, so ApplyDisplacement has none to add.
    fuelUsed = 0.0f;
  }

  ApplyDisplacement();
  // A resimulated step ends with the motion; marks, smoke, flags, packets and track progress are
  // not repeated for it.
  if (Resimulating) return;

  punctureCount = 0;
  for (int i = 0; i < wheelCount; ++i) MarksAndSmoke(this, wheels[i], dt);

  speed = Length(velocity);
  // The smoothed acceleration, which the yellow flag check uses to look ahead.
  if (mass > 0.0f) accelerationFilter = accelerationFilter * 0.94f + forceSum * (0.06f / mass);
  UpdateFlagWarnings(slot);
  if (!remote) Reorthonormalise(&orientation);
  RescueFromOutOfWorld(this);

  if (Online() && slot && !pitRequest) {
    int m = inPitStop ? 255 : 1023;
    RaceSession* session = CurrentRaceSession;
    int index = session ? (int)(slot - session->slots) : 0;
    int count = session && session->slotCount > 0 ? session->slotCount : 1;
    // Besides new punctures, the wheel state goes out every 1024 steps, or every 256 in a pit
    // stop. Slots take turns: of four, they send at counts 0, 255, 511 and 767, which keeps the
    // packets from bunching.
    if ((punctureCount != puncturesBefore || (stepCounter & m) == index * m / count) && NoVoteActionPendingHook()) {
      uint8_t record[52];
      PackWheelState(record, slot->info.playerId);
      SendGamePacketHook(record, 52);
    }
  }

  float weight = mass * 9.81f;
  if (weight > 0.0f) {
    gForces = {Dot(Column(orientation, 0), filteredForce) / weight, Dot(Column(orientation, 1), filteredForce) / weight,
               Dot(Column(orientation, 2), filteredForce) / weight};
  }
  UpdateTrackProgress(dt);
  if (CurrentRaceSession && CurrentRaceSession->timesHotLaps && !FewWheelsOffTrack())
    RaceSession::InvalidateHotLap(CurrentRaceSession, HOT_LAP_GROUND);
}

// Slot 8.
void Car::ApplyDisplacement() {
  if (parked) return;
  float distance = Length(stepDisplacement);
  // Kept for the next step, where CollideWithShape counts the probe distances down by it.
  stepDistance = MetresToFixed(distance);
  if (!remote) {
    if (!raceStarted) preStartDistance += distance;
    distanceAccumulator += stepDistance;
    // Fuel is gathered in hundredths with 16 fraction bits, distance in metres with the same.
    fuelAccumulator += RoundToInt((double)fuelUsed * 6553600.0);
    // A report is due at 2048 m or 192 fuel units, whichever comes first.
    if (distanceAccumulator >= 0x8000000 || fuelAccumulator >= 0xC00000) {
      // A total of twice its limit or more is thrown away rather than reported.
      if (distanceAccumulator >= 0x10000000) distanceAccumulator = 0;
      if (fuelAccumulator >= 0x1800000) fuelAccumulator = 0;
      int distanceUnits = distanceAccumulator >> 16 < 2048 ? distanceAccumulator >> 16 : 2048;
      int fuelUnits = fuelAccumulator >> 16 < 192 ? fuelAccumulator >> 16 : 192;
      // Only whole units are taken off, so fractions carry over: 1500.5 m and 192.25 units report
      // 1500 and 192 and leave 0.5 and 0.25. This happens whether or not a packet is sent.
      distanceAccumulator -= distanceUnits << 16;
      fuelAccumulator -= fuelUnits << 16;
      DriverSlot* slot = FindDriverSlot();
      if (Online() && !MultiplayerReplayPlaying && slot && slot->info.kind == 0) {
        uint8_t packet[4] = {48, (uint8_t)fuelUnits, (uint8_t)(distanceUnits & 0xFF), (uint8_t)(distanceUnits >> 8)};
        SendToHostHook(packet, 4);
      }
    }
  }
  PhysicsObject::ApplyDisplacement();
  for (int i = 0; i < wheelCount; ++i) {
    Wheel& w = wheels[i];
    // These points are relative to the car's position, which has just moved. Shifting them back by
    // the same amount keeps them fixed in the world.
    w.contactPoint -= stepDisplacement;
    w.softAnchor -= stepDisplacement;
    w.previousCentre -= stepDisplacement;
    w.sideAnchor -= stepDisplacement;
    w.tyrePlanePoint -= stepDisplacement;
    w.sidePlanePoint -= stepDisplacement;
  }
}

void Car::StepToClock() {
  ownClockTarget += FrameStepMs;
  // At most 100 ms are caught up, so a frame of 250 ms runs ten steps and drops the rest instead
  // of stalling the next frame.
  if (ownClock < ownClockTarget - 100) ownClock = ownClockTarget - 100;
  float gravity = CurrentWorld ? CurrentWorld->gravity : -9.81f;
  while (ownClock < ownClockTarget) {
    // The order matters: preparation clears the sums and sets the probes, and Integrate comes last
    // to use the contacts.
    CollideWithTrack(0.01f);
    Step(0.01f, 0);
    Integrate(0.01f, gravity);
    ownClock += 10;
    ++stepCounter;
  }
}
