/*
 * Checks a set of part bodies that trades poses with its callers in 16.16 fixed point while each
 * part holds its orientation as floats. Poses are set, saved and read back, then blended between
 * two snapshots by a fraction t. Rotations may lose one unit on the way, but positions must come
 * back exactly, even far from the origin or at the limits of the integer range.
 */
#include "vehicle/partbody.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(PartBody, DefaultsOfAPartBody) {
  PartBody part;
  EXPECT_EQ(part.TypeId(), PHYSICS_PART_BODY);
  EXPECT_EQ(part.awake, 1);
  EXPECT_EQ(part.collidesWithObjects, 1);
  EXPECT_EQ(part.owner, nullptr);
  EXPECT_EQ(part.stiffness, 18000.0f);
  EXPECT_EQ(part.friction, 0.5f);
  EXPECT_EQ(part.damping, 250.0f);
  EXPECT_EQ(part.pointCount, 8);
  EXPECT_EQ(part.faceCount, 0);
}

class PartBodySetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set.partCount = 2;
    set.parts = new PartBody[2];
    set.partRecords = malloc(16);
    // In 16.16 one is 65536, and 46341 is the sine and cosine of 45 degrees, 0.7071.
    a[0].rotation = {{65536, 0, 0, 0, 46341, -46341, 0, 46341, 46341}};   // 45 degrees about x
    a[0].position = {100000, -200000, 300000};
    a[1].rotation = {{0, -65536, 0, 65536, 0, 0, 0, 0, 65536}};           // 90 degrees about z
    a[1].position = {-7, 8, 900000000};
    b[0].rotation = {{65536, 0, 0, 0, 65536, 0, 0, 0, 65536}};
    b[0].position = {100001, 200000, -300000};
    b[1].rotation = {{0, 65536, 0, -65536, 0, 0, 0, 0, 65536}};
    // Near 900000000 a float can only hold multiples of 64, so a blend done in floats would miss
    // the exact midpoint 900000050.
    b[1].position = {7, -8, 900000100};
  }
  PartBodySet set;
  PartPose a[2], b[2];
};

TEST_F(PartBodySetTest, PosesRoundTripAndBlendEnds) {
  set.SetPoses(a);
  PartPose* saved = set.SavePoses();
  for (int i = 0; i < 2; ++i) {
    for (int e = 0; e < 9; ++e) EXPECT_EQ(saved[i].rotation.m[e], a[i].rotation.m[e]) << i << " " << e;
    EXPECT_EQ(saved[i].position.z, a[i].position.z);
  }
  // SavePoses hands over a new array that the caller must delete.
  delete[] saved;

  for (float t : {0.0f, 1.0f}) {
    set.BlendPoses(a, b, t);
    const PartPose* end = t == 0.0f ? a : b;
    PartPose got[2];
    set.GetPoses(got);
    for (int i = 0; i < 2; ++i) {
      for (int e = 0; e < 9; ++e) EXPECT_NEAR(got[i].rotation.m[e], end[i].rotation.m[e], 1) << t;
      EXPECT_EQ(got[i].position.x, end[i].position.x) << t;
      EXPECT_EQ(got[i].position.y, end[i].position.y) << t;
      EXPECT_EQ(got[i].position.z, end[i].position.z) << t;
    }
  }
  // Half way: element by element, not re-orthonormalised.
  set.BlendPoses(a, b, 0.5f);
  // The plain mean is 0.8536; a true half-way turn of 22.5 degrees would give 0.9239.
  EXPECT_NEAR(set.parts[0].orientation.m[4], (46341 + 65536) / 2 / 65536.0f, 1e-5f);
  // The ends are -1 and 1, so the mean is zero and the blended matrix is no longer a rotation.
  EXPECT_EQ(set.parts[1].orientation.m[1], 0.0f);
  EXPECT_EQ(set.parts[1].position.z, 900000050);
}

TEST_F(PartBodySetTest, PositionsFarApartBlendWithoutWrapping) {
  // -20000 m and +20000 m differ by more than a Fixed holds.
  const Fixed far = 20000 * 65536;
  // The difference is 2621440000, above the 2147483647 limit. At t = 0.25 the blend adds a quarter
  // of it, 655360000, to -1310720000 and gives -far / 2.
  a[0].position = {-far, far, -far};
  b[0].position = {far, -far, far};
  struct Case {
    float t;
    Fixed x;
  } cases[] = {{0.0f, -far}, {0.25f, -far / 2}, {0.5f, 0}, {1.0f, far}};
  for (const Case& c : cases) {
    set.BlendPoses(a, b, c.t);
    EXPECT_EQ(set.parts[0].position.x, c.x) << c.t;
    EXPECT_EQ(set.parts[0].position.y, -c.x) << c.t;
  }
  // Beyond the ends the blend stays at the largest Fixed, never wrapping.
  set.BlendPoses(a, b, 2.0f);
  // At t = 2 the sum would be three times far, 3932160000, so x stops at the upper limit and y at
  // the lower.
  EXPECT_EQ(set.parts[0].position.x, INT32_MAX);
  EXPECT_EQ(set.parts[0].position.y, INT32_MIN);
}

TEST(PartBodySetEmpty, ReadsWritesAndBlendsNothing) {
  PartBodySet set;
  PartPose* poses = set.SavePoses();
  // Even with no parts the result is a real array, not null, and still has to be deleted.
  EXPECT_NE(poses, nullptr);
  set.SetPoses(poses);
  set.BlendPoses(poses, poses, 0.5f);
  delete[] poses;
}

}  // namespace
