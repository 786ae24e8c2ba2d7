// A surface of revolution: a profile of (radius, height) points turned about
// the vertical axis; tyre stacks, barrels, cones. Reading it and building its
// meshes come with the pot-object work; the physics hull is here.
#pragma once
#include <cstdint>
#include <vector>

#include "core/fixedmath.h"
#include "graphics/meshbuilder.h"
#include "graphics/containers.h"

class PhysicsObject;
class MeshObject;
class LodMeshObject;
struct DataFile;
struct LodLevel;
struct LightingLevel;

struct StripSurface {
  int32_t first, second;   // profile point indices
  int16_t texture;         // index into the world's texture list
  int16_t solid;           // non-zero: part of the physics hull
  int16_t meshValues[2];

  // File order: texture, solid, the two builder values (files from version
  // 139), first, second.
  void Read(DataFile* stream, int version);
};
static_assert(sizeof(StripSurface) == 16);

// The builder's surface table for a list of surfaces: one lane surface a
// surface, from the world's texture of each; the colour slots stay here.
struct SurfaceLanes {
  std::vector<LaneSurface> surfaces;
  std::vector<std::vector<ColourSlot>> colours;
};
void MakeSurfaceLanes(const StripSurface* list, int count, int detail, float repeat, SurfaceLanes* out);

struct PotPoint {
  float radius, height;    // metres
};

// The most sides a pot's meshes go around its axis with.
constexpr int POT_MAX_SEGMENTS = 1024;

class PotObject {
 public:
  PotObject();
  ~PotObject();
  PotObject(const PotObject&) = delete;
  PotObject& operator=(const PotObject&) = delete;

  // Replaces the body's hull by the solid surfaces of the pot scaled by
  // scale: a band between two rings gives 12 triangles, a cone to an axis
  // point 6; ring points have six hull points, axis points one. Null on
  // success, otherwise the reason why the pot gets no physics (the body's
  // arrays are then left as they were).
  static const char* BuildHull(PotObject* pot, PhysicsObject* body, float scale);
  // The template's own drawable: the rings of the level record's segment
  // count under the scale, emitted into the mesh object.
  static void BuildTemplateMesh(PotObject* pot, MeshObject* drawable, const LodLevel& level, float scale);
  // One level of a placed pot under its frame, as the owner's drawable (a
  // lit mesh with the level's lighting values; untextured when keep is set).
  static void BuildLevelMesh(PotObject* pot, const FixedFrame& frame, int keep, const LodLevel& level,
                             const LightingLevel* light, LodMeshObject* owner);
  // Two normals a surface (both ends alike) of the ring at the angle, turned
  // by the matrix and normalised.
  static void RingNormals(const PotObject* pot, double angle, const FixedMatrix& matrix, FixedVector* normals);
  // The record after a kind-1 template; 0 when the stream ran short, a
  // count is beyond it, or a surface names a point beyond the profile.
  int Read(DataFile* stream, int version);

  int32_t pointCount = 0;
  PotPoint* points = nullptr;       // owned
  int32_t surfaceCount = 0;
  StripSurface* surfaces = nullptr; // owned
  char name[16];
  int32_t segments = 16;
  float switchDistance = 300.0f;
  // The colour slots the template's drawable lights its vertices from: they
  // live as long as the pot, so the drawable (released first) never outlives
  // them.
  SurfaceLanes templateLanes;
};
