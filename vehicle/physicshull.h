// The collision hull: the small shape a physics object (a placed object, a
// car's movable part, the car's body) gets from the lowest level of detail of
// its model. A temporary mesh object of the mesh-object class.
#pragma once
#include <cstdint>

#include "graphics/meshobject.h"

struct PhysicsObject;

constexpr int HULL_MAX_VERTICES = 24;
constexpr int HULL_MAX_TRIANGLES = 42;

class PhysicsHull : public MeshObject {
 public:
  uint32_t hullVertexCount, hullTriangleCount;
  HullVertex* hullVertices;
  HullTriangle* hullTriangles;

  PhysicsHull() { PhysicsHull::Reset(); }
  ~PhysicsHull() override { PhysicsHull::FreeArrays(); }

  void Reset() override;
  int TypeId() const override { return 0; }
  int VertexCount() const override { return (int)hullVertexCount; }
  int TriangleCount() const override { return (int)hullTriangleCount; }
  int SubsetTriangleCorners(int index, const FixedVector** a, const FixedVector** b,
                            const FixedVector** c) const override;
  void FreeArrays() override;
  Fixed ComputeRadius() override;
  void SetHighlight(int flag) override;
  void Draw(int recursive, const FixedFrame& parentFrame, int extra) override {}
  void DrawSkinned(const FixedFrame& parentFrame, const FixedFrame* partFrames, int partCount) override {}
  void DrawAll(int recursive, const FixedFrame& parentFrame, const FixedFrame* partFrames, int partCount,
               int useOverride) override {}
  void XRange(float out[2]) const override;
};

namespace ObjectModel {
// Fills a reset hull from one level of detail of a node.
void BuildHullMesh(ObjectNode* node, PhysicsHull* hull, int32_t** placementCursor, int level, int colourRow,
                   const ModelPartEntry* partTable, const FixedFrame* partFrames, uint32_t partMask,
                   uint32_t subsetMask);
}  // namespace ObjectModel

// Builds the hull of the model's last level and gives it to the physics
// object as its contact points (positions times scale) and faces, freeing
// the ones it had; returns ": OK" or why it has none (": No physics - ..."),
// the object then unchanged. A null target only gets the verdict.
const char* BuildPhysicsHull(ObjectNode* model, PhysicsObject* target, float scale, uint32_t partMask);
