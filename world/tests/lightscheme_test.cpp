// Light schemes, the world light map and the world's drawing, against the
// recording graphics device.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "graphics/lightmapset.h"
#include "graphics/material.h"
#include "graphics/texture.h"
#include "graphics/renderengine.h"
#include "graphics/sorttree.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"
#include "world/lightmap.h"
#include "world/lodmeshobject.h"
#include "world/world.h"

namespace {

// Sets up a small world with two light schemes on a recording graphics device, applies or selects
// a scheme, and checks what reaches the view, the sun globals, the textures and the world light
// map. The later tests call the world's drawing and judge it by traces: probe objects append their
// own address to this shared list, and the ribbon tests add up recorded triangles. The list keeps
// order and repeats, so it must be cleared before each pass that is compared.
std::vector<const void*> Drawn;

// Records its draws.
class DrawProbe : public TrackObject {
 public:
  void Draw() override { Drawn.push_back(this); }
};

// Records when the sorted pass draws it (it builds its level each time).
class SortProbe : public LodMeshObject {
 public:
  SortProbe() {
    levelCount = 1;
    // The largest int, so a view distance stays inside level 0 and the probe is not dropped for
    // being far away.
    levels[0].switchDistance = 0x7FFFFFFF;
  }
  void BuildLod(int, int) override { Drawn.push_back(this); }
};

class LightSchemeTest : public ::testing::Test {
 protected:
  // The recording graphics must be in place before the device starts, and the world is published
  // through CurrentWorld last, once its schemes are filled.
  void SetUp() override {
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    InitNamedColours();
    ResetMessageLines();
    RunMode = RUN_NORMAL;
    ASSERT_TRUE(StartWindowlessDevice());
    memset(&view_, 0, sizeof view_);
    CurrentView = &view_;
    world_.lightSchemeCount = 2;
    world_.lightSchemes = new LightScheme[2]();
    // The two schemes differ in name, view range (700 and 701) and heading (0.7 and 1.7), so a
    // result shows which one was taken.
    for (int s = 0; s < 2; ++s) {
      LightScheme& l = world_.lightSchemes[s];
      snprintf(l.name, 16, "%s", s ? "Dusk" : "Noon");
      l.colours[0] = {100, 110, 120, 0};
      l.colours[1] = {10, 20, 30, 0};
      l.colours[2] = {200, 180, 160, 0};
      l.sunIntensity = 1.0f;
      l.ambientIntensity = 0.5f;
      l.viewRange = 700.0f + s;
      l.sunHeading = 0.7f + s;
      l.sunElevation = 0.4f;
    }
    world_.domeRadius = 900.0f;
    world_.domeHeight = 300.0f;
    CurrentWorld = &world_;
    Drawn.clear();
  }
  // The body's locals are already gone here. Sort nodes left by a test that stopped at a failed
  // ASSERT are dropped, and the sun and sky globals go back to neutral values because they outlive
  // the fixture.
  void TearDown() override {
    DestroyWorldLightMap();
    CurrentWorld = nullptr;
    CurrentView = nullptr;
    SortTree::Clear();
    CloseRecordingDevice();
    SunHeadingCos = 1.0f;
    SunHeadingSin = 0.0f;
    SkyHeightRatio = 1.0f;
  }
  // Counts the lines that hold text. Using Lines() - 1 as the index of the newest message relies
  // on lines filling from slot 0 without gaps.
  int Lines() {
    int n = 0;
    for (const MessageLine& line : CurrentLines) n += line.text[0] != 0;
    return n;
  }
  View view_;
  World world_;
};

TEST_F(LightSchemeTest, AnEmptySkyNameGivesNoSkyNoMapAndNoMessage) {
  world_.ApplyLightScheme(0);
  EXPECT_EQ(world_.skyTexture, nullptr);
  EXPECT_EQ(world_.skyTexture2, nullptr);
  EXPECT_EQ(world_.environmentMap, nullptr);
  EXPECT_EQ(Lines(), 0);
  EXPECT_STREQ(world_.LightSchemeName(), "Noon");
  // A sky without its "_E" picture says so.
  snprintf(world_.lightSchemes[0].sky, 16, "nosuchsky");
  world_.LoadEnvironmentMap();
  EXPECT_EQ(world_.environmentMap, nullptr);
  EXPECT_STREQ(CurrentLines[Lines() - 1].text, "Can't open : nosuchsky_E");
}

// The sky fills the background and never shrinks with distance: both its
// textures are loaded with one level, and the load option is put back.
TEST_F(LightSchemeTest, TheSkyIsLoadedWithoutMipLevels) {
  TempFolder folder;
  std::filesystem::create_directories("data/pic");
  // Three bytes a pixel at 64 x 64. A full chain would have seven levels, so a count of one cannot
  // come from the picture's size.
  WriteWholeFile("data/pic/daysky.raw", std::vector<unsigned char>(64 * 64 * 3, 120));
  snprintf(world_.lightSchemes[0].sky, 16, "daysky");
  TextureNoMips = 0;
  world_.LoadSkyTextures();
  for (Material* sky : {world_.skyTexture, world_.skyTexture2}) {
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(sky->texture, nullptr);
    ASSERT_NE(sky->texture->texture, nullptr);
    EXPECT_EQ(sky->texture->texture->LevelCount(), 1);
  }
  EXPECT_EQ(TextureNoMips, 0);
  // Any other picture, read as the sky is, keeps its chain.
  WriteWholeFile("data/pic/tarmac.raw", std::vector<unsigned char>(64 * 64 * 3, 90));
  // The folder switch is saved and put back because it is global and would otherwise change how
  // later textures are looked up.
  const int dds = TextureUseDdsFolder;
  TextureUseDdsFolder = 0;
  Material* tarmac = GetMaterial("tarmac", 0, 0, 0, 0, nullptr);
  TextureUseDdsFolder = dds;
  ASSERT_NE(tarmac, nullptr);
  ASSERT_NE(tarmac->texture, nullptr);
  EXPECT_GT(tarmac->texture->texture->LevelCount(), 1);
}

TEST_F(LightSchemeTest, TheSchemeGoesToTheViewAndTheRenderEngine) {
  world_.lightScheme = 1;
  world_.ApplyLightScheme(0);
  float h = 1.7f, e = 0.4f;
  EXPECT_NEAR(SunHeadingCos, std::cos(h), 1e-6f);
  EXPECT_NEAR(SunHeadingSin, std::sin(h), 1e-6f);
  EXPECT_FLOAT_EQ(SkyHeightRatio, 3.0f);
  // Directions are 16.16 fixed point, with 65536 as one. The sine is taken in double so that
  // rounding gives the exact integer.
  EXPECT_EQ(view_.sunDirection.z, RoundToInt(std::sin((double)e) * 65536.0));
  EXPECT_NEAR((float)view_.sunDirection.x / 65536.0f, -std::cos(e) * std::sin(h), 1e-4f);
  // The scheme's red values scaled by its intensities: 200 x 1.0 for the sun and 100 x 0.5 for the
  // sky.
  EXPECT_EQ(view_.sunIntensity[0], 200);
  EXPECT_EQ(view_.skyChannels[0], 50);
  EXPECT_EQ(world_.viewRange, 701.0f);
  // No texture palette colour: a mid-grey ground.
  EXPECT_EQ(view_.ground.r, 128);
  // With one: ambient and sun over it.
  world_.textures.count = 1;
  world_.textures.entries = new TrackTexture[1]();
  world_.textures.entries[0].paletteCount = 1;
  world_.textures.entries[0].palette = new Colour[1]{{100, 0, 255, 0}};
  world_.ApplyLightScheme(0);
  // Integer steps, each cutting off the fraction: a is 63 (from 63.75), the sun's z is 25521, its
  // share is 25521 x 20000 >> 16 = 7788, and (6300 + 7788) >> 8 gives 55.
  int64_t a = 50 * 255 / 200;
  int64_t expected = (a * 100 + (((int64_t)view_.sunDirection.z * (100 * 200)) >> 16)) >> 8;
  EXPECT_EQ(view_.ground.r, expected);
  EXPECT_EQ(view_.ground.g, 0);
}

TEST_F(LightSchemeTest, AnEmptyPathLightMapGivesTheFlatOne) {
  TrackPath path;
  path.nodeCount = 0;
  path.lightMapCount = 2;
  // Map 0 gets no size, so scheme 0 falls back to the flat 8 x 8 map, while map 1 is a real 4 x 4
  // one.
  path.lightMaps = new GridTable[2];
  path.lightMaps[1].width = 4;
  path.lightMaps[1].height = 4;
  path.lightMaps[1].values = new uint32_t[16]();
  world_.lightMapPath = &path;
  world_.ApplyLightScheme(1);
  ASSERT_NE(WorldLightMap, nullptr);
  EXPECT_EQ(WorldLightMap->imageWidth, 8);
  EXPECT_EQ(WorldLightMap->imageRows, 8);
  // The scheme with a light map of its own builds it.
  world_.lightScheme = 1;
  world_.RebuildLightMap();
  ASSERT_NE(WorldLightMap, nullptr);
  EXPECT_EQ(WorldLightMap->imageWidth, 4);
  // Selecting the scheme already selected changes nothing.
  LightMapSet* before = WorldLightMap;
  world_.SelectLightScheme(1);
  world_.SelectLightScheme(7);   // clamped to the last
  EXPECT_EQ(WorldLightMap, before);
  // Without graphics another scheme is only taken (with them the device is
  // reset and everything rebuilt).
  RunMode = RUN_HOST_WINDOW;
  world_.SelectLightScheme(-3);
  EXPECT_EQ(world_.lightScheme, 0);
  EXPECT_EQ(WorldLightMap, before);
  RunMode = RUN_NORMAL;
  // The path is a local and dies before the fixture's world, so the world must let go of it first.
  world_.lightMapPath = nullptr;
  DestroyWorldLightMap();
  EXPECT_EQ(WorldLightMap, nullptr);
}

TEST_F(LightSchemeTest, ObjectsAreDrawnByTheirStateBitOrDirection) {
  world_.objects = new TrackObject*[4]();
  DrawProbe* probes[4];
  for (int i = 0; i < 4; ++i) world_.objects[i] = probes[i] = new DrawProbe;
  world_.objectCount = 4;
  // Direction bit 2 hides this probe when no states are given, since the world is not reversed.
  // With a state array the state decides instead, so it appears in the first list and not in the
  // second.
  probes[1]->directionMask = 2;
  probes[3]->configMask = 0;   // in no configuration
  world_.configCount = 1;
  world_.configs = new TrackConfig[1];
  // Configurations count from 1, so this selects configs[0].
  world_.config = 1;
  Config.noRubber = 2;   // no ribbon anywhere
  uint8_t states[4] = {4, 4, 0, 4};
  world_.DrawAlphaObjects(states, 4, 0, 0, 0);
  EXPECT_EQ(Drawn, (std::vector<const void*>{probes[0], probes[1]}));
  Drawn.clear();
  world_.DrawAlphaObjects(nullptr, 4, 0, 0, 0);
  EXPECT_EQ(Drawn, (std::vector<const void*>{probes[0], probes[2]}));
  Drawn.clear();
  world_.loaderState = 3;   // loading: nothing
  world_.DrawAlphaObjects(nullptr, 4, 0, 0, 0);
  EXPECT_TRUE(Drawn.empty());
  world_.loaderState = 0;
}

TEST_F(LightSchemeTest, TheSortedPassRunsFarBucketsFirstAndReportsAFullSort) {
  Config.noRubber = 2;
  SortTree::Clear();
  // The probes are not in the world's object array and are drawn through their sort nodes alone.
  // They are inserted out of order, and far and farther differ by just 0x00100000, which checks
  // the order of close keys too.
  SortProbe near, middle, far, farther;
  ASSERT_NE(world_.MakeSortNodeObject(&near, 0x01000000), nullptr);
  ASSERT_NE(world_.MakeSortNodeObject(&far, 0x0F000000), nullptr);
  ASSERT_NE(world_.MakeSortNodeObject(&middle, 0x08000000), nullptr);
  ASSERT_NE(world_.MakeSortNodeObject(&farther, 0x0F100000), nullptr);
  world_.DrawAlphaObjects(nullptr, 1, 0, 0, 0);
  EXPECT_EQ(Drawn, (std::vector<const void*>{&farther, &far, &middle, &near}));
  EXPECT_EQ(Lines(), 0);
  // Drawing does not empty the tree: the four nodes are still there, so 508 more fill it to 512.
  for (int i = 4; i < SORT_NODE_LIMIT; ++i) ASSERT_NE(world_.MakeSortNodeObject(&near, 0x01000000), nullptr);
  EXPECT_EQ(world_.MakeSortNodeObject(&near, 0x01000000), nullptr);   // the 513th
  EXPECT_EQ(world_.MakeSortNode(nullptr, 5), nullptr);
  Drawn.clear();
  world_.DrawAlphaObjects(nullptr, 1, 0, 0, 0);
  // A full tree still draws all it holds: near 509 times and the other three once each.
  EXPECT_EQ(Drawn.size(), (size_t)SORT_NODE_LIMIT);
  EXPECT_STREQ(CurrentLines[0].text, "MAX ALPHA OBS");
  // The nodes point at probes on this stack, so they are removed before the probes go.
  ClearAlphaSort();
  EXPECT_EQ(AlphaSortTree.count, 0);
}

TEST_F(LightSchemeTest, TheRibbonRunsFromTheFirstNodeToTheLastAndWraps) {
  TrackPath path;
  path.nodes = new PathNode[5];
  path.nodeCount = 5;
  for (int i = 0; i < 5; ++i) path.nodes[i].position = {0, MetresToFixed(10.0f * i), 0};
  auto triangles = [&](int first, int last) {
    // The device keeps adding to its record, so it is emptied to count this ribbon alone.
    SysRecordedDraws().clear();
    DrawPathRibbon(&path, first, last);
    int n = 0;
    for (const RecordedDraw& d : SysRecordedDraws()) n += d.triangleCount;
    return n;
  };
  EXPECT_EQ(triangles(1, 3), 8);   // two steps of four triangles
  EXPECT_EQ(triangles(3, 1), 12);  // 4, 0, 1
  // Equal ends mean no step at all, not a whole lap.
  EXPECT_EQ(triangles(2, 2), 0);
  EXPECT_EQ(triangles(0, 5), 0);   // a node the path does not have
  EXPECT_EQ(triangles(-1, 2), 0);
}

TEST_F(LightSchemeTest, TheRibbonShowsUnlessNoRubberTurnsItOffInTheMainView) {
  TrackPath path;
  path.nodes = new PathNode[5];
  path.nodeCount = 5;
  for (int i = 0; i < 5; ++i) path.nodes[i].position = {0, MetresToFixed(10.0f * i), 0};
  world_.pathInfoPath = &path;
  // 0 on, 1 off in the mirror only (the default), 2 off; the mirror's pass
  // sees its value doubled.
  const struct {
    // Doubling turns 1 into 2, which is off in the mirror, and 2 into 4, which stays off.
    int value;
    bool drawn;
  } cases[] = {{0, true}, {1, true}, {2, false}, {4, false}};
  for (const auto& c : cases) {
    Config.noRubber = c.value;
    SysRecordedDraws().clear();
    world_.DrawAlphaObjects(nullptr, 1, 0, 1, 3);
    int triangles = 0;
    for (const RecordedDraw& d : SysRecordedDraws()) triangles += d.triangleCount;
    // Nodes 1 to 3 are two steps of four triangles, hence the threshold of 8.
    EXPECT_EQ(triangles >= 8, c.drawn) << "No Rubber " << c.value << ": " << triangles;
  }
  world_.pathInfoPath = nullptr;
}

}  // namespace
