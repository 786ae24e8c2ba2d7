// Placed objects drawn on the recording device: a cone's level meshes as
// its level table gives them, closed all round; a knocked cone drawn where
// its body lies, through its template's own mesh; a model template's level
// meshes under the object's frame and scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "graphics/litmesh.h"
#include "graphics/material.h"
#include "graphics/meshobject.h"
#include "graphics/objectmodel.h"
#include "tools/datakit/objectmodelwriter.h"
#include "tools/datakit/worldwriter.h"
#include "tools/testing/physicsbodies.h"
#include "world/tests/tracksidefixture.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace placeddraw_tests {

namespace {

Material FakeMaterialRecord;
Material* FakeLookup(const char*, int, int, int, uint8_t*) { return &FakeMaterialRecord; }

class PlacedDraw : public RecordingView {
 protected:
  void SetUp() override {
    RecordingView::SetUp();
    savedLookup = ModelTextureLookup;
    ModelTextureLookup = FakeLookup;
    world = MakeWorld(100.0f, 0, nullptr);
    CurrentWorld = world;
  }
  void TearDown() override {
    CurrentWorld = nullptr;
    delete world;
    ModelTextureLookup = savedLookup;
    RecordingView::TearDown();
  }
  // Where a world point is seen, in metres of view space.
  static Vec3 Seen(const FixedVector& p) {
    FixedVector v;
    FixedFrameTransform(ViewFrame, p, &v);
    return {v.x / 65536.0f, v.y / 65536.0f, v.z / 65536.0f};
  }
  static float Distance(const DrawnVertex& v, const Vec3& p) {
    const float dx = v.x - p.x, dy = v.y - p.y, dz = v.z - p.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  static std::vector<DrawnVertex> AllVertices() {
    std::vector<DrawnVertex> out;
    for (const RecordedDraw& d : SysRecordedDraws())
      for (const DrawnVertex& v : Vertices(d)) out.push_back(v);
    return out;
  }
  // Triangles drawn with (nearly) no area: a sector that does not close.
  static int FlatTriangles(const std::vector<DrawnVertex>& v) {
    int flat = 0;
    for (size_t t = 0; t + 2 < v.size(); t += 3) {
      const float ax = v[t + 1].x - v[t].x, ay = v[t + 1].y - v[t].y, az = v[t + 1].z - v[t].z;
      const float bx = v[t + 2].x - v[t].x, by = v[t + 2].y - v[t].y, bz = v[t + 2].z - v[t].z;
      const float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
      if (std::sqrt(cx * cx + cy * cy + cz * cz) < 1e-5f) ++flat;
    }
    return flat;
  }
  PotObject* pot() { return world->duplicators[0].pot; }
  // Two texture entries of one colour over the whole picture, tiled as two
  // triangles a cell: the side's (from the tip out) on the first diagonal
  // pair, the disc's (in to the axis) on the other, so no cell of either
  // collapses on the axis. Untiled, two plain triangles a sector.
  void ColourTextures() {
    world->textures.count = 2;
    world->textures.entries = new TrackTexture[2]();
    for (int t = 0; t < 2; ++t) {
      TrackTexture& texture = world->textures.entries[t];
      texture.paletteCount = 1;
      texture.palette = new Colour[1]{{200, 120, 40, 0}};
      texture.breakpointCount = 1;
      texture.breakpoints = new int32_t[1]{65536};
      texture.paletteRows = 1;
      texture.cells = t ? new uint8_t[4]{255, 255, 0, 0} : new uint8_t[4]{0, 0, 255, 255};
      texture.rectangle[0] = 64;   // u width: the whole picture
      texture.rectangle[1] = 64;   // v height
    }
    for (int k = 0; k < pot()->surfaceCount; ++k) {
      pot()->surfaces[k].meshValues[0] = LANE_TWO_TRIANGLES;
      pot()->surfaces[k].texture = (int16_t)k;
    }
  }
  ModelTextureLookupFunction savedLookup = nullptr;
  World* world = nullptr;
};

// Every level of a 14-sided cone is made of 14, 7 and 6 sectors, drawn
// within its bounding sphere, none of them flat (the last sector closes on
// the first ring).
TEST_F(PlacedDraw, PotLevelMeshesFollowTheLevelTable) {
  ColourTextures();
  pot()->segments = 14;
  PlacedObject cone(0, 0);
  cone.templateIndex = 0;
  cone.Setup();
  ASSERT_EQ(cone.levelCount, 3);
  for (int level = 0; level < cone.levelCount; ++level) {
    SCOPED_TRACE(level);
    cone.BuildLod(level, 0);
    ASSERT_NE(cone.built, nullptr);
    const int made = (int)static_cast<const LitMesh*>(cone.built)->triangleCount;
    const int segments = cone.levels[level].segments;
    ASSERT_GT(made, 0);
    // Tiled: two triangles a cell of each surface; plain: the two of a
    // sector's quad, less the one that collapses on the axis.
    EXPECT_EQ(made, segments * (level == 0 ? 4 : 2));
    // Drawn: what faces the camera, some but not all.
    SysRecordedDraws().clear();
    cone.built->Draw();
    const int drawn = Triangles();
    EXPECT_GT(drawn, 0);
    EXPECT_LE(drawn, made);
    const std::vector<DrawnVertex> v = AllVertices();
    EXPECT_EQ(FlatTriangles(v), 0);
    // However the batch places them, no two lie further apart than the
    // bounding sphere allows.
    float widest = 0.0f;
    for (const DrawnVertex& p : v)
      for (const DrawnVertex& q : v) widest = std::fmax(widest, Distance(p, {q.x, q.y, q.z}));
    EXPECT_GT(widest, 0.29f);   // rim to rim
    EXPECT_LE(widest, 2.0f * cone.radius / 65536.0f + 0.001f);
  }
  // A displaced cone is not drawn in place.
  cone.displaced = 1;
  SysRecordedDraws().clear();
  cone.Draw();
  EXPECT_TRUE(SysRecordedDraws().empty());
}

// The texture runs round the pot as it runs along a strip: the builder gets
// sections per metre of the pot's row spacing (largest radius / n), so one
// repeat of the surface's length spans n / largest radius sections.
TEST_F(PlacedDraw, PotTextureRepeatMatchesTheStrips) {
  ColourTextures();
  pot()->segments = 6;   // one level of 6 plain sectors, then 6 to 4096 m
  PlacedObject cone(0, 0);
  cone.templateIndex = 0;
  cone.Setup();
  cone.BuildLod(cone.levelCount - 1, 0);
  ASSERT_NE(cone.built, nullptr);
  const LitMesh* mesh = static_cast<const LitMesh*>(cone.built);
  // Largest radius 0.15 m, 6 sectors: 40 sections a repeat.
  const int d = 40;
  std::vector<float> vs;
  for (uint32_t i = 0; i < mesh->vertexCount; ++i) vs.push_back(mesh->vertices[i].v);
  ASSERT_FALSE(vs.empty());
  const float top = *std::max_element(vs.begin(), vs.end()), bottom = *std::min_element(vs.begin(), vs.end());
  EXPECT_NEAR(top, 1.0f, 1e-4f);
  EXPECT_NEAR(top - bottom, 6.0f / d, 1e-4f);
}

// A knocked cone lying on its side, its tip toward the camera, is drawn from
// its template's own mesh where its body is: the tip is among what faces
// the camera, every vertex within the cone's reach of the body.
TEST_F(PlacedDraw, KnockedConeDrawsThroughItsBody) {
  ColourTextures();
  std::unique_ptr<PlacedObject> cone(MakeCone(0.0f, 0.0f));
  cone->Setup();
  cone->BuildBody();
  ASSERT_NE(cone->body, nullptr);
  cone->displaced = 1;
  // Tipped over about x by a quarter turn: its axis points along -y.
  cone->body->orientation = {{1, 0, 0, 0, 0, -1, 0, 1, 0}};
  cone->body->position = Metres(2.0f, 5.0f, 0.15f);
  cone->DrawWithBody();
  const Duplicator& shape = world->duplicators[0];
  ASSERT_NE(shape.drawable, nullptr);
  EXPECT_GT(shape.drawable->triangleCount, 0u);
  EXPECT_EQ(shape.drawable->triangleCount % (uint32_t)pot()->segments, 0u);
  ASSERT_GT(Triangles(), 0);
  const std::vector<DrawnVertex> v = AllVertices();
  EXPECT_EQ(FlatTriangles(v), 0);
  const Vec3 base = Seen(cone->body->position), tip = Seen(Metres(2.0f, 4.5f, 0.15f));
  float nearestTip = 1e9f;
  for (const DrawnVertex& p : v) {
    EXPECT_LE(Distance(p, base), 0.5f + 0.001f);
    nearestTip = std::fmin(nearestTip, Distance(p, tip));
  }
  EXPECT_LT(nearestTip, 0.005f);
}

// Every triangle of every level mesh looks out of the pot, and the lighting
// normals of its corners agree with it: the test cone and the data kit's
// fixture-world pot, both listed from the top down.
int InwardFaces(const PlacedObject& o, const LitMesh* mesh) {
  int inward = 0;
  const Vec3 middle = {o.centre.x / 65536.0f, o.centre.y / 65536.0f, o.centre.z / 65536.0f};
  for (uint32_t t = 0; t < mesh->triangleCount; ++t) {
    const LitTriangle& tri = mesh->triangles[t];
    const Vec3 n = {tri.normal.x / 65536.0f, tri.normal.y / 65536.0f, tri.normal.z / 65536.0f};
    Vec3 centroid = {0, 0, 0};
    bool agrees = true;
    for (uint32_t k : tri.vertex) {
      const LitVertex& v = mesh->vertices[k];
      centroid += Vec3{v.x / 65536.0f, v.y / 65536.0f, v.z / 65536.0f} * (1.0f / 3.0f);
      agrees = agrees && Dot(n, Vec3{v.nx, v.ny, v.nz}) > 0.0f;
    }
    if (!agrees || Dot(n, centroid - middle) <= 0.0f) ++inward;
  }
  return inward;
}

TEST_F(PlacedDraw, PotMeshesFaceOutward) {
  ColourTextures();
  pot()->segments = 14;
  PlacedObject cone(Metres(3.0f, -2.0f, 0.0f).x, Metres(3.0f, -2.0f, 0.0f).y);
  cone.templateIndex = 0;
  cone.heading = 1.0f;
  cone.Setup();
  for (int level = 0; level < cone.levelCount; ++level) {
    cone.BuildLod(level, 0);
    const LitMesh* mesh = static_cast<const LitMesh*>(cone.built);
    ASSERT_NE(mesh, nullptr);
    ASSERT_GT(mesh->triangleCount, 0u);
    EXPECT_EQ(InwardFaces(cone, mesh), 0) << "cone, level " << level;
  }

  World kit;
  BuildFixtureWorld(&kit, 0);
  CurrentWorld = &kit;
  ASSERT_EQ(kit.duplicators[1].kind, DUPLICATOR_POT);
  PlacedObject band(0, 0);
  band.templateIndex = 1;
  band.Setup();
  uint32_t made = 0;
  for (int level = 0; level < band.levelCount; ++level) {
    band.BuildLod(level, 0);
    const LitMesh* mesh = static_cast<const LitMesh*>(band.built);
    ASSERT_NE(mesh, nullptr);
    made += mesh->triangleCount;
    EXPECT_EQ(InwardFaces(band, mesh), 0) << "kit pot, level " << level;
  }
  EXPECT_GT(made, 0u);
  band.ClearTemplate();
  CurrentWorld = world;
}

// A model template: level meshes of the model under the object's frame,
// scale and heading, with the level's distance window.
TEST_F(PlacedDraw, ModelLevelMeshesUnderTheObjectFrame) {
  ModelMaker maker("sign", 0);
  maker.SetLods({50.0f, 200.0f});
  int material = maker.AddMaterial(0, "");
  int surface = maker.AddSurface(material);
  int mapping = maker.AddMapping("plain", 0, 0, 0, 0, 0, surface, surface);
  int slot = maker.AddSlot("plain", 100, 150, 200, mapping);
  int a = maker.Point({0, -0.6f, -0.8f}), b = maker.Point({0, 0.6f, 0.8f}), c = maker.Point({0, 0.6f, -0.8f});
  maker.Triangle(0, slot, R(a), R(b), R(c), {1, 0, 0});
  Duplicator& shape = world->duplicators[0];
  shape.Release();
  shape.kind = DUPLICATOR_MODEL;
  shape.model = maker.Finish();
  shape.scale = 2.0f;
  PlacedObject sign(0, MetresToFixed(5.0f));
  sign.templateIndex = 0;
  sign.heading = 1.5707964f;
  sign.height = 2.0f;
  sign.Setup();
  ASSERT_EQ(sign.levelCount, 2);
  for (int level = 0; level < 2; ++level) {
    SCOPED_TRACE(level);
    sign.BuildLod(level, 0);
    ASSERT_NE(sign.built, nullptr);
    ASSERT_EQ(sign.built->TypeId(), 2);
    EXPECT_EQ(sign.built->farLimit, RoundToInt(sign.levels[level].switchDistance * 1.05));
    EXPECT_EQ(sign.built->nearLimit, level ? RoundToInt(sign.levels[0].switchDistance * 0.95) : 0);
  }
  sign.BuildLod(0, 0);
  const LitMesh* mesh = static_cast<const LitMesh*>(sign.built);
  ASSERT_EQ(mesh->triangleCount, 1u);
  // Local (0, y, z) x 2, turned a quarter about z: (-2y, 0, 2z), then 5 m
  // along y and 2 m up.
  const FixedVector corners[3] = {Metres(1.2f, 5.0f, 0.4f), Metres(-1.2f, 5.0f, 3.6f), Metres(-1.2f, 5.0f, 0.4f)};
  for (uint32_t i = 0; i < mesh->vertexCount; ++i) {
    float nearest = 1e9f;
    for (const FixedVector& corner : corners)
      nearest = std::fmin(nearest, (float)std::sqrt(std::pow((mesh->vertices[i].x - corner.x) / 65536.0, 2) +
                                                    std::pow((mesh->vertices[i].y - corner.y) / 65536.0, 2) +
                                                    std::pow((mesh->vertices[i].z - corner.z) / 65536.0, 2)));
    EXPECT_LT(nearest, 0.01f) << i;
  }
  SysRecordedDraws().clear();
  sign.built->Draw();
  EXPECT_EQ(Triangles(), 1);
  // The keep flag builds no model mesh.
  sign.ReleaseDrawable();
  sign.BuildLod(0, 1);
  EXPECT_EQ(sign.built, nullptr);
}

}  // namespace

}  // namespace placeddraw_tests
