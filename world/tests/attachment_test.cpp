// Attachment objects: snapping at set-up, texture coordinates under the
// eight orientations, joined objects, the end views, and drawing from the
// side the triangles face.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"
#include "world/attachment.h"
#include "world/tracktexture.h"
#include "world/world.h"

namespace {

Fixed M(float metres) { return MetresToFixed(metres); }

AttachmentObject* Section(float x, float y, float heading, std::vector<AttachmentPoint> points) {
  AttachmentObject* a = new AttachmentObject(M(x), M(y));
  a->heading = heading;
  a->pointCount = (uint8_t)points.size();
  a->points = new AttachmentPoint[points.size() ? points.size() : 1]();
  for (size_t i = 0; i < points.size(); ++i) a->points[i] = points[i];
  a->triangles = new AttachmentTriangle[1]();
  return a;
}

AttachmentPoint Point(float offset, float height, uint8_t snap = 0) {
  AttachmentPoint p{};
  p.offset = M(offset);
  p.height = M(height);
  p.snap = snap;
  return p;
}

// A world that owns the given objects and one texture.
struct ObjectWorld {
  explicit ObjectWorld(std::vector<TrackObject*> list) {
    BuildTrigTables();
    world.objects = new TrackObject*[WORLD_MAX_OBJECTS]();
    for (TrackObject* o : list) world.objects[world.objectCount++] = o;
    world.textures.count = 1;
    world.textures.entries = new TrackTexture[1]();
    TrackTexture& t = world.textures.entries[0];
    t.rectangle[0] = t.rectangle[1] = 64;
    t.litColour = {200, 100, 50, 0};
    t.paletteColour = {20, 40, 60, 0};
    CurrentWorld = &world;
  }
  ~ObjectWorld() { CurrentWorld = nullptr; }
  World world;
};

TEST(AttachmentSetup, SnappedPointsMoveToTheEnds) {
  AttachmentObject* a = Section(3, 4, 0.5f, {Point(-3, 0, 2), Point(5, 0), Point(1, 0, 1), Point(-2, 0)});
  ObjectWorld w({a});
  a->Setup();
  EXPECT_EQ(a->points[0].offset, M(5));   // snap 2 at -3 m goes to the largest offset
  EXPECT_EQ(a->points[2].offset, M(-3));  // snap 1 to the smallest (as it was before)
  EXPECT_EQ(a->points[3].offset, M(-2));
  EXPECT_EQ(a->radius, 0);
  EXPECT_EQ(a->centre.x, M(3));
  EXPECT_EQ(a->minX, M(3));
  EXPECT_EQ(a->maxY, M(4));
}

TEST(AttachmentSetup, TextureCoordinatesUnderEachOrientation) {
  // The triangle's box is 4 m by 4 m; the fourth point lies a quarter across
  // and three quarters up, so (fu, fv) = (0.25, 0.25).
  const float expected[8][2] = {{0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f},
                                {0.75f, 0.25f}, {0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
  for (int o = 0; o < 8; ++o) {
    AttachmentObject* a = Section(0, 0, 0, {Point(0, 0), Point(4, 0), Point(0, 4), Point(1, 3)});
    a->flags = ATTACH_TEXTURED;
    a->triangleCount = 1;
    a->triangles[0] = {{0, 1, 2}, 0};
    ObjectWorld w({a});
    w.world.textures.entries[0].orientation = o;
    a->Setup();
    SCOPED_TRACE(o);
    EXPECT_EQ(a->points[3].u, RoundToInt(expected[o][0] * 65535.0f));
    EXPECT_EQ(a->points[3].v, RoundToInt(expected[o][1] * 65535.0f));
  }
}

TEST(AttachmentSetup, FacingBitsRadiusAndCentre) {
  AttachmentObject* a = Section(10, 0, 0, {Point(0, 0), Point(2, 0), Point(0, 2), Point(4, 4)});
  a->triangleCount = 2;
  delete[] a->triangles;
  a->triangles = new AttachmentTriangle[2]{{{0, 1, 2}, 0}, {{0, 2, 1}, 0x80}};
  ObjectWorld w({a});
  a->Setup();
  EXPECT_EQ(a->triangles[0].facing, ATTACH_FACES_B);   // counter-clockwise in (offset, height)
  EXPECT_EQ(a->triangles[1].facing, ATTACH_FACES_A);   // the old bit goes
  EXPECT_EQ(a->flags & 0xC0, 0xC0);
  EXPECT_EQ(a->radius, IntLength2(M(1), M(1)));
  EXPECT_EQ(a->centre.x, M(11));
  EXPECT_EQ(a->centre.z, M(1));
}

TEST(AttachmentSetup, JoinedTakesTheMatchingPointsOfItsSources) {
  AttachmentObject* s0 = Section(20, 30, 0, {Point(-5, 1, 5), Point(0, 3)});
  AttachmentObject* s1 = Section(40, 30, 0, {Point(0, 3), Point(5, 2, 6), Point(7, 4, 6)});
  AttachmentObject* j = Section(0, 0, 1.0f, {Point(0, 0, 3), Point(0, 0, 3), Point(0, 0, 3), Point(9, 9)});
  j->flags = ATTACH_JOINED;
  j->match[0] = 5;
  j->match[1] = 6;
  j->sources[0] = 0;
  j->sources[1] = 1;
  ObjectWorld w({s0, s1, j});
  j->Setup();
  // Ends at (15, 30) and the last match of the second source (47, 30).
  EXPECT_EQ(j->x, M(31));
  EXPECT_EQ(j->y, M(30));
  EXPECT_FLOAT_EQ(j->heading, 0.0f);
  EXPECT_EQ(j->points[0].height, M(1));
  EXPECT_EQ(j->points[1].height, M(2));
  EXPECT_EQ(j->points[2].height, M(4));
  EXPECT_EQ(j->points[0].offset, -M(16));
  EXPECT_EQ(j->points[2].offset, M(16));
  EXPECT_EQ(j->points[3].height, M(9));   // only as many as the sources match
  FixedVector p = {1, 2, 3};
  j->PointPosition(1, 1, &p);
  EXPECT_EQ(p.x, M(45));
  EXPECT_EQ(p.z, M(2));
  j->PointPosition(2, 3, &p);   // turned about: the first match
  EXPECT_EQ(p.x, M(15));
  FixedVector untouched = {1, 2, 3};
  j->PointPosition(1, 3, &untouched);   // no fourth match: nothing written
  EXPECT_EQ(untouched.x, 1);
}

TEST(AttachmentSetup, JoinedKeepsItsPositionForASourceWithoutAMatch) {
  AttachmentObject* s0 = Section(20, 30, 0, {Point(-5, 1, 5)});
  AttachmentObject* s1 = Section(40, 30, 0, {Point(5, 2, 1)});
  AttachmentObject* j = Section(30, 10, 0.25f, {Point(0, 0), Point(0, 0)});
  j->flags = ATTACH_JOINED;
  j->match[0] = 5;
  j->match[1] = 6;   // nothing of the second source matches
  j->sources[0] = 0;
  j->sources[1] = 1;
  ObjectWorld w({s0, s1, j});
  j->Setup();
  // From (15, 30) and the object's own (30, 10).
  EXPECT_EQ(j->x, (M(15) + M(30)) / 2);
  EXPECT_EQ(j->y, (M(30) + M(10)) / 2);
  // Without any match it stays where it is, heading and all.
  j->match[0] = 7;
  const Fixed x = j->x, y = j->y;
  const float heading = j->heading;
  j->Setup();
  EXPECT_EQ(j->x, x);
  EXPECT_EQ(j->y, y);
  EXPECT_EQ(j->heading, heading);
}

TEST(AttachmentViews, TheTurnedSideReversesAndNegates) {
  AttachmentPoint a = Point(-2, 1, 1), b = Point(3, 2, 2);
  a.slope = 0.25f;
  a.angle = 0.5f;
  AttachmentObject* s = Section(0, 0, 1.5707964f, {a, b});
  ObjectWorld w({s});
  EXPECT_EQ(s->PointLateral(1, 0), M(-2));
  EXPECT_EQ(s->PointLateral(0, 1), M(2));
  EXPECT_FLOAT_EQ(s->PointSlope(2, 1), -0.25f);
  EXPECT_FLOAT_EQ(s->PointAngle(2, 1), 0.5f);
  EXPECT_EQ(s->PointSnap(0, 0), 2);
  EXPECT_EQ(s->PointHeight(0, 0), M(2));
  // The line runs along the heading: 90 degrees puts offsets on y.
  FixedVector p;
  s->PointPosition(1, 1, &p);
  EXPECT_NEAR(p.x, 0, 64);
  EXPECT_NEAR(p.y, M(3), 64);
  EXPECT_EQ(p.z, M(2));
  EXPECT_EQ(s->PointLateral(1, 7), 0);   // beyond the points
}

class AttachmentDraw : public ::testing::Test {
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
  // Looks at the origin from (0, y, 1).
  void LookFrom(float y) {
    const float sun[3] = {0, 0, 1};
    CreateView(&view, {0, M(y), M(1)}, {0, y < 0 ? -65536 : 65536, 0}, 1.0f, 1.0f, sun);
    SetFullScreenViewRect();
    SysRecordedDraws().clear();
  }
  View view;
};

TEST_F(AttachmentDraw, DrawnOnlyFromTheSideItsTrianglesFaceWithTheCornersReversed) {
  AttachmentObject* a = Section(0, 0, 0, {Point(-1, 0), Point(1, 0), Point(0, 2)});
  a->triangleCount = 1;
  a->triangles[0] = {{0, 1, 2}, 0};
  ObjectWorld w({a});
  a->Setup();
  ASSERT_EQ(a->flags & 0xC0, ATTACH_FACES_B);

  LookFrom(10.0f);   // the other side
  a->Draw();
  EXPECT_TRUE(SysRecordedDraws().empty());

  LookFrom(-10.0f);
  a->Draw();
  ASSERT_EQ(SysRecordedDraws().size(), 1u);
  const RecordedDraw& d = SysRecordedDraws()[0];
  ASSERT_EQ(d.triangleCount, 1);
  // Drawn in view space, third corner first.
  for (int k = 0; k < 3; ++k) {
    const AttachmentPoint& p = a->points[2 - k];
    FixedVector v;
    FixedMatMulVec(ViewFrame.matrix, {FixedSub(p.offset, 0), FixedSub(0, view.position.y), FixedSub(p.height, M(1))},
                   &v);
    float xyz[3];
    memcpy(xyz, &d.vertices[(size_t)k * d.stride], 12);
    EXPECT_NEAR(xyz[0], v.x / 65536.0f, 1e-4f);
    EXPECT_NEAR(xyz[1], v.y / 65536.0f, 1e-4f);
    EXPECT_NEAR(xyz[2], v.z / 65536.0f, 1e-4f);
  }
  // The plain material's colour is the entry's lit colour, lit for the face.
  uint32_t colour;
  memcpy(&colour, &d.vertices[12], 4);
  EXPECT_EQ(colour, LightColourWorld({0, -65536, 0}, w.world.textures.entries[0].litColour));
}

}  // namespace
