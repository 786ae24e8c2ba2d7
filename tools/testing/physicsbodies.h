// Small bodies and track shapes for the physics tests and benchmarks: box
// hulls, a flat ground and a wall that answer probes, a cone template, and a
// world around them.
#pragma once
#include <cstring>

#include "core/detmath.h"
#include "vehicle/physicsobject.h"
#include "world/duplicator.h"
#include "world/placedobject.h"
#include "world/potobject.h"
#include "world/tracktexture.h"
#include "world/trackobject.h"
#include "world/world.h"

// A box of half sizes hx, hy, hz around the local origin: 8 corner points,
// 12 outward faces. Replaces the body's arrays.
inline void MakeBoxHull(PhysicsObject* body, float hx, float hy, float hz) {
  body->FreePoints();
  body->points = new ContactPoint[8];
  body->pointCount = 8;
  for (int i = 0; i < 8; ++i) {
    body->points[i].Clear();
    body->points[i].local = {(i & 1) ? hx : -hx, (i & 2) ? hy : -hy, (i & 4) ? hz : -hz};
  }
  // Corner index bits: 1 x, 2 y, 4 z. Each face counter-clockwise from outside.
  static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  body->faces = new HullFace[12];
  body->faceCount = 12;
  for (int q = 0; q < 6; ++q) {
    const int* c = quads[q];
    int tri[2][3] = {{c[0], c[1], c[2]}, {c[0], c[2], c[3]}};
    for (int t = 0; t < 2; ++t) {
      HullFace& f = body->faces[2 * q + t];
      for (int v = 0; v < 3; ++v) f.vertex[v] = &body->points[tri[t][v]];
      Vec3 n = Cross(f.vertex[1]->local - f.vertex[0]->local, f.vertex[2]->local - f.vertex[0]->local);
      float l = Length(n);
      f.localNormal = {n.x / l, n.y / l, n.z / l};
      f.worldNormal = f.localNormal;
    }
  }
}

// Readies a body with its hull at a place, facing the heading, at rest: the
// extents, mass properties, pose, motion and probe rays, as a placed
// object's body is readied.
inline void PlaceBody(PhysicsObject* body, float density, FixedVector position, float heading = 0.0f) {
  body->ComputeExtents();
  body->ComputeMassProperties(density);
  float c = (float)DetCos(heading), s = (float)DetSin(heading);
  body->orientation = {{c, -s, 0, s, c, 0, 0, 0, 1}};
  body->predictedOrientation = body->orientation;
  body->position = position;
  body->predictedPosition = position;
  body->ResetMotion();
  FixedVector centre = ToFixed(MatMul(body->orientation, body->centreOfMass));
  for (int i = 0; i < body->pointCount; ++i) {
    ProbeRay& probe = body->points[i].probe;
    probe.Clear();
    FixedVector local = ToFixed(MatMul(body->orientation, body->points[i].local));
    probe.origin = FixedVectorAdd(position, local);
    probe.ray = FixedVectorSub(local, centre);
  }
}

inline FixedVector Metres(float x, float y, float z) { return {MetresToFixed(x), MetresToFixed(y), MetresToFixed(z)}; }

// A flat driving surface at a height over a square plan area.
class FlatGround : public TrackObject {
 public:
  FlatGround(float halfSide, float heightMetres, int kind = 0, int flags = 0) : height(MetresToFixed(heightMetres)) {
    memset(&surface, 0, sizeof surface);
    surface.surface[0] = (uint8_t)kind;
    surface.surface[1] = (uint8_t)flags;
    minX = minY = MetresToFixed(-halfSide);
    maxX = maxY = MetresToFixed(halfSide);
  }
  int IsSurface() override { return 1; }
  int PointTest(Fixed, Fixed, Fixed) override { return 1; }
  int Probe(const FixedVector& origin, const FixedVector& ray, ProbeRay* probe, int32_t*, int32_t*, int32_t*) override {
    Fixed above = FixedSub(origin.z, height);
    if (!(ray.z < -64 && above < 0 && above > ray.z)) return 0;
    Fixed fraction = FixedDiv(above, ray.z);
    if (fraction <= probe->hitFraction) return 0;
    probe->hitPoint = {origin.x, origin.y, height};
    probe->hitNormal = {0, 0, 1};
    probe->hitSurface = &surface;
    probe->hitObject = nullptr;
    probe->hitFraction = fraction;
    return 1;
  }
  Fixed height;
  TrackTexture surface;
};

// A wall filling x >= wallX, facing -x, of wall surface kind 6.
class Wall : public FlatGround {
 public:
  Wall(float halfSide, float wallMetres) : FlatGround(halfSide, 0.0f, 6), wallX(MetresToFixed(wallMetres)) {}
  int Probe(const FixedVector& origin, const FixedVector& ray, ProbeRay* probe, int32_t*, int32_t*, int32_t*) override {
    Fixed inside = FixedSub(origin.x, wallX);
    if (!(ray.x > 64 && inside > 0 && inside < ray.x)) return 0;
    Fixed fraction = FixedDiv(inside, ray.x);
    if (fraction <= probe->hitFraction) return 0;
    probe->hitPoint = {wallX, origin.y, origin.z};
    probe->hitNormal = {-1, 0, 0};
    probe->hitSurface = &surface;
    probe->hitObject = nullptr;
    probe->hitFraction = fraction;
    return 1;
  }
  Fixed wallX;
};

// A traffic cone: a cone and a disc of radius 0.15 m and height 0.5 m, its
// profile listed from the tip down so that its mesh and hull face outward.
inline PotObject* MakeConePot() {
  PotObject* pot = new PotObject;
  memcpy(pot->name, "cone\0\0\0\0\0\0\0\0\0\0\0", 16);
  pot->pointCount = 3;
  pot->points = new PotPoint[3]{{0.0f, 0.5f}, {0.15f, 0.0f}, {0.0f, 0.0f}};
  pot->surfaceCount = 2;
  pot->surfaces = new StripSurface[2]{{0, 1, 0, 1, {0, 0}}, {1, 2, 0, 1, {0, 0}}};
  return pot;
}

// A world of square plan side 2 x halfSide metres around the origin, with
// the given objects (the world owns them) and one cone template (index 0).
inline World* MakeWorld(float halfSide, int count, TrackObject** objects, int conePhysics = 2) {
  World* world = new World;
  world->gridOriginX = world->gridOriginY = MetresToFixed(-halfSide);
  Fixed cell = MetresToFixed(2.0f * halfSide / 16.0f);
  if (cell < 10 * 65536) cell = 10 * 65536;
  world->cellWidth = world->cellHeight = cell;
  world->gridEndX = world->gridEndY = world->gridOriginX + 16 * cell;
  world->objectCount = count;
  world->objects = new TrackObject*[count > 0 ? count : 1];
  for (int i = 0; i < count; ++i) world->objects[i] = objects[i];
  world->duplicatorCount = 1;
  world->duplicators = new Duplicator[1];
  Duplicator& cone = world->duplicators[0];
  cone.kind = DUPLICATOR_POT;
  cone.scale = 1.0f;
  cone.stiffness = 10000.0f;
  cone.friction = 0.8f;
  cone.damping = 100.0f;
  cone.density = 3.0f;
  cone.physics = (uint8_t)conePhysics;
  cone.pot = MakeConePot();
  return world;
}

inline PlacedObject* MakeCone(float x, float y) {
  PlacedObject* cone = new PlacedObject(MetresToFixed(x), MetresToFixed(y));
  cone->templateIndex = 0;
  return cone;
}
