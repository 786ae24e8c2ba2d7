// Mesh objects: the drawable form of one object node at one level of detail
// (its vertices in the node's own space, its triangles sorted into surface
// groups, its local frame and its child mesh objects). The physics hull
// shares the class interface.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "graphics/objectmodel.h"

struct ColourSlot;
struct Material;
class EngineMesh;

// MeshVertex flags.
constexpr uint8_t MV_MIRROR_SIDE = 0x01;

struct MeshVertex {
  uint8_t part;        // index of the part frame that moves it
  uint8_t weighted;    // build time: its normal sum takes weighted faces only
  uint8_t mapping;     // the node's mapping that gives its texture coordinates
  uint8_t flags;       // bits 6-7 colour shift, bit 0 mirror side
  FixedVector position;
  FixedVector normal;  // unit (65536) or zero
  float u, v;
  ColourSlot* slot;    // the colour that lights it
};

struct MeshTriangle {
  uint16_t vertex[3];
  uint16_t subset;     // SUBSET_FLAG: the triangle belongs to the caller's subset
  ColourSlot* slot;
  FixedVector normal;  // unit or zero
};

// Mesh objects can hold at most this many vertices: the draw's vertex cache
// and the 16-bit triangle indices.
constexpr int MESH_MAX_VERTICES = 6400;
// Part frames a skinned draw composes.
constexpr int MESH_MAX_PART_FRAMES = 64;

// The material DrawAll uses, when asked, for groups of model-prefixed
// textures (set by the car drawing).
extern Material* OverrideMaterial;

class MeshObject {
 public:
  FixedFrame localFrame;       // the node's frame in its parent's space
  FixedFrame drawFrame;        // parent frame composed with localFrame, per draw
  int32_t lodNear, lodFar;     // the level's distance range
  Fixed radius;                // bounding radius about the local origin, children included
  uint32_t childCount;
  int16_t kind;
  uint8_t firstAlphaGroup;     // first alpha-blended group, 255 when none
  uint8_t alphaTest;           // a surface texture ends in "ATEST"
  MeshObject** children;       // owned
  uint32_t vertexCount, triangleCount;
  MeshVertex* vertices;
  MeshTriangle* triangles;     // group by group
  uint32_t groupCount;
  SurfaceMaterial* groups;     // one entry per surface of the node, groupCount used

  MeshObject() { MeshObject::Reset(); }
  MeshObject(const MeshObject&) = delete;
  MeshObject& operator=(const MeshObject&) = delete;
  virtual ~MeshObject() = default;

  // The fields every kind of mesh object starts with: identity frames, no
  // range, radius, children or kind, no alpha groups.
  void InitBase();

  virtual void Reset();
  virtual int TypeId() const { return 1; }
  virtual int VertexCount() const { return (int)vertexCount; }
  virtual int TriangleCount() const { return (int)triangleCount; }
  // 0 when triangle index is not in the caller's subset; else 1 and the
  // positions of its three vertices.
  virtual int SubsetTriangleCorners(int index, const FixedVector** a, const FixedVector** b,
                                    const FixedVector** c) const;
  virtual void FreeArrays();
  virtual Fixed ComputeRadius();
  // Colours the object orange (flag set) or red and its descendants red.
  virtual void SetHighlight(int flag);
  // Draws through the world batch, lit on the processor, in view space
  // (parentFrame maps the parent's space into it): the object and, when
  // recursive, its children, unless its bounding sphere is outside the view
  // volume; triangles facing away are left out. extra goes to the children.
  virtual void Draw(int recursive, const FixedFrame& parentFrame, int extra);
  // Every vertex moved by the part frame of its part byte (partCount frames,
  // each composed with parentFrame); no culling.
  virtual void DrawSkinned(const FixedFrame& parentFrame, const FixedFrame* partFrames, int partCount);
  // Draws without the volume and back-face tests; children first.
  virtual void DrawAll(int recursive, const FixedFrame& parentFrame, const FixedFrame* partFrames,
                       int partCount, int useOverride);
  // Smallest and largest vertex x in metres; (0, 0) without vertices.
  virtual void XRange(float out[2]) const;

  // Frees the arrays, then each child's tree and the child, then the array
  // of children. The object itself stays with the caller.
  void DestroyTree();
  // Deletes every child without triangles, except kinds 6 to 9.
  void PruneEmptyChildren();
  // Adds the object (not its children) as one new instance of the engine
  // mesh: the groups whose alpha-blended flag equals alphaPass, each into the
  // mesh's group of its material (none: left out), positions untransformed.
  void AddToEngineMesh(EngineMesh* mesh, int alphaPass);
  // Replaces the geometry by copies turned about the x axis (a wheel rim made
  // from one sector). 0, and nothing changed, when the copies would not fit
  // the vertex cache and 16-bit indices.
  int RepeatAroundAxis(int copies);
};
