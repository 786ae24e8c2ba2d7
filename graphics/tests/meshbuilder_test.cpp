// The lit-mesh builder: sections of lanes into vertices and triangles,
// texture rows at repeat boundaries, colour variants, dropped and refused
// geometry, cut triangles; and the lit mesh's draw with back faces left out.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/config.h"
#include "graphics/containers.h"
#include "graphics/litmesh.h"
#include "graphics/meshbuilder.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"

namespace {

// The builder tests feed hand-made sections of one lane to the global TheMeshBuilder: Setup starts
// a mesh with its first section, AddSection appends the following ones in order, and EmitLitMesh
// turns the collected vertices and triangles into a LitMesh. The fixture points the global
// LaneSurfaces at its own surface, which tests adjust before or between sections. Positions are
// 16.16 fixed point, so one metre is 65536. The last test bypasses the builder and draws a
// hand-filled LitMesh on the recording device.
Fixed M(float metres) { return (Fixed)(metres * 65536.0f); }

class MeshBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    for (int c = 0; c < 3; ++c) {
      HemisphereGround[c] = 128;
      HemisphereSpan[c] = 0;
    }
    slots[0].colour = {200, 100, 50, 0};
    slots[1].colour = {10, 20, 30, 0};
    memset(&surface, 0, sizeof surface);
    surface.orientation = 0;
    // A repeat spans two sections, so boundaries fall on sections 0, 2 and 4.
    surface.repeatLength = 2;
    surface.uWidth = 64;
    surface.vHeight = 64;
    surface.columnCount = 1;
    surface.rowPeriod = 1;
    surface.colours = slots;
    surface.colourCount = 2;
    // Each cell has four candidate triangles per column. An entry is an index into the colour
    // slots, or 255 for no triangle.
    pattern.assign(4, 255);
    // The surface keeps a raw pointer into the vector, so a test that makes the pattern grow must
    // set it again.
    surface.rowPatterns = pattern.data();
    LaneSurfaces = &surface;
    LaneSurfaceCount = 1;
  }
  void TearDown() override {
    // The globals point into the fixture, which is destroyed after the test, so they must not
    // outlive it.
    LaneSurfaces = nullptr;
    LaneSurfaceCount = 0;
  }
  // One lane across two points 1 m apart at y = 0, sections 1 m apart.
  void Start(int tiled, int lastSection) {
    points = {{0, 0, 0}, {M(1), 0, 0}};
    // The lane names its surface and then its two end points by index: surface 0, from point 0 to
    // point 1.
    const MeshLane lane = {0, 0, 1};
    TheMeshBuilder.Setup(1, nullptr, 0, 1, &lane, 2, points.data(), nullptr, lastSection, tiled, 1.0f, 0);
  }
  // The builder numbers sections itself; n only places the points at y = n metres. Calls must
  // therefore run 1, 2, 3 and so on to keep both in step. The result is 1 when the section was
  // taken and 0 when it was refused.
  int Section(int n) {
    points = {{0, M((float)n), 0}, {M(1), M((float)n), 0}};
    return TheMeshBuilder.AddSection(points.data(), nullptr);
  }
  ColourSlot slots[2] = {};
  LaneSurface surface;
  std::vector<uint8_t> pattern;
  std::vector<FixedVector> points;
};

TEST_F(MeshBuilderTest, OrientationsTurnTheLocalCoordinates) {
  // Orientations 0 to 3 turn (u, v) into (u, v), (v, 1 - u), (1 - u, 1 - v) and (1 - v, u); 4 to 7
  // do the same after mirroring u. For u = 0.25, number 5 starts from 0.75 and gives (0, 0.25).
  // These values are exact in binary, so plain equality is enough.
  const float expected[8][2] = {{0.25f, 0}, {0, 0.75f}, {0.75f, 1}, {1, 0.25f},
                                {0.75f, 0}, {0, 0.25f}, {0.25f, 1}, {1, 0.75f}};
  for (int o = 0; o < 8; ++o) {
    float u, v;
    OrientTexture(o, 0.25f, 0, &u, &v);
    EXPECT_EQ(u, expected[o][0]) << o;
    EXPECT_EQ(v, expected[o][1]) << o;
  }
}

TEST_F(MeshBuilderTest, ColumnsAndRepeatBoundaries) {
  // The inner column edges lie at 0.25 and 0.5 of the lane width, in units of 1/65536. With the
  // two lane ends, three columns make four vertices a row.
  const Fixed fractions[2] = {16384, 32768};
  surface.columnCount = 3;
  surface.columnFractions = fractions;
  pattern.assign(3 * 4, 255);
  surface.rowPatterns = pattern.data();
  Start(1, 4);
  EXPECT_EQ(TheMeshBuilder.vertices.size(), 4u);  // c + 1; the first section opens a repeat only
  EXPECT_EQ(TheMeshBuilder.vertices[1].position.x, 16384);
  EXPECT_EQ(TheMeshBuilder.vertices[0].v, 1.0f);
  ASSERT_EQ(Section(1), 1);
  EXPECT_EQ(TheMeshBuilder.vertices.size(), 8u);
  EXPECT_EQ(TheMeshBuilder.vertices[4].v, 0.5f);  // half way along a two-section repeat
  surface.tiled = 1;
  ASSERT_EQ(Section(2), 1);
  // A boundary of a tiled surface: the closing row and the opening row.
  ASSERT_EQ(TheMeshBuilder.vertices.size(), 16u);
  // v falls from 1 to 0 along a repeat, so vertices 8 to 11 close the old one at 0 and 12 to 15
  // open the next at 1 in the same place.
  EXPECT_EQ(TheMeshBuilder.vertices[8].v, 0.0f);
  EXPECT_EQ(TheMeshBuilder.vertices[12].v, 1.0f);
  ASSERT_EQ(Section(3), 1);
  ASSERT_EQ(Section(4), 1);  // the last section only closes
  EXPECT_EQ(TheMeshBuilder.vertices.size(), 16u + 4 + 4);
}

TEST_F(MeshBuilderTest, CellsTrianglesAndTheirColours) {
  Start(1, 10);
  ASSERT_EQ(Section(1), 1);
  EXPECT_TRUE(TheMeshBuilder.triangles.empty());  // 255 everywhere: the cell stays open
  // Two candidates sharing corners 0 and 3, in two colours: those corners
  // get a variant for each colour.
  pattern = {0, 255, 1, 255};
  surface.rowPatterns = pattern.data();
  ASSERT_EQ(Section(2), 1);
  ASSERT_EQ(TheMeshBuilder.triangles.size(), 2u);
  LitMesh lit;
  TheMeshBuilder.EmitLitMesh(&lit, nullptr, 0);
  // The triangles use corners 0, 2, 3 and 3, 1, 0. Four corners plus a second colour variant of 0
  // and 3 make six; rows that no triangle uses are not emitted.
  EXPECT_EQ(lit.vertexCount, 6u);
  EXPECT_EQ(lit.triangleCount, 2u);
  ASSERT_EQ(lit.groupCount, 1u);
  EXPECT_EQ(lit.groups[0].vertexCount, 6u);
  EXPECT_EQ(lit.firstAlphaGroup, 255);
  EXPECT_EQ(lit.TypeId(), 2);
  // A triangle with a side 1 mm long on every axis is dropped.
  const MeshBuilder::Vertex base = TheMeshBuilder.vertices[0];
  TheMeshBuilder.vertices.push_back(base);
  // 65 / 65536 of a metre is about 0.99 mm, just under the limit. The side from vertex 0 is this
  // short in x and y and zero in z.
  TheMeshBuilder.vertices.back().position.x += 65;
  TheMeshBuilder.vertices.back().position.y += 65;
  const int tiny = (int)TheMeshBuilder.vertices.size() - 1;
  EXPECT_EQ(TheMeshBuilder.AddTriangle(0, tiny, 2, &slots[0], 0, 0), -1);
  EXPECT_GE(TheMeshBuilder.AddTriangle(0, 1, 2, &slots[0], 0, 0), 0);
  MeshHandle handle;
  EXPECT_EQ(handle.TypeId(), 0);
  EXPECT_EQ(handle.index, -1);
}

TEST_F(MeshBuilderTest, TheSectionThatPassesTheLimitIsRefusedWhole) {
  std::vector<Fixed> fractions;
  // 62 inner edges, from 1040 to 64495, split the lane into 63 columns, so each row has 64
  // vertices.
  for (int i = 1; i < 63; ++i) fractions.push_back(i * 65536 / 63);
  surface.columnCount = 63;
  surface.columnFractions = fractions.data();
  Start(0, 1000);
  for (int n = 1; n < 64; ++n) ASSERT_EQ(Section(n), 1) << n;
  EXPECT_EQ(TheMeshBuilder.vertices.size(), 4096u);
  // The opening row and 63 sections fill 64 x 64 = 4096 vertices. Another row would need 4160, so
  // it is refused before anything is added, and the section number stays at 63 too.
  EXPECT_EQ(Section(64), 0);
  EXPECT_EQ(TheMeshBuilder.vertices.size(), 4096u);
  EXPECT_EQ(TheMeshBuilder.section, 63);
}

TEST_F(MeshBuilderTest, LanesOutsideTheirTablesAreSkipped) {
  points = {{0, 0, 0}, {M(1), 0, 0}};
  // The first lane names surface 5 where only one exists, the second names point 7 of two.
  // Sections are still accepted but add no vertices.
  const MeshLane lanes[2] = {{5, 0, 1}, {0, 0, 7}};
  TheMeshBuilder.Setup(1, nullptr, 0, 2, lanes, 2, points.data(), nullptr, 4, 1, 1.0f, 0);
  EXPECT_TRUE(TheMeshBuilder.vertices.empty());
  EXPECT_EQ(Section(1), 1);
  EXPECT_TRUE(TheMeshBuilder.vertices.empty());
}

TEST_F(MeshBuilderTest, CutTrianglesShareTheirEdgesMidpoint) {
  pattern = {0, 255, 0, 255};  // (0, 2, 3) and (3, 1, 0): the diagonal 0-3 is shared
  Start(1, 10);
  ASSERT_EQ(Section(1), 1);
  ASSERT_EQ(TheMeshBuilder.triangles.size(), 2u);
  // Each cut gives a triangle and a corner position counted from 1: corner 0 is first in (0, 2, 3)
  // and third in (3, 1, 0). Splitting both sides that meet there turns each triangle into three.
  const TriangleCut cuts[2] = {{0, 1}, {1, 3}};  // both at corner 0
  LitMesh lit;
  TheMeshBuilder.EmitLitMesh(&lit, cuts, 2);
  EXPECT_EQ(lit.triangleCount, 6u);
  EXPECT_EQ(lit.vertexCount, 4u + 3);  // 0-2, 0-3 (once) and 0-1
  int diagonal = 0;
  // The four original corners come first, so midpoints start at index 4. The diagonal's midpoint
  // is (0.5, 0.5); finding it once shows that both triangles use the same vertex.
  for (uint32_t v = 4; v < lit.vertexCount; ++v)
    if (lit.vertices[v].x == M(0.5f) && lit.vertices[v].y == M(0.5f)) ++diagonal;
  EXPECT_EQ(diagonal, 1);
  for (uint32_t t = 0; t < lit.triangleCount; ++t)
    for (uint32_t v : lit.triangles[t].vertex) EXPECT_LT(v, lit.vertexCount);
}

TEST_F(MeshBuilderTest, OnlyFrontFacesAreDrawnWoundTheOtherWay) {
  // SetUp starts no device, so this test opens one and closes it itself.
  ASSERT_TRUE(OpenRecordingDevice());
  View view{};
  view.position = {0, 0, M(10)};
  CurrentView = &view;
  LitMesh lit;
  lit.vertexCount = 3;
  lit.vertices = new LitVertex[3]();
  const Fixed xs[3] = {0, M(1), 0}, ys[3] = {0, 0, M(1)};
  for (int i = 0; i < 3; ++i) {
    lit.vertices[i].x = xs[i];
    lit.vertices[i].y = ys[i];
    // The low byte carries the vertex number, so the recorded draw reveals the order in which
    // corners were sent.
    lit.vertices[i].lit = 0xFF000000u | (uint32_t)i;
  }
  lit.triangleCount = 2;
  lit.triangles = new LitTriangle[2]();
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 3; ++k) lit.triangles[t].vertex[k] = (uint32_t)k;
  lit.triangles[0].normal = {0, 0, 65536};   // faces the camera above
  lit.triangles[1].normal = {0, 0, -65536};  // faces away
  lit.groupCount = 1;
  lit.groups = new SurfaceMaterial[1]();
  lit.groups[0].triangleCount = 2;
  lit.groups[0].vertexCount = 3;
  SysRecordedDraws().clear();
  lit.Draw();
  ASSERT_EQ(SysRecordedDraws().size(), 1u);
  const RecordedDraw& d = SysRecordedDraws()[0];
  ASSERT_EQ(d.triangleCount, 1);
  uint32_t order[3];
  // The colour follows three 4-byte position values, hence offset 12 in each vertex. The order 0,
  // 2, 1 shows the winding reversed.
  for (int k = 0; k < 3; ++k) memcpy(&order[k], &d.vertices[(size_t)(k * d.stride) + 12], 4);
  EXPECT_EQ(order[0] & 0xFF, 0u);
  EXPECT_EQ(order[1] & 0xFF, 2u);
  EXPECT_EQ(order[2] & 0xFF, 1u);
  // The view is a local variable, so the global pointer is cleared before it goes out of scope.
  CurrentView = nullptr;
  CloseRecordingDevice();
}

}  // namespace
