// Engine meshes: named static geometry drawn in many placed copies
// (instances), split into one group per material. Meshes live in a registry
// by name (no case), which owns them.
//
// What is here is the build of instances (groups, vertices, triangles and
// the instance ranges); the device buffers, marking and drawing come with
// their own work.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

struct Material;

// 40 bytes: position, normal, texture coordinates, packed colours.
struct EngineVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
  uint32_t diffuse, specular;
};
static_assert(sizeof(EngineVertex) == 40);

// Where one instance lies in its group's lists.
struct InstanceRange {
  int firstIndex, firstVertex, endIndex, endVertex;
};

class MeshGroup {
 public:
  Material* material = nullptr;
  int vertexType = 0;
  int instanceCount = 0;
  // Build lists: every instance's vertices and 16-bit indices one after
  // another, the current instance's own, and the ranges of the instances.
  std::vector<EngineVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<EngineVertex> instanceVertices;
  std::vector<int> instanceTriangles;
  std::vector<InstanceRange> ranges;

  // Adds a triangle of the current instance; the numbers are those
  // EngineMesh::AddVertex gave for this group.
  static void AddTriangle(MeshGroup* group, int i0, int i1, int i2);
};

class EngineMesh {
 public:
  char name[64] = {};
  float boxMin[3] = {}, boxMax[3] = {};
  std::map<Material*, int> groupOf;   // the first group given a material keeps it
  int groupCount = 0;
  MeshGroup* groups = nullptr;
  int instanceCount = 0;

  ~EngineMesh() { delete[] groups; }

  // The registered mesh of that name, else a new empty one registered under it.
  static EngineMesh* Find(const char* name);
  // Destroys a mesh; it leaves the registry. Null is ignored.
  static void Free(EngineMesh* mesh);
  static void FreeAll();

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
  // Ends the build; the instance count. The device buffers come with the
  // engine-mesh drawing.
  int Finish();
};
