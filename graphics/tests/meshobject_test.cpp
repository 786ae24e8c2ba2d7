// Mesh objects: their tree operations and the rim repeat.
#include "graphics/meshobject.h"

#include <gtest/gtest.h>

#include "core/colours.h"
#include "graphics/tests/modelfixtures.h"

namespace {

using MeshObjectTest = ModelTest;

// A mesh of n vertices along y and one triangle per three of them.
MeshPtr Strip(int n) {
  MeshPtr mesh(new MeshObject);
  mesh->vertexCount = (uint32_t)n;
  mesh->vertices = new MeshVertex[n]();
  for (int i = 0; i < n; ++i) {
    // Every vertex sits at y 1.0 in 16.16, and z grows by 100 raw units, so vertex 2 of a strip of
    // three is the farthest from the origin, at z 200.
    mesh->vertices[i].position = {0, 65536, (Fixed)(i * 100)};
    mesh->vertices[i].normal = {0, 65536, 0};
  }
  mesh->triangleCount = (uint32_t)(n / 3);
  mesh->triangles = new MeshTriangle[n / 3]();
  for (int t = 0; t < n / 3; ++t)
    for (int k = 0; k < 3; ++k) mesh->triangles[t].vertex[k] = (uint16_t)(3 * t + k);
  mesh->groupCount = 1;
  // One group spans the whole strip, so its counts have to grow with the mesh's own: 3 vertices
  // and 1 triangle become 12 and 4 after four copies.
  mesh->groups = new SurfaceMaterial[1]{{0, nullptr, (uint32_t)n, (uint32_t)(n / 3)}};
  return mesh;
}

TEST_F(MeshObjectTest, RepeatAroundAxisTurnsEachCopy) {
  MeshPtr one = Strip(3);
  ASSERT_EQ(one->RepeatAroundAxis(1), 1);
  EXPECT_EQ(one->vertexCount, 3u);
  EXPECT_EQ(one->vertices[0].position.y, 65536);
  EXPECT_EQ(one->vertices[0].position.z, 0);

  MeshPtr four = Strip(3);
  ASSERT_EQ(four->RepeatAroundAxis(4), 1);
  ASSERT_EQ(four->vertexCount, 12u);
  EXPECT_EQ(four->groups[0].vertexCount, 12u);
  EXPECT_EQ(four->groups[0].triangleCount, 4u);
  // Copy 3 starts after three copies of 3 vertices, so its first index is 0 + 9; without the
  // offset it would draw the first copy again.
  EXPECT_EQ(four->triangles[3].vertex[0], 9);
  // The last copy is turned by 49150 steps, not a full three quarters.
  FixedMatrix turn;
  FixedRotationX(&turn, 49150);
  FixedVector expected;
  FixedMatMulVec(turn, {0, 65536, 0}, &expected);
  EXPECT_EQ(four->vertices[9].position.y, expected.y);
  EXPECT_EQ(four->vertices[9].position.z, expected.z);
  // 49152 is 3 x 16384, the exact three quarters. There y would be about zero, while two steps
  // less moves it by some 12 raw units. z hardly changes, so y is the one that tells the angles
  // apart.
  FixedRotationX(&turn, 49152);
  FixedMatMulVec(turn, {0, 65536, 0}, &expected);
  EXPECT_NE(four->vertices[9].position.y, expected.y);
}

TEST_F(MeshObjectTest, RepeatRefusesMoreThanTheVertexCacheHolds) {
  MeshPtr mesh = Strip(1602);
  // Four copies would need 6408 vertices and are refused with the mesh untouched; three need 4806
  // and fit.
  EXPECT_EQ(mesh->RepeatAroundAxis(4), 0);
  EXPECT_EQ(mesh->vertexCount, 1602u);
  EXPECT_EQ(mesh->RepeatAroundAxis(3), 1);
  EXPECT_EQ(mesh->vertexCount, 4806u);
}

TEST_F(MeshObjectTest, PruningKeepsPlacedKindsAndHighlightColoursTheTree) {
  MeshPtr root = Strip(3);
  root->childCount = 3;
  root->children = new MeshObject*[3];
  root->children[0] = new MeshObject;   // empty kind 0: goes
  root->children[1] = new MeshObject;   // empty kind 7: stays
  root->children[1]->kind = 7;
  // release() hands the strip to the tree; kept shows later that pruning moves the pointer and not
  // the object.
  root->children[2] = Strip(3).release();
  MeshObject* kept = root->children[2];
  root->PruneEmptyChildren();
  ASSERT_EQ(root->childCount, 2u);
  EXPECT_EQ(root->children[0]->kind, 7);
  EXPECT_EQ(root->children[1], kept);

  InitNamedColours();
  // Strip sets no slot on its vertices, so the highlight has to supply one before the reads below.
  root->SetHighlight(1);
  EXPECT_EQ(root->vertices[0].slot->colour.r, ColourOrange.r);
  EXPECT_EQ(root->vertices[0].slot->colour.g, ColourOrange.g);
  EXPECT_EQ(kept->vertices[0].slot->colour.g, ColourRed.g);
}

TEST_F(MeshObjectTest, RadiusReachesOverTheChildren) {
  MeshPtr root = Strip(3);
  root->childCount = 1;
  root->children = new MeshObject*[1];
  root->children[0] = Strip(3).release();
  root->children[0]->localFrame.origin = {3 * 65536, 0, 0};
  root->children[0]->ComputeRadius();
  EXPECT_EQ(root->children[0]->radius, IntLength3(0, 65536, 200));
  // The child's centre is 3.0 away, so the root has to reach that distance plus the child's
  // radius, well beyond its own vertices.
  EXPECT_EQ(root->ComputeRadius(), 3 * 65536 + root->children[0]->radius);
  float range[2];
  root->XRange(range);
  EXPECT_EQ(range[0], 0.0f);
}

TEST_F(MeshObjectTest, SubsetCornersFollowThePartMasks) {
  ModelMaker m = PlainMaker("subset");
  int a = m.Point({0, 0, 0}), b = m.Point({0, 1, 0}), c = m.Point({0, 0, 1}), d = m.Point({0, 1, 1});
  m.Triangle(0, 0, R(a), R(b), R(c), {-1, 0, 0}, 0);
  m.Triangle(0, 0, R(b), R(d), R(c), {-1, 0, 0}, 2);
  m.Triangle(0, 0, R(a), R(d), R(c), {1, 0, 0}, 3);
  NodePtr node = Made(m);
  // Triangles of part 3 are not built; those of part 2 are, in the subset.
  MeshPtr mesh = BuildMesh(node.get(), 0, 0, 0x5, 0x4);
  // Mask 0x5 has bits 0 and 2, so the part 3 triangle drops out; 0x4 has bit 2 alone, which puts
  // one of the two left in the subset.
  ASSERT_EQ(mesh->TriangleCount(), 2);
  const FixedVector *p, *q, *r;
  int inSubset = 0;
  for (int i = 0; i < 2; ++i) inSubset += mesh->SubsetTriangleCorners(i, &p, &q, &r);
  EXPECT_EQ(inSubset, 1);
  EXPECT_EQ(mesh->SubsetTriangleCorners(5, &p, &q, &r), 0);
}

}  // namespace
