/*
 * Simulates a rigid body as a hull of points and faces held up by spring and damper contacts. A
 * step takes three passes over all listed bodies: CollideWithTrack takes in the impulses received
 * from others and predicts the end of the step, Step looks for hits along each point's probe and
 * turns them into contacts, and Integrate moves the body through 20 sub-steps. The passes cannot
 * be interleaved, because Step tests against the other bodies' predicted probes and Integrate
 * leaves impulses in them for their next CollideWithTrack. Contact places are kept relative to
 * position, so they have to be shifted whenever position moves.
 */
#include "vehicle/physicsobject.h"

#include <cmath>
#include <cstring>

#include "state/gamehooks.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "vehicle/car.h"
#include "vehicle/physicslist.h"
#include "vehicle/vehicleglobals.h"
#include "world/layout.h"
#include "world/placedobject.h"
#include "world/tracktexture.h"
#include "world/world.h"

namespace {

// Surface objects or posts taken under one body in one step; the rest are
// ignored for that step.
constexpr int MAX_NEAR_OBJECTS = 64;
// A body with an owner sleeps at or below this squared speed (m^2/s^2).
constexpr float SLEEP_SPEED_SQ = 0.0004f;
// Rotations smaller than this (radians) within a step or sub-step are not made.
constexpr float ROTATION_THRESHOLD = 0.00001f;
// A ray whose component along a normal is not below this (Fixed, -1/1024 m)
// is taken as parallel to the plane and finds no contact there.
constexpr Fixed PARALLEL_LIMIT = -64;
// Contact normal rates are clamped to this, m/s.
constexpr float MAX_DEPTH_RATE = 4.0f;
constexpr int SUB_STEPS = 20;
// Surface kinds of walls; three wall contacts in one step spoil a hot lap.
constexpr int SURFACE_WALL_A = 6;
constexpr int SURFACE_WALL_B = 10;

bool SessionTimesHotLaps() { return CurrentRaceSession && CurrentRaceSession->timesHotLaps; }

Vec3 Divide(Vec3 v, float d) { return {v.x / d, v.y / d, v.z / d}; }

// Collects, in cell order (rows, then columns), without duplicates and at
// most MAX_NEAR_OBJECTS, the objects of the map squares under the square
// around (x, y) with half side radius whose plan box overlaps that square:
// surface objects by their bounds, or posts by their probe reach.
int CollectSquareObjects(World* world, Fixed x, Fixed y, Fixed radius, bool posts, TrackObject** found) {
  int c0, c1, r0, r1;
  // A square outside the grid gives 0 objects, which makes Step fall back to the ground plane.
  if (!world->GridCellRange(&c0, &c1, &r0, &r1, x, y, radius)) return 0;
  // The bounds are 64-bit so that adding the radius near the end of the Fixed range cannot wrap
  // round.
  int64_t lowX = (int64_t)x - radius, highX = (int64_t)x + radius;
  int64_t lowY = (int64_t)y - radius, highY = (int64_t)y + radius;
  int count = 0;
  for (int row = r0; row <= r1; ++row) {
    for (int column = c0; column <= c1; ++column) {
      const MapSquare& square = world->squares[column + GRID_SIZE * row];
      int n = posts ? square.probeCount : square.surfaceCount;
      TrackObject** list = posts ? square.probes : square.surfaces;
      for (int i = 0; i < n; ++i) {
        TrackObject* object = list[i];
        bool overlaps;
        if (posts) {
          // The reach is in centimetres, and 655 is about 65536 / 100: a reach of 30 becomes
          // 19650, just under 0.3 m.
          int64_t reach = (int64_t)object->probeReach * 655;
          overlaps = object->x - reach <= highX && object->x + reach >= lowX && object->y - reach <= highY &&
                     object->y + reach >= lowY;
        } else {
          overlaps = object->minX <= highX && object->maxX >= lowX && object->minY <= highY && object->maxY >= lowY;
        }
        if (!overlaps) continue;
        // An object can be listed in several map squares. Taken twice, a post would push the body
        // twice.
        bool listed = false;
        for (int j = 0; j < count && !listed; ++j) listed = found[j] == object;
        if (listed) continue;
        if (count == MAX_NEAR_OBJECTS) return count;
        found[count++] = object;
      }
    }
  }
  return count;
}

// Fixed cross product of two vectors (each component one 64-bit sum shifted).
FixedVector FixedCross(const FixedVector& a, const FixedVector& b) {
  return {FixedShiftSum(FixedProduct(a.y, b.z) - FixedProduct(a.z, b.y)),
          FixedShiftSum(FixedProduct(a.z, b.x) - FixedProduct(a.x, b.z)),
          FixedShiftSum(FixedProduct(a.x, b.y) - FixedProduct(a.y, b.x))};
}

}  // namespace

// A hitFraction of 0 means no hit. The tests here accept only a larger fraction, so a probe has to
// be cleared before each new search. The members must stay plain data for the memset.
void ProbeRay::Clear() { memset(this, 0, sizeof *this); }

// The ray runs from the centre of mass to the hull point, and origin is the point itself. The
// plane is hit when the point is below z = 0 and the centre above it. With origin.z at -0.1 m and
// ray.z at -0.5 m the fraction is 0.2, the share of the ray that is under the ground. The hit
// point lies straight above the hull point, not on the ray.
void ProbeRay::TestGroundPlane() {
  if (!(ray.z < PARALLEL_LIMIT && origin.z < 0 && origin.z > ray.z)) return;
  Fixed fraction = FixedDiv(origin.z, ray.z);
  if (fraction <= hitFraction) return;
  hitPoint = {origin.x, origin.y, 0};
  hitNormal = {0.0f, 0.0f, 1.0f};
  hitSurface = nullptr;
  hitObject = nullptr;
  hitFraction = fraction;
}

// The local place is the body's shape and survives. The rest is contact history, which would be
// wrong after the body is put elsewhere.
void ContactPoint::Clear() {
  Vec3 keep = local;
  memset(this, 0, sizeof *this);
  local = keep;
}

PhysicsObject::PhysicsObject() = default;
PhysicsObject::~PhysicsObject() = default;

int PhysicsObject::TypeId() { return PHYSICS_PLAIN; }

// Leaves the body without mass. CollideWithTrack and Integrate divide by mass, so
// ComputeMassProperties has to succeed before the body is stepped.
void PhysicsObject::InitBase(int collides, int isAwake, PlacedObject* ownerObject) {
  collidesWithObjects = (uint8_t)(collides != 0);
  awake = (uint8_t)(isAwake != 0);
  owner = ownerObject;
  centreOfMass = {0, 0, 0};
  inertia = {};
  mass = 0.0f;
}

// Stops the body where it stands, leaving position, orientation and awake as they are. The
// orientation must be set beforehand, as the face normals are turned by it here.
void PhysicsObject::ResetMotion() {
  touched = 0;
  enabled = 1;
  restCounter = 0;
  stepDisplacement = {0, 0, 0};
  velocity = {0, 0, 0};
  angularMomentum = {0, 0, 0};
  receivedLinearImpulse = {0, 0, 0};
  receivedAngularImpulse = {0, 0, 0};
  for (int i = 0; i < pointCount; ++i) points[i].Clear();
  for (int i = 0; i < faceCount; ++i) faces[i].worldNormal = MatMul(orientation, faces[i].localNormal);
}

void PhysicsObject::FreePoints() {
  delete[] points;
  delete[] faces;
  DetachPoints();
}

// Forgets the arrays without freeing them, so another holder must own them by then. FreePoints
// ends with it, which makes a second FreePoints harmless.
void PhysicsObject::DetachPoints() {
  points = nullptr;
  faces = nullptr;
  pointCount = 0;
  faceCount = 0;
}

// The extents start at 0 rather than at the first point, so the rectangle always includes the
// local origin. MayTouch tests in the same local x and y.
void PhysicsObject::ComputeExtents() {
  maxY = minY = maxX = minX = 0.0f;
  for (int i = 0; i < pointCount; ++i) {
    const Vec3& p = points[i].local;
    if (p.y > maxY) maxY = p.y;
    if (p.y < minY) minY = p.y;
    if (p.x > maxX) maxX = p.x;
    if (p.x < minX) minX = p.x;
  }
}

// The density is mass per area: a face of area 1 at density 10 weighs 10. The faces and the local
// places of the points must be set first. Returns 0 with a zero inverse inertia when the hull
// cannot turn as a body; mass, centre of mass, inertia and bounding radius are written even then.
int PhysicsObject::ComputeMassProperties(float density) {
  // Pass 1: mass and centre of mass of the faces as a thin shell.
  float total = 0.0f;
  Vec3 moment = {0, 0, 0};
  const float third = 1.0f / 3.0f;
  for (int f = 0; f < faceCount; ++f) {
    Vec3 a = faces[f].vertex[0]->local, b = faces[f].vertex[1]->local, c = faces[f].vertex[2]->local;
    float faceMass = 0.5f * Length(Cross(b - a, c - a)) * density;
    Vec3 centroid = (a + b + c) * third;
    total += faceMass;
    moment += centroid * faceMass;
  }
  mass = total;
  centreOfMass = total > 0.0f ? Divide(moment, total) : Vec3{0, 0, 0};

  // Pass 2: inertia about the local origin: each face as its mass at its
  // centroid plus the uniform-triangle terms about the centroid.
  float ixx = 0, iyy = 0, izz = 0, ixy = 0, ixz = 0, iyz = 0;
  for (int f = 0; f < faceCount; ++f) {
    Vec3 a = faces[f].vertex[0]->local, b = faces[f].vertex[1]->local, c = faces[f].vertex[2]->local;
    float m = 0.5f * Length(Cross(b - a, c - a)) * density;
    Vec3 g = (a + b + c) * third;
    Vec3 p = a - g, q = b - g, s = c - g;
    // (p^2 + q^2 + s^2 - pq - ps - qs) of one axis, and its bilinear form
    // for a pair of axes.
    auto own = [](float p1, float q1, float s1) {
      // The corners are relative to the centroid and so sum to zero, which makes this 1.5 times
      // the sum of the squares. Divided by the 18 below, that is the m / 12 of a uniform triangle.
      return p1 * p1 + q1 * q1 + s1 * s1 - p1 * q1 - p1 * s1 - q1 * s1;
    };
    auto pair = [](float p1, float q1, float s1, float p2, float q2, float s2) {
      return p1 * p2 + q1 * q2 + s1 * s2 - 0.5f * (p1 * q2 + q1 * p2) - 0.5f * (p1 * s2 + s1 * p2) -
             0.5f * (q1 * s2 + s1 * q2);
    };
    float tx = own(p.x, q.x, s.x), ty = own(p.y, q.y, s.y), tz = own(p.z, q.z, s.z);
    float k = m / 18.0f;
    ixx += m * (g.y * g.y + g.z * g.z) + k * (ty + tz);
    iyy += m * (g.x * g.x + g.z * g.z) + k * (tx + tz);
    izz += m * (g.x * g.x + g.y * g.y) + k * (tx + ty);
    ixy -= m * g.x * g.y + k * pair(p.x, q.x, s.x, p.y, q.y, s.y);
    ixz -= m * g.x * g.z + k * pair(p.x, q.x, s.x, p.z, q.z, s.z);
    iyz -= m * g.y * g.z + k * pair(p.y, q.y, s.y, p.z, q.z, s.z);
  }
  // Moved to the centre of mass (parallel axes).
  Vec3 cm = centreOfMass;
  // The off-diagonal entries hold negated products, so their correction is added where that of the
  // diagonal ones is subtracted.
  ixx -= total * (cm.y * cm.y + cm.z * cm.z);
  iyy -= total * (cm.x * cm.x + cm.z * cm.z);
  izz -= total * (cm.x * cm.x + cm.y * cm.y);
  ixy += total * cm.x * cm.y;
  ixz += total * cm.x * cm.z;
  iyz += total * cm.y * cm.z;
  inertia = {{ixx, ixy, ixz, ixy, iyy, iyz, ixz, iyz, izz}};

  // Inverse by cofactors.
  const float* e = inertia.m;
  float c00 = e[4] * e[8] - e[5] * e[7];
  float c01 = e[5] * e[6] - e[3] * e[8];
  float c02 = e[3] * e[7] - e[4] * e[6];
  float det = e[0] * c00 + e[1] * c01 + e[2] * c02;
  // Comparing against the cube makes the test below independent of the body's size. Principal
  // moments of 1, 1 and 0.0000001 have a determinant of 0.0000001, under the limit of 0.000001,
  // and are refused.
  float largest = fmaxf(ixx, fmaxf(iyy, izz));

  // Measured from the local origin, not from the centre of mass, because the distance tests use
  // predictedPosition as the middle of the sphere.
  boundingRadius = 0.0f;
  for (int i = 0; i < pointCount; ++i) {
    float r = Length(points[i].local);
    if (r > boundingRadius) boundingRadius = r;
  }

  // A body needs mass and an inertia tensor that inverts: a tensor whose
  // determinant is tiny against its largest moment cubed (a hull flat as a
  // line, or rounding noise of one) would give wild spins.
  if (!(total > 0.0f) || !std::isfinite(total) || !(largest > 0.0f) ||
      !(det > 1e-6f * largest * largest * largest) || !std::isfinite(det)) {
    inverseInertia = {};
    return 0;
  }
  float inv = 1.0f / det;
  inverseInertia = {{c00 * inv, (e[2] * e[7] - e[1] * e[8]) * inv, (e[1] * e[5] - e[2] * e[4]) * inv,
                     c01 * inv, (e[0] * e[8] - e[2] * e[6]) * inv, (e[2] * e[3] - e[0] * e[5]) * inv,
                     c02 * inv, (e[1] * e[6] - e[0] * e[7]) * inv, (e[0] * e[4] - e[1] * e[3]) * inv}};
  return 1;
}

// The inverse inertia is constant only in the body's own axes, so the momentum is turned into
// them, multiplied, and the result turned back to world axes.
Vec3 PhysicsObject::AngularVelocity() const {
  return MatMul(orientation, MatMul(inverseInertia, MatMulTransposed(orientation, angularMomentum)));
}

// Returns 0 only when all the tested places of the other body lie beyond one and the same side of
// this body's x and y extents; height is not looked at. A hull with one point beyond the largest y
// and another level with this body may touch. A 1 is no proof of contact, which is why Step asks
// in both directions.
int PhysicsObject::MayTouch(PhysicsObject* other) {
  // Side bits: beyond the largest y, below the smallest y, beyond the
  // largest x, below the smallest x. A bit goes as soon as one of the
  // other's places is not beyond that side.
  int bits = 15;
  auto clears = [&](const FixedVector& place) {
    Vec3 d = FixedDifference(place, predictedPosition);
    const float* m = orientation.m;
    float lx = m[0] * d.x + m[3] * d.y + m[6] * d.z;
    float ly = m[1] * d.x + m[4] * d.y + m[7] * d.z;
    if (!(ly > maxY)) bits &= ~1;
    if (!(ly < minY)) bits &= ~2;
    if (!(lx > maxX)) bits &= ~4;
    if (!(lx < minX)) bits &= ~8;
    return bits == 0;
  };
  if (clears(other->predictedPosition)) return 1;
  for (int i = 0; i < other->pointCount; ++i)
    if (clears(other->points[i].probe.origin)) return 1;
  return 0;
}

// Looks for the face the ray passes through from outside: origin lies behind the face plane and
// origin minus ray in front of it. The fraction counts back from origin along the ray, and the
// largest one wins, also over a hit the probe already holds. The face corners are read from the
// probes of the last prediction.
void PhysicsObject::RayTestFaces(const FixedVector& origin, const FixedVector& ray, ProbeRay* probe) {
  for (int f = 0; f < faceCount; ++f) {
    const HullFace& face = faces[f];
    const FixedVector& a = face.vertex[0]->probe.origin;
    const FixedVector& b = face.vertex[1]->probe.origin;
    const FixedVector& c = face.vertex[2]->probe.origin;
    FixedVector n = ToFixed(face.worldNormal);
    Fixed denominator = FixedDot(n, ray);
    if (!(denominator < PARALLEL_LIMIT)) continue;
    Fixed numerator = FixedDot(n, FixedVectorSub(origin, a));
    if (!(numerator < 0 && numerator > denominator)) continue;
    Fixed fraction = FixedDiv(numerator, denominator);
    if (!(fraction > probe->hitFraction)) continue;
    FixedVector hit = {FixedSub(origin.x, FixedMul(fraction, ray.x)), FixedSub(origin.y, FixedMul(fraction, ray.y)),
                       FixedSub(origin.z, FixedMul(fraction, ray.z))};
    const FixedVector* corner[3] = {&a, &b, &c};
    bool inside = true;
    // The hit is inside when it lies on the inner side of all three edges, which relies on the
    // corners running counter-clockwise around the normal. A hit exactly on an edge does not
    // count.
    for (int e = 0; e < 3 && inside; ++e) {
      const FixedVector& start = *corner[e];
      const FixedVector& end = *corner[(e + 1) % 3];
      FixedVector edgeCross = FixedCross(FixedVectorSub(end, start), FixedVectorSub(hit, start));
      inside = FixedDot(edgeCross, n) > 0;
    }
    if (!inside) continue;
    probe->hitNormal = face.worldNormal;
    probe->hitPoint = hit;
    probe->hitSurface = nullptr;
    probe->hitObject = this;
    probe->hitFraction = fraction;
  }
}

// Prepares the step: pushes the body off posts, applies the impulses received since the last step,
// predicts the end of the step and lays out the probes for Step. Surfaces and other bodies are not
// tested here.
void PhysicsObject::CollideWithTrack(float dt) {
  // A sleeping body nobody touched keeps its last prediction, so other bodies can still test
  // against its faces. Only the references to what it hit are dropped.
  if (!awake && !touched) {
    for (int i = 0; i < pointCount; ++i) {
      points[i].probe.hitSurface = nullptr;
      points[i].probe.hitObject = nullptr;
    }
    return;
  }
  touched = 0;

  // Posts: vertical cylinders of unlimited height, pushing the body out.
  World* world = CurrentWorld;
  if (world && awake) {
    TrackObject* posts[MAX_NEAR_OBJECTS];
    int postCount = CollectSquareObjects(world, position.x, position.y, MetresToFixed(boundingRadius), true, posts);
    for (int i = 0; i < postCount; ++i) {
      TrackObject* post = posts[i];
      float r = (float)post->probeReach * 0.01f;
      float reach = r + boundingRadius;
      FixedVector centre = FixedVectorAdd(position, ToFixed(WorldCentreOfMass()));
      float dx = FixedToMetres(FixedSub(centre.x, post->x));
      float dy = FixedToMetres(FixedSub(centre.y, post->y));
      float distanceSq = dx * dx + dy * dy;
      // A centre within 1 cm of the post's axis gives no usable direction to push in.
      if (distanceSq <= 0.0001f) continue;
      float distance = sqrtf(distanceSq);
      float ux = dx / distance, uy = dy / distance;
      FixedVector ray = {MetresToFixed(reach * ux), MetresToFixed(reach * uy), 0};
      ProbeRay probe;
      probe.Clear();
      // The ray is cast from the centre of mass towards the post, so hitFraction times reach is
      // how far the hull extends on that side.
      RayTestFaces(centre, ray, &probe);
      if (probe.hitFraction <= 0) continue;
      Vec3 n = probe.hitNormal;
      float s = n.x * ux + n.y * uy;
      if (!(s < 0.0f)) continue;
      // With the hull reaching 0.5 m towards the post, a post radius of 0.1 m and 0.55 m between
      // the axes, a face met squarely is 0.05 m deep. A slanted face meets the round post earlier,
      // hence the division, which at most doubles the radius.
      float penetration = FixedToMetres(probe.hitFraction) * reach - distance + r / fmaxf(-s, 0.5f);
      if (!(penetration > 0.0f)) continue;
      Vec3 u = {ux, uy, 0.0f};
      Vec3 impulse = n * (penetration * stiffness * dt) + u * (damping * dt * (ux * velocity.x + uy * velocity.y));
      receivedLinearImpulse -= impulse;
      receivedAngularImpulse += Cross(FixedDifference(probe.hitPoint, position), -impulse);
    }
  }

  // What others did to this body during the last step.
  velocity += Divide(receivedLinearImpulse, mass);
  // The received moments are about the body's origin, while angularMomentum is about the centre of
  // mass. The cross product makes the change between the two.
  angularMomentum += receivedAngularImpulse + Cross(receivedLinearImpulse, WorldCentreOfMass());
  receivedLinearImpulse = {0, 0, 0};
  receivedAngularImpulse = {0, 0, 0};

  // Prediction of the end of the step, turning about the centre of mass.
  predictedPosition = {FixedAdd(position.x, MetresToFixed(dt * velocity.x)),
                       FixedAdd(position.y, MetresToFixed(dt * velocity.y)),
                       FixedAdd(position.z, MetresToFixed(dt * velocity.z))};
  Vec3 turn = dt * AngularVelocity();
  float angle = Length(turn);
  if (angle <= ROTATION_THRESHOLD) {
    predictedOrientation = orientation;
  } else {
    predictedOrientation = MatMul(AxisAngleMatrix(Divide(turn, angle), angle), orientation);
    // The rotation was made about the local origin. The shift brings the centre of mass back to
    // where the velocity alone puts it.
    Vec3 shift = WorldCentreOfMass() - MatMul(predictedOrientation, centreOfMass);
    predictedPosition = FixedVectorAdd(predictedPosition, ToFixed(shift));
  }
  stepDisplacement = {0, 0, 0};

  FixedVector centre = ToFixed(MatMul(predictedOrientation, centreOfMass));
  for (int i = 0; i < pointCount; ++i) {
    ProbeRay& probe = points[i].probe;
    probe.Clear();
    FixedVector local = ToFixed(MatMul(predictedOrientation, points[i].local));
    probe.origin = FixedVectorAdd(predictedPosition, local);
    probe.ray = FixedVectorSub(local, centre);
  }
  for (int i = 0; i < faceCount; ++i) faces[i].worldNormal = MatMul(predictedOrientation, faces[i].localNormal);
}

// Finds this step's contacts. CollideWithTrack must have run for every listed body first, as the
// probes and face normals of both sides are read here. Without a world the body meets only the
// plane at height 0.
void PhysicsObject::Step(float dt, int flag) {
  (void)dt;
  if (!enabled) return;
  World* world = CurrentWorld;
  if (!world) {
    CollideWithGroundPlane();
    UpdateContacts();
    return;
  }
  Fixed radius = MetresToFixed(boundingRadius);
  TrackObject* surfaces[MAX_NEAR_OBJECTS];
  int surfaceCount = CollectSquareObjects(world, predictedPosition.x, predictedPosition.y, radius, false, surfaces);
  bool gather = flag && SteppingCar;
  if (gather) SteppingCar->ClearNearbyObjects();
  if (surfaceCount == 0) {
    CollideWithGroundPlane();
  } else {
    for (int i = 0; i < surfaceCount; ++i) {
      if (!surfaces[i]->PointTest(predictedPosition.x, predictedPosition.y, radius)) continue;
      CollideWithShape(surfaces[i], 1, 1, 1);
      if (gather) SteppingCar->AddNearbyObject(surfaces[i]);
    }
  }

  // Tests only this body's points against the other's faces; the reverse is done in the other
  // body's own Step.
  PhysicsList* list = CurrentPhysicsList;
  if (list && !Resimulating && collidesWithObjects) {
    for (int i = 0; i < list->count; ++i) {
      PhysicsObject* other = list->objects[i];
      if (other == this || !other->enabled) continue;
      if (!awake && !other->awake) continue;
      if (!(FixedDistance(other->predictedPosition, predictedPosition) < boundingRadius + other->boundingRadius))
        continue;
      if (!MayTouch(other) || !other->MayTouch(this)) continue;
      CollideWithObject(other, FixedVectorSub(other->predictedPosition, predictedPosition));
    }
  }
  UpdateContacts();
}

void PhysicsObject::CollideWithShape(TrackObject* shape, int flagAbove, int flagSide, int flagOtherSide) {
  for (int i = 0; i < pointCount; ++i) {
    ContactPoint& p = points[i];
    int flag = p.local.z > centreOfMass.z ? flagAbove : p.local.y > 0.0f ? flagSide : flagOtherSide;
    if (flag) shape->Probe(p.probe.origin, p.probe.ray, &p.probe, nullptr, nullptr, nullptr);
  }
}

void PhysicsObject::CollideWithObject(PhysicsObject* other, const FixedVector& direction) {
  for (int i = 0; i < pointCount; ++i) {
    ProbeRay& probe = points[i].probe;
    // Points on the far side of the body are skipped, since their rays lead away from the other
    // one.
    if (FixedDot(probe.ray, direction) > 0) other->RayTestFaces(probe.origin, probe.ray, &probe);
  }
}

void PhysicsObject::CollideWithGroundPlane() {
  for (int i = 0; i < pointCount; ++i) points[i].probe.TestGroundPlane();
}

void PhysicsObject::UpdateContacts() {
  int wallPoints = 0;
  for (int i = 0; i < pointCount; ++i) {
    ContactPoint& p = points[i];
    if (p.probe.hitFraction <= 0) {
      p.touching = 0;
      continue;
    }
    // Taken from position, not predictedPosition, because the sub-steps start there with a
    // stepDisplacement of 0.
    Vec3 plane = FixedDifference(p.probe.hitPoint, position);
    if (p.state != CONTACT_NONE) {
      p.previousPlanePoint = p.planePoint;
      p.previousNormal = p.normal;
    } else {
      // A new contact has no earlier plane. Starting it from the present one keeps the sub-steps
      // from blending in a stale place and normal.
      p.previousPlanePoint = plane;
      p.previousNormal = p.probe.hitNormal;
    }
    p.planePoint = plane;
    p.normal = p.probe.hitNormal;
    p.previousFriction = p.frictionFactor;
    p.frictionFactor = 1.0f;

    PhysicsObject* other = p.probe.hitObject;
    // Two sleeping bodies in contact do not mark each other as touched, so they can stay out of
    // the simulation.
    if (!other || (!awake && !other->awake)) {
      if (const TrackTexture* surface = p.probe.hitSurface) {
        p.touching = (uint8_t)(1 + (surface->SurfaceFlagBits() & SURFACE_SOFT));
        int kind = surface->SurfaceKind();
        if (kind == SURFACE_WALL_A || kind == SURFACE_WALL_B) ++wallPoints;
      } else {
        p.touching = 1;
      }
    } else {
      if (collidesWithObjects) touched = 1;
      if (other->collidesWithObjects) {
        if (TypeId() == PHYSICS_CAR && other->TypeId() == PHYSICS_CAR && LessonWatchedCar &&
            (static_cast<PhysicsObject*>(LessonWatchedCar) == this ||
             static_cast<PhysicsObject*>(LessonWatchedCar) == other))
          LessonNoteCollisionHook();
        // Lets Integrate gather speed for a sleeping body, and makes its next CollideWithTrack
        // take in the impulses.
        other->touched = 1;
      }
      p.touching = 1;
    }
  }
  if (wallPoints > 2 && SessionTimesHotLaps()) RaceSession::InvalidateHotLap(CurrentRaceSession, HOT_LAP_WALL);
}

// Each point below its plane gets a spring and damper force along the normal and a friction force
// from a second spring, stretched between the surface point and the anchor where the point last
// held. Integrate must have blended the subStep values first. The last sub-step also visits free
// points, to leave their anchor at the place where a new contact would begin.
void PhysicsObject::ComputeContactForces(float h, int lastSubStep) {
  for (int i = 0; i < pointCount; ++i) {
    ContactPoint& p = points[i];
    p.sliding = 0;
    if (!p.touching && !lastSubStep) {
      // No plane all step: every sub-step leaves the point as below, and
      // only the anchor differs, which nothing reads before the last
      // sub-step sets it (a point in state none adds no force).
      p.previousDepth = 0.0f;
      p.force = {0, 0, 0};
      p.state = CONTACT_NONE;
      continue;
    }
    Vec3 w = MatMul(orientation, p.local) + stepDisplacement;
    float depth = 0.0f;
    if (p.touching) depth = Dot(p.subStepPlanePoint - w, p.subStepNormal);
    if (!p.touching || !(depth > 0.0f)) {
      p.previousDepth = 0.0f;
      p.force = {0, 0, 0};
      p.state = CONTACT_NONE;
      p.anchor = w;
      continue;
    }
    Vec3 surfacePoint = w + p.subStepNormal * depth;
    PhysicsObject* other = p.probe.hitObject;
    float k = stiffness, c = damping;
    if (other) {
      k = fminf(k, other->stiffness);
      c = fminf(c, other->damping);
    }
    // With h at 0.0005 s, deepening by 0.002 m is already the limit of 4 m/s. A contact beginning
    // 0.005 m deep would count as 10 m/s and is cut to 4, which softens the first blow.
    float change = depth - p.previousDepth;
    float rate = change / h;
    if (rate < -MAX_DEPTH_RATE) rate = -MAX_DEPTH_RATE;
    if (rate > MAX_DEPTH_RATE) rate = MAX_DEPTH_RATE;
    // Not limited at 0: a shallow contact separating fast pulls.
    float normalForce = k * depth + c * rate;
    p.previousDepth = depth;
    p.force = p.subStepNormal * normalForce;

    float limit = p.subStepFriction * friction * normalForce;
    // Squared because the normal force can be negative. Below a limit of 0.01 there is no
    // friction, and the anchor follows the point.
    if (limit * limit < 0.0001f) {
      p.anchor = surfacePoint;
    } else {
      Vec3 frictionForce = (p.anchor - surfacePoint) * k;
      float frictionSq = LengthSq(frictionForce);
      if (frictionSq > limit * limit) {
        frictionForce = frictionForce * (limit / sqrtf(frictionSq));
        // The anchor is dragged along so that the spring holds just the limit. With k at 10000 and
        // the anchor 0.05 m away the pull is 500; a limit of 300 scales it down and leaves the
        // anchor 0.03 m away.
        p.anchor = surfacePoint + Divide(frictionForce, k);
        p.sliding = 1;
      }
      p.force += frictionForce;
    }

    if (other) {
      Vec3 impulse = p.force * h;
      // The reaction is only collected here, over all sub-steps. The other body applies it in its
      // next CollideWithTrack, so the outcome does not change its motion in the middle of a step.
      other->receivedLinearImpulse -= impulse;
      other->receivedAngularImpulse += Cross(impulse, FixedDifference(p.probe.origin, other->predictedPosition));
    }
    // A first contact always counts as deepening, since previousDepth was zeroed while the point
    // was free. It becomes held at the first sub-step that gets no deeper.
    if (change > 0.0f) p.state = CONTACT_DEEPENING;
    else if (p.state == CONTACT_DEEPENING) p.state = CONTACT_HELD;
  }
}

// Moves the body by its speed, then turns it about the centre of mass. A caller that already has
// the angular velocity passes it as spin, which saves computing it again.
void PhysicsObject::AdvanceSubStep(float h, Vec3* angularVelocity, const Vec3* spin) {
  stepDisplacement += velocity * h;
  Vec3 w = spin ? *spin : AngularVelocity();
  if (angularVelocity) *angularVelocity = w;
  Vec3 turn = w * h;
  float angle = Length(turn);
  if (angle <= ROTATION_THRESHOLD) return;
  const Vec3 axis = Divide(turn, angle);
  FloatMatrix rotation;
  uint32_t bits;
  memcpy(&bits, &angle, sizeof bits);
  // The kept sine and cosine serve only an angle equal bit for bit. A leftover pair from an
  // earlier turn is therefore passed over.
  if (turnKept && bits == turnBits) rotation.SetAxisCosSin(axis.x, axis.y, axis.z, turnCos, turnSin);
  else rotation = AxisAngleMatrix(axis, angle);
  FloatMatrix turned = MatMul(rotation, orientation);
  stepDisplacement += WorldCentreOfMass() - MatMul(turned, centreOfMass);
  orientation = turned;
}

// Gives the angle AdvanceSubStep will turn by for the same h and spin, so that its sine and cosine
// can be worked out beforehand and handed to KeepTurn.
float PhysicsObject::TurnAngle(float h, Vec3* spin) const {
  *spin = AngularVelocity();
  return Length(*spin * h);
}

void PhysicsObject::KeepTurn(float angle, double sine, double cosine) {
  memcpy(&turnBits, &angle, sizeof turnBits);
  turnCos = (float)cosine;
  turnSin = (float)sine;
  turnKept = 1;
}

// Must run after Step, whose contacts it reads. The factor 0.05 is one over SUB_STEPS, and the
// blend weights below use it too, so these have to change together: a step of 0.01 s gives an h of
// 0.0005 s.
void PhysicsObject::Integrate(float dt, float gravity) {
  float h = dt * 0.05f;
  World* world = CurrentWorld;
  Vec3 wind = world ? Vec3{world->wind[0], world->wind[1], world->wind[2]} : Vec3{0, 0, 0};
  Vec3 relative = velocity - wind;
  // Drag grows with the square of the speed through the air and is held for the whole step: 10 m/s
  // against the wind gives a force of 100.
  Vec3 drag = relative * -Length(relative);

  for (int i = 0; i < SUB_STEPS; ++i) {
    Vec3 spin;
    if (awake) AdvanceSubStep(h, &spin);
    // The contact plane slides from last step's to this step's, so it does not jump: sub-step 0
    // uses the old plane alone, sub-step 5 a quarter of the new one, sub-step 19 95 percent.
    float thisWeight = (float)i * 0.05f, previousWeight = (float)(SUB_STEPS - i) * 0.05f;
    for (int j = 0; j < pointCount; ++j) {
      ContactPoint& p = points[j];
      if (!p.touching) continue;
      p.subStepPlanePoint = p.previousPlanePoint * previousWeight + p.planePoint * thisWeight;
      p.subStepNormal = p.previousNormal * previousWeight + p.normal * thisWeight;
      p.subStepFriction = p.previousFriction * previousWeight + p.frictionFactor * thisWeight;
    }
    ComputeContactForces(h, i == SUB_STEPS - 1);
    // A sleeping body that is touched gains speed here without being moved, which decides below
    // whether it wakes.
    if (awake || touched) {
      Vec3 force = drag, torque = {0, 0, 0};
      for (int j = 0; j < pointCount; ++j) {
        const ContactPoint& p = points[j];
        if (p.state == CONTACT_NONE) continue;
        force += p.force;
        torque += Cross(p.anchor - stepDisplacement, p.force);
      }
      Vec3 centre = WorldCentreOfMass();
      Vec3 weight = {0.0f, 0.0f, gravity * mass};
      force += weight;
      torque += Cross(centre, weight);
      forceSum = force;
      torqueSum = torque;
      velocity += force * (h / mass);
      // The torque was summed about the local origin and is moved to the centre of mass here. The
      // weight cancels out and turns nothing, while the drag acts as if at the origin.
      angularMomentum += (torque - Cross(centre, force)) * h;
    }
  }

  if (owner) {
    bool moving = LengthSq(velocity) > SLEEP_SPEED_SQ;
    // Only a body that rests on something sleeps: one at the top of a
    // bounce is slow too, and would hang in the air.
    bool resting = false;
    for (int j = 0; j < pointCount && !resting; ++j) resting = points[j].state != CONTACT_NONE;
    if (awake && !moving && resting) {
      awake = 0;
      predictedOrientation = orientation;
      // The grid holds resting objects, where the broad phase of the list finds them again. Waking
      // takes the object out.
      if (world) world->GridInsert(owner);
    } else if (!awake && moving) {
      awake = 1;
      if (LayoutHasStart()) PenaliseNearestCarHook(position, boundingRadius);
      if (SessionTimesHotLaps()) RaceSession::InvalidateHotLap(CurrentRaceSession, HOT_LAP_OBJECT);
      // Marks the object for the list's retirement count, which later puts it back in its place.
      owner->displaced = 1;
      if (world) world->GridRemove(owner);
    }
    if (!awake) {
      // Clearing the speed keeps weak pushes from adding up over many steps. The body wakes once a
      // step leaves it faster than 0.02 m/s.
      velocity = {0, 0, 0};
      angularMomentum = {0, 0, 0};
      receivedLinearImpulse = {0, 0, 0};
      receivedAngularImpulse = {0, 0, 0};
    }
  }
  if (awake) ApplyDisplacement();
}

// The anchors and plane points are relative to position, so they move back by what it moves
// forward: after 0.3 m, a plane point 1 m ahead is 0.7 m ahead. Without this the next step would
// see the contacts carried along with the body.
void PhysicsObject::ApplyDisplacement() {
  position = FixedVectorAdd(position, ToFixed(stepDisplacement));
  for (int i = 0; i < pointCount; ++i) {
    points[i].anchor -= stepDisplacement;
    points[i].planePoint -= stepDisplacement;
  }
}
