// The lit-mesh builder: generated geometry (track strips, pots, the
// level-of-detail meshes of models) is a sweep of cross-sections, a row of
// points across the object at each step along it, with a surface
// description for each lane between two neighbouring points. The builder
// turns a sweep into triangles with texture coordinates, shared vertices,
// face normals and vertex colours, and emits them as a LitMesh or into a
// MeshObject. One global builder, set up anew for every use.
#pragma once
#include <cstdint>
#include <vector>

#include "core/fixedmath.h"

struct Material;
struct ColourSlot;
class LitMesh;
class MeshObject;

// Surface flags.
constexpr uint8_t LANE_TWO_TRIANGLES = 0x02;  // untiled: two plain triangles per section
constexpr uint8_t LANE_GROUP_FLAG = 0x08;     // copied into the material group

// How one kind of lane looks: the world's surface table (and the models')
// holds these.
struct LaneSurface {
  char textureName[16];
  Material* material;
  uint8_t flags;
  uint8_t reflection;   // not 0: the lane's group is reflection-mapped
  uint8_t tiled;
  uint8_t orientation;  // 0-7, the texture orientation table
  float repeatLength;   // along, per texture repeat; times the builder's scale gives sections
  uint8_t uStart, uWidth, vStart, vHeight;  // texture placement in 1/64
  int columnCount;               // c: columns across the lane
  const Fixed* columnFractions;  // c - 1 fractions across, 16.16
  int rowPeriod;
  const ColourSlot* colours;     // the colour table
  int colourCount;
  // For each row of the period, 4 bytes per column: the colour of each of
  // the cell's candidate triangles, 255 none.
  const uint8_t* rowPatterns;
};

// The surface table the builder reads: the current world's.
extern const LaneSurface* LaneSurfaces;
extern int LaneSurfaceCount;

// A lane: its surface and the indices of its two edge points in a section.
struct MeshLane {
  int32_t surface;
  int32_t first, second;
};

// A (triangle, corner 1-3) pair: the triangle is cut at the midpoints of the
// two edges that meet at that corner.
struct TriangleCut {
  int triangle;
  int corner;
};

// Limits of one emitted mesh, so that one lit-mesh group fits a batch.
constexpr int BUILDER_MAX_VERTICES = 4096;
constexpr int BUILDER_MAX_TRIANGLES = 4096;

class MeshBuilder {
 public:
  struct Vertex {
    FixedVector position;
    FixedVector normal;
    int hasNormal;
    float u, v;
    int firstVariant;  // -1 none
  };
  struct Variant {
    const ColourSlot* colour;
    int group;
    FixedVector normal;
    int next;      // -1 none
    int emitted;   // index in the emitted mesh
  };
  struct Triangle {
    FixedVector normal;
    int vertex[3];
    int variant[3];
    const ColourSlot* colour;
    int group;
  };
  struct Group {
    Material* material;
    uint8_t flags;
  };
  struct LaneState {
    int surface;        // -1: skipped
    int group;
    int sectionVertices, sectionTriangles;
    int previous;       // first vertex of the previous section's row
    int currentClose;   // first vertex of the current row that closes a repeat
    int currentOpen;    // first vertex of the current row that opens the next
  };

  // Set-up values.
  int untextured = 0;
  const uint8_t* vertexLight = nullptr;  // 4 bytes a vertex (r, g, b, flags)
  int vertexLightCount = 0;
  std::vector<MeshLane> lanes;
  int lastSection = 0;
  int tiled = 0;
  int nameLookup = 0;
  float repeatScale = 1;
  int pointCount = 0;   // points a section has

  int section = 0;      // the number of the current section
  std::vector<LaneState> laneStates;
  std::vector<Vertex> vertices;
  std::vector<Variant> variants;
  std::vector<Triangle> triangles;
  std::vector<Group> groups;

  virtual ~MeshBuilder() = default;

  // Fills the set-up values, empties the lists, prepares the lanes and adds
  // the first section's vertices.
  void Setup(int untexturedFlag, const uint8_t* lightData, int lightCount, int laneCount, const MeshLane* laneList,
             int points, const FixedVector* firstPoints, const FixedVector* firstNormals, int lastSectionNumber,
             int tiledFlag, float scale, int nameLookupFlag);

  virtual void PrepareLanes();
  // The vertices of one cross-section (normals: two a lane, or none).
  virtual void EmitSectionVertices(const FixedVector* points, const FixedVector* normals);
  // 0 and nothing added when the section would pass either limit; else the
  // section's vertices (the current ones again when points is null) and the
  // triangles between it and the previous section.
  virtual int AddSection(const FixedVector* points, const FixedVector* normals);
  virtual void ReEmitSection();
  virtual void AdvanceLanes();
  // -1 when the triangle is dropped (too small) or the limit is reached.
  virtual int AddTriangle(int i0, int i1, int i2, const ColourSlot* colour, int lane, int surface);
  // Everything added as a lit mesh; cuts may be null.
  virtual void EmitLitMesh(LitMesh* out, const TriangleCut* cuts, int cutCount);

  // Everything added into a mesh object's arrays instead.
  void EmitVertices(MeshObject* out);

 private:
  void EmitLane(int lane, const FixedVector* points, const FixedVector* normals, int restart);
  int VariantOf(int vertex, int group, const ColourSlot* colour, const FixedVector& faceNormal);
  std::vector<FixedVector> currentPoints, currentNormals;
};

extern MeshBuilder TheMeshBuilder;

// The texture orientation table: (a across, b along) to (u, v).
void OrientTexture(int orientation, float a, float b, float* u, float* v);
