// Object models: reading and refusing files, preparing and building meshes.
#include "graphics/objectmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "graphics/meshobject.h"
#include "graphics/tests/modelfixtures.h"

namespace {

using ObjectModelTest = ModelTest;

// A right triangle of points at x > 0, built mirrored unless told not to.
NodePtr OneTriangle(bool mirrored = true) {
  // PlainMaker called without texture names gives one slot, called "plain", so colour slot 0,
  // mapping 0, surface 0 and material 0 are the only valid indices. The damage cases below count
  // on that.
  ModelMaker m = PlainMaker("tri");
  int a = m.Point({.5f, 0, 0}), b = m.Point({1, 0, 0}), c = m.Point({1, 1, 0});
  // The maker's last argument switches mirroring off, hence the negation. Left at its default, the
  // triangle also gets a twin at -x when the mesh is built.
  m.Triangle(0, 0, R(a), R(b), R(c), {.8f, .3f, -1}, 0, !mirrored);
  return Made(m);
}

// The same tree is written in both layouts. Version 248 has no room for part names, so the reader
// has to supply them: "main" for part 0 and an empty name for the next one.
TEST_F(ObjectModelTest, PartNamesComeWithVersion249) {
  ModelMaker m = PlainMaker("parts");
  m.SetPartName(0, "body");
  m.SetPartName(1, "wing");
  NodePtr node = Made(m);
  NodePtr old = WriteAndLoad(*node, "old", 248);
  ASSERT_TRUE(old);
  EXPECT_STREQ(old->partNames[0], "main");
  EXPECT_EQ(old->partNames[1][0], 0);
  NodePtr current = WriteAndLoad(*node, "new", 249);
  ASSERT_TRUE(current);
  // Only the first four characters are compared, so nothing is said here about what follows the
  // name in its fixed-size field.
  EXPECT_EQ(std::string(current->partNames[0], 4), "body");
  EXPECT_EQ(std::string(current->partNames[1], 4), "wing");
}

// Almost every value written here differs from its neighbours and from zero, so a field that is
// skipped, or read from the wrong place, shows up as a wrong number.
TEST_F(ObjectModelTest, ReadingKeepsEveryField) {
  ModelMaker m("fields", 7);
  m.SetLods({12.5f, 40.0f});
  m.SetPosition({1, -2, .25f});
  int material = m.AddMaterial(0, "paint");
  // The arguments after the material are orientation 3 and then the scales, of which 16 comes back
  // as vScale.
  int surface = m.AddSurface(material, 3, 32, 16, 8, 4);
  int mapping = m.AddMapping("side", 5, -1, 1, -.5f, .5f, surface, surface, -20);
  m.AddSlot("M1", 10, 20, 30, mapping, 4);
  // The x of a point decides its flags: a at .5 is marked as mirrored, while c at x = 0 lies on
  // the mirror plane and has no separate image. The 3 is the part frame of the point, not of the
  // triangle, which gets part 5 below.
  int a = m.Point({.5f, 0, 0}, 3), b = m.Point({1, 0, 0}), c = m.Point({0, 1, 0});
  m.Triangle(1, 0, R(a), R(b), R(c), {.5f, .3f, -1}, 5);
  NodePtr made = Made(m);
  // The maker is not given these three values, so they are set on the finished node before it is
  // written.
  made->heading = 1234;
  made->hidden = 1;
  made->triangles[0].normalWeight = 3;
  NodePtr node = WriteAndLoad(*made, "fields");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->kind, 7);
  EXPECT_EQ(node->lodCount, 2);
  // Distances and positions are 16.16 fixed point, so 40.0 is stored as 40 * 65536.
  EXPECT_EQ(node->lodDistances[1], 40 * 65536);
  EXPECT_EQ(node->position.y, -2 * 65536);
  // Read at the origin: hidden and the angles are dropped for the root.
  EXPECT_EQ(node->heading, 0);
  EXPECT_EQ(node->hidden, 0);
  EXPECT_EQ(node->points[0].part, 3);
  EXPECT_EQ(node->points[0].flags, MP_MIRRORED);
  EXPECT_EQ(node->points[2].flags, MP_ON_PLANE);
  const ModelTriangle& t = node->triangles[0];
  EXPECT_EQ(t.lod, 1);
  EXPECT_EQ(t.part, 5);
  EXPECT_EQ(t.normalWeight, 3);
  EXPECT_EQ(node->colourSlots.At(0, 0)->colour.flags, 4);
  EXPECT_STREQ(node->materials[0].textureName, "paint");
  EXPECT_EQ(node->surfaces[0].orientation, 3);
  EXPECT_EQ(node->surfaces[0].vScale, 16);
  EXPECT_EQ(node->mappings[0].rotation, -20);
  // The v range was given as -.5 to .5, and .5 * 65536 = 32768.
  EXPECT_EQ(node->mappings[0].vMax, 32768);
}

// A model-prefixed material takes the car's prefix and an underscore.
TEST_F(ObjectModelTest, ModelPrefixedMaterialNames) {
  ModelMaker m("prefixed", 0);
  // The first argument holds the material flags; 1 asks for the prefix and 0 leaves the name as it
  // is.
  m.AddMaterial(1, "DEFAULT");
  m.AddMaterial(0, "wheel");
  NodePtr made = Made(m);
  // Four bytes are copied so that the terminating zero goes along with the three letters. The
  // prefix has to be in place before the file is loaded, because the name in the loaded node is
  // already the joined one.
  memcpy(ModelTexturePrefix, "FXS", 4);
  NodePtr node = WriteAndLoad(*made, "prefixed");
  ASSERT_TRUE(node);
  EXPECT_STREQ(node->materials[0].textureName, "FXS_DEFAULT");
  EXPECT_STREQ(node->materials[1].textureName, "wheel");
}

// Damaged files are refused whole: the node stays empty and the log says why.
TEST_F(ObjectModelTest, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. Each one spoils a
    // single field of the tree from OneTriangle, mostly with the first value out of range: three
    // points make corner 3 invalid, and one slot column makes column 1 invalid.
    void (*damage)(ObjectNode*);
  } cases[] = {
      {"corner beyond the points", [](ObjectNode* n) { n->triangles[0].corners[1] = 3; }},
      {"part frame beyond 63", [](ObjectNode* n) { n->points[2].part = 64; }},
      {"slot column beyond the table", [](ObjectNode* n) { n->triangles[0].colourSlot = 1; }},
      {"slot mapping beyond the mappings", [](ObjectNode* n) { n->colourSlots.slots[0].mapping = 0x0101; }},
      {"orientation 8", [](ObjectNode* n) { n->surfaces[0].orientation = 8; }},
      {"surface material beyond", [](ObjectNode* n) { n->surfaces[0].material = 1; }},
      {"mapping surface beyond", [](ObjectNode* n) { n->mappings[0].surface = 1; }},
      {"mirror surface negative", [](ObjectNode* n) { n->mappings[0].mirrorSurface = -1; }},
      {"projection 7", [](ObjectNode* n) { n->mappings[0].projection = 7; }},
      {"triangles without colour rows", [](ObjectNode* n) { n->colourSlots.rows = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tree for each case keeps the damage of one case out of the next.
    NodePtr node = OneTriangle();
    c.damage(node.get());
    // The writer stores the bad value without complaint, so the refusal has to come from the
    // reader.
    ASSERT_EQ(WriteObjectModel("data/veh/bad.vob", *node), 1);
    ObjectNode loaded;
    ObjectNode::Clear(&loaded);
    EXPECT_EQ(LoadObjectModel(&loaded, nullptr, "data\\veh\\bad.vob", 1), 0);
    // A refused file must not leave a half-read tree behind: the count is back at zero and no
    // array is attached, so the node on the stack has no points to free.
    EXPECT_EQ(loaded.pointCount, 0);
    EXPECT_EQ(loaded.points, nullptr);
    EXPECT_NE(ReadTextFile("deb.log").find("Damaged object model : data\\veh\\bad.vob"), std::string::npos);
  }
}

// Here the bytes of a good file are changed directly, to reach counts that a tree in memory could
// not be given without also having the data for them.
TEST_F(ObjectModelTest, DamagedCountsAreRefused) {
  NodePtr node = OneTriangle();
  ASSERT_EQ(WriteObjectModel("data/veh/good.vob", *node), 1);
  const std::vector<unsigned char> good = ReadWholeFile("data/veh/good.vob");
  struct Case {
    const char* what;
    // Offset in bytes from the start of the file. The two bytes written there are a little-endian
    // number: {5, 0} is 5 and {0xFF, 0x7F} is 32767.
    size_t offset;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"five levels", 28, {5, 0}},
      {"more children than the file holds", 40, {0xFF, 0xFF}},
      {"more points than the file holds", 36, {0xFF, 0x7F}},
  };
  auto load = [](const std::vector<unsigned char>& bytes) {
    WriteWholeFile("data/veh/bad.vob", bytes);
    ObjectNode loaded;
    ObjectNode::Clear(&loaded);
    int ok = LoadObjectModel(&loaded, nullptr, "data\\veh\\bad.vob", 1);
    // The node is freed whether or not the load succeeded, so this also runs on a node whose file
    // was refused.
    FreeObjectModel(&loaded);
    return ok;
  };
  // The unchanged bytes go through the same helper first. This shows that a later refusal is due
  // to the changed bytes and not to the way the file is written back.
  ASSERT_EQ(load(good), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bad = good;
    // Overwrites in place, so the file keeps its length and only the count disagrees with the
    // data.
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + (long)c.offset);
    EXPECT_EQ(load(bad), 0);
  }
  // Cut one byte short, in half, and inside the fixed fields at the start: a file that ends early
  // is refused wherever the end falls.
  for (size_t length : {good.size() - 1, good.size() / 2, (size_t)9}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(load(std::vector<unsigned char>(good.begin(), good.begin() + (long)length)), 0);
  }
}

TEST_F(ObjectModelTest, NestingBeyondTheLimitIsRefused) {
  // Builds from the innermost node outwards: each round puts the chain so far under a new node,
  // and the last one made is the root. The depth therefore counts nodes with the root included,
  // and chain(1) is a single node without children.
  auto chain = [](int depth) {
    ObjectNode* node = nullptr;
    for (int i = 0; i < depth; ++i) {
      ModelMaker m("link", 0);
      if (node) m.AddChild(node);
      node = m.Finish();
    }
    return NodePtr(node);
  };
  // The temporary NodePtr lives until the end of the full expression, so the tree is still there
  // while WriteAndLoad writes it.
  EXPECT_TRUE(WriteAndLoad(*chain(MODEL_MAX_DEPTH), "deep"));
  EXPECT_FALSE(WriteAndLoad(*chain(MODEL_MAX_DEPTH + 1), "deeper"));
}

TEST_F(ObjectModelTest, ChildrenBuildAtTheirOwnLastLevelAndRow) {
  ModelMaker child = PlainMaker("child");
  child.SetLods({10, 20});
  // All points lie at x = 0, on the mirror plane, so no twins are added and the triangle counts of
  // the mesh are the ones written here: one at level 0 and two at level 1.
  int a = child.Point({0, 0, 0}), b = child.Point({0, 1, 0}), c = child.Point({0, 0, 1}), d = child.Point({0, 1, 1});
  child.Triangle(0, 0, R(a), R(b), R(c), {-1, 0, 0});
  child.Triangle(1, 0, R(a), R(b), R(c), {-1, 0, 0});
  child.Triangle(1, 0, R(b), R(d), R(c), {-1, 0, 0});
  ModelMaker root = PlainMaker("root");
  // Takes away the level that PlainMaker set. The root still has a triangle for level 0, which
  // must then not be built.
  root.SetLods({});
  int p = root.Point({0, 0, 0}), q = root.Point({0, 1, 0}), r = root.Point({0, 0, 1});
  root.Triangle(0, 0, R(p), R(q), R(r), {-1, 0, 0});
  root.AddChild(child.Finish());
  NodePtr node = Made(root);
  ASSERT_EQ(node->lodCount, 0);

  // No levels of its own: no geometry, but the child is built at level 0.
  MeshPtr mesh = BuildMesh(node.get(), 0);
  EXPECT_EQ(mesh->triangleCount, 0u);
  ASSERT_EQ(mesh->childCount, 1u);
  EXPECT_EQ(mesh->children[0]->triangleCount, 1u);
  // The node remembers the mesh last built from it.
  EXPECT_EQ(node->children[0].builtMesh, mesh->children[0]);

  // Asked for level 3 and row 2, the child uses its level 1 and its row 0.
  MeshPtr far = BuildMesh(node.get(), 3, 2);
  // The child has two levels and one colour row. Level 3 is beyond its last level, so level 1 with
  // its two triangles is used, and row 2 does not exist, so row 0 is used.
  ASSERT_EQ(far->childCount, 1u);
  EXPECT_EQ(far->children[0]->triangleCount, 2u);
  EXPECT_EQ(far->children[0]->vertices[0].slot, node->children[0].colourSlots.At(0, 0));
  // A level reaches from its own distance entry back to the one before it: for level 1 that is
  // from 10 to 20.
  EXPECT_EQ(far->children[0]->lodNear, 10 * 65536);
  EXPECT_EQ(far->children[0]->lodFar, 20 * 65536);
}

TEST_F(ObjectModelTest, SymmetricTwinBuildsTheMirrorFirstAndLeavesTheNode) {
  ModelMaker child = PlainMaker("twin");
  child.SetPosition({1, 2, 0});
  child.SetFlags(NODE_SYMMETRIC_TWIN);
  int a = child.Point({.2f, 0, 0}), b = child.Point({.4f, 0, 0}), c = child.Point({.4f, .3f, 0});
  // Mirroring is off for the triangle itself, so the second copy can only come from the twin flag
  // of the node.
  child.Triangle(0, 0, R(a), R(b), R(c), {.3f, .1f, -1}, 0, true);
  ModelMaker root = PlainMaker("root");
  root.AddChild(child.Finish());
  NodePtr node = Made(root);
  // Angles other than zero are needed here, because a sign that was changed and not put back would
  // not show on a zero.
  node->children[0].heading = 4000;
  node->children[0].roll = 100;
  ObjectNode before = node->children[0];
  // The points and the triangle are copied by value. Comparing through the pointers held in before
  // could mean comparing the tree's arrays with themselves.
  std::vector<ModelPoint> points(before.points, before.points + before.pointCount);
  ModelTriangle triangle = before.triangles[0];

  MeshPtr mesh = BuildMesh(node.get());
  // One child node yields two meshes, the mirrored one at index 0 and the plain one at index 1.
  ASSERT_EQ(mesh->childCount, 2u);
  const MeshObject& mirrored = *mesh->children[0];
  const MeshObject& plain = *mesh->children[1];
  EXPECT_EQ(mirrored.localFrame.origin.x, -65536);
  EXPECT_EQ(plain.localFrame.origin.x, 65536);
  ASSERT_EQ(mirrored.vertexCount, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_LT(mirrored.vertices[i].position.x, 0);
    EXPECT_GT(plain.vertices[i].position.x, 0);
  }
  // Mirrored, the face still points the same way up or down, x reversed.
  EXPECT_EQ(mirrored.triangles[0].normal.z, plain.triangles[0].normal.z);

  const ObjectNode& after = node->children[0];
  EXPECT_EQ(after.heading, before.heading);
  EXPECT_EQ(after.roll, before.roll);
  EXPECT_EQ(after.position.x, before.position.x);
  for (int i = 0; i < after.pointCount; ++i) EXPECT_EQ(after.points[i].position.x, points[i].position.x);
  // Mirroring a face also changes the order of its corners, so the corners have to be back in
  // place as well as the coordinates.
  EXPECT_EQ(memcmp(after.triangles[0].corners, triangle.corners, sizeof triangle.corners), 0);
}

TEST_F(ObjectModelTest, MirroredTriangleBuildsFromTheTwinsTurnedRound) {
  NodePtr node = OneTriangle(true);
  MeshPtr mesh = BuildMesh(node.get());
  ASSERT_EQ(mesh->triangleCount, 2u);
  // None of the three points is on the mirror plane, so the triangle and its image share no
  // vertex: 3 + 3.
  ASSERT_EQ(mesh->vertexCount, 6u);
  const MeshTriangle &first = mesh->triangles[0], &second = mesh->triangles[1];
  // The mirror image of a face: x of its normal reversed, the rest kept, so
  // both still face outward.
  EXPECT_EQ(second.normal.x, -first.normal.x);
  EXPECT_EQ(second.normal.y, first.normal.y);
  EXPECT_EQ(second.normal.z, first.normal.z);
  for (int k = 0; k < 3; ++k) {
    // The corners of a mesh triangle are indices into the vertex array of the mesh, not into the
    // points of the node.
    const MeshVertex& v = mesh->vertices[second.vertex[k]];
    EXPECT_LT(v.position.x, 0);
    EXPECT_EQ(v.flags & MV_MIRROR_SIDE, MV_MIRROR_SIDE);
  }
  // The triangle is stored third corner first.
  EXPECT_EQ(mesh->vertices[first.vertex[0]].position.y, 65536);
}

// Two faces folded along a shared edge.
NodePtr Fold(bool secondSlot, bool secondGroup) {
  ModelMaker m = PlainMaker("fold", {"a", "b"});
  int p = m.Point({1, 0, 0}), q = m.Point({1, 1, 0}), r = m.Point({2, 0, 0}), s = m.Point({1, 0, 1});
  // The point given after the corners lies on the side the face turns away from. With z = 1 the
  // normal of this flat face points to -z, and x = 1.5 below makes the second face point to -x.
  m.Triangle(0, 0, R(p), R(q), R(r), {1.3f, .3f, 1}, 0, true);
  m.Triangle(0, secondSlot ? 1 : 0, R(p), R(q), R(s), {1.5f, .3f, .5f}, 0, true);
  NodePtr node = Made(m);
  if (secondGroup) {
    node->groupCount = 2;
    delete[] node->groupValues;
    // The maker leaves one group, so the array is replaced by one with an entry for each of the
    // two groups, both zero. It comes from new[] to match the delete[] used on the old one.
    node->groupValues = new int32_t[2]();
    node->triangles[1].group = 1;
  }
  return node;
}

// The vertices made from one point, by position.
std::vector<const MeshVertex*> VerticesAt(const MeshObject& mesh, Fixed x, Fixed y, Fixed z) {
  std::vector<const MeshVertex*> found;
  for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
    const FixedVector& p = mesh.vertices[i].position;
    if (p.x == x && p.y == y && p.z == z) found.push_back(&mesh.vertices[i]);
  }
  return found;
}

// A vertex is shared only when point, slot and group all agree, but the normal is summed over the
// faces of a group whatever their slot. Four shared corners (p and q in both faces) therefore give
// 4 vertices when shared and 6 when split.
TEST_F(ObjectModelTest, SmoothingGroupsAndSlotsDecideSharing) {
  const Fixed one = 65536;
  {
    SCOPED_TRACE("one slot, one group: shared vertices, one normal between the faces");
    NodePtr node = Fold(false, false);
    MeshPtr mesh = BuildMesh(node.get());
    EXPECT_EQ(mesh->vertexCount, 4u);
    auto shared = VerticesAt(*mesh, one, 0, 0);
    ASSERT_EQ(shared.size(), 1u);
    const FixedVector& n = shared[0]->normal;
    // The summed normal is brought back to length 1.0, give or take the rounding of its three
    // components.
    EXPECT_NEAR(std::hypot(n.x, n.y, n.z), 65536, 2);
    EXPECT_LT(n.z, 0);   // between the downward face and the -x face
    EXPECT_LT(n.x, 0);
  }
  {
    SCOPED_TRACE("two slots: two vertices that still share one normal");
    NodePtr node = Fold(true, false);
    MeshPtr mesh = BuildMesh(node.get());
    EXPECT_EQ(mesh->vertexCount, 6u);
    auto shared = VerticesAt(*mesh, one, 0, 0);
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_NE(shared[0]->slot, shared[1]->slot);
    // Compared byte for byte: a difference of one unit would already show as a seam between two
    // slots.
    EXPECT_EQ(memcmp(&shared[0]->normal, &shared[1]->normal, sizeof(FixedVector)), 0);
  }
  {
    SCOPED_TRACE("two groups: never shared, each its own face's normal");
    NodePtr node = Fold(false, true);
    MeshPtr mesh = BuildMesh(node.get());
    EXPECT_EQ(mesh->vertexCount, 6u);
    auto shared = VerticesAt(*mesh, one, 0, 0);
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_NE(memcmp(&shared[0]->normal, &shared[1]->normal, sizeof(FixedVector)), 0);
  }
}

// Vertex normals are sums over faces, and a sum that is too small to give a direction becomes zero
// instead of being scaled up. The normal of the triangle itself does not go through that sum.
TEST_F(ObjectModelTest, TinyNormalSumsGiveZero) {
  ModelMaker m = PlainMaker("tiny");
  // A sliver of about a millimetre square adds less than 16 units.
  int a = m.Point({1, 0, 0}), b = m.Point({1.001f, 0, 0}), c = m.Point({1, .001f, 0});
  // The edges are about 65 units long, since .001 * 65536 = 65.5.
  m.Triangle(0, 0, R(a), R(b), R(c), {1, 0, -1}, 0, true);
  NodePtr node = Made(m);
  MeshPtr mesh = BuildMesh(node.get());
  ASSERT_EQ(mesh->vertexCount, 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(mesh->vertices[i].normal.z, 0);
  EXPECT_GT(mesh->triangles[0].normal.z, 65000);
}

TEST_F(ObjectModelTest, AlphaNamesMakeBlendedOrTestedGroups) {
  struct Case {
    const char* texture;
    uint8_t groupFlags;
    // Index of the first blended group, or 255 when the mesh has none.
    int firstAlpha;
    int alphaTest;
  } cases[] = {
      {"glassALP24", SM_ALPHA, 1, 0}, {"smoke_alpha", SM_ALPHA, 1, 0}, {"fenceATEST", 0, 255, 1},
      {"ALPHA", 0, 255, 0},           {"paint2", 0, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    // Slot 0 always has the opaque "paint" and slot 1 the name under test, so the mesh gets two
    // materials and with them two groups.
    ModelMaker m = PlainMaker("alpha", {"paint", c.texture});
    int a = m.Point({0, 0, 0}), b = m.Point({0, 1, 0}), d = m.Point({0, 0, 1}), e = m.Point({0, 1, 1});
    m.Triangle(0, 0, R(a), R(b), R(d), {-1, 0, 0});
    m.Triangle(0, 1, R(b), R(e), R(d), {-1, 0, 0});
    NodePtr node = Made(m);
    MeshPtr mesh = BuildMesh(node.get());
    ASSERT_EQ(mesh->groupCount, 2u);
    // The opaque group comes first, which lets a single index mark where blending starts.
    EXPECT_EQ(mesh->groups[0].flags & SM_ALPHA, 0);
    EXPECT_EQ(mesh->groups[1].flags & SM_ALPHA, c.groupFlags);
    EXPECT_EQ(mesh->firstAlphaGroup, c.firstAlpha);
    EXPECT_EQ(mesh->alphaTest, c.alphaTest);
  }
}

TEST_F(ObjectModelTest, SurfacesOfOneMaterialShareAGroup) {
  ModelMaker m("merge", 0);
  m.SetLods({10});
  int material = m.AddMaterial(0, "paint");
  for (int i = 0; i < 2; ++i) {
    // The surfaces differ in orientation only. That changes texture coordinates, not the material,
    // so it is no reason for a second group.
    int surface = m.AddSurface(material, i);
    m.AddSlot("s", 100, 100, 100, m.AddMapping("m", 2, -1, 1, 0, 1, surface, surface));
  }
  int a = m.Point({0, 0, 0}), b = m.Point({0, 1, 0}), c = m.Point({0, 0, 1}), d = m.Point({0, 1, 1});
  m.Triangle(0, 0, R(a), R(b), R(c), {-1, 0, 0});
  m.Triangle(0, 1, R(b), R(d), R(c), {-1, 0, 0});
  NodePtr node = Made(m);
  MeshPtr mesh = BuildMesh(node.get());
  ASSERT_EQ(mesh->groupCount, 1u);
  // Merging the groups does not merge vertices: the two triangles use different slots, so the edge
  // they have in common is still stored twice.
  EXPECT_EQ(mesh->groups[0].vertexCount, 6u);
  EXPECT_EQ(mesh->groups[0].triangleCount, 2u);
}

// A used surface whose texture is not found keeps its triangles, in a group
// without a material (drawn with the default one): the geometry, which the
// car's mass model weighs, is the same with or without textures.
TEST_F(ObjectModelTest, AUsedSurfaceWithoutAMaterialKeepsItsTriangles) {
  // "missing" is the one name for which FakeFindTexture returns null.
  ModelMaker m = PlainMaker("unbound", {"missing", "paint"});
  int a = m.Point({0, 0, 0}), b = m.Point({0, 1, 0}), c = m.Point({0, 0, 1}), d = m.Point({0, 1, 1});
  m.Triangle(0, 0, R(a), R(b), R(c), {-1, 0, 0});
  m.Triangle(0, 1, R(b), R(d), R(c), {-1, 0, 0});
  NodePtr node = Made(m);
  MeshPtr mesh = BuildMesh(node.get());
  // BuildMesh binds the materials first, so by now the handle holds the result of the lookup.
  EXPECT_EQ(node->surfaces[0].handle, nullptr);
  ASSERT_EQ(mesh->groupCount, 2u);
  EXPECT_EQ(mesh->groups[0].material, nullptr);
  EXPECT_EQ(mesh->groups[0].triangleCount, 1u);
  EXPECT_NE(mesh->groups[1].material, nullptr);
  EXPECT_EQ(mesh->triangleCount, 2u);
}

TEST_F(ObjectModelTest, TextureCoordinatesFromTheMapping) {
  // Builds one triangle in the plane x = 0 and returns its (u, v) by the (y, z) of each vertex, so
  // the checks do not depend on the order in which vertices are stored. The v range is fixed at 0
  // to 2.
  auto coordinates = [](float uMin, float uMax, int orientation, int rotation) {
    ModelMaker m("uv", 0);
    m.SetLods({10});
    int material = m.AddMaterial(0, "paint");
    int surface = m.AddSurface(material, orientation);
    m.AddSlot("s", 100, 100, 100, m.AddMapping("m", 3, uMin, uMax, 0, 2, surface, surface, rotation));
    int a = m.Point({0, 0, 0}), b = m.Point({0, 1, 0}), c = m.Point({0, 0, 1});
    m.Triangle(0, 0, R(a), R(b), R(c), {-1, 0, 0});
    NodePtr node = Made(m);
    MeshPtr mesh = BuildMesh(node.get());
    std::map<std::pair<Fixed, Fixed>, std::pair<float, float>> uv;
    for (uint32_t i = 0; i < mesh->vertexCount; ++i) {
      const MeshVertex& v = mesh->vertices[i];
      uv[{v.position.y, v.position.z}] = {v.u, v.v};
    }
    return uv;
  };
  // u from y over 0..2, v from z over 0..2 upside down.
  auto plain = coordinates(0, 2, 0, 0);
  // At y = 1 u is (1 - 0) / (2 - 0) = .5. At z = 1 v is 1 - 1/2 = .5, and at z = 0 it is 1.
  EXPECT_FLOAT_EQ(plain[std::make_pair(65536, 0)].first, .5f);
  EXPECT_FLOAT_EQ(plain[std::make_pair(0, 65536)].second, .5f);
  EXPECT_FLOAT_EQ(plain[std::make_pair(0, 0)].second, 1.0f);
  // An empty u range gives 0 before the orientation; row 2 turns it to 1.
  auto empty = coordinates(.5f, .5f, 0, 0);
  // With uMin equal to uMax there is no width to divide by, so u has to be set without the
  // division.
  EXPECT_FLOAT_EQ(empty[std::make_pair(65536, 0)].first, 0.0f);
  auto turned = coordinates(.5f, .5f, 2, 0);
  EXPECT_FLOAT_EQ(turned[std::make_pair(65536, 0)].first, 1.0f);
  // Rotation turns (u, v) about the middle of the ranges.
  auto rotated = coordinates(0, 2, 0, 90);
  // The middle is (1, 1). The point (1, 0) lies at (0, -1) from it and a quarter turn takes that
  // to (-1, 0), which is the point (0, 1): u = 0/2 = 0 and v = 1 - 1/2 = .5. The tolerance leaves
  // room for rounding in the turn.
  EXPECT_NEAR(rotated[std::make_pair(65536, 0)].first, 0.0f, 1e-4);
  EXPECT_NEAR(rotated[std::make_pair(65536, 0)].second, .5f, 1e-4);
}

// The first letter of a slot name decides what happens to it: D gets 60 percent of the marker with
// the same number, E gets 40 percent, C is a full copy, and G_ takes its colour from one chosen
// row.
TEST_F(ObjectModelTest, MarkerSlotsLinkTheirDerivedSlots) {
  ColourSlot slots[2][5] = {};
  const char* names[5] = {"M1", "D1", "E1", "C1", "G_shared"};
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < 5; ++c) {
      // Copies no terminating zero; the names end properly because the array starts out zeroed.
      memcpy(slots[row][c].name, names[c], strlen(names[c]));
      // Every slot starts with the same odd colour and with flags 9, so a channel that was left
      // alone can be told from one that was written.
      slots[row][c].colour = {1, 2, 3, 9};
    }
  slots[0][0].colour = {200, 100, 50, 0};
  slots[1][0].colour = {10, 20, 30, 7};
  slots[1][4].colour = {5, 6, 7, 8};
  StrideArray table;
  table.rows = 2;
  table.columns = 5;
  table.slots = &slots[0][0];
  // The 1 is the row from which G_ slots take their colour in the other rows.
  LinkMarkerPoints(&table, 1);
  auto rgbf = [](const ColourSlot& s) { return std::vector<int>{s.colour.r, s.colour.g, s.colour.b, s.colour.flags}; };
  // 60 percent of (200, 100, 50) is (120, 60, 30).
  EXPECT_EQ(rgbf(slots[0][1]), (std::vector<int>{120, 60, 30, 9}));   // D keeps its flags
  EXPECT_EQ(rgbf(slots[0][2]), (std::vector<int>{80, 40, 20, 9}));
  EXPECT_EQ(rgbf(slots[0][3]), (std::vector<int>{200, 100, 50, 0}));  // C copies all four
  EXPECT_EQ(rgbf(slots[1][1]), (std::vector<int>{6, 12, 18, 9}));     // each row from its own marker
  EXPECT_EQ(rgbf(slots[0][4]), (std::vector<int>{5, 6, 7, 8}));       // G_ from the source row
}

// A point on the mirror plane shared by a mapping whose two sides lie on
// different surfaces: the grouping mends the mapping and finishes, whichever
// surface comes first.
TEST_F(ObjectModelTest, GroupingMendsPlaneVerticesAndEnds) {
  for (int ownSurface : {0, 1}) {
    SCOPED_TRACE(ownSurface);
    ModelMaker m("plane", 0);
    m.SetLods({10});
    int material = m.AddMaterial(0, "paint");
    m.AddSurface(material);
    m.AddSurface(material, 1);
    // The two sides of the mapping are put on different surfaces, once in each order.
    m.AddSlot("s", 100, 100, 100, m.AddMapping("m", 2, -1, 1, 0, 1, ownSurface, 1 - ownSurface));
    int p = m.Point({0, 0, 0}), q = m.Point({1, 0, 0}), r = m.Point({1, 1, 0});
    m.Triangle(0, 0, R(p), R(q), R(r), {.5f, .3f, -1});
    NodePtr node = Made(m);
    MeshPtr mesh = BuildMesh(node.get());
    EXPECT_EQ(mesh->triangleCount, 2u);
    // The point p is on the mirror plane and serves both the triangle and its image, while q and r
    // are doubled: 1 + 2 + 2.
    EXPECT_EQ(mesh->vertexCount, 5u);
    // The mending is done in the node's own mapping, so it lasts beyond this build.
    EXPECT_EQ(node->mappings[0].mirrorSurface, node->mappings[0].surface);
  }
}

TEST_F(ObjectModelTest, TaggedTrianglesAndDriverSideChildrenFlipBack) {
  ModelMaker dash = PlainMaker("dash");
  dash.SetPosition({-.4f, 1, .7f});
  int a = dash.Point({.1f, 0, 0}), b = dash.Point({.2f, 0, 0}), c = dash.Point({.2f, .1f, 0});
  dash.Triangle(0, 0, R(a), R(b), R(c), {.1f, .1f, -1}, 0, true);
  ObjectNode* dashNode = dash.Finish();
  dashNode->kind = 4;
  ModelMaker root = PlainMaker("root");
  int p = root.Point({.3f, 0, 0}), q = root.Point({.6f, 0, 0}), r = root.Point({.6f, .5f, 0});
  root.Triangle(0, 0, R(p), R(q), R(r), {.5f, .1f, -1}, 0, true);
  root.AddChild(dashNode);
  NodePtr node = Made(root);
  // The tag and the mapping are set on the finished tree. A u range of 1 to 3 lies on one side of
  // zero, so a change of sign is easy to see.
  node->triangles[0].flags = MT_MIRROR_TAGGED;
  node->mappings[0].projection = 2;
  node->mappings[0].uMin = 65536;
  node->mappings[0].uMax = 3 * 65536;
  ModelTriangle before = node->triangles[0];
  ModelMapping mappingBefore = node->mappings[0];

  ObjectModel::FlipTaggedTriangles(node.get());
  const ModelTriangle& t = node->triangles[0];
  // Each corner moves to its twin point, and the second and third trade places. Reversing x alone
  // would turn the face inside out; the swap keeps it facing outward.
  EXPECT_EQ(t.corners[0], before.corners[0] ^ CORNER_TWIN);
  EXPECT_EQ(t.corners[1], before.corners[2] ^ CORNER_TWIN);
  EXPECT_EQ(t.corners[2], before.corners[1] ^ CORNER_TWIN);
  EXPECT_EQ(node->mappings[0].uMin, -65536);   // a plain texture is mirrored
  // .4 * 65536 = 26214.4, cut to 26214; only the sign of the child's x changes.
  EXPECT_EQ(node->children[0].position.x, 26214);
  MeshPtr mesh = BuildMesh(node.get());
  ASSERT_EQ(mesh->vertexCount, 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_LT(mesh->vertices[i].position.x, 0);

  // The flip is its own inverse: a second call has to bring back corners, mapping and child
  // position exactly, with no trace left by the build in between.
  ObjectModel::FlipTaggedTriangles(node.get());
  EXPECT_EQ(memcmp(node->triangles[0].corners, before.corners, sizeof before.corners), 0);
  EXPECT_EQ(memcmp(&node->mappings[0], &mappingBefore, sizeof mappingBefore), 0);
  EXPECT_EQ(node->children[0].position.x, -26214);
}

// Each case starts from u range -1 to 2, rotation 10 and surfaces 0 and 1, and lists what
// MirrorMapping should leave behind.
TEST_F(ObjectModelTest, MirroringKeepsSkinsAndPlatesReadable) {
  const Fixed one = 65536;
  struct Case {
    int materialFlags;
    const char* texture;
    const char* mappingName;
    int projection;
    Fixed uMin, uMax;
    int rotation, surface, mirrorSurface;
  } cases[] = {
      {0, "paint", "m", 2, one, -2 * one, -10, 0, 1},     // a plain texture turns over
      {1, "skin", "m", 2, -2 * one, one, 10, 0, 1},       // model-prefixed: the range is reversed
      {0, "S_PLATE", "m", 5, -2 * one, one, 10, 0, 1},    // special textures too
      {0, "paint", "u_keep", 6, -2 * one, one, 10, 0, 1}, // and mappings named "U_"
      {1, "skin", "m", 3, -one, 2 * one, 10, 1, 0},       // across y: the sides swap surfaces
      {0, "paint", "m", 3, -one, 2 * one, 10, 0, 1},      // a plain one across y stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.texture) + " " + std::to_string(c.projection));
    ModelMaker m("mirror", 0);
    int material = m.AddMaterial(c.materialFlags, c.texture);
    int s0 = m.AddSurface(material), s1 = m.AddSurface(material);
    // The range is lopsided on purpose of telling the outcomes apart: changing the signs gives 1
    // to -2, which turns the picture over, while changing them and swapping the ends gives -2 to
    // 1, which keeps it readable. With -1 to 1 the second result would look like no change.
    m.AddMapping(c.mappingName, c.projection, -1, 2, 0, 1, s0, s1, 10);
    NodePtr node = Made(m);
    // Works on the mapping alone; the node has no triangles, slots or bound materials here and
    // needs none.
    ObjectModel::MirrorMapping(&node->mappings[0], node.get());
    const ModelMapping& mm = node->mappings[0];
    EXPECT_EQ(mm.uMin, c.uMin);
    EXPECT_EQ(mm.uMax, c.uMax);
    EXPECT_EQ(mm.rotation, c.rotation);
    EXPECT_EQ(mm.surface, c.surface);
    EXPECT_EQ(mm.mirrorSurface, c.mirrorSurface);
  }
}

}  // namespace
