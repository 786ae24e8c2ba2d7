// Level-of-detail objects and the world's render batches on the recording
// device: levels by distance, batches by pass with their caps, the sky
// material first, and a device reset that builds the same batches again.
#include <gtest/gtest.h>

#include <cstring>

#include "core/app.h"
#include "core/cardconfig.h"
#include "core/config.h"
#include "core/texts.h"
#include "graphics/enginemesh.h"
#include "graphics/litmesh.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"
#include "world/duplicator.h"
#include "world/placedobject.h"
#include "world/strip.h"
#include "world/tracktextures.h"
#include "world/world.h"

namespace {

Material Materials[3];

// A placed object whose every level is a lit mesh of the given size, its
// triangles in groups of materials 0 and 1 (group 1 the sky when asked).
class Block : public PlacedObject {
 public:
  Block(int vertices, int triangles, int skyGroup = 0) : PlacedObject(0, 0), vertices_(vertices), triangles_(triangles), sky_(skyGroup) {
    radius = 65536;
    levelCount = 2;
    levels[0].switchDistance = MetresToFixed(50.0f);
    levels[1].switchDistance = MetresToFixed(200.0f);
  }
  void BuildLod(int level, int keep) override {
    (void)keep;
    ++builds[level];
    LitMesh* lit = new LitMesh;
    lit->vertexCount = (uint32_t)vertices_;
    lit->triangleCount = (uint32_t)triangles_;
    lit->vertices = new LitVertex[vertices_]();
    lit->triangles = new LitTriangle[triangles_]();
    for (int t = 0; t < triangles_; ++t)
      for (int c = 0; c < 3; ++c) lit->triangles[t].vertex[c] = (uint32_t)((t + c) % vertices_);
    lit->groupCount = 2;
    lit->groups = new SurfaceMaterial[2]();
    lit->groups[0] = {0, &Materials[0], (uint32_t)vertices_, (uint32_t)triangles_};
    lit->groups[1] = {(uint8_t)(sky_ ? SM_SKY : 0), &Materials[sky_ ? 2 : 1], 0, 0};
    // The range the placed objects and strips give their level.
    lit->farLimit = RoundToInt(levels[level].switchDistance * 1.05);
    lit->nearLimit = level > 0 ? RoundToInt(levels[level - 1].switchDistance * 0.95) : 0;
    built = lit;
    // The hemisphere light a lit mesh builder would have read.
    for (int c = 0; c < 3; ++c) ground[level][c] = HemisphereGround[c];
  }
  int builds[4] = {};
  int ground[4][3] = {};

 private:
  int vertices_, triangles_, sky_;
};

class LodBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    ResetTranslations();
    ASSERT_TRUE(StartWindowlessDevice());
    RenderWidth = 800;
    RenderHeight = 600;
    const float sun[3] = {0, 0, 1};
    CreateView(&view, {0, 0, 0}, {0, 0, -65536}, 1.0f, 1.0f, sun);
    SetFullScreenViewRect();
    ScreenScale = 1.0f;
    CardConfig.simpleTrack = 0;
    world = new World;
    CurrentWorld = world;
    world->objects = new TrackObject*[WORLD_MAX_OBJECTS]();
    world->duplicatorCount = 0;
  }
  void TearDown() override {
    delete world;
    CurrentWorld = nullptr;
    CurrentView = nullptr;
    RenderEngine::FreeAllMeshes();
    CloseRecordingDevice();
  }
  void UseTemplates() {
    world->duplicators = new Duplicator[1];
    world->duplicatorCount = 1;
  }
  Block* Add(Block* b) {
    world->objects[world->objectCount++] = b;
    return b;
  }
  // Builds every pass as the rebuild state does.
  void Rebuild() {
    world->BeginRebuild(0);
    for (int i = 0; i < 1000 && world->loaderState == 17; ++i) world->LoadStep();
    ASSERT_EQ(world->loaderState, 0);
  }
  View view;
  World* world = nullptr;
};

TEST_F(LodBatchTest, CapsOfObjectsAndVertices) {
  UseTemplates();   // placed objects take part only beside templates
  for (int i = 0; i < 130; ++i) Add(new Block(10, 5));
  Rebuild();
  // Two passes (levels 0 and 1), each 128 objects and then 2.
  ASSERT_EQ(world->batchCount, 4);
  EXPECT_STREQ(world->batches[0]->name, "World0");
  EXPECT_EQ(world->batches[0]->instanceCount, 128);
  EXPECT_EQ(world->batches[1]->instanceCount, 2);
  Block* last = static_cast<Block*>(world->objects[129]);
  EXPECT_EQ(last->levels[0].batch, 1);
  EXPECT_EQ(last->levels[0].instance, 1);
  EXPECT_EQ(last->levels[1].batch, 3);
  EXPECT_EQ(last->built, nullptr);

  // 10,000 vertices an object: two fit under 24,576, the third starts anew.
  World* big = world;
  for (int i = 0; i < big->objectCount; ++i) delete big->objects[i];
  big->objectCount = 0;
  big->FreeBatches();
  for (int i = 0; i < 5; ++i) Add(new Block(10000, 100));
  Rebuild();
  ASSERT_EQ(world->batchCount, 6);
  EXPECT_EQ(world->batches[0]->instanceCount, 2);
  EXPECT_EQ(world->batches[1]->instanceCount, 2);
  EXPECT_EQ(world->batches[2]->instanceCount, 1);
}

TEST_F(LodBatchTest, WithoutTemplatesPlacedObjectsStayUnbatched) {
  Add(new Block(10, 5));
  Rebuild();
  EXPECT_EQ(world->batchCount, 0);
  EXPECT_EQ(world->objects[0]->IsLodMesh(), 1);
  // Sub-state 4 built the nearest level for drawing on its own.
  EXPECT_EQ(static_cast<Block*>(world->objects[0])->builds[0], 1);
}

TEST_F(LodBatchTest, SkyMaterialGoesFirst) {
  UseTemplates();
  Add(new Block(10, 5));
  Add(new Block(10, 5, 1));
  Rebuild();
  ASSERT_GE(world->batchCount, 1);
  ASSERT_EQ(world->batches[0]->groupCount, 3);
  EXPECT_EQ(world->batches[0]->groups[0].material, &Materials[2]);
  EXPECT_EQ(world->batches[0]->groups[1].material, &Materials[0]);
  EXPECT_EQ(world->batches[0]->groups[2].material, &Materials[1]);
}

TEST_F(LodBatchTest, LevelsByDistance) {
  UseTemplates();
  Block* b = Add(new Block(10, 5));
  Rebuild();
  ASSERT_EQ(world->batchCount, 2);
  // Switch distances 50 and 200 m; the screen distance is the distance
  // times the projection scale over that of a 90 degree view.
  struct Case {
    float fovTangent;   // 2: 90 degrees
    float metres;
    int trackLod;
    int batch;   // -1: nothing marked
  } cases[] = {{2, 10, 1, 0}, {2, 100, 1, 1}, {2, 300, 1, -1}, {2, 300, 0, 0},
               {1, 300, 1, 1}, {1, 90, 1, 0}, {4, 60, 1, 1}, {4, 120, 1, -1}};
  for (const Case& c : cases) {
    FovTangent = c.fovTangent;
    SetFullScreenViewRect();
    Config.useTrackLod = c.trackLod;
    // The view looks along +z; the block stands c.metres ahead.
    b->centre = {0, 0, MetresToFixed(c.metres)};
    world->batches[0]->visibleLast = world->batches[1]->visibleLast = 0;
    world->batches[0]->visibleFirst = world->batches[0]->instanceCount;
    world->batches[1]->visibleFirst = world->batches[1]->instanceCount;
    b->Draw();
    for (int k = 0; k < 2; ++k) {
      bool marked = world->batches[k]->visibleFirst <= world->batches[k]->visibleLast;
      EXPECT_EQ(marked, k == c.batch) << c.metres << " m, tangent " << c.fovTangent << ", trackLod " << c.trackLod
                                      << ", batch " << k;
    }
  }
  FovTangent = 2.0f;
  SetFullScreenViewRect();
  // Unbatched: a built level stays while its range (5% beyond its own
  // switch distance, 5% short of the previous one) holds the distance;
  // beyond the last level an empty handle stands in. (The block's radius,
  // 1 m, comes off each distance.)
  world->FreeBatches();
  Config.useTrackLod = 1;
  b->levels[0].batch = b->levels[1].batch = -1;
  struct Step {
    float metres;
    int type;    // of the drawable: 2 a level, 0 the empty handle
    int level;   // builtLevel
    int builds0, builds1;   // builds so far of levels 0 and 1
  } steps[] = {{100, 2, 1, 0, 1}, {205, 2, 1, 0, 1}, {215, 0, 2, 0, 1}, {205, 0, 2, 0, 1},
               {195, 2, 1, 0, 2}, {49, 2, 1, 0, 2}, {45, 2, 0, 1, 2}, {52, 2, 0, 1, 2}, {60, 2, 1, 1, 3}};
  b->builds[0] = b->builds[1] = 0;
  LodMeshObject::ReleaseMesh(b);
  for (const Step& st : steps) {
    b->centre = {0, 0, MetresToFixed(st.metres)};
    b->Draw();
    ASSERT_NE(b->built, nullptr) << st.metres;
    EXPECT_EQ(b->built->TypeId(), st.type) << st.metres;
    EXPECT_EQ(b->builtLevel, st.level) << st.metres;
    EXPECT_EQ(b->builds[0], st.builds0) << st.metres;
    EXPECT_EQ(b->builds[1], st.builds1) << st.metres;
  }
}

// The batches are built over several frames with other drawing between
// them (cars, the interface), each of which leaves its own hemisphere
// light: every batched mesh is lit with the view's.
TEST_F(LodBatchTest, BatchesTakeTheViewsLight) {
  UseTemplates();
  for (int i = 0; i < 3; ++i) Add(new Block(10, 5));
  view.skyChannels[0] = 100;
  view.skyChannels[1] = 140;
  view.skyChannels[2] = 180;
  for (int& sun : view.sunIntensity) sun = 150;
  world->BeginRebuild(0);
  for (int i = 0; i < 1000 && world->loaderState == 17; ++i) {
    world->LoadStep();
    for (int c = 0; c < 3; ++c) {
      HemisphereGround[c] = (uint8_t)(7 * i + c);
      HemisphereSpan[c] = 0;
    }
  }
  ASSERT_EQ(world->loaderState, 0);
  ASSERT_EQ(world->batchCount, 2);
  const int expected[3] = {127, 178, 229};   // sky x 255 / 200
  for (int i = 0; i < 3; ++i) {
    const Block* b = static_cast<const Block*>(world->objects[i]);
    for (int level = 0; level < 2; ++level)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(b->ground[level][c], expected[c]) << "object " << i << " level " << level;
  }
}

TEST_F(LodBatchTest, DeviceResetBuildsTheSameBatches) {
  UseTemplates();
  for (int i = 0; i < 3; ++i) Add(new Block(20, 8));
  Rebuild();
  ASSERT_EQ(world->batchCount, 2);
  int instances = world->batches[1]->instanceCount;
  world->ReleaseMeshes();
  EXPECT_EQ(world->batchCount, 0);
  EXPECT_EQ(EngineMesh::FindExisting("World0"), nullptr);
  Rebuild();
  ASSERT_EQ(world->batchCount, 2);
  EXPECT_EQ(world->batches[1]->instanceCount, instances);
  // A device reset: the engine frees every mesh before the world hears of it.
  RenderEngine::FreeAllMeshes();
  world->ReleaseMeshes();
  EXPECT_EQ(world->batchCount, 0);
  Rebuild();
  ASSERT_EQ(world->batchCount, 2);
  EXPECT_STREQ(world->batches[1]->name, "World1");
  EXPECT_EQ(world->batches[1]->instanceCount, instances);
}

}  // namespace

namespace {

// Pixel x and y of vertex k of a recorded screen draw.
void ScreenPoint(const RecordedDraw& d, int k, float* x, float* y) {
  memcpy(x, &d.vertices[(size_t)k * d.stride], 4);
  memcpy(y, &d.vertices[(size_t)k * d.stride + 4], 4);
}

TEST_F(LodBatchTest, WindowChangePreloadsEveryUsedTexture) {
  world->textures.count = 3;
  world->textures.entries = new TrackTexture[3]();
  const char* names[3] = {"kerb", "tarmac", "unused"};
  for (int i = 0; i < 3; ++i) strcpy(world->textures.entries[i].name, names[i]);
  StripObject* strip = new StripObject;
  strip->surfaceCount = 2;
  strip->surfaces = new StripSurface[2]();
  strip->surfaces[1].texture = 1;
  world->objects[world->objectCount++] = strip;
  TempFolder folder;
  std::filesystem::create_directories("data/pic");
  for (const char* name : {"kerb", "tarmac", "unused"})
    WriteWholeFile(std::string("data/pic/") + name + ".raw", std::vector<unsigned char>(16 * 16 * 3, 90));
  Material* kerb = GetMaterial("kerb", Use2xTex, 0, 0, 0, nullptr);
  Material* tarmac = GetMaterial("TARMAC", Use2xTex, 0, 0, 0, nullptr);
  ASSERT_NE(kerb, nullptr);
  ASSERT_NE(tarmac, nullptr);
  GetMaterial("unused", Use2xTex, 0, 0, 0, nullptr);
  world->loaderState = 0;
  DesktopWidth = 1024;
  DesktopHeight = 768;
  GoToWindow();
  EXPECT_EQ(world->loaderState, 17);
  EXPECT_EQ(world->rebuildState, 5);
  EXPECT_STREQ(world->statusText, "Preloading");
  SysRecordedDraws().clear();
  for (int i = 0; i < 10 && world->loaderState == 17; ++i) world->LoadStep();
  EXPECT_EQ(world->loaderState, 0);
  EXPECT_STREQ(world->statusText, "FINISHED");
  ASSERT_GT(ScreenWidth, 100);
  ASSERT_GT(ScreenHeight, 100);
  int corner = 0;
  for (const RecordedDraw& d : SysRecordedDraws()) {
    if (d.triangleCount != 1) continue;
    float x, y;
    ScreenPoint(d, 0, &x, &y);
    if (x >= 0.98f * ScreenWidth && y >= 0.98f * ScreenHeight && x <= ScreenWidth && y <= ScreenHeight) ++corner;
  }
  EXPECT_EQ(corner, 2);
}

}  // namespace

namespace {

TEST_F(LodBatchTest, TextureLookupWithADevice) {
  uint8_t sky = 0;
  // No plate material for the index: 0, not the default material.
  EXPECT_EQ(FindTexture("s_plate", 1, 0, 7, &sky), nullptr);
  EXPECT_EQ(FindTexture("s_plate_atest", 2, 0, -1, &sky), nullptr);
  EXPECT_EQ(sky, 0);
  FindTexture("s_sky", 1, 0, 0, &sky);
  EXPECT_EQ(sky, 1);
  EXPECT_EQ(FindTexture("", 2, 0, 0, &sky), DefaultMaterial);
  TextureFindOnly = 1;
  TextureMissing = 0;
  EXPECT_EQ(FindTexture("notmade", 1, 0, 0, &sky), DefaultMaterial);
  EXPECT_EQ(TextureMissing, 1);
  TextureFindOnly = 0;
  EXPECT_NE(FindTexture("made", 1, 0, 0, &sky), nullptr);
}

}  // namespace
