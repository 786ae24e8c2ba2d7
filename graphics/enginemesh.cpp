#include "graphics/enginemesh.h"

#include <strings.h>

#include <cstdio>
#include <memory>
#include <string>

#include "graphics/material.h"

namespace {

struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
std::map<std::string, std::unique_ptr<EngineMesh>, NoCase>& Registry() {
  static std::map<std::string, std::unique_ptr<EngineMesh>, NoCase> meshes;
  return meshes;
}

}  // namespace

EngineMesh* EngineMesh::Find(const char* name) {
  auto& registry = Registry();
  std::string key = name ? name : "";
  auto found = registry.find(key);
  if (found != registry.end()) return found->second.get();
  EngineMesh* mesh = new EngineMesh;
  snprintf(mesh->name, sizeof mesh->name, "%s", key.c_str());
  registry[key].reset(mesh);
  return mesh;
}

void EngineMesh::Free(EngineMesh* mesh) {
  if (!mesh) return;
  auto& registry = Registry();
  for (auto it = registry.begin(); it != registry.end(); ++it)
    if (it->second.get() == mesh) {
      registry.erase(it);
      return;
    }
  delete mesh;
}

void EngineMesh::FreeAll() { Registry().clear(); }

void EngineMesh::BeginGroups(int count) {
  delete[] groups;
  groupCount = count > 0 ? count : 0;
  groups = groupCount ? new MeshGroup[groupCount] : nullptr;
  instanceCount = 0;
  for (int i = 0; i < 3; ++i) boxMin[i] = boxMax[i] = 0.0f;
  groupOf.clear();
}

void EngineMesh::SetGroupMaterial(int group, Material* material, int vertexType) {
  if (group < 0 || group >= groupCount) return;
  groups[group].material = material;
  groups[group].vertexType = vertexType == 14 ? MaterialVertexType(material) : vertexType;
  groupOf.emplace(material, group);
}

int EngineMesh::GroupIndex(Material* material) const {
  auto found = groupOf.find(material);
  return found == groupOf.end() ? -1 : found->second;
}

int EngineMesh::BeginInstance() {
  for (int g = 0; g < groupCount; ++g) {
    groups[g].instanceVertices.clear();
    groups[g].instanceTriangles.clear();
  }
  return instanceCount++;
}

int EngineMesh::AddVertex(int group, const float position[3], const float normal[3], uint32_t diffuse,
                          uint32_t specular, float u, float v) {
  if (group < 0 || group >= groupCount) return -1;
  for (int i = 0; i < 3; ++i) {
    if (position[i] < boxMin[i]) boxMin[i] = position[i];
    if (position[i] > boxMax[i]) boxMax[i] = position[i];
  }
  MeshGroup& g = groups[group];
  g.instanceVertices.push_back({position[0], position[1], position[2], normal[0], normal[1], normal[2], u, v,
                                diffuse, specular});
  return (int)g.instanceVertices.size() - 1;
}

void MeshGroup::AddTriangle(MeshGroup* group, int i0, int i1, int i2) {
  group->instanceTriangles.insert(group->instanceTriangles.end(), {i0, i1, i2});
}

int EngineMesh::EndInstance() {
  for (int i = 0; i < groupCount; ++i) {
    MeshGroup& g = groups[i];
    InstanceRange range = {(int)g.indices.size(), (int)g.vertices.size(), 0, 0};
    // A group's vertices are reached by 16-bit indices: an instance that
    // would take it past them, or names a vertex it does not have, stays empty.
    size_t base = g.vertices.size();
    bool fits = !g.instanceVertices.empty() && !g.instanceTriangles.empty() &&
                base + g.instanceVertices.size() <= 65536;
    for (int n : g.instanceTriangles) fits = fits && n >= 0 && n < (int)g.instanceVertices.size();
    if (fits) {
      g.vertices.insert(g.vertices.end(), g.instanceVertices.begin(), g.instanceVertices.end());
      for (int n : g.instanceTriangles) g.indices.push_back((uint16_t)(base + (size_t)n));
    }
    range.endIndex = (int)g.indices.size();
    range.endVertex = (int)g.vertices.size();
    g.ranges.push_back(range);
    ++g.instanceCount;
    g.instanceVertices.clear();
    g.instanceTriangles.clear();
  }
  return groupCount;
}

int EngineMesh::Finish() { return instanceCount; }
