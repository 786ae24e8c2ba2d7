// Small object models for the tests, made with the data kit's maker and
// writer, and a texture lookup that hands out a distinct material per name.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/fixedmath.h"
#include "graphics/material.h"
#include "graphics/meshobject.h"
#include "graphics/objectmodel.h"
#include "tools/datakit/objectmodelwriter.h"
#include "tools/testing/testutil.h"

// One material record per name, without a texture.
inline std::map<std::string, int>& FakeMaterialNames() {
  static std::map<std::string, int> names;
  return names;
}
inline Material* FakeMaterial(const std::string& name) {
  static Material storage[256];
  auto& names = FakeMaterialNames();
  auto found = names.find(name);
  int index = found != names.end() ? found->second : (names[name] = (int)names.size());
  return &storage[index % 256];
}
inline Material* FakeFindTexture(const char* name, int kind, int environmentMapped, int plateIndex,
                                 uint8_t* skyFlag) {
  if (strcmp(name, "missing") == 0) return nullptr;
  return FakeMaterial(name);
}

// Frees a node tree made by the maker or the reader.
struct NodeDeleter {
  void operator()(ObjectNode* node) const {
    FreeObjectModel(node);
    delete node;
  }
};
using NodePtr = std::unique_ptr<ObjectNode, NodeDeleter>;

struct MeshDeleter {
  void operator()(MeshObject* mesh) const {
    mesh->DestroyTree();
    delete mesh;
  }
};
using MeshPtr = std::unique_ptr<MeshObject, MeshDeleter>;

inline NodePtr Made(ModelMaker& maker) { return NodePtr(maker.Finish()); }

// Writes the node into data\veh\<name>.vob and reads it back (null when the
// reader refuses it).
inline NodePtr WriteAndLoad(const ObjectNode& node, const std::string& name, int version = 250) {
  std::filesystem::create_directories("data/veh");
  EXPECT_EQ(WriteObjectModel("data/veh/" + name + ".vob", node, version), 1);
  NodePtr loaded(new ObjectNode);
  ObjectNode::Clear(loaded.get());
  if (!LoadObjectModel(loaded.get(), nullptr, ("data\\veh\\" + name + ".vob").c_str(), 1)) return nullptr;
  return loaded;
}

// Binds with the fake lookup and builds the node's mesh tree at a level.
inline MeshPtr BuildMesh(ObjectNode* node, int lod = 0, int row = 0, uint32_t partMask = 0xFFFFFFFFu,
                         uint32_t subsetMask = 0) {
  ModelTextureLookup = FakeFindTexture;
  ObjectModel::BindMaterials(node, 0, 0, 0, partMask);
  MeshPtr mesh(new MeshObject);
  ObjectModel::BuildMeshObjects(node, mesh.get(), nullptr, nullptr, lod, 1, row, nullptr, nullptr, FIXED_ONE,
                                FIXED_ONE, partMask, subsetMask);
  return mesh;
}

// A maker with one plain material, surface and mapping, and one slot per
// texture name asked for (slot i on surface i).
inline ModelMaker PlainMaker(const char* name, std::initializer_list<const char*> textures = {""}) {
  ModelMaker m(name, 0);
  m.SetLods({10.0f});
  for (const char* texture : textures) {
    int material = m.AddMaterial(0, texture);
    int surface = m.AddSurface(material);
    int mapping = m.AddMapping("plain", 0, 0, 0, 0, 0, surface, surface);
    m.AddSlot(texture[0] ? texture : "plain", 100, 150, 200, mapping);
  }
  return m;
}

// The graphics tests need the angle tables and the identity frame.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool built = false;
    if (!built) {
      BuildTrigTables();
      built = true;
    }
    ResetIdentityFrame();
    ModelTextureLookup = FakeFindTexture;
    std::filesystem::create_directories("data/veh");
  }
  TempFolder folder;
};
