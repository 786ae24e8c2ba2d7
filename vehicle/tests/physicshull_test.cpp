// Collision hulls: what they take from a model's last level and what they
// refuse.
#include "vehicle/physicshull.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/tests/modelfixtures.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace physicshull_tests {

namespace {

using PhysicsHullTest = ModelTest;

// A last level of `vertices` points and `triangles` triangles. Points on the
// mirror plane count once; with mirrored set, points sit off the plane and
// every triangle is also built mirrored, so both count twice.
NodePtr Level(int vertices, int triangles, bool mirrored = false) {
  ModelMaker m = PlainMaker("hull");
  m.SetLods({10, 20});
  int n = mirrored ? vertices / 2 : vertices;
  std::vector<int> p;
  for (int i = 0; i < n; ++i) {
    float a = 6.2831853f * (float)i / (float)n;
    p.push_back(m.Point({mirrored ? 1.0f : 0.0f, std::cos(a), std::sin(a)}));
  }
  int count = mirrored ? triangles / 2 : triangles;
  for (int t = 0; t < count; ++t) {
    int i = 1 + t % (n - 2);
    m.Triangle(1, 0, R(p[0]), R(p[i]), R(p[i + 1]), {-1, 0, 0});
  }
  // A triangle of the near level does not count.
  m.Triangle(0, 0, R(p[0]), R(p[1]), R(p[2]), {-1, 0, 0});
  return Made(m);
}

TEST_F(PhysicsHullTest, LimitsAndTheirOrder) {
  struct Case {
    int vertices, triangles;
    bool mirrored;
    const char* result;
  } cases[] = {
      {24, 42, false, ": OK"},
      {24, 42, true, ": OK"},
      {25, 42, false, ": No physics - More than 24 vertices in lowest LOD"},
      {25, 43, false, ": No physics - More than 24 vertices in lowest LOD"},
      {24, 43, false, ": No physics - More than 42 triangles in lowest LOD"},
      {24, 44, true, ": No physics - More than 42 triangles in lowest LOD"},
      {26, 42, true, ": No physics - More than 24 vertices in lowest LOD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.vertices) + " " + std::to_string(c.triangles) + (c.mirrored ? " mirrored" : ""));
    NodePtr node = Level(c.vertices, c.triangles, c.mirrored);
    PhysicsHull hull;
    ObjectModel::BuildHullMesh(node.get(), &hull, nullptr, 1, 0, nullptr, nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(hull.VertexCount(), c.vertices);
    EXPECT_EQ(hull.TriangleCount(), c.triangles);
    EXPECT_STREQ(BuildPhysicsHull(node.get(), nullptr, 1.0f, 0xFFFFFFFFu), c.result);
  }
}

TEST_F(PhysicsHullTest, EmptyAndFlatLevelsAreRefused) {
  NodePtr none = Level(4, 2);
  none->lodCount = 0;
  EXPECT_STREQ(BuildPhysicsHull(none.get(), nullptr, 1.0f, 0xFFFFFFFFu), ": No physics - No points in lowest LOD");
  NodePtr masked = Level(4, 2);
  EXPECT_STREQ(BuildPhysicsHull(masked.get(), nullptr, 1.0f, 0x2), ": No physics - No points in lowest LOD");
  NodePtr flat = Level(4, 2);
  flat->triangles[1].corners[2] = flat->triangles[1].corners[1];
  EXPECT_STREQ(BuildPhysicsHull(flat.get(), nullptr, 1.0f, 0xFFFFFFFFu), ": No physics - Flat triangle in lowest LOD");
}

TEST_F(PhysicsHullTest, MirroredTrianglesTakeTheTwinsTurnedRound) {
  NodePtr node = Level(6, 2, true);
  PhysicsHull hull;
  ObjectModel::BuildHullMesh(node.get(), &hull, nullptr, 1, 0, nullptr, nullptr, 0xFFFFFFFFu, 0x1);
  ASSERT_EQ(hull.TriangleCount(), 2);
  const HullTriangle &t = hull.hullTriangles[0], &mirror = hull.hullTriangles[1];
  EXPECT_EQ(mirror.vertex[0], t.vertex[2] + 1);
  EXPECT_EQ(mirror.vertex[2], t.vertex[0] + 1);
  EXPECT_EQ(mirror.vertex[0]->position.x, -65536);
  EXPECT_EQ(mirror.normal.x, -t.normal.x);
  EXPECT_EQ(t.flags, SUBSET_FLAG);
  EXPECT_EQ(t.slot, node->colourSlots.At(0, 0));
  const FixedVector *a, *b, *c;
  EXPECT_EQ(hull.SubsetTriangleCorners(1, &a, &b, &c), 1);
  EXPECT_EQ(a, &mirror.vertex[0]->position);
  float range[2];
  hull.XRange(range);
  EXPECT_EQ(range[0], -1.0f);
  EXPECT_EQ(range[1], 1.0f);
  EXPECT_EQ(hull.ComputeRadius(), IntLength3(65536, 0, 65536));
}

}  // namespace

}  // namespace physicshull_tests
