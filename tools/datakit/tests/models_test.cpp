// The body models and the helmet the kit writes: they load, build, make a
// closed outward hull that the physics takes, and carry what the car and
// helmet code look for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>
#include <string>

#include "core/cartables.h"
#include "core/crc.h"
#include "graphics/meshobject.h"
#include "graphics/objectmodel.h"
#include "vehicle/physicshull.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/modelexercise.h"
#include "tools/testing/testutil.h"

namespace {

class KitModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildTrigTables();
    ResetIdentityFrame();
  }
  void SetUp() override {
    std::string error;
    ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;
  }
  // Loads a model the kit wrote; null when the reader refuses it.
  ObjectNode* Load(const std::string& path) {
    ObjectNode* node = new ObjectNode;
    ObjectNode::Clear(node);
    if (!LoadObjectModel(node, nullptr, path.c_str(), 1)) {
      delete node;
      return nullptr;
    }
    loaded.push_back(node);
    return node;
  }
  void TearDown() override {
    for (ObjectNode* node : loaded) {
      FreeObjectModel(node);
      delete node;
    }
  }
  TempFolder folder;
  ExerciseLookup lookup;
  std::vector<ObjectNode*> loaded;
};

std::string Name(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

std::set<std::string> SlotNames(const ObjectNode& node) {
  std::set<std::string> names;
  for (int c = 0; c < node.colourSlots.columns; ++c) names.insert(Name(node.colourSlots.At(0, c)->name, 10));
  return names;
}

// A hull is closed when every edge is met once each way, and faces outward
// when the volume it encloses comes out positive.
void ExpectClosedAndOutward(const PhysicsHull& hull) {
  std::map<std::pair<const HullVertex*, const HullVertex*>, int> edges;
  double volume = 0;
  for (uint32_t i = 0; i < hull.hullTriangleCount; ++i) {
    const HullTriangle& t = hull.hullTriangles[i];
    for (int k = 0; k < 3; ++k) edges[{t.vertex[k], t.vertex[(k + 1) % 3]}]++;
    const FixedVector &a = t.vertex[0]->position, &b = t.vertex[1]->position, &c = t.vertex[2]->position;
    double ax = a.x / 65536.0, ay = a.y / 65536.0, az = a.z / 65536.0;
    double bx = b.x / 65536.0, by = b.y / 65536.0, bz = b.z / 65536.0;
    double cx = c.x / 65536.0, cy = c.y / 65536.0, cz = c.z / 65536.0;
    volume += (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) / 6;
  }
  for (const auto& [edge, count] : edges) {
    EXPECT_EQ(count, 1);
    auto back = edges.find({edge.second, edge.first});
    EXPECT_TRUE(back != edges.end() && back->second == 1) << "an edge without its neighbour";
  }
  EXPECT_GT(volume, 0.5);
}

// Every vertex of the tree lit by a proper normal: no faces cancelling out.
void ExpectUnitNormals(const MeshObject& mesh) {
  for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
    const FixedVector& n = mesh.vertices[v].normal;
    EXPECT_NEAR(std::sqrt((double)n.x * n.x + (double)n.y * n.y + (double)n.z * n.z), 65536.0, 16.0);
  }
  for (uint32_t c = 0; c < mesh.childCount; ++c) ExpectUnitNormals(*mesh.children[c]);
}

TEST_F(KitModelTest, EveryBodyModelLoadsBuildsAndHasAPhysicsHull) {
  for (int i = 0; i < NUM_BODY_CODES; ++i) {
    SCOPED_TRACE(BodyCodes[i]);
    ObjectNode* body = Load(std::string("data\\veh\\") + BodyCodes[i] + ".vob");
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(BuildPhysicsHull(body, nullptr, 1.0f, 0xFFFFFFFFu), ": OK");
    PhysicsHull hull;
    ObjectModel::BuildHullMesh(body, &hull, nullptr, body->lodCount - 1, 0, nullptr, nullptr, 0xFFFFFFFFu,
                               0xFFFFFFFFu);
    EXPECT_LE(hull.VertexCount(), HULL_MAX_VERTICES);
    EXPECT_LE(hull.TriangleCount(), HULL_MAX_TRIANGLES);
    ExpectClosedAndOutward(hull);

    // Near levels within the distances the car drawing picks them by.
    ASSERT_EQ(body->lodCount, 3);
    EXPECT_LT(body->lodDistances[0], body->lodDistances[1]);
    EXPECT_LT(body->lodDistances[1], body->lodDistances[2]);
    for (int level = 0; level < body->lodCount; ++level) {
      SCOPED_TRACE(level);
      ObjectModel::BindMaterials(body, 0, 0, 0, 0xFFFFFFFFu);
      MeshObject mesh;
      ObjectModel::BuildMeshObjects(body, &mesh, nullptr, nullptr, level, 1, 0, nullptr, nullptr, 65536, 65536,
                                    0xFFFFFFFFu, 0);
      EXPECT_GT(mesh.triangleCount, 0u);
      EXPECT_LT(mesh.vertexCount, 1000u);   // modest models
      ExpectUnitNormals(mesh);
      mesh.DestroyTree();
    }
  }
}

TEST_F(KitModelTest, BodyModelsCarryWhatTheCarLooksFor) {
  const char* slots[] = {"M1",     "M2",     "M3",     "M4",      "M2spoke", "l_brk",  "l_sbrk",
                         "l_cbrk", "l_head", "l_tail", "l_rind",  "l_find",  "l_rsind", "l_fsind",
                         "l_rfog", "l_ffog", "l_rev",  "G_glass", "K_trim"};
  for (int i = 0; i < NUM_BODY_CODES; ++i) {
    SCOPED_TRACE(BodyCodes[i]);
    ObjectNode* body = Load(std::string("data\\veh\\") + BodyCodes[i] + ".vob");
    ASSERT_NE(body, nullptr);
    bool formula = BodyCodes[i][0] == 'F';
    std::set<std::string> names = SlotNames(*body);
    for (const char* slot : slots) EXPECT_TRUE(names.count(slot)) << slot;
    EXPECT_EQ(Name(body->partNames[0], 8), "main");

    int plates = 0;
    for (uint32_t s = 0; s < body->surfaces.count; ++s)
      plates += strcmp(body->materials[body->surfaces[s].material].textureName, "s_plate") == 0;
    EXPECT_EQ(plates, 2);

    // Wheel places of kinds 1 and 5 at every corner; the driver's side.
    std::map<int, std::set<int>> corners;
    std::map<int, int> kinds;
    for (int c = 0; c < body->childCount; ++c) {
      const ObjectNode& child = body->children[c];
      kinds[child.kind]++;
      if (child.kind == 1 || child.kind == 5)
        corners[child.kind].insert((child.position.y > 0 ? 3 : 0) + (child.position.x < 0 ? 0 : 2));
      if (child.kind == 4) EXPECT_LT(child.position.x, 0);
    }
    // The instruments: one clock texture in the model, by the body's style.
    std::vector<std::string> clocks;
    for (int c = 0; c < body->childCount; ++c)
      for (uint32_t k = 0; k < body->children[c].materials.count; ++k) {
        const std::string name = body->children[c].materials[k].textureName;
        if (name.rfind("s_clock", 0) == 0) clocks.push_back(name);
      }
    ASSERT_EQ(clocks.size(), 1u) << BodyCodes[i];
    if (formula) EXPECT_EQ(clocks[0], "s_clock_formula");
    else EXPECT_TRUE(clocks[0] == "s_clock" || clocks[0] == "s_clock_white") << clocks[0];

    EXPECT_EQ(corners[1], (std::set<int>{0, 2, 3, 5}));
    EXPECT_EQ(corners[5], (std::set<int>{0, 2, 3, 5}));
    EXPECT_EQ(kinds[2], 1);
    if (formula) {
      EXPECT_EQ(kinds[6], 1);
      EXPECT_EQ(kinds[7], 1);
    } else {
      EXPECT_EQ(kinds[4], 1);
    }
    // A car driven from the other side: the driver's children move across.
    int dash = -1;
    for (int c = 0; c < body->childCount; ++c)
      if (body->children[c].kind == 4) dash = c;
    if (dash >= 0) {
      Fixed x = body->children[dash].position.x;
      ObjectModel::FlipTaggedTriangles(body);
      EXPECT_EQ(body->children[dash].position.x, -x);
      ObjectModel::FlipTaggedTriangles(body);
    }
  }
}

TEST_F(KitModelTest, HelmetModel) {
  ObjectNode* helmet = Load("data\\hmn\\helmet.qze");
  ASSERT_NE(helmet, nullptr);
  EXPECT_GE(helmet->lodCount, 1);
  EXPECT_LE(helmet->lodCount, 4);
  std::set<std::string> names = SlotNames(*helmet);
  for (const char* slot : {"M1", "M2", "M3", "M4"}) EXPECT_TRUE(names.count(slot)) << slot;
  int prefixed = 0;
  for (uint32_t m = 0; m < helmet->materials.count; ++m) prefixed += helmet->materials[m].flags & 1;
  EXPECT_GE(prefixed, 1);
  for (int level = 0; level < helmet->lodCount; ++level) {
    ObjectModel::BindMaterials(helmet, 0, 1, 0, 0xFFFFFFFFu);
    MeshObject mesh;
    ObjectModel::BuildMeshObjects(helmet, &mesh, nullptr, nullptr, level, 0, 0, nullptr, nullptr, 65536, 65536,
                                  0xFFFFFFFFu, 0);
    EXPECT_GT(mesh.triangleCount, 0u);
    // Made upside down for the figure's half turn: the crown below the neck.
    float range[2];
    mesh.XRange(range);
    EXPECT_NEAR(range[0], -range[1], 1e-4);
    Fixed lowest = 0;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) lowest = std::min(lowest, mesh.vertices[v].position.z);
    EXPECT_LT(lowest, -65536 / 5);
    mesh.DestroyTree();
  }
}

// The kit's models and tracks are the same bytes whatever compiler or
// flags built the kit: pinned, so that float work one compiler rounds
// apart from another (a library function, a contracted multiply-add) or a
// point made inside a call's arguments (numbered in the order the compiler
// evaluates them) fails here rather than in a kit that differs between
// machines. The tracks carry the baked light maps, their sky the sky
// pictures' averages. (A deliberate change to a model or a track re-pins.)
TEST_F(KitModelTest, TheModelsAndTracksAreThePinnedBytes) {
  BuildCrcTable();
  const std::pair<const char*, uint32_t> pinned[] = {
      {"veh/CO.vob", 0xf2da29c2u}, {"veh/F8.vob", 0xa2090d7bu}, {"veh/FS.vob", 0x9a18ac57u},
      {"veh/FZ.vob", 0x8e72a9bdu}, {"veh/G1.vob", 0x53a7ce9du}, {"veh/G2.vob", 0xaeaab50du},
      {"veh/G3.vob", 0x94381a6bu}, {"veh/HA.vob", 0xd8e334c0u}, {"veh/RO.vob", 0xf971b47bu},
      {"veh/SA.vob", 0x94fc55f9u}, {"veh/TU.vob", 0x34f84091u}, {"hmn/helmet.qze", 0xf13b4972u},
      {"hmn/hmn.hmn", 0x2fadd08fu}, {"wld/Ashgrove.wld", 0xcccb745bu}, {"wld/Bramwell.wld", 0xde0a6be9u},
      {"wld/Coldbeck.wld", 0xb1dbdd15u}, {"wld/Harrowdale.wld", 0xb41cb1f4u}, {"wld/Kestrelmoor.wld", 0xba05f7c4u},
      {"wld/Moorend.wld", 0x4d4c2f7au}, {"wld/Tarnfield.wld", 0x2e27af2cu},
  };
  for (const auto& [name, crc] : pinned) {
    const std::vector<unsigned char> bytes = ReadWholeFile(folder.path() + "/data/" + name);
    ASSERT_GE(bytes.size(), 4u) << name;
    const uint32_t found = Crc32(bytes.data(), (int)bytes.size());
    EXPECT_EQ(found, crc) << name << " 0x" << std::hex << found;
  }
}

}  // namespace
