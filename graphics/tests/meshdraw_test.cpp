// Drawing mesh objects through the world batch on the recording device:
// culling, lighting once per vertex, alpha groups, part frames, the batch's
// limit; engine-mesh instances and lit level-of-detail meshes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

#include "core/app.h"
#include "core/config.h"
#include "graphics/enginemesh.h"
#include "graphics/litmesh.h"
#include "graphics/material.h"
#include "graphics/meshobject.h"
#include "graphics/renderengine.h"
#include "graphics/tests/modelfixtures.h"
#include "graphics/texture.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace meshdraw_tests {

namespace {

Fixed M(float metres) { return MetresToFixed(metres); }

class MeshDrawTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    Use2xTex = 0;
    ASSERT_TRUE(StartWindowlessDevice());
    RenderWidth = 800;
    RenderHeight = 600;
    FovTangent = 2.0f;
    const float sun[3] = {0, 0, 1};
    // The camera at the origin of view space looks along +z: the view's
    // rows are the identity, so the parent frame of a draw is the identity.
    CreateView(&view, {0, 0, 0}, {0, 0, -65536}, 1.0f, 1.0f, sun);
    SetFullScreenViewRect();
    view.viewSun = {0, 0, 0};   // no sun: the hemisphere alone
    view.viewUp = {0, 65536, 0};
    for (int c = 0; c < 3; ++c) {
      HemisphereGround[c] = 128;
      HemisphereSpan[c] = 0;
    }
    slot.colour = {200, 100, 40, 0};
    SysRecordedCalls().clear();
    SysRecordedDraws().clear();
  }
  void TearDown() override {
    CurrentView = nullptr;
    OrthoZoom = 0;
    RenderEngine::FreeAllMeshes();
    CloseRecordingDevice();
  }

  // A mesh placed 10 m ahead: vertices at the given points (metres, local),
  // triangles given as three vertices and a face normal, in groups of the
  // given triangle counts (group i drawn with material i).
  MeshPtr Mesh(const std::vector<std::array<float, 3>>& points, const std::vector<std::array<int, 3>>& tris,
               const std::vector<FixedVector>& normals, const std::vector<uint32_t>& groupSizes) {
    MeshPtr mesh(new MeshObject);
    mesh->localFrame.origin = {0, 0, M(10)};
    mesh->vertexCount = (uint32_t)points.size();
    mesh->vertices = new MeshVertex[points.size()]();
    for (size_t i = 0; i < points.size(); ++i) {
      MeshVertex& v = mesh->vertices[i];
      v.position = {M(points[i][0]), M(points[i][1]), M(points[i][2])};
      v.normal = {0, 0, -65536};
      v.slot = &slot;
      v.u = (float)i;
    }
    mesh->triangleCount = (uint32_t)tris.size();
    mesh->triangles = new MeshTriangle[tris.size()]();
    for (size_t t = 0; t < tris.size(); ++t) {
      for (int k = 0; k < 3; ++k) mesh->triangles[t].vertex[k] = (uint16_t)tris[t][(size_t)k];
      mesh->triangles[t].normal = normals[t];
      mesh->triangles[t].slot = &slot;
    }
    mesh->groupCount = (uint32_t)groupSizes.size();
    mesh->groups = new SurfaceMaterial[groupSizes.size()]();
    for (size_t g = 0; g < groupSizes.size(); ++g) {
      mesh->groups[g].material = &materials[g];
      mesh->groups[g].triangleCount = groupSizes[g];
    }
    mesh->radius = M(2);
    return mesh;
  }

  // The drawn triangles: the view-space x, y, z and colour of each corner.
  struct Corner {
    float x, y, z;
    uint32_t colour;
    float u;
  };
  std::vector<std::array<Corner, 3>> Drawn() {
    std::vector<std::array<Corner, 3>> out;
    for (const RecordedDraw& d : SysRecordedDraws())
      for (int t = 0; t < d.triangleCount; ++t) {
        std::array<Corner, 3> tri;
        for (int k = 0; k < 3; ++k) {
          const uint8_t* v = &d.vertices[(size_t)(t * 3 + k) * (size_t)d.stride];
          memcpy(&tri[(size_t)k].x, v, 12);
          memcpy(&tri[(size_t)k].colour, v + 12, 4);
          memcpy(&tri[(size_t)k].u, v + 16, 4);
        }
        out.push_back(tri);
      }
    return out;
  }
  // The batch vertex counts of the indexed draws.
  std::vector<uint32_t> DrawnVertexCounts() {
    std::vector<uint32_t> out;
    for (const RecordedCall& c : SysRecordedCalls())
      if (c.op == REC_DRAW_INDEXED) out.push_back(c.b);
    return out;
  }

  View view;
  ColourSlot slot = {};
  Material materials[4] = {};
};

const FixedVector TOWARD = {0, 0, -65536}, AWAY = {0, 0, 65536};

// Two triangles share vertex 0: the one facing the camera is drawn, the one
// facing away is not; vertex 3 belongs to the hidden one only.
TEST_F(MeshDrawTest, FacesAwayAreLeftOutAndVerticesLitOnce) {
  MeshPtr mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}, {{0, 1, 2}, {0, 2, 3}}, {TOWARD, AWAY}, {2});
  mesh->vertices[1].flags = 0x40;   // colour shift 1
  mesh->Draw(1, IdentityFrame, 0);
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(DrawnVertexCounts(), std::vector<uint32_t>{3});
  EXPECT_EQ(drawn[0][1].x, 1.0f);
  EXPECT_EQ(drawn[0][1].z, 10.0f);
  EXPECT_EQ(drawn[0][2].u, 2.0f);
  // Ground light 128 of 256: half the slot colour, and half again shifted.
  EXPECT_EQ(drawn[0][0].colour, PackColourXRGB(100, 50, 20));
  EXPECT_EQ(drawn[0][1].colour, PackColourXRGB(50, 25, 10));
  // Drawn in view space, then back to the camera's transform.
  float m[16];
  EngineDevice->GetTransform(TS_VIEW, m);
  EXPECT_EQ(memcmp(m, &CameraMatrix.m[0][0], sizeof m), 0);
}

TEST_F(MeshDrawTest, ASphereOutsideTheViewHidesTheChildrenToo) {
  MeshPtr parent = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {TOWARD}, {1});
  MeshPtr child = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {TOWARD}, {1});
  parent->childCount = 1;
  parent->children = new MeshObject*[1]{child.release()};
  parent->children[0]->localFrame.origin = {0, 0, 0};
  parent->Draw(1, IdentityFrame, 0);
  EXPECT_EQ(Drawn().size(), 2u);
  // Behind the camera the parent's sphere is outside; the child would be
  // in view on its own.
  SysRecordedDraws().clear();
  parent->localFrame.origin = {0, 0, M(-10)};
  parent->children[0]->localFrame.origin = {0, 0, M(20)};
  parent->Draw(1, IdentityFrame, 0);
  EXPECT_EQ(Drawn().size(), 0u);
  // Not recursive: the parent alone.
  parent->localFrame.origin = {0, 0, M(10)};
  parent->children[0]->localFrame.origin = {0, 0, 0};
  parent->Draw(0, IdentityFrame, 0);
  EXPECT_EQ(Drawn().size(), 1u);
}

// From the first alpha group on every group draws blended; blending is off
// once the object is drawn.
TEST_F(MeshDrawTest, AlphaGroupsBlend) {
  MeshPtr mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}, {TOWARD, TOWARD, TOWARD},
                      {1, 1, 1});
  for (uint8_t first : {0, 1}) {
    SCOPED_TRACE(first);
    SysRecordedCalls().clear();
    mesh->firstAlphaGroup = first;
    mesh->Draw(1, IdentityFrame, 0);
    RenderEngine::ApplyStates();
    std::vector<uint32_t> blendAtDraw;
    uint32_t blend = 0;
    for (const RecordedCall& c : SysRecordedCalls()) {
      if (c.op == REC_SET_RENDER_STATE && c.a == RS_ALPHABLENDENABLE) blend = c.b;
      if (c.op == REC_DRAW_INDEXED) blendAtDraw.push_back(blend);
    }
    EXPECT_EQ(blendAtDraw, (first == 0 ? std::vector<uint32_t>{1, 1, 1} : std::vector<uint32_t>{0, 1, 1}));
    EXPECT_EQ(EngineDevice->GetRenderState(RS_ALPHABLENDENABLE), 0u);
  }
}

// Part frames move each vertex by its part; the draw without culling draws
// faces turned away and takes the override material for model-prefixed
// groups; the orthographic view draws that way too.
TEST_F(MeshDrawTest, SkinnedAndUnculledDraws) {
  MeshPtr mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {AWAY}, {1});
  mesh->vertices[2].part = 1;
  FixedFrame parts[2] = {IdentityFrame, IdentityFrame};
  parts[1].origin = {M(5), 0, 0};
  mesh->DrawSkinned(IdentityFrame, parts, 2);
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0][0].z, 0.0f);   // part frames replace the local frame
  EXPECT_EQ(drawn[0][2].x, 5.0f);
  EXPECT_EQ(drawn[0][2].y, 1.0f);
  // A vertex of a part beyond the frames given leaves its triangle out.
  SysRecordedDraws().clear();
  mesh->DrawSkinned(IdentityFrame, parts, 1);
  EXPECT_EQ(Drawn().size(), 0u);

  Material override = {};
  OverrideMaterial = &override;
  mesh->groups[0].flags = SURF_MODEL_PREFIXED;
  SysRecordedDraws().clear();
  mesh->DrawAll(1, IdentityFrame, nullptr, 0, 1);
  ASSERT_EQ(Drawn().size(), 1u);
  EXPECT_EQ(Drawn()[0][0].z, 10.0f);
  EXPECT_EQ(CurrentMaterial, &override);
  mesh->DrawAll(1, IdentityFrame, nullptr, 0, 0);
  EXPECT_EQ(CurrentMaterial, &materials[0]);

  SysRecordedDraws().clear();
  OrthoZoom = M(100);
  mesh->Draw(1, IdentityFrame, 0);
  EXPECT_EQ(Drawn().size(), 1u);
  OverrideMaterial = nullptr;
}

// A group that takes the world batch past its 16384 vertices (another
// caller's vertices are still in it) is drawn whole.
TEST_F(MeshDrawTest, AGroupAcrossTheBatchLimitDrawsWhole) {
  RenderEngine::SetWorldMaterial(&materials[0]);
  for (int i = 0; i < 12000; ++i) RenderEngine::AddWorldVertex(0, 0, 0, 0, 0, 0);
  std::vector<std::array<float, 3>> points;
  std::vector<std::array<int, 3>> tris;
  std::vector<FixedVector> normals;
  for (int t = 0; t < 2000; ++t) {
    float x = (float)(t % 50) * 0.02f - 0.5f, y = (float)(t / 50) * 0.02f - 0.4f;
    for (auto p : {std::array<float, 3>{x, y, 0}, {x + 0.01f, y, 0}, {x, y + 0.01f, 0}}) points.push_back(p);
    tris.push_back({3 * t, 3 * t + 1, 3 * t + 2});
    normals.push_back(TOWARD);
  }
  MeshPtr mesh = Mesh(points, tris, normals, {2000});
  mesh->Draw(1, IdentityFrame, 0);
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2000u);
  for (size_t t = 0; t < drawn.size(); ++t)
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(drawn[t][(size_t)k].u, (float)(3 * t + (size_t)k)) << t;
      ASSERT_NEAR(drawn[t][(size_t)k].x, points[3 * t + (size_t)k][0], 1e-4f) << t;
    }
}

// One instance: the groups of the pass, each into the mesh's group of its
// material; a vertex two groups use is in both; colours shifted.
TEST_F(MeshDrawTest, EngineMeshInstances) {
  MeshPtr mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}, {0, 1, 3}},
                      {TOWARD, TOWARD, TOWARD}, {1, 1, 1});
  mesh->groups[2].flags = SM_ALPHA;
  mesh->vertices[3].flags = 0x80;   // shift 2
  EngineMesh* target = EngineMesh::Find("Body");
  EXPECT_EQ(EngineMesh::Find("BODY"), target);
  target->BeginGroups(3);
  target->SetGroupMaterial(0, &materials[1], 14);   // the mesh's second group
  target->SetGroupMaterial(1, &materials[2], 14);   // its alpha group
  target->SetGroupMaterial(2, &materials[3], 14);   // a material the object lacks
  mesh->AddToEngineMesh(target, 0);
  mesh->AddToEngineMesh(target, 1);
  const MeshGroup& plain = target->groups[0];
  ASSERT_EQ(plain.vertices.size(), 3u);
  EXPECT_EQ(plain.indices, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(plain.vertices[1].x, 1.0f);
  EXPECT_EQ(plain.vertices[1].y, 1.0f);
  EXPECT_EQ(plain.vertices[1].diffuse, PackColourXRGB(50, 25, 10));
  EXPECT_EQ(plain.vertices[0].diffuse, PackColourXRGB(200, 100, 40));
  // The second instance adds nothing to the plain group, three to the alpha one.
  ASSERT_EQ(plain.ranges.size(), 2u);
  EXPECT_EQ(plain.ranges[1].firstVertex, plain.ranges[1].endVertex);
  const MeshGroup& alpha = target->groups[1];
  EXPECT_EQ(alpha.vertices.size(), 3u);
  EXPECT_EQ(alpha.indices, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(alpha.ranges[1].endIndex, 3);
  EXPECT_TRUE(target->groups[2].vertices.empty());
  EXPECT_EQ(target->instanceCount, 2);
}

// Built from a model: a flat object sharpens its textures; a child and its
// symmetric twin merge into the lit mesh's groups by material.
TEST_F(MeshDrawTest, FlatModelsAndLitLevelMeshes) {
  Texture texture = {};
  Material textured = {};
  textured.texture = &texture;
  MeshPtr flat = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {TOWARD}, {1});
  flat->groups[0].material = &textured;
  flat->ComputeRadius();
  EXPECT_EQ(texture.mipBias, -2.0f);
  texture.mipBias = 0;
  flat->vertices[2].position.z = 65;
  flat->ComputeRadius();
  EXPECT_EQ(texture.mipBias, 0.0f);

  ModelMaker maker = PlainMaker("root", {"wood", "iron"});
  maker.Quad(0, 0, R(maker.Point({0.5f, 0, 0})), R(maker.Point({1, 0, 0})), R(maker.Point({1, 1, 0})),
             R(maker.Point({0.5f, 1, 0})), {0.75f, 0.5f, 1});
  ModelMaker child = PlainMaker("child", {"wood", "iron"});
  child.SetPosition({0, 0, 2});
  child.SetFlags(NODE_SYMMETRIC_TWIN);
  child.Triangle(0, 0, R(child.Point({1, 0, 0})), R(child.Point({2, 0, 0})), R(child.Point({2, 1, 0})), {1.5f, 0.5f, 1},
                 0, true);
  child.Triangle(0, 1, R(child.Point({1, 0, 1})), R(child.Point({2, 0, 1})), R(child.Point({2, 1, 1})), {1.5f, 0.5f, 2},
                 0, true);
  maker.AddChild(child.Finish());
  NodePtr node = Made(maker);
  ObjectModel::BindMaterials(node.get(), 1, 0, 0, 0xFFFFFFFFu);
  FixedFrame frame = IdentityFrame;
  frame.origin = {0, 0, M(100)};
  LitMesh lit;
  ObjectModel::BuildLodMeshes(node.get(), &lit, frame, IdentityFrame.matrix, 0, 0);
  // The root's quad (mirrored too) and the twin's and child's wood
  // triangles share a group; the iron ones make a second.
  ASSERT_EQ(lit.groupCount, 2u);
  EXPECT_EQ(lit.groups[0].material, FakeMaterial("wood"));
  EXPECT_EQ(lit.groups[0].triangleCount, 6u);
  EXPECT_EQ(lit.groups[1].triangleCount, 2u);
  EXPECT_EQ(lit.groups[0].vertexCount + lit.groups[1].vertexCount, lit.vertexCount);
  uint32_t vertexStart = 0, triangle = 0;
  std::set<Fixed> xs;
  for (uint32_t g = 0; g < lit.groupCount; ++g) {
    uint32_t vertexEnd = vertexStart + lit.groups[g].vertexCount;
    for (uint32_t t = 0; t < lit.groups[g].triangleCount; ++t, ++triangle)
      for (uint32_t v : lit.triangles[triangle].vertex) {
        EXPECT_GE(v, vertexStart);
        EXPECT_LT(v, vertexEnd);
        xs.insert(lit.vertices[v].x);
        EXPECT_GE(lit.vertices[v].z, M(100));
      }
    vertexStart = vertexEnd;
  }
  // The twin lies mirrored at negative x, the child at positive.
  EXPECT_EQ(*xs.begin(), M(-2));
  EXPECT_EQ(*xs.rbegin(), M(2));
  // The twin was mirrored back.
  for (int i = 0; i < node->children[0].pointCount; ++i) EXPECT_GT(node->children[0].points[i].position.x, 0);
}

}  // namespace

}  // namespace meshdraw_tests
