// The rigid body of everything that moves in the world: cars, the part
// bodies of animated models and the bodies of movable track objects.
//
// A body holds its mass properties, a 16.16 position with a float
// orientation, contact points on its surface joined into triangular faces,
// and the state of one 0.01 s step. Collision is found once a step by
// casting, for every contact point, a ray from the predicted centre of mass
// to the point's predicted place; whatever the ray crosses first (a track
// surface, another body's face, the ground plane z = 0) is the point's
// contact plane. Contacts are penalty springs: a spring-damper on the depth
// and a tangential spring to a friction anchor that slides at the friction
// limit. The step is integrated in 20 sub-steps across which the contact
// planes are interpolated from the previous step's to this step's.
//
// Units: metres, kilograms, seconds, newtons; z up. Positions are Fixed,
// everything else single-precision float.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "vehicle/vec3.h"

class PhysicsObject;
class PlacedObject;
class TrackObject;
struct TrackTexture;

enum PhysicsKinds {
  PHYSICS_PLAIN = 0,
  PHYSICS_CAR = 1,
  PHYSICS_PART_BODY = 2,
};

// The ray cast of one contact point (or wheel) for one step.
struct ProbeRay {
  FixedVector origin;       // the point's predicted world position
  FixedVector ray;          // from the predicted centre of mass to that point
  FixedVector hitPoint;
  Vec3 hitNormal;
  const TrackTexture* hitSurface;  // what a track object's probe hit, or null
  PhysicsObject* hitObject;        // the body whose face was hit, or null
  // How far back from the origin toward the centre of mass the crossing
  // lies, 0..1 (16.16); a larger fraction wins.
  Fixed hitFraction;
  uint32_t timingLine;      // written by strip probes that carry a timing line

  void Clear();
  // Tests the probe against the ground plane z = 0.
  void TestGroundPlane();
};

enum ContactStates {
  CONTACT_NONE = 0,
  CONTACT_DEEPENING = 1,
  CONTACT_HELD = 2,    // depth held or decreasing
};

// One point of a body's surface.
struct ContactPoint {
  Vec3 local;             // position in body coordinates
  Vec3 force;             // world: normal plus friction force of the last sub-step
  Vec3 anchor;            // friction anchor, relative to the body's 16.16 position
  float previousDepth;    // m
  uint8_t state;          // CONTACT_...
  uint8_t sliding;        // the friction force reached its limit in the last sub-step
  uint8_t touching;       // 0 no contact plane, 1 contact plane, 2 on a soft surface
  ProbeRay probe;
  // Contact plane point of the previous step, this step and the current
  // sub-step, relative to the body's 16.16 position.
  Vec3 previousPlanePoint, planePoint, subStepPlanePoint;
  float previousFriction, frictionFactor, subStepFriction;
  Vec3 previousNormal, normal, subStepNormal;

  // Zeroes everything but the local position.
  void Clear();
};

// One triangle of a body's surface, counter-clockwise seen from the side its
// normal points to.
struct HullFace {
  Vec3 localNormal;
  Vec3 worldNormal;       // refreshed from the predicted orientation every step
  ContactPoint* vertex[3];
};

class PhysicsObject {
 public:
  PhysicsObject();
  PhysicsObject(const PhysicsObject&) = delete;
  PhysicsObject& operator=(const PhysicsObject&) = delete;

  // The eight operations of a step, in slot order; the car overrides all
  // eight and calls these from its own.
  virtual int TypeId();
  // Probes the points against a track object; which points probe depends on
  // where they lie: above the centre of mass (first flag), else at positive
  // local y (second), else the third.
  virtual void CollideWithShape(TrackObject* shape, int flagAbove, int flagSide, int flagOtherSide);
  // Tests this body's points that move toward the other against its faces;
  // direction is the other's predicted position minus this one's.
  virtual void CollideWithObject(PhysicsObject* other, const FixedVector& direction);
  virtual void CollideWithGroundPlane();
  virtual void UpdateContacts();
  // The 20 sub-steps of one step, the sleep test and the displacement.
  virtual void Integrate(float dt, float gravity);
  // Step preparation: received impulses, posts, prediction, probe rays.
  virtual void CollideWithTrack(float dt);
  virtual void ApplyDisplacement();
  // The owner frees the point arrays (FreePoints or DetachPoints) first.
  virtual ~PhysicsObject();

  void InitBase(int collides, int isAwake, PlacedObject* ownerObject);
  void ResetMotion();
  // The point and face arrays are allocated with new[] by whoever builds the
  // body; FreePoints deletes them, DetachPoints forgets them.
  void FreePoints();
  void DetachPoints();
  void ComputeExtents();
  // Mass, centre of mass and inertia of the faces taken as a thin shell of
  // the surface density (kg/m^2), and the bounding radius. 0 when they give
  // no usable body (no mass, or an inertia tensor too near singular to
  // invert); the fields are then not to be used.
  int ComputeMassProperties(float density);
  // 1 when the other body's centre or one of its points lies inside this
  // body's plan extents box; height is not tested.
  int MayTouch(PhysicsObject* other);
  void RayTestFaces(const FixedVector& origin, const FixedVector& ray, ProbeRay* probe);
  // The collision step: surfaces or the ground plane, other bodies, then
  // UpdateContacts. flag: cars gather their nearby-object lists.
  void Step(float dt, int flag);
  // lastSubStep 0: a sub-step that another follows in this step; the
  // anchor of a point without a contact plane is then left for the last.
  void ComputeContactForces(float h, int lastSubStep = 1);
  // spin: the angular velocity, when the caller has it from a body that has
  // not changed since.
  void AdvanceSubStep(float h, Vec3* angularVelocity, const Vec3* spin = nullptr);
  // The angle AdvanceSubStep(h) would turn the body by now, and the angular
  // velocity it turns with.
  float TurnAngle(float h, Vec3* spin) const;
  // Keeps the sine and cosine of a turn angle, worked out ahead (with
  // another angle's), for AdvanceSubStep to take while its angle has the
  // same bits.
  void KeepTurn(float angle, double sine, double cosine);

  // World-space angular velocity from the angular momentum.
  Vec3 AngularVelocity() const;
  // The centre of mass in world axes relative to the reference point.
  Vec3 WorldCentreOfMass() const { return MatMul(orientation, centreOfMass); }

  uint8_t collidesWithObjects = 0;  // tests its points against other bodies; woken by them
  uint8_t awake = 0;
  uint8_t touched = 0;      // a moving body touched it this step: it evaluates its forces
  uint8_t enabled = 1;      // a disabled body is skipped by the collision step
  int32_t restCounter = 0;  // seconds counted by the physics list while displaced
  float boundingRadius = 0.0f;  // reference point to the farthest contact point
  float mass = 0.0f;
  // Local extents over the contact points; the box always holds the origin.
  float maxY = 0.0f, minY = 0.0f, maxX = 0.0f, minX = 0.0f;
  Vec3 centreOfMass = {0, 0, 0};  // local, relative to the reference point
  FloatMatrix inertia = {};         // about the centre of mass, local axes
  FloatMatrix inverseInertia = {};
  FixedVector position = {0, 0, 0};  // the reference point, world
  FloatMatrix orientation = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};  // world = orientation x local
  Vec3 stepDisplacement = {0, 0, 0};  // movement of the reference point within the step
  Vec3 velocity = {0, 0, 0};          // of the centre of mass
  Vec3 angularMomentum = {0, 0, 0};   // about the centre of mass, world axes
  FixedVector predictedPosition = {0, 0, 0};
  FloatMatrix predictedOrientation = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  Vec3 forceSum = {0, 0, 0};
  Vec3 torqueSum = {0, 0, 0};         // about the reference point
  // What other bodies' contacts and posts did to this body during the step,
  // applied at the start of its next step (angular about the reference point).
  Vec3 receivedLinearImpulse = {0, 0, 0};
  Vec3 receivedAngularImpulse = {0, 0, 0};
  float stiffness = 0.0f;   // k, N/m
  float friction = 0.0f;    // coefficient
  float damping = 0.0f;     // c, N s/m
  int32_t pointCount = 0;
  ContactPoint* points = nullptr;
  int32_t faceCount = 0;
  HullFace* faces = nullptr;
  PlacedObject* owner = nullptr;  // the track object whose body this is, or null
  // The kept turn: its angle's bits, its cosine and sine as the rotation
  // takes them.
  uint8_t turnKept = 0;
  uint32_t turnBits = 0;
  float turnCos = 1.0f, turnSin = 0.0f;
};
