// Strip objects: set-up (ends, widths, curves, levels), the point test and
// the probe over the data kit's fixtures (heights, normals, edges, walls,
// timing lines, bumps), and the meshes through the lit-mesh builder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/datafile.h"
#include "graphics/litmesh.h"
#include "graphics/meshbuilder.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"
#include "state/gamehooks.h"
#include "tools/testing/devicerig.h"
#include "vehicle/car.h"
#include "vehicle/vehicleglobals.h"
#include "world/layout.h"
#include "world/tracklist.h"
#include "world/tests/stripfixture.h"
#include "world/tests/worldfixture.h"

namespace {

Fixed M(float metres) { return MetresToFixed(metres); }

AttachmentPoint Point(float offset, float height, uint8_t snap = 0) {
  AttachmentPoint p{};
  p.offset = M(offset);
  p.height = M(height);
  p.snap = snap;
  return p;
}

AttachmentObject* Section(float x, float y, float heading, std::vector<AttachmentPoint> points) {
  AttachmentObject* a = new AttachmentObject(M(x), M(y));
  a->heading = heading;
  a->pointCount = (uint8_t)points.size();
  a->points = new AttachmentPoint[points.size() ? points.size() : 1]();
  for (size_t i = 0; i < points.size(); ++i) a->points[i] = points[i];
  a->triangles = new AttachmentTriangle[1]();
  return a;
}

// A strip from end0 as it faces to end1; curve c joins the given points.
StripObject* Strip(AttachmentObject* end0, AttachmentObject* end1, int side1, std::vector<std::pair<int, int>> pairs,
                   uint8_t kind = CURVE_FREE) {
  StripObject* s = new StripObject;
  s->flags = STRIP_SURFACE;
  s->ends[0] = end0;
  s->ends[1] = end1;
  s->sides[0] = 1;
  s->sides[1] = side1;
  s->segmentLength = 10.0f;
  s->levelDistance = 50.0f;
  s->curveCount = (int32_t)pairs.size();
  s->curves = new StripCurve[pairs.size() ? pairs.size() : 1]();
  for (size_t c = 0; c < pairs.size(); ++c) {
    s->curves[c].points[0] = pairs[c].first;
    s->curves[c].points[1] = pairs[c].second;
    s->curves[c].kind = kind;
  }
  s->surfaceCount = pairs.size() > 1 ? 1 : 0;
  s->surfaces = new StripSurface[1]{{0, 1, 0, 1, {LANE_TWO_TRIANGLES, 0}}};
  return s;
}

// A world that owns the objects (in this order) with one texture.
struct SmallWorld {
  explicit SmallWorld(std::vector<TrackObject*> list) {
    BuildTrigTables();
    world.objects = new TrackObject*[WORLD_MAX_OBJECTS]();
    for (TrackObject* o : list) world.objects[world.objectCount++] = o;
    world.textures.count = 1;
    world.textures.entries = new TrackTexture[1]();
    world.configCount = 1;
    world.configs = new TrackConfig[1];
    CurrentWorld = &world;
  }
  ~SmallWorld() { CurrentWorld = nullptr; }
  void SetupAll() {
    for (int i = 0; i < world.objectCount; ++i) world.SetupObject(i);
  }
  World world;
};

// ---------------------------------------------------------------------------
// Set-up

TEST(StripSetup, WithoutCurvesNoRadiusNoMesh) {
  AttachmentObject* a = Section(10, 0, 0, {Point(-5, 0, 1), Point(5, 0, 2)});
  AttachmentObject* b = Section(20, 20, 0, {Point(-5, 0, 1), Point(5, 0, 2)});
  StripObject* s = Strip(a, b, 0, {});
  SmallWorld w({a, b, s});
  w.SetupAll();
  EXPECT_EQ(s->radius, 0);
  EXPECT_EQ(s->x, M(15));
  EXPECT_EQ(s->y, M(10));
  EXPECT_EQ(s->minX, s->x);
  EXPECT_EQ(s->maxX, s->x);
  EXPECT_EQ(s->minY, s->y);
  EXPECT_EQ(s->maxY, s->y);
  EXPECT_EQ(s->lowZ, 0);
  EXPECT_EQ(s->highZ, 0);
  // Without curves the strip spans a metre either side of both ends.
  EXPECT_EQ(IntLength2(s->w0.x, s->w0.y), M(2));
  EXPECT_EQ(IntLength2(s->w1.x, s->w1.y), M(2));
  s->BuildLod(0, 0);
  EXPECT_EQ(s->built, nullptr);
}

TEST(StripSetup, LevelsOfDetail) {
  struct Case {
    float length, segment;
    uint32_t flags;
    int levels;
    int segments[3];
    float distances[3];
  };
  const Case cases[] = {
      {19.0f, 10.0f, 0, 2, {2, 1, 0}, {50.0f, 4096.0f, 0}},          // 2 / 2 = 1: no middle level
      {40.0f, 10.0f, 0, 3, {4, 2, 1}, {50.0f, 100.0f, 4096.0f}},
      {40.0f, 10.0f, STRIP_SINGLE_LEVEL, 1, {4, 0, 0}, {16384.0f, 0, 0}},
      {3.0f, 10.0f, 0, 2, {1, 1, 0}, {50.0f, 4096.0f, 0}},           // at least one segment
      {19.0f, 0.0f, 0, 2, {1, 1, 0}, {50.0f, 4096.0f, 0}},           // no segment length: one
      {19.0f, -2.0f, 0, 2, {1, 1, 0}, {50.0f, 4096.0f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length * 100 + c.segment);
    AttachmentObject* a = Section(0, 0, 0, {Point(-5, 0, 1), Point(5, 0, 2)});
    AttachmentObject* b = Section(0, c.length, 0, {Point(-5, 0, 1), Point(5, 0, 2)});
    StripObject* s = Strip(a, b, 0, {{0, 1}, {1, 0}});
    s->segmentLength = c.segment;
    s->flags |= c.flags;
    SmallWorld w({a, b, s});
    w.SetupAll();
    EXPECT_EQ(s->meanLength, M(c.length));
    ASSERT_EQ(s->levelCount, c.levels);
    for (int l = 0; l < c.levels; ++l) {
      EXPECT_EQ(s->levels[l].segments, c.segments[l]);
      EXPECT_EQ(s->levels[l].switchDistance, M(c.distances[l]));
      EXPECT_EQ(s->levels[l].detail, l == 0 ? 1 : 0);
    }
  }
}

TEST(StripSetup, CopyEndTakesTheFirstEndsPoints) {
  AttachmentObject* a = Section(0, 0, 0.25f, {Point(-4, 1, 1), Point(4, 2, 2), Point(0, 3)});
  AttachmentObject* b = Section(0, 20, 0, {Point(-5, 0, 1), Point(5, 0, 2)});
  StripObject* s = Strip(a, b, 1, {{0, 0}, {1, 1}});
  s->flags |= STRIP_COPY_END;
  SmallWorld w({a, b, s});
  w.SetupAll();
  EXPECT_EQ(b->heading, 0.25f);
  ASSERT_EQ(b->pointCount, 2);   // only as many as it holds
  EXPECT_EQ(b->points[0].offset, M(-4));
  EXPECT_EQ(b->points[1].height, M(2));
  EXPECT_TRUE(s->flags & STRIP_COPY_END);

  // A joined second end keeps its own; the flag goes.
  b->flags = ATTACH_JOINED;
  b->sources[0] = b->sources[1] = 0;
  s->Setup();
  EXPECT_FALSE(s->flags & STRIP_COPY_END);
}

TEST(StripSetup, ZeroWidthEndsWidenToTwoMetres) {
  for (uint8_t kind : {CURVE_FREE, CURVE_ATTACHED}) {
    AttachmentObject* a = Section(0, 0, 0, {Point(0, 0)});
    AttachmentObject* b = Section(0, 10, 0, {Point(0, 0)});
    StripObject* s = Strip(a, b, 0, {{0, 0}}, kind);
    SmallWorld w({a, b, s});
    w.SetupAll();
    SCOPED_TRACE(kind);
    EXPECT_EQ(IntLength2(s->w0.x, s->w0.y), M(2));
    EXPECT_EQ(IntLength2(s->w1.x, s->w1.y), M(2));
    EXPECT_GT(s->radius, 0);
  }
  // Snapped edges held by attached curves are not widened.
  AttachmentObject* a = Section(0, 0, 0, {Point(-5, 0, 1), Point(5, 0, 2)});
  AttachmentObject* b = Section(0, 10, 0, {Point(-5, 0, 1), Point(5, 0, 2)});
  StripObject* s = Strip(a, b, 0, {{0, 1}, {1, 0}}, CURVE_ATTACHED);
  SmallWorld w({a, b, s});
  w.SetupAll();
  EXPECT_EQ(IntLength2(s->w0.x, s->w0.y), M(10));
  // Free curves on free points leave both edges a metre wider.
  a->points[0].snap = a->points[1].snap = 0;
  for (int c = 0; c < 2; ++c) s->curves[c].kind = CURVE_FREE;
  s->Setup();
  EXPECT_EQ(IntLength2(s->w0.x, s->w0.y), M(12));
}

TEST(StripSetup, SnappedCurvesAreAttachedAndCoincidentOnesKeepTheirPoint) {
  // The second end spans (5, 0), a point of the first end, to (-5, 20).
  AttachmentObject* a = Section(0, 0, 0, {Point(-5, 0, 1), Point(5, 0, 2)});
  AttachmentObject* t = Section(0, 20, 0, {Point(-5, 1, 7)});
  AttachmentObject* j = Section(0, 0, 0, {Point(0, 0), Point(0, 0)});
  j->flags = ATTACH_JOINED;
  j->match[0] = 2;
  j->match[1] = 7;
  j->sources[0] = 0;
  j->sources[1] = 1;
  StripObject* s = Strip(a, j, 1, {{0, 1}, {1, 0}});
  SmallWorld w({a, t, j, s});
  w.SetupAll();
  EXPECT_EQ(s->curves[0].kind, CURVE_ATTACHED);
  EXPECT_EQ(s->curves[1].kind, CURVE_ATTACHED);
  EXPECT_EQ(s->curves[0].coincident, 0);
  EXPECT_EQ(s->curves[1].coincident, 1);
  // Rows through the builder: the coincident curve stays at (5, 0).
  s->BuildLod(0, 1);
  ASSERT_NE(s->built, nullptr);
  int seen = 0;
  for (const MeshBuilder::Vertex& v : TheMeshBuilder.vertices) {
    if (std::abs(v.position.x - M(5)) > 4) continue;
    EXPECT_EQ(v.position.y, 0);
    ++seen;
  }
  EXPECT_GE(seen, s->levels[0].segments + 1);   // one a row
  // A free curve between free points stays free.
  a->points[0].snap = 0;
  s->curves[0].kind = CURVE_FREE;
  s->Setup();
  EXPECT_EQ(s->curves[0].kind, CURVE_FREE);
}

TEST(StripSetup, ABentFreeCurveFollowsItsEndAngles) {
  // A free middle curve leaving end 0 turned 0.2 rad and meeting end 1
  // straight: across it starts with the tangent of the angle.
  AttachmentObject* a = Section(0, 0, 0, {Point(-5, 0, 1), Point(0, 0), Point(5, 0, 2)});
  AttachmentObject* b = Section(0, 20, 0, {Point(-5, 0, 1), Point(0, 0), Point(5, 0, 2)});
  a->points[1].angle = 0.2f;
  StripObject* s = Strip(a, b, 0, {{0, 2}, {1, 1}, {2, 0}});
  SmallWorld w({a, b, s});
  w.SetupAll();
  EXPECT_EQ(s->curves[1].kind, CURVE_FREE);
  // The free edge curves leave the strip 12 m wide: u'(0) = -tan(0.2) x
  // 20 m / 12 m as a fraction of the width, from the middle (half a width
  // from the shorter, high side).
  EXPECT_NEAR(s->curves[1].across.c, -std::tan(0.2) * 20.0 / 12.0 * 65536.0, 8.0);
  EXPECT_EQ(CubicValue(s->curves[1].across, 0), -32768);
  EXPECT_EQ(CubicValue(s->curves[1].across, 65536), -32768);
  // Far angles are held at 1.4451327 rad. The edge curves are attached now
  // (both their ends are snapped), so the strip is 10 m wide.
  a->points[1].angle = 3.0f;
  s->Setup();
  EXPECT_EQ(s->curves[0].kind, CURVE_ATTACHED);
  EXPECT_NEAR(s->curves[1].across.c, -std::tan(1.4451327) * 20.0 / 10.0 * 65536.0, 64.0);
}

TEST(StripSetup, BeyondSixtyFourCurvesAndSurfacesTheFirstAreBuilt) {
  std::vector<AttachmentPoint> points;
  for (int i = 0; i < 70; ++i) points.push_back(Point(0.1f * i, 0, i == 0 ? 1 : i == 69 ? 2 : 3));
  AttachmentObject* a = Section(0, 0, 0, points);
  AttachmentObject* b = Section(0, 20, 0, points);
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < 70; ++i) pairs.push_back({i, 69 - i});
  StripObject* s = Strip(a, b, 0, pairs);
  delete[] s->surfaces;
  s->surfaceCount = 69;
  s->surfaces = new StripSurface[69];
  for (int i = 0; i < 69; ++i) s->surfaces[i] = {i, i + 1, 0, 1, {LANE_TWO_TRIANGLES, 0}};
  SmallWorld w({a, b, s});
  w.SetupAll();
  EXPECT_EQ(s->UsedCurves(), 64);
  EXPECT_EQ(s->UsedSurfaces(), 64);
  EXPECT_FALSE(s->SurfaceUsable(63));   // its right curve is the 65th
  EXPECT_TRUE(s->SurfaceUsable(62));
  s->BuildLod(0, 1);
  ProbeRay probe = DownProbe(3.0f, 10.0f, -0.05f);
  EXPECT_EQ(ProbeWith(s, &probe), 1);
  EXPECT_NEAR(probe.hitPoint.z, 0, 16);
}

TEST(StripSetup, NoLengthNeverDividesAndNeverHits) {
  AttachmentObject* a = Section(10, 10, 0, {Point(-5, 0, 1), Point(5, 0, 2)});
  AttachmentObject* b = Section(10, 10, 0, {Point(-5, 0, 1), Point(5, 0, 2)});
  StripObject* s = Strip(a, b, 0, {{0, 1}, {1, 0}});
  SmallWorld w({a, b, s});
  w.SetupAll();
  EXPECT_EQ(s->meanLength, 0);
  EXPECT_EQ(s->levels[0].segments, 1);
  ProbeRay probe = DownProbe(10, 10, -0.05f);
  EXPECT_EQ(ProbeWith(s, &probe), 0);
  s->BuildLod(0, 1);   // rows all in one place: nothing to draw, nothing broken
}

TEST(StripSetup, AJoinedEndCopiesOnlyAsManyPointsAsItHolds) {
  AttachmentObject* s0 = Section(0, 0, 0, {Point(-5, 1, 5), Point(-4, 2, 5), Point(-3, 3, 5)});
  AttachmentObject* s1 = Section(20, 0, 0, {Point(5, 4, 6)});
  AttachmentObject* j = Section(0, 0, 0, {Point(0, 0)});
  j->flags = ATTACH_JOINED;
  j->match[0] = 5;
  j->match[1] = 6;
  j->sources[0] = 0;
  j->sources[1] = 1;
  SmallWorld w({s0, s1, j});
  w.SetupAll();
  EXPECT_EQ(j->points[0].height, M(1));
  // Placed between the last matches of both sources all the same.
  EXPECT_EQ(j->x, (M(-3) + M(25)) / 2);
}

// Numbers no track has (a damaged or hostile file) keep every step defined.
TEST(StripSetup, ExtremeNumbersStayDefined) {
  const float far = 32767.0f;
  for (float h : {far, -far}) {
    AttachmentObject* a = Section(far, -far, 1e30f, {Point(-far, h, 1), Point(far, -h, 2), Point(0, h, 0)});
    AttachmentObject* b = Section(-far, far, -3.0f, {Point(-far, -h, 1), Point(far, h, 2), Point(0, -h, 0)});
    a->triangleCount = 1;
    a->triangles[0] = {{0, 1, 2}, 0};
    a->points[2].angle = 1e30f;
    a->points[2].slope = -1e30f;
    StripObject* s = Strip(a, b, 0, {{0, 2}, {2, 1}, {1, 0}});
    s->segmentLength = 1e-30f;
    s->levelDistance = 1e30f;
    SmallWorld w({a, b, s});
    w.SetupAll();
    s->BuildLod(0, 1);
    for (float x : {-far, 0.0f, far})
      for (float y : {-far, 0.0f, far}) {
        ProbeRay probe = DownProbe(x, y, h, -2 * far);
        int32_t bumps[3] = {INT32_MAX, INT32_MIN, INT32_MAX};
        ProbeWith(s, &probe, bumps);
      }
  }
}

// ---------------------------------------------------------------------------
// Reading

TEST(StripRecord, OldFilesWithoutDirectionsCountBothWays) {
  for (int version : {237, 238}) {
    DataFile f;
    std::vector<uint8_t> bytes(8, 0);
    auto i32 = [&](int32_t v) {
      for (int k = 0; k < 4; ++k) bytes.push_back((uint8_t)(v >> (8 * k)));
    };
    bytes.insert(bytes.end(), {9, 3, 0xFF, 0xFF});
    i32(1), i32(1), i32(0), i32(0), i32(1), i32(0), i32(0), i32(0), i32(0);
    bytes.insert(bytes.end(), {2, 0, 0, 0});
    i32(0);
    i32(0);
    int v = 0;
    ASSERT_TRUE(f.OpenMemory(bytes.data(), nullptr, &v, bytes.size()));
    TrackObject* o = CreateTrackObject(&f, version);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(static_cast<StripObject*>(o)->timingLine, 2);
    EXPECT_EQ(static_cast<StripObject*>(o)->timingDirections, version < 238 ? 3 : 0);
    delete o;
  }
}

// ---------------------------------------------------------------------------
// Probes over the fixtures

class StripProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVehicleGlobals();
    LayoutState = LayoutStatus();
    checkpointHook_ = CarPassesCheckpointHook;
  }
  void TearDown() override {
    CarPassesCheckpointHook = checkpointHook_;
    SteppingCar = nullptr;
  }
  StripWorld fixtures;
  void (*checkpointHook_)(int point, Car* car, int lineFlag) = nullptr;
};

// Height of the fixtures' surfaces across x (metres), by piecewise lines.
float ExpectedHeight(int strip, float x) {
  auto lerp = [](float x, float x0, float h0, float x1, float h1) { return h0 + (h1 - h0) * (x - x0) / (x1 - x0); };
  switch (strip) {
    case FIX_FLAT: return 1.0f;
    case FIX_BANKED: return lerp(x, 35, 0.5f, 45, 2.5f);
    case FIX_CROWNED:
      if (x < 65) return lerp(x, 64, 1.05f, 65, 1.0f);
      if (x < 70) return lerp(x, 65, 1.0f, 70, 1.15f);
      if (x < 75) return lerp(x, 70, 1.15f, 75, 1.0f);
      return lerp(x, 75, 1.0f, 76, 1.05f);
    default: return 1.0f;
  }
}

TEST_F(StripProbe, HeightsAndNormalsFollowTheCubics) {
  struct Case {
    int strip;
    float x0, x1;
  };
  const Case cases[] = {{FIX_FLAT, 5.5f, 14.5f}, {FIX_BANKED, 35.5f, 44.5f}, {FIX_CROWNED, 64.3f, 75.9f},
                        {FIX_WALL, 95.5f, 104.5f}, {FIX_GAP, 121.0f, 139.0f}};
  for (const Case& c : cases) {
    StripObject* s = fixtures.Strip(c.strip);
    for (int i = 0; i <= 8; ++i) {
      for (float y : {10.3f, 17.0f, 29.6f}) {
        const float x = c.x0 + (c.x1 - c.x0) * i / 8.0f;
        const float h = ExpectedHeight(c.strip, x);
        ProbeRay probe = DownProbe(x, y, h - 0.05f);
        SCOPED_TRACE(testing::Message() << "strip " << c.strip << " at " << x << ", " << y);
        ASSERT_EQ(ProbeWith(s, &probe), 1);
        EXPECT_NEAR(probe.hitPoint.z, M(h), 12);
        EXPECT_EQ(probe.hitPoint.x, M(x));
        EXPECT_NEAR(probe.hitFraction, 6554, 24);   // 5 cm of 50
        EXPECT_EQ(probe.hitObject, nullptr);
        ASSERT_NE(probe.hitSurface, nullptr);
        // The normal of the piecewise plane under the point.
        const float dx = 0.01f, slope = (ExpectedHeight(c.strip, x + dx) - ExpectedHeight(c.strip, x - dx)) / (2 * dx);
        const float length = std::sqrt(1 + slope * slope);
        EXPECT_NEAR(probe.hitNormal.x, -slope / length, 2e-3f);
        EXPECT_NEAR(probe.hitNormal.y, 0.0f, 2e-3f);
        EXPECT_NEAR(probe.hitNormal.z, 1 / length, 2e-3f);
      }
    }
  }
  // The crown is a free curve: its cubics agree with the surface.
  StripObject* crowned = fixtures.Strip(FIX_CROWNED);
  FixedVector p;
  crowned->CurvePoint(2, 32768, &p);
  EXPECT_NEAR(p.x, M(70), 4);
  EXPECT_NEAR(p.y, M(20), 4);
  EXPECT_NEAR(p.z, M(1.15f), 4);
}

// A road that climbs along its length, banked across: free curves whose
// height cubics start and end with the points' slopes (and the curve's own).
// Heights, hit normals and the mesh normals follow those cubics.
TEST_F(StripProbe, AClimbingRoadFollowsItsHeightCubics) {
  AttachmentObject* a = Section(0, 0, 0, {Point(-5, 1.0f), Point(5, 1.5f)});
  AttachmentObject* b = Section(0, 20, 0, {Point(-5, 2.0f), Point(5, 2.5f)});
  for (int k = 0; k < 2; ++k) {
    a->points[k].slope = 0.1f;
    b->points[k].slope = -0.05f;   // turned about: +0.05, taken off the curve's end slope
  }
  StripObject* s = Strip(a, b, 0, {{0, 1}, {1, 0}});
  for (int c = 0; c < 2; ++c) s->curves[c].slopes[0] = 0.05f;
  SmallWorld w({a, b, s});
  w.SetupAll();
  ASSERT_EQ(s->curves[0].kind, CURVE_FREE);
  // Hermite between the end heights with tangents 20 m x 0.15 and 20 m x
  // -0.05 (metres per unit of s).
  const double m0 = 20.0 * 0.15, m1 = 20.0 * -0.05;
  auto height = [&](double z0, double z1, double t) {
    return (2 * t * t * t - 3 * t * t + 1) * z0 + (t * t * t - 2 * t * t + t) * m0 + (-2 * t * t * t + 3 * t * t) * z1 +
           (t * t * t - t * t) * m1;
  };
  auto rise = [&](double t) {   // dh/ds, the same for both curves
    return (6 * t * t - 6 * t) * 1.0 + (3 * t * t - 4 * t + 1) * m0 + (-6 * t * t + 6 * t) * 2.0 + (3 * t * t - 2 * t) * m1;
  };
  for (float y : {1.0f, 5.0f, 10.0f, 14.7f, 19.0f}) {
    const double t = y / 20.0;
    for (float x : {-4.0f, 0.0f, 3.0f}) {
      const double f = (x + 5.0) / 10.0;
      const double h = height(1.0, 2.0, t) + f * (height(1.5, 2.5, t) - height(1.0, 2.0, t));
      ProbeRay probe = DownProbe(x, y, (float)h - 0.05f);
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      ASSERT_EQ(ProbeWith(s, &probe), 1);
      EXPECT_NEAR(probe.hitPoint.z, h * 65536.0, 12);
      // Normal of the surface: (-dz/dx, -dz/dy, 1) normalised.
      const double gx = 0.05, gy = rise(t) / 20.0, length = std::sqrt(1 + gx * gx + gy * gy);
      EXPECT_NEAR(probe.hitNormal.x, -gx / length, 2e-3);
      EXPECT_NEAR(probe.hitNormal.y, -gy / length, 2e-3);
      EXPECT_NEAR(probe.hitNormal.z, 1 / length, 2e-3);
    }
    // The mesh's normals at both curves of the surface.
    FixedVector normals[2 * STRIP_MAX_SURFACES];
    s->RowNormals(RoundToInt(t * 65536.0), normals);
    const double gx = 0.05, gy = rise(t) / 20.0, length = std::sqrt(1 + gx * gx + gy * gy);
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(normals[k].x, -gx / length * 65536.0, 16);
      EXPECT_NEAR(normals[k].y, -gy / length * 65536.0, 16);
      EXPECT_NEAR(normals[k].z, 1 / length * 65536.0, 16);
    }
  }
}

// A road through a bend (its end lines not parallel), climbing 2 m: the
// probe finds the position along from the quadratic, for bends either way.
TEST_F(StripProbe, ABendingRoadIsFoundAlongItsLength) {
  for (float turn : {0.5f, -0.5f}) {
    SCOPED_TRACE(turn);
    // Round a centre 30 m to the side of the first end.
    const float r = 30.0f, cx = turn > 0 ? -r : r;
    const float x1 = cx + (turn > 0 ? r : -r) * std::cos(turn), y1 = std::fabs(r * std::sin(turn));
    AttachmentObject* a = Section(0, 0, 0, {Point(-5, 1, 1), Point(5, 1, 2)});
    AttachmentObject* b = Section(x1, y1, turn, {Point(-5, 3, 1), Point(5, 3, 2)});
    StripObject* s = Strip(a, b, 0, {{0, 1}, {1, 0}});
    SmallWorld w({a, b, s});
    w.SetupAll();
    ASSERT_EQ(s->curves[0].kind, CURVE_ATTACHED);
    // The position along from the plan geometry, in double precision: the
    // root of cross(w0 + s dw, q - s e) = 0 that lies on the road.
    auto metres = [](Fixed v) { return v / 65536.0; };
    const double ex = metres(s->sideB.x - s->sideA.x), ey = metres(s->sideB.y - s->sideA.y);
    const double wx = metres(s->w0.x), wy = metres(s->w0.y);
    const double dx = metres(s->w1.x - s->w0.x), dy = metres(s->w1.y - s->w0.y);
    int probes = 0;
    for (double along : {0.1, 0.3, 0.5, 0.7, 0.9}) {
      for (double across : {-4.0, 0.0, 4.0}) {
        // A point on the line between the two edge curves at `along`.
        FixedVector left, right;
        s->CurvePoint(0, RoundToInt(along * 65536.0), &left);
        s->CurvePoint(1, RoundToInt(along * 65536.0), &right);
        const double f = (across + 5.0) / 10.0;
        const double px = metres(left.x) + f * (metres(right.x) - metres(left.x));
        const double py = metres(left.y) + f * (metres(right.y) - metres(left.y));
        const double qx = px - metres(s->sideA.x), qy = py - metres(s->sideA.y);
        const double qa = ex * dy - ey * dx, qb = (ex * wy - ey * wx) + (dx * qy - dy * qx), qc = wx * qy - wy * qx;
        const double root = std::sqrt(qb * qb - 4 * qa * qc);
        double sAlong = (-qb - root) / (2 * qa);
        if (sAlong < -0.01 || sAlong > 1.01) sAlong = (-qb + root) / (2 * qa);
        ASSERT_NEAR(sAlong, along, 0.01);
        const double h = 1.0 + 2.0 * sAlong;
        ProbeRay probe = DownProbe((float)px, (float)py, (float)h - 0.05f);
        SCOPED_TRACE(testing::Message() << along << ", " << across);
        ASSERT_EQ(ProbeWith(s, &probe), 1);
        EXPECT_NEAR(probe.hitPoint.z, h * 65536.0, 16);
        ++probes;
      }
    }
    EXPECT_EQ(probes, 15);
  }
}

TEST_F(StripProbe, SurfaceKindsComeFromTheTexturesHit) {
  ProbeRay kerb = DownProbe(64.5f, 20, 1.0f);
  ASSERT_EQ(ProbeWith(fixtures.Strip(FIX_CROWNED), &kerb), 1);
  EXPECT_EQ(kerb.hitSurface, &fixtures.world->textures.entries[1]);
  ProbeRay road = DownProbe(66.0f, 20, 1.0f);
  ASSERT_EQ(ProbeWith(fixtures.Strip(FIX_CROWNED), &road), 1);
  EXPECT_EQ(road.hitSurface, &fixtures.world->textures.entries[0]);
}

TEST_F(StripProbe, EndLinesHoldACentimetreOfMargin) {
  StripObject* flat = fixtures.Strip(FIX_FLAT);
  for (float y : {10.0f - 0.01f, 30.0f + 0.01f}) {
    ProbeRay probe = DownProbe(10, y, 0.95f);
    EXPECT_EQ(ProbeWith(flat, &probe), 1) << y;
  }
  for (float y : {10.0f - 0.011f, 30.0f + 0.011f}) {
    ProbeRay probe = DownProbe(10, y, 0.95f);
    EXPECT_EQ(ProbeWith(flat, &probe), 0) << y;
  }
  EXPECT_TRUE(flat->PointTest(M(10), M(9.5f), M(1)));
  EXPECT_FALSE(flat->PointTest(M(10), M(8.5f), M(1)));
  // Beyond a metre off the side the strip is not hit.
  ProbeRay side = DownProbe(16.5f, 20, 0.95f);
  EXPECT_EQ(ProbeWith(flat, &side), 0);
}

TEST_F(StripProbe, SurfacesThatAreNotSolidAreNeverHit) {
  StripObject* flat = fixtures.Strip(FIX_FLAT);
  flat->surfaces[0].solid = 0;
  flat->Setup();
  ProbeRay probe = DownProbe(10, 20, 0.95f);
  EXPECT_EQ(ProbeWith(flat, &probe), 0);
  EXPECT_EQ(probe.hitFraction, 0);
}

TEST_F(StripProbe, OfTwoSurfacesCrossedTheOneNearerTheStartWins) {
  for (int lineFirst = 0; lineFirst < 2; ++lineFirst) {
    ProbeRay probe = DownProbe(10, 20.25f, 0.95f);
    TrackObject* first = fixtures.Strip(lineFirst ? FIX_LINE : FIX_FLAT);
    TrackObject* second = fixtures.Strip(lineFirst ? FIX_FLAT : FIX_LINE);
    EXPECT_EQ(ProbeWith(first, &probe), 1);
    EXPECT_EQ(ProbeWith(second, &probe), lineFirst ? 0 : 1);
    EXPECT_NEAR(probe.hitPoint.z, M(1.005f), 24);
    EXPECT_EQ(probe.hitSurface, &fixtures.world->textures.entries[4]);
  }
}

TEST_F(StripProbe, AProbeMovingIntoTheWallIsStoppedByIt) {
  StripObject* wall = fixtures.Strip(FIX_WALL);
  ProbeRay probe;
  probe.Clear();
  probe.origin = {M(105.05f), M(20), M(1.5f)};
  probe.ray = {M(0.5f), 0, 0};
  ASSERT_EQ(ProbeWith(wall, &probe), 1);
  EXPECT_NEAR(probe.hitPoint.x, M(105), 24);
  EXPECT_NEAR(probe.hitNormal.x, -1.0f, 1e-3f);
  EXPECT_NEAR(probe.hitNormal.z, 0.0f, 1e-3f);
  EXPECT_EQ(probe.hitSurface->SurfaceKind(), 6);
  // Moving away from it, on the road side, nothing is hit.
  probe.Clear();
  probe.origin = {M(104.5f), M(20), M(1.5f)};
  probe.ray = {M(-0.5f), 0, 0};
  EXPECT_EQ(ProbeWith(wall, &probe), 0);
}

TEST_F(StripProbe, TimingLines) {
  StripObject* line = fixtures.Strip(FIX_LINE);
  std::vector<std::pair<int, Car*>> passed;
  static std::vector<std::pair<int, Car*>>* seen;
  seen = &passed;
  CarPassesCheckpointHook = [](int point, Car* car, int flag) {
    EXPECT_EQ(flag, 0);
    seen->push_back({point, car});
  };
  Car car;
  auto cross = [&]() {
    ProbeRay probe = DownProbe(10, 20.25f, 0.95f);
    EXPECT_EQ(ProbeWith(line, &probe), 1);
    return probe.timingLine;
  };

  // Without a timing path a car's physics step reports the crossing.
  EXPECT_EQ(cross(), 0u);
  EXPECT_TRUE(passed.empty());   // not in a car's step
  SteppingCar = &car;
  EXPECT_EQ(cross(), 0u);
  ASSERT_EQ(passed.size(), 1u);
  EXPECT_EQ(passed[0].first, 1);
  EXPECT_EQ(passed[0].second, &car);
  // A layout with its own lines takes over.
  LayoutState.timingLineCount = 2;
  cross();
  EXPECT_EQ(passed.size(), 1u);
  LayoutState.timingLineCount = 0;

  // Only in the directions and configurations it counts in.
  fixtures.world->reversed = 1;
  line->timingDirections = 1;
  cross();
  EXPECT_EQ(passed.size(), 1u);
  line->timingDirections = 2;
  cross();
  EXPECT_EQ(passed.size(), 2u);
  // Both bits (an old file's 0 read as 3) count either way.
  line->timingDirections = 3;
  cross();
  fixtures.world->reversed = 0;
  cross();
  EXPECT_EQ(passed.size(), 4u);
  line->timingConfigs = 4;   // configuration 2 only
  cross();
  EXPECT_EQ(passed.size(), 4u);
  line->timingConfigs = 2;

  // With a timing path the probe carries the line's number instead.
  TrackPath& path = fixtures.world->configs[0].path;
  path.nodes = new PathNode[2]();
  path.nodeCount = 2;
  path.flags = PATH_TIMING;
  EXPECT_EQ(cross(), 1u);
  EXPECT_EQ(passed.size(), 4u);
  SteppingCar = nullptr;
}

TEST_F(StripProbe, Bumps) {
  const World& w = *fixtures.world;
  // Road, kind 1 of amplitude 2, a wave a metre (20 along the 20 m strip):
  // at 6.25 m along the phase is a quarter wave.
  int32_t bumps[3] = {1, 0, 0};
  ProbeRay probe = DownProbe(10, 16.25f, 0.95f);
  ASSERT_EQ(ProbeWith(fixtures.Strip(FIX_FLAT), &probe, bumps), 1);
  EXPECT_EQ(bumps[2], 16384 * 128 * 2 / 65536);
  // The next probe sees the road raised by the bump.
  probe = DownProbe(10, 16.25f, 0.95f);
  ASSERT_EQ(ProbeWith(fixtures.Strip(FIX_FLAT), &probe, bumps), 1);
  EXPECT_NEAR(probe.hitPoint.z, M(1) + 64, 4);

  // Blending toward the new value.
  int32_t blended[3] = {1, 32768, 100};
  probe = DownProbe(10, 16.25f, 0.95f);
  ProbeWith(fixtures.Strip(FIX_FLAT), &probe, blended);
  EXPECT_EQ(blended[2], 64 + (100 - 64) / 2);
  EXPECT_EQ(blended[1], 32768);

  // Another kind resets the blend and keeps the value.
  int32_t changed[3] = {2, 0, 77};
  probe = DownProbe(10, 16.25f, 0.95f);
  ProbeWith(fixtures.Strip(FIX_FLAT), &probe, changed);
  EXPECT_EQ(changed[0], 1);
  EXPECT_EQ(changed[1], 65536);
  EXPECT_EQ(changed[2], 77);

  // Kerb, kind 2: the shape table at a quarter wave.
  int32_t kerb[3] = {2, 0, 0};
  probe = DownProbe(64.5f, 16.25f, 1.0f);
  ASSERT_EQ(ProbeWith(fixtures.Strip(FIX_CROWNED), &probe, kerb), 1);
  EXPECT_EQ(kerb[2], w.bumpShape[64]);

  // Grass on the gap, the field at scale 12 (16 cm a texel).
  for (float x : {122.3f, 131.0f, 138.9f}) {
    int32_t field[3] = {3, 0, 0};
    probe = DownProbe(x, 21.7f, 0.95f);
    ASSERT_EQ(ProbeWith(fixtures.Strip(FIX_GAP), &probe, field), 1);
    const int column = (M(x) & 4095) >> 4, row = (M(21.7f) & 4095) >> 4;
    EXPECT_EQ(field[2], w.bumpMap[row * 256 + column]);
  }

  // Scales outside 8..30 are held inside.
  for (int scale : {0, 7, 31, 255}) {
    fixtures.world->textures.entries[3].bumpScale = (uint8_t)scale;
    int32_t field[3] = {3, 0, 0};
    probe = DownProbe(131.0f, 21.7f, 0.95f);
    EXPECT_EQ(ProbeWith(fixtures.Strip(FIX_GAP), &probe, field), 1);
  }
}

// A strip set up again after its ends moved answers at its new place and
// no longer at its old one, from near its surfaces only.
TEST_F(StripProbe, SetUpAgainItAnswersWhereItNowLies) {
  StripObject* flat = fixtures.Strip(FIX_FLAT);
  ProbeRay before = DownProbe(10, 20, 0.95f);
  ASSERT_EQ(ProbeWith(flat, &before), 1);
  EXPECT_FALSE(flat->reach.everywhere);
  EXPECT_FALSE(flat->reach.Holds(M(60), M(20)));
  for (AttachmentObject* end : flat->ends) {
    end->x = FixedAdd(end->x, M(100));
    end->Setup();
  }
  flat->Setup();
  ProbeRay there = DownProbe(110, 20, 0.95f), here = DownProbe(10, 20, 0.95f);
  EXPECT_EQ(ProbeWith(flat, &there), 1);
  EXPECT_EQ(there.hitPoint.z, before.hitPoint.z);
  EXPECT_EQ(ProbeWith(flat, &here), 0);
  EXPECT_TRUE(flat->reach.Holds(M(110), M(20)));
  EXPECT_FALSE(flat->reach.Holds(M(10), M(20)));
}

TEST_F(StripProbe, JoinedEndSpansTheGap) {
  AttachmentObject* joined = fixtures.Section(FIX_JOINED);
  EXPECT_EQ(joined->x, M(130));
  EXPECT_EQ(joined->points[0].offset, M(-10));
  EXPECT_EQ(joined->points[1].offset, M(10));
  StripObject* gap = fixtures.Strip(FIX_GAP);
  // 20 m between the curves, widened a metre either side: the file's
  // curves are free until their first set-up.
  EXPECT_EQ(IntLength2(gap->w1.x, gap->w1.y), M(22));
  ProbeRay probe = DownProbe(139.5f, 29.9f, 0.95f);
  EXPECT_EQ(ProbeWith(gap, &probe), 1);
}

// The bands only pass over surfaces the probe's own sums would: over a
// grid of points from below each fixture to well above it, down, far down
// and slanting across, with and without bumps, every answer is the one the
// strip gives with its bands taken away.
TEST_F(StripProbe, BandsAnswerAsEverySurfaceTested) {
  const FixedVector rays[] = {
      {0, 0, M(-0.5f)}, {0, 0, M(-6.0f)}, {M(1.5f), 0, M(-0.5f)}, {M(-1.5f), M(0.4f), M(-0.3f)}};
  int hits = 0;
  for (int strip : {FIX_FLAT, FIX_BANKED, FIX_CROWNED, FIX_WALL, FIX_GAP, FIX_LINE}) {
    StripObject* s = fixtures.Strip(strip);
    ASSERT_GT(s->bands.count, 0) << strip;
    StripBands kept = s->bands;
    auto probeAt = [&](const FixedVector& at, const FixedVector& ray, int withBumps, ProbeRay* probe, int32_t* bumps) {
      probe->Clear();
      probe->origin = at;
      probe->ray = ray;
      bumps[0] = 1;
      bumps[1] = 0;
      bumps[2] = withBumps ? M(0.02f) : 0;
      return s->Probe(at, ray, probe, withBumps ? &bumps[0] : nullptr, withBumps ? &bumps[1] : nullptr,
                      withBumps ? &bumps[2] : nullptr);
    };
    int differing = 0;
    for (float x = 0.0f; x < 145.0f; x += 0.73f)
      for (float y = 8.0f; y < 33.0f; y += 1.1f)
        for (float z = -0.6f; z < 3.8f; z += 0.19f)
          for (const FixedVector& ray : rays)
            for (int withBumps = 0; withBumps < 2; ++withBumps) {
              const FixedVector at = {M(x), M(y), M(z)};
              ProbeRay banded, plain;
              int32_t bumpsBanded[3], bumpsPlain[3];
              s->bands = kept;
              const int hitBanded = probeAt(at, ray, withBumps, &banded, bumpsBanded);
              s->bands.Clear();
              const int hitPlain = probeAt(at, ray, withBumps, &plain, bumpsPlain);
              hits += hitPlain;
              if ((hitBanded != hitPlain || banded.hitFraction != plain.hitFraction ||
                   banded.hitPoint.z != plain.hitPoint.z || banded.hitSurface != plain.hitSurface ||
                   memcmp(&banded.hitNormal, &plain.hitNormal, sizeof plain.hitNormal) != 0 ||
                   memcmp(bumpsBanded, bumpsPlain, sizeof bumpsPlain) != 0) &&
                  ++differing <= 5)
                ADD_FAILURE() << "strip " << strip << " at (" << x << ", " << y << ", " << z << ")";
            }
    s->bands = kept;
    EXPECT_EQ(differing, 0) << strip;
  }
  EXPECT_GT(hits, 1000);
}

// The results over a grid of points pinned by a checksum: every machine
// builds the same cubics and finds the same ground.
TEST_F(StripProbe, GridChecksum) {
  BuildCrcTable();
  std::vector<int32_t> out;
  for (int strip : {FIX_FLAT, FIX_BANKED, FIX_CROWNED, FIX_WALL, FIX_GAP, FIX_LINE}) {
    StripObject* s = fixtures.Strip(strip);
    out.push_back(s->meanLength);
    out.push_back(s->radius);
    for (int c = 0; c < s->curveCount; ++c) {
      const StripCurve& k = s->curves[c];
      for (int32_t v : {k.across.a, k.across.b, k.across.c, k.across.d, k.heightCubic.a, k.heightCubic.b,
                        k.heightCubic.c, k.heightCubic.d})
        out.push_back(v);
    }
  }
  for (int i = 0; i <= 160; ++i) {
    for (int j = 0; j <= 16; ++j) {
      const float x = 2.0f + i * 0.9f, y = 9.5f + j * 1.3f;
      ProbeRay probe = DownProbe(x, y, 1.2f, 1.5f);
      int32_t bumps[3] = {1, 0, 0};
      for (int k = 0; k < fixtures.world->objectCount; ++k)
        if (fixtures.world->objects[k]->IsSurface()) ProbeWith(fixtures.world->objects[k], &probe, bumps);
      out.insert(out.end(), {probe.hitPoint.x, probe.hitPoint.y, probe.hitPoint.z, probe.hitFraction, bumps[0],
                             bumps[1], bumps[2]});
      int32_t normal[3];
      memcpy(normal, &probe.hitNormal, 12);
      out.insert(out.end(), normal, normal + 3);
    }
  }
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(out.data()), out.size() * 4), 1353980112u);
}

// ---------------------------------------------------------------------------
// Meshes

TEST_F(StripProbe, MeshRowsThroughTheBuilder) {
  StripObject* flat = fixtures.Strip(FIX_FLAT);
  ASSERT_EQ(flat->levels[0].segments, 4);
  flat->BuildLod(0, 1);
  ASSERT_NE(flat->built, nullptr);
  EXPECT_EQ(flat->built->TypeId(), 2);
  EXPECT_EQ(TheMeshBuilder.section, 4);
  // n + 1 rows of one point per curve.
  std::set<Fixed> rows;
  for (const MeshBuilder::Vertex& v : TheMeshBuilder.vertices) rows.insert(v.position.y);
  EXPECT_EQ(rows, (std::set<Fixed>{M(10), M(15), M(20), M(25), M(30)}));
  // Each row holds the points of both curves (the road's edges at 5 m and
  // 15 m, 1 m up); the lane's columns lie between them.
  for (Fixed y : rows) {
    std::set<Fixed> across;
    for (const MeshBuilder::Vertex& v : TheMeshBuilder.vertices)
      if (v.position.y == y) {
        across.insert(v.position.x);
        EXPECT_NEAR(v.position.z, M(1), 8);
      }
    EXPECT_NEAR(*across.begin(), M(5), 8);
    EXPECT_NEAR(*across.rbegin(), M(15), 8);
  }
  EXPECT_EQ(flat->built->farLimit, (Fixed)(M(100) * 1.05));
  EXPECT_EQ(flat->built->nearLimit, 0);
  const LitMesh* lit = static_cast<const LitMesh*>(flat->built);
  EXPECT_GT(lit->triangleCount, 0u);

  // Level 1 takes half the segments; its near limit is level 0's distance.
  flat->BuildLod(1, 1);
  EXPECT_EQ(TheMeshBuilder.section, 2);
  EXPECT_EQ(flat->built->nearLimit, (Fixed)(M(100) * 0.95));

  // The crown's normals are averaged over its two surfaces; the kerbs'
  // edges are not.
  StripObject* crowned = fixtures.Strip(FIX_CROWNED);
  FixedVector normals[2 * STRIP_MAX_SURFACES];
  crowned->RowNormals(16384, normals);
  EXPECT_EQ(normals[3].x, normals[4].x);   // surface 1 right = surface 2 left = the crown
  EXPECT_EQ(normals[3].z, normals[4].z);
  EXPECT_NEAR(normals[3].x, 0, 8);
  EXPECT_NE(normals[1].x, normals[2].x);   // curve 1 joins the kerb and the road unsmoothed
  crowned->BuildLod(0, 1);
  int crown = 0;
  for (const MeshBuilder::Vertex& v : TheMeshBuilder.vertices) {
    if (v.position.x != M(70)) continue;
    ++crown;
    EXPECT_NEAR(v.normal.x, 0, 8);
    EXPECT_NEAR(v.normal.z, 65536, 8);
  }
  EXPECT_GT(crown, 0);
}

TEST_F(StripProbe, BoundsAndRadius) {
  StripObject* banked = fixtures.Strip(FIX_BANKED);
  // Rows between the ends come from the cubics, to a few units.
  EXPECT_NEAR(banked->minX, M(35), 8);
  EXPECT_NEAR(banked->maxX, M(45), 8);
  EXPECT_EQ(banked->minY, M(10));
  EXPECT_EQ(banked->maxY, M(30));
  EXPECT_NEAR(banked->lowZ, M(0.5f), 8);
  EXPECT_NEAR(banked->highZ, M(2.5f), 8);
  EXPECT_NEAR(banked->centre.x, M(40), 8);
  EXPECT_NEAR(banked->centre.z, M(1.5f), 8);
  EXPECT_NEAR(banked->radius, M(std::sqrt(25.0f + 100.0f + 1.0f)), 8);
}

// The flat road's level meshes drawn on the recording device: every
// triangle the builder made faces a camera above the road.
class StripMeshDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    ASSERT_TRUE(StartWindowlessDevice());
    RenderWidth = 800;
    RenderHeight = 600;
    FovTangent = 2.0f;
  }
  void TearDown() override {
    CurrentView = nullptr;
    CloseRecordingDevice();
  }
  View view;
};

TEST_F(StripMeshDraw, EveryLevelDrawsItsRowsFromAbove) {
  StripWorld fixtures;
  const float sun[3] = {0, 0, 1};
  CreateView(&view, {M(10), 0, M(5)}, {0, -64264, 12853}, 1.0f, 1.0f, sun);
  SetFullScreenViewRect();
  StripObject* flat = fixtures.Strip(FIX_FLAT);
  for (int level = 0; level < flat->levelCount; ++level) {
    SCOPED_TRACE(level);
    flat->BuildLod(level, 0);
    ASSERT_NE(flat->built, nullptr);
    const LitMesh* lit = static_cast<const LitMesh*>(flat->built);
    // Two triangles a cell: two columns on the detailed level, one plain
    // quad a segment on the others.
    const int segments = flat->levels[level].segments;
    EXPECT_EQ((int)lit->triangleCount, level == 0 ? 4 * segments : 2 * segments);
    SysRecordedDraws().clear();
    flat->built->Draw();
    int drawn = 0;
    for (const RecordedDraw& d : SysRecordedDraws()) drawn += d.triangleCount;
    EXPECT_EQ(drawn, (int)lit->triangleCount);
    // Seen from below, none.
    view.position.z = M(-5);
    SysRecordedDraws().clear();
    flat->built->Draw();
    EXPECT_TRUE(SysRecordedDraws().empty());
    view.position.z = M(5);
  }
}

// The kit's fixtures written as a world file load back with the same ground.
TEST(StripFixtureFile, LoadsBackAsBuilt) {
  WorldFolder folder;
  {
    World raw;   // as the kit builds it, before any set-up
    BuildStripFixtureWorld(&raw);
    ASSERT_TRUE(WriteWorldFiles(folder.data(), TrackNames[0], raw, WORLD_VERSION, 0));
  }
  StripWorld built;
  World loaded;
  ASSERT_TRUE(loaded.Open(TrackNames[0], "EL", 0, 0, 1, 0, 0));
  ASSERT_GT(LoadAll(&loaded), 0);
  ASSERT_EQ(loaded.objectCount, built.world->objectCount);
  for (int strip : {FIX_FLAT, FIX_BANKED, FIX_CROWNED, FIX_WALL, FIX_GAP, FIX_LINE}) {
    const StripObject* a = built.Strip(strip);
    const StripObject* b = static_cast<StripObject*>(loaded.objects[strip]);
    EXPECT_EQ(a->meanLength, b->meanLength);
    EXPECT_EQ(a->radius, b->radius);
    EXPECT_EQ(a->levelCount, b->levelCount);
    for (int c = 0; c < a->curveCount; ++c)
      EXPECT_EQ(memcmp(&a->curves[c].heightCubic, &b->curves[c].heightCubic, sizeof(IntCubic)), 0);
  }
  EXPECT_EQ(loaded.timingLineCount, 1);
  CurrentWorld = nullptr;
}

}  // namespace
