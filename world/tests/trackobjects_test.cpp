// Object records and the factory, track cameras and their areas, deleting
// objects with the path lists, and the bump map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/crc.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "graphics/view.h"
#include "world/softbody.h"
#include "world/strip.h"
#include "world/tests/worldfixture.h"
#include "world/trackcamera.h"
#include "world/trackobject.h"
#include "world/trees.h"

namespace {

// Little-endian record bytes after an 8-byte header.
struct Bytes {
  std::vector<uint8_t> data = std::vector<uint8_t>(8, 0);
  Bytes& U8(int v) {
    data.push_back((uint8_t)v);
    return *this;
  }
  Bytes& I16(int v) { return U8(v & 255).U8((v >> 8) & 255); }
  Bytes& I32(int32_t v) { return I16(v & 0xFFFF).I16((v >> 16) & 0xFFFF); }
  Bytes& F32(float f) {
    int32_t v;
    memcpy(&v, &f, 4);
    return I32(v);
  }
};

TrackObject* Create(const Bytes& b, int version, long* left = nullptr) {
  DataFile stream;
  int v = 0;
  EXPECT_TRUE(stream.OpenMemory(b.data.data(), nullptr, &v, b.data.size()));
  TrackObject* o = CreateTrackObject(&stream, version);
  if (left) *left = stream.Remaining();
  return o;
}

Bytes CameraRecord(int flags) {
  Bytes b;
  b.U8(10).U8(flags).I16(0x0006);
  if (flags & 0x80) b.U8(77).U8(1).U8(2).U8(3);
  b.I32(100).I32(200);
  b.I32(0).F32(5.0f).F32(0.5f).F32(0.1f).F32(0.8f);
  return b;
}

TEST(TrackObjectRecord, HeaderExtensionAndStripPosition) {
  long left = -1;
  TrackObject* plain = Create(CameraRecord(1), 250, &left);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(plain->probeReach, 0);
  EXPECT_EQ(plain->directionMask, 1);
  EXPECT_EQ(plain->configMask, 6);
  EXPECT_EQ(plain->x, 100);
  delete plain;
  TrackObject* extended = Create(CameraRecord(0x82), 250, &left);
  ASSERT_NE(extended, nullptr);
  EXPECT_EQ(left, 0);   // the four more bytes were taken
  EXPECT_EQ(extended->probeReach, 77);
  EXPECT_EQ(extended->directionMask, 2);
  EXPECT_EQ(extended->y, 200);
  EXPECT_EQ(static_cast<TrackCamera*>(extended)->height, 5.0f);
  delete extended;

  // A strip has no position: its flags follow the mask at once.
  Bytes strip;
  strip.U8(9).U8(3).I16(-1).I32(1).I32(1).I32(0).I32(1).I32(1).F32(2.0f).F32(1.0f).I32(0).I32(0);
  strip.U8(2).U8(0).I16(4).I32(0).F32(80.0f);
  TrackObject* s = Create(strip, 237, &left);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(left, 0);
  StripObject* so = static_cast<StripObject*>(s);
  EXPECT_EQ(so->flags, 1u);
  EXPECT_EQ(so->endIndices[1], 1);
  EXPECT_EQ(so->timingLine, 2);
  EXPECT_EQ(so->timingDirections, 3);   // older files with 0 count both ways
  EXPECT_EQ(so->levelDistance, 80.0f);
  delete s;
}

TEST(TrackObjectRecord, OldTreesAndSmallFlags) {
  Bytes tree;
  tree.U8(11).U8(3).I16(-1).I32(0).I32(0);
  tree.F32(2.5f).F32(0.5f).F32(0.8f);   // from version 145 without the dropped float
  tree.I32(1).I32(5).I32(20).F32(2.0f).F32(2.0f).F32(0.0f).F32(100.0f).I32(0);
  tree.U8(1).U8(2).U8(3).U8(0).U8(4).U8(5).U8(6).U8(0);
  long left = -1;
  TrackObject* t = Create(tree, 145, &left);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(static_cast<TreeObject*>(t)->branchCount, 32);
  EXPECT_EQ(static_cast<TreeObject*>(t)->spread, 2);
  EXPECT_EQ(static_cast<TreeObject*>(t)->leafColour.g, 5);
  delete t;

  Bytes flag;
  flag.U8(14).U8(3).I16(-1).I32(0).I32(0).I32(1).F32(3.0f).F32(1.0f).F32(0.5f).I16(2).I16(0);
  TrackObject* f = Create(flag, 250, &left);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(static_cast<SoftBodyObject*>(f)->width, 1.2f);
  EXPECT_EQ(static_cast<SoftBodyObject*>(f)->height, 0.6f);
  EXPECT_EQ(static_cast<SoftBodyObject*>(f)->texture, 2);
  delete f;

  // Types without a class and records cut short make nothing.
  Bytes unknown;
  unknown.U8(12).U8(3).I16(-1).I32(0).I32(0);
  EXPECT_EQ(Create(unknown, 250), nullptr);
  Bytes cut = CameraRecord(0);
  cut.data.resize(cut.data.size() - 2);
  EXPECT_EQ(Create(cut, 250), nullptr);
}

TEST(TrackObjectRecord, TooManyCurvesIsReportedAndRead) {
  ClearMessageLines();
  Bytes strip;
  strip.U8(9).U8(3).I16(-1).I32(0).I32(1).I32(0).I32(1).I32(1).F32(2.0f).F32(1.0f).I32(65);
  for (int i = 0; i < 65; ++i) strip.I32(0).I32(0).U8(2).U8(0).U8(0).U8(0).F32(0).F32(0).F32(0).F32(0);
  strip.I32(0).U8(0).U8(3).I16(0).I32(0).F32(50.0f);
  long left = -1;
  TrackObject* s = Create(strip, 250, &left);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(static_cast<StripObject*>(s)->curveCount, 65);
  EXPECT_EQ(LastMessage(), "NumCurves > MAX_V - physics may crash");
  delete s;
}

// ---------------------------------------------------------------------------
// Cameras

class CameraWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    world.objects = new TrackObject*[WORLD_MAX_OBJECTS]();
    for (int i = 0; i < 3; ++i) {
      TrackCamera* k = new TrackCamera(MetresToFixed(10.0f * i), 0);
      k->height = 10.0f;
      world.objects[world.objectCount++] = k;
    }
    world.objects[world.objectCount++] = new TrackObject;
    // A big triangle at height 0 and a small one inside it at height 5.
    const float p[6][2] = {{-100, -100}, {100, -100}, {0, 100}, {-10, -10}, {10, -10}, {0, 10}};
    for (int i = 0; i < 6; ++i) world.cameraPoints[i] = {MetresToFixed(p[i][0]), MetresToFixed(p[i][1])};
    world.cameraPointCount = 6;
    world.cameraTriangles[0] = {{0, 1, 2}, 0, 0.0f};
    world.cameraTriangles[1] = {{3, 4, 5}, 1, 5.0f};
    world.cameraTriangleCount = 2;
    CurrentView = &view;
  }
  void TearDown() override { CurrentView = nullptr; }
  World world;
  View view = {};
};

TEST_F(CameraWorld, HigherNestedTriangleWinsAboveItsHeight) {
  struct Case {
    float x, y, z;
    int camera;
  } cases[] = {
      {0, 0, 6, 1},       // inside both: the higher one
      {0, 0, 5, 0},       // at the small one's height: not that one
      {0, 0, 0, -1},      // at the big one's height too: none
      {50, 0, 6, 0},      // only inside the big one
      {0, -100, 1, 0},    // on an edge counts as inside
      {300, 0, 6, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(world.FindCameraAt({MetresToFixed(c.x), MetresToFixed(c.y), MetresToFixed(c.z)}), c.camera)
        << c.x << " " << c.y << " " << c.z;
}

TEST_F(CameraWorld, ZoomAndOverheadTargets) {
  TrackCamera* k = static_cast<TrackCamera*>(world.objects[0]);
  k->mode = CAMERA_AIMED_ZOOM;
  k->nearDistance = 20.0f;
  k->farDistance = 100.0f;
  k->nearFov = 1.0f;
  k->farFov = 0.2f;
  float fov = 0;
  int aimed = -1;
  world.AimTrackCamera({MetresToFixed(10.0f), 0, MetresToFixed(10.0f)}, 0, &fov, &aimed);
  EXPECT_FLOAT_EQ(fov, 1.0f);
  EXPECT_EQ(aimed, 1);
  EXPECT_EQ(view.position.z, MetresToFixed(10.0f));
  EXPECT_EQ(view.direction.x, -65536);   // from the target back to the camera
  world.AimTrackCamera({MetresToFixed(200.0f), 0, MetresToFixed(10.0f)}, 0, &fov, &aimed);
  EXPECT_FLOAT_EQ(fov, 0.2f);
  world.AimTrackCamera({MetresToFixed(60.0f), 0, MetresToFixed(10.0f)}, 0, &fov, &aimed);
  EXPECT_NEAR(fov, 0.6f, 1e-4);
  // A target straight below leaves the view alone.
  view = {};
  aimed = -1;
  world.AimTrackCamera({MetresToFixed(0.1f), 0, 0}, 0, &fov, &aimed);
  EXPECT_EQ(aimed, -1);
  EXPECT_EQ(view.direction.x, 0);
  EXPECT_EQ(view.direction.z, 0);
  // Indices that are not track cameras are refused.
  for (int index : {-1, 3, 4, 99}) {
    fov = 7;
    world.AimTrackCamera({0, 0, 0}, index, &fov, &aimed);
    EXPECT_EQ(fov, 7) << index;
  }
}

// ---------------------------------------------------------------------------
// Deleting objects

TEST(WorldObjects, DeletingRenumbersEveryList) {
  World world;
  world.objects = new TrackObject*[WORLD_MAX_OBJECTS]();
  for (int i = 0; i < 10; ++i) world.objects[world.objectCount++] = new TrackCamera(i, 0);
  world.configCount = 2;
  world.configs = new TrackConfig[2];
  for (int c = 0; c < 2; ++c) {
    TrackPath& p = world.configs[c].path;
    p.nodes = new PathNode[2];
    p.nodeCount = 2;
    for (uint16_t key : {3, 9, 5}) {
      p.initial[0].Add(key);
      p.nodes[1].changes[2].Add(key);
    }
  }
  TrackObject* moved = world.objects[9];
  world.DeleteObject(3);
  EXPECT_EQ(world.objectCount, 9);
  EXPECT_EQ(world.objects[3], moved);
  for (int c = 0; c < 2; ++c) {
    for (const KeyList* list : {&world.configs[c].path.initial[0], &world.configs[c].path.nodes[1].changes[2]}) {
      ASSERT_EQ(list->count, 2u);
      std::vector<int> keys = {list->items[0].key, list->items[1].key};
      std::sort(keys.begin(), keys.end());
      EXPECT_EQ(keys, (std::vector<int>{3, 5}));
    }
  }
  // The last object: nothing is renumbered.
  world.DeleteObject(8);
  EXPECT_EQ(world.objectCount, 8);
  EXPECT_EQ(world.configs[0].path.initial[0].count, 2u);
  EXPECT_EQ(world.objects[3], moved);
  // Layout objects are the last ones; adding one gives each path list an entry.
  world.AddObjectToNodeLists(7);
  EXPECT_EQ(world.configs[1].path.initial[2].count, 1u);
  world.layoutObjectCount = 2;
  world.RemoveLayoutObjects();
  EXPECT_EQ(world.objectCount, 6);
  EXPECT_EQ(world.layoutObjectCount, 0);
  EXPECT_EQ(world.configs[1].path.initial[2].count, 0u);
}

// ---------------------------------------------------------------------------
// Bumps

TEST(WorldBumps, MapAndShape) {
  BuildCrcTable();
  World world;
  world.MakeBumpTexture();
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(world.bumpMap), sizeof world.bumpMap), 3031506560u);
  EXPECT_EQ(world.bumpShape[0], 0);
  EXPECT_EQ(world.bumpShape[64], 32);
  EXPECT_EQ(world.bumpShape[128], 64);
  EXPECT_EQ(world.bumpShape[192], 32);
  // The field wraps: across the seam neighbours differ no more than inside.
  auto at = [&](int x, int y) { return (int)world.bumpMap[(y & 255) * 256 + (x & 255)]; };
  int inside = 0, seam = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 1; x < 255; ++x) inside = std::max(inside, std::abs(at(x, y) - at(x + 1, y)));
  for (int i = 0; i < 256; ++i) {
    seam = std::max(seam, std::abs(at(255, i) - at(0, i)));
    seam = std::max(seam, std::abs(at(i, 255) - at(i, 0)));
  }
  EXPECT_LE(seam, inside);
  EXPECT_NE(at(0, 0) | at(255, 255), 0);
  int lowest = 0, highest = 0;
  for (int8_t v : world.bumpMap) {
    lowest = std::min(lowest, (int)v);
    highest = std::max(highest, (int)v);
  }
  EXPECT_GE(lowest, -32);
  EXPECT_LE(highest, 32);
  // The map made last is kept for the next load: other parameters get a map
  // of their own, and the first ones their first map again.
  World other;
  other.bumpRadius = 20;
  other.MakeBumpTexture();
  EXPECT_NE(memcmp(other.bumpMap, world.bumpMap, sizeof world.bumpMap), 0);
  World again;
  again.MakeBumpTexture();
  EXPECT_EQ(memcmp(again.bumpMap, world.bumpMap, sizeof world.bumpMap), 0);
}

}  // namespace
