// Engine meshes: named static geometry drawn in many placed copies
// (instances), split into one group per material, each group with its own
// vertex and index buffer in which the instances lie one after another. Each
// frame the owners mark the instances they want, and one draw covers every
// run of consecutive marked instances of a group; the draw also makes the
// passes of light maps, reflections and car shadows, choosing for each
// group a vertex shader and a texture-stage set-up. Meshes live in a
// registry by name (no case), which owns them.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "graphics/matrix.h"

struct Material;
class LightingSetup;
class VertexBufferRef;
class IndexBufferRef;

// 40 bytes: position, normal, texture coordinates, packed colours.
struct EngineVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
  uint32_t diffuse, specular;
};
static_assert(sizeof(EngineVertex) == 40);

// Where one instance lies in its group's lists; start = end when empty.
struct InstanceRange {
  int firstIndex, firstVertex, endIndex, endVertex;
};

// At most 32 car shadows take part, one bit each.
enum { MESH_MAX_SHADOWS = 32 };

class EngineMesh;

class MeshGroup {
 public:
  int stagesUsed = 0;  // shadow textures the last set-up consumed (0-2)
  Material* material = nullptr;
  int vertexCount = 0, indexCount = 0;   // of the finished buffers
  VertexBufferRef* vertexBuffer = nullptr;
  IndexBufferRef* indexBuffer = nullptr;
  // Per instance: the shadow bits still to draw, and the additive pass kind
  // (0 none, 1-3).
  std::vector<uint32_t> remainingShadows;
  std::vector<uint8_t> additiveKind;
  int vertexType = 0;
  int instanceCount = 0;
  std::vector<uint32_t> emptySet;  // bit i: instance i has no triangles here (words as the mesh's)
  std::vector<InstanceRange> ranges;
  // Build lists: every instance's vertices and 16-bit indices one after
  // another, and the current instance's own.
  std::vector<EngineVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<EngineVertex> instanceVertices;
  std::vector<int> instanceTriangles;

  MeshGroup() = default;
  MeshGroup(const MeshGroup&) = delete;
  MeshGroup& operator=(const MeshGroup&) = delete;
  ~MeshGroup();

  // Adds a triangle of the current instance; the numbers are those
  // EngineMesh::AddVertex gave for this group.
  static void AddTriangle(MeshGroup* group, int i0, int i1, int i2);
  bool IsEmpty(int instance) const;
  // Draws one instance. With setUp the group's material and its main-pass
  // set-up (shadows a and b, count the shadows given) come first and the
  // default stage set-up after. The shadow textures the set-up consumed.
  static int DrawInstance(MeshGroup* group, int instance, int setUp, int shadowA, int shadowB, int shadowCount);
  // The marked instances of the mesh in runs, one draw each.
  static void DrawVisibleRuns(MeshGroup* group, const EngineMesh* mesh);
  // The main-pass set-up: shader and texture stages for the material and
  // the shadows given; the shadow textures consumed (0-2).
  static int SetupStages(MeshGroup* group, int shadowA, int shadowB, int shadowCount);
  // Kind 1: ambient; 2 and 3: the shine of the second texture (2 with the
  // ambient as specular).
  static void DrawAdditivePass(MeshGroup* group, int instance, int kind);
};

class EngineMesh {
 public:
  char name[64] = {};
  float boxMin[3] = {}, boxMax[3] = {};
  int visibleFirst = 0, visibleLast = 0;     // first = instance count, last = 0: nothing marked
  int shadowedFirst = 0, shadowedLast = 0;
  Matrix4 worldMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  int probe = 0;     // a search key only: never in the registry
  int finished = 0;
  std::map<Material*, int> groupOf;   // the first group given a material keeps it
  int groupCount = 0;
  MeshGroup* groups = nullptr;
  int instanceCount = 0;
  int wordsPerSet = 0;   // (instances + 63) / 32: the scan may read a byte past the last
  std::vector<uint32_t> visibleSet, shadowedSet;
  std::vector<uint32_t> shadowMask;  // per instance: bit n = car shadow n falls on it

  EngineMesh() = default;
  EngineMesh(const EngineMesh&) = delete;
  EngineMesh& operator=(const EngineMesh&) = delete;
  ~EngineMesh() { delete[] groups; }

  // The registered mesh of that name, else a new empty one registered under it.
  static EngineMesh* Find(const char* name);
  // The registered mesh of that name, or null; never makes one.
  static EngineMesh* FindExisting(const char* name);
  // Destroys a mesh; it leaves the registry. Null is ignored.
  static void Free(EngineMesh* mesh);

  void BeginGroups(int count);
  // Vertex type 14: the material's own.
  void SetGroupMaterial(int group, Material* material, int vertexType);
  // The group of a material, -1 when the mesh has none.
  int GroupIndex(Material* material) const;
  // Starts an instance; its number.
  int BeginInstance();
  // The vertex's number within the current instance's vertices of the group.
  int AddVertex(int group, const float position[3], const float normal[3], uint32_t diffuse, uint32_t specular,
                float u, float v);
  // Files the current instance in every group; the group count.
  int EndInstance();
  // Makes the groups' buffers and the instance sets; the instance count.
  int Finish();

  // The owners' marks for this frame: plain (the instance's shadow mask is
  // cleared), and shadowed with the shadows that fall on it.
  void MarkVisible(int instance);
  void MarkShadowed(int instance, uint32_t shadows);

  // Draws the marked instances under the matrix (identity when null) with
  // the set-up (the default one when null); perInstance draws them one by
  // one instead of in runs. The marks are cleared.
  static void Draw(EngineMesh* mesh, const Matrix4* matrix, LightingSetup* setup, int perInstance);
  // Draws the instances marked shadowed, the first shadowsInUse shadows
  // through the main pass, the rest in passes of their own.
  static void DrawShadowed(EngineMesh* mesh, int shadowsInUse, const Matrix4* matrix, LightingSetup* setup);
  // Shadow passes while any marked instance keeps shadows inside the mask;
  // 1 when one was drawn.
  static int DrawShadowPasses(EngineMesh* mesh, uint32_t mask, int allowDouble);
  // One instance into a shadow texture: the caller has chosen the shader and colour.
  static void DrawInstanceForShadow(EngineMesh* mesh, const Matrix4* lightMatrix, int instance);
};

// Binds shadow n's texture to a stage with its texture matrix (c80-c83 for
// stage 0, c84-c87 for stage 1) and a white border where the device has one.
void BindShadowStage(int stage, int shadow);

// The reflection constants of an environment-mapped group: the eye in object
// space (c30), the projection of a reflected ray onto the environment
// texture (c31-c34) and the height scale (c35).
void SetMeshEnvironmentConstants();

// The first run of the marked instances at or after from (up to last): its
// first instance, and in runEnd one past its last; -1 when none is left. A
// run starts at a marked instance that is not empty and goes on over marked
// or empty ones. Sets are bit sets with a spare word after the last instance.
int NextVisibleRun(const uint32_t* visible, const uint32_t* empty, int from, int last, int* runEnd);
