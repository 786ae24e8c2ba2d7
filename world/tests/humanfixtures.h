// Small human-system files for the tests, written with the data kit's
// writer: skeletons of box joints in a chain, body models of a few colour
// rows, and a test that loads them from data\hmn\hmn.hmn.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/tests/modelfixtures.h"
#include "tools/datakit/humanwriter.h"
#include "world/humans.h"

// joints joints in a column, the first paired ones at x = 0.2 m; each joint
// after the first hangs on the one before by a hinge.
inline KitSkeleton TestSkeleton(int joints, int paired) {
  KitSkeleton s;
  for (int i = 0; i < joints; ++i) {
    SkeletonJoint j = {};
    j.flags = i < paired ? JOINT_PAIRED : 0;
    j.halfSizeX = .05f;
    j.halfSizeY = .04f;
    j.halfSizeZ = .1f;
    j.position = {i < paired ? MetresToFixed(.2f) : 0, 0, MetresToFixed(.25f * (float)i)};
    j.a = i < paired ? .3f : 0.0f;
    s.joints.push_back(j);
    if (i == 0) continue;
    SkeletonBone b = {};
    b.type = BONE_HINGE;
    b.flags = (i < paired && i - 1 < paired) ? JOINT_PAIRED : 0;
    b.position = {j.position.x, 0, MetresToFixed(.25f * (float)i - .125f)};
    b.limit1 = 0;
    b.limit2 = 90;
    b.jointA = (uint32_t)(i - 1);
    b.jointB = (uint32_t)i;
    s.bones.push_back(b);
  }
  return s;
}

// A pose set of poses poses for frames frames, every frame of pose p moved
// up by p millimetres.
inline KitPoseSet TestPoseSet(int poses, int frames, uint32_t flags = 0) {
  KitPoseSet set;
  set.flags = flags;
  set.framesPerPose = frames;
  for (int p = 0; p < poses; ++p) {
    KitPose pose;
    pose.value = (float)p;
    for (int f = 0; f < frames; ++f) {
      PartPose frame = IdentityPartPose();
      frame.position = {f * 65536, 0, p * 66};
      pose.frames.push_back(frame);
    }
    set.poses.push_back(pose);
  }
  return set;
}

class HumansTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    std::filesystem::create_directories("data/hmn");
    std::filesystem::create_directories("data/move");
  }
  void TearDown() override {
    HumanSystem::Free(&Humans);
    for (ObjectNode* node : nodes) {
      FreeObjectModel(node);
      delete node;
    }
  }
  // A body model of the skeleton with that many colour rows.
  KitBodyModel Body(const KitSkeleton& s, int skeleton, int rows, uint32_t flags = BODY_DRIVER) {
    nodes.push_back(MakeFigureBody(s, "body", rows));
    return {flags, skeleton, 1.0f, nodes.back()};
  }
  bool Write(const std::vector<KitBodyModel>& bodies, const std::vector<KitSkeleton>& skeletons, int version = 250) {
    return WriteHumanSystem("data/hmn/hmn.hmn", bodies, skeletons, version) == 1;
  }
  std::vector<ObjectNode*> nodes;
};
