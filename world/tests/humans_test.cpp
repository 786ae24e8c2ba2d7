// The human system: reading hmn.hmn, the part bodies and links of each
// skeleton, the figures made from the body models, the figure searches, and
// the files a reader must refuse.
#include <gtest/gtest.h>

#include <cmath>

#include "core/datafile.h"
#include "graphics/meshobject.h"
#include "tools/datakit/datakit.h"
#include "world/humans.h"
#include "world/tests/humanfixtures.h"

namespace {

TEST_F(HumansTest, SkeletonsGiveFramesAndBodyModelsGiveFigures) {
  KitSkeleton s = TestSkeleton(10, 3);
  s.poseSets.push_back(TestPoseSet(2, 13, 1));
  KitSkeleton second = TestSkeleton(2, 0);
  // Body models of 1, 2 and 1 colour rows; the second skeleton has a figure
  // that is no driver.
  ASSERT_TRUE(Write({Body(s, 0, 1), Body(s, 0, 2), Body(second, 1, 1, BODY_CROWD_ROW)}, {s, second}));
  ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  EXPECT_EQ(HumanSystem::Load(&Humans, nullptr), 0);   // already loaded

  EXPECT_EQ(Humans.skeletons[0].FrameCount(), 13);
  EXPECT_EQ(Humans.poses[0].partCount, 13);
  EXPECT_EQ(Humans.poses[0].secondCount, 9 + 2);   // bones 1 and 2 join paired joints
  ASSERT_EQ(Humans.skeletons[0].poseSetCount, 1);
  EXPECT_EQ(Humans.skeletons[0].poseSets[0].poseCount, 2);
  EXPECT_EQ(Humans.skeletons[0].poseSets[0].poses[1].frames[12].position.x, 12 * 65536);

  ASSERT_EQ(Humans.figureCount, 4);
  EXPECT_EQ(Humans.figures[2].node, &Humans.bodyModels[1].node);
  EXPECT_EQ(HumanSystem::FindFirstFigure(&Humans, 0), 0);
  EXPECT_EQ(HumanSystem::FindLastFigure(&Humans, 0), 2);
  EXPECT_EQ(HumanSystem::FindFirstFigure(&Humans, 1), 4);   // no usable figure: the count
  EXPECT_EQ(HumanSystem::FindLastFigure(&Humans, 1), 0);
  EXPECT_EQ(HumanSystem::SkeletonOfFigure(&Humans, 3), 1);
  EXPECT_EQ(HumanSystem::SkeletonOfFigure(&Humans, 4), 2);
  EXPECT_EQ(HumanSystem::SkeletonOfFigure(&Humans, -1), 2);

  // Each figure's levels: the meshes hold their vertices in the rest frame
  // of their part, so the rest frames put them back where the model has them.
  const DriverFigure& figure = Humans.figures[1];
  FixedFrame rest[13];
  PosesToFrames(Humans.poses[0], rest);
  for (int lod = 0; lod < FIGURE_LODS; ++lod) {
    const MeshObject* mesh = figure.meshes[lod];
    ASSERT_NE(mesh, nullptr);
    ASSERT_GT(mesh->vertexCount, 0u);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
      const MeshVertex& vertex = mesh->vertices[v];
      FixedVector placed;
      FixedFrameTransform(rest[vertex.part], vertex.position, &placed);
      const SkeletonJoint* joint = nullptr;
      for (int j = 0; j < 10; ++j) {
        const SkeletonJoint& candidate = Humans.skeletons[0].joints[j];
        if (vertex.part == candidate.frameIndex || ((candidate.flags & JOINT_PAIRED) && vertex.part == candidate.frameIndex + 1))
          joint = &candidate;
      }
      ASSERT_NE(joint, nullptr);
      // Each vertex is a corner of its part's box.
      EXPECT_NEAR(std::fabs((placed.z - joint->position.z) / 65536.0), .1, 1e-3);
    }
  }
  // A device reset rebuilds the meshes into the same figure records.
  const DriverFigure* before = &Humans.figures[1];
  HumanSystem::Rebuild(&Humans);
  EXPECT_EQ(Humans.figureCount, 4);
  EXPECT_EQ(&Humans.figures[1], before);
  EXPECT_GT(Humans.figures[1].meshes[0]->vertexCount, 0u);
  HumanSystem::Free(&Humans);
  EXPECT_EQ(Humans.loaded, 0);
  EXPECT_EQ(HumanSystem::FindFirstFigure(&Humans, 0), 0);
  EXPECT_EQ(HumanSystem::SkeletonOfFigure(&Humans, 0), 2);
}

TEST_F(HumansTest, PartBodiesTwinsAndLinks) {
  KitSkeleton s = TestSkeleton(3, 2);
  s.density = 500.0f;
  ASSERT_TRUE(Write({Body(s, 0, 1)}, {s}));
  ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  const PartBodySet& set = Humans.poses[0];
  ASSERT_EQ(set.partCount, 5);
  // The mirror twin of the joint at x = 0.2 m, a = 0.3 sits at -0.2 m with a = -0.3.
  const PartBody& body = set.parts[0];
  const PartBody& twin = set.parts[1];
  EXPECT_EQ(body.position.x, MetresToFixed(.2f));
  EXPECT_EQ(twin.position.x, -MetresToFixed(.2f));
  FloatMatrix turned;
  Mat3RotationZ(&turned, -.3f);
  for (int e = 0; e < 9; ++e) EXPECT_FLOAT_EQ(twin.orientation.m[e], turned.m[e]) << e;
  EXPECT_NEAR(body.orientation.m[3], std::sin(.3), 1e-6);

  const float mass = .05f * .04f * .1f * 8 * 500;
  EXPECT_FLOAT_EQ(body.mass, mass);
  EXPECT_FLOAT_EQ(body.stiffness, mass * 1000);
  EXPECT_FLOAT_EQ(body.damping, mass * 50);
  EXPECT_FLOAT_EQ(body.inertia.m[0], (.04f * .04f + .1f * .1f) * mass / 3);
  EXPECT_NEAR(body.inertia.m[0] * body.inverseInertia.m[0], 1.0f, 1e-5);
  EXPECT_NEAR(body.boundingRadius, std::sqrt(.05 * .05 + .04 * .04 + .1 * .1), 1e-6);
  EXPECT_FLOAT_EQ(body.maxX, .05f);
  EXPECT_FLOAT_EQ(body.minY, -.04f);

  // The first bone joins two paired joints: its twin link joins the twins.
  const SkeletonLink* links = (const SkeletonLink*)set.partRecords;
  ASSERT_EQ(set.secondCount, 3);
  const int ends[3][2] = {{0, 2}, {1, 3}, {2, 4}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(links[i].bodyA, ends[i][0]) << i;
    EXPECT_EQ(links[i].bodyB, ends[i][1]) << i;
  }
  EXPECT_NEAR(links[0].limit2, 2 * std::sin(90 * M_PI / 360), 1e-6);
  EXPECT_FLOAT_EQ(links[0].limit1, 0.0f);
  // The link point lies 0.125 m above body A's centre and below body B's,
  // in their own frames, on both sides.
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(std::hypot(links[i].pointA[0], links[i].pointA[1]), 0.0, 1e-5) << i;
    EXPECT_NEAR(links[i].pointA[2], .125, 1e-5) << i;
    EXPECT_NEAR(links[i].pointB[2], -.125, 1e-5) << i;
  }
}

TEST_F(HumansTest, Version120HasNoPoseSetsNorPartItems) {
  KitSkeleton s = TestSkeleton(4, 1);
  s.poseSets.push_back(TestPoseSet(1, 5));
  KitPartItem item;
  item.setA = TestPoseSet(1, 5);
  s.partItems.push_back(item);
  ASSERT_TRUE(Write({Body(s, 0, 1)}, {s}, 120));
  ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  EXPECT_EQ(Humans.skeletons[0].poseSetCount, 0);
  EXPECT_EQ(Humans.skeletons[0].partItemCount, 0);
  EXPECT_EQ(Humans.figureCount, 1);
}

TEST_F(HumansTest, PartItemsReadOneOrTwoSets) {
  KitSkeleton s = TestSkeleton(3, 0);
  KitPartItem one, two;
  one.value = 5;
  one.name = "one";
  one.setA = TestPoseSet(1, 3);
  two.flags = PART_ITEM_TWO_SETS;
  two.name = "two";
  two.setA = TestPoseSet(1, 3);
  two.setB = TestPoseSet(2, 3);
  two.low = .4f;
  two.high = .6f;
  s.partItems = {one, two};
  ASSERT_TRUE(Write({Body(s, 0, 1)}, {s}));
  ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  const Skeleton& k = Humans.skeletons[0];
  ASSERT_EQ(k.partItemCount, 2);
  EXPECT_EQ(k.partItems[0].value, 5u);
  EXPECT_STREQ(k.partItems[0].name, "one");
  EXPECT_EQ(k.partItems[0].setB.poseCount, 0);
  EXPECT_FLOAT_EQ(k.partItems[0].high, 1.0f);
  EXPECT_EQ(k.partItems[1].setB.poseCount, 2);
  EXPECT_FLOAT_EQ(k.partItems[1].low, .4f);
  EXPECT_FLOAT_EQ(k.partItems[1].high, .6f);
}

// Every damaged file is refused whole: nothing is kept and start-up's caller
// sees 0.
TEST_F(HumansTest, DamagedFilesAreRefused) {
  struct Case {
    const char* name;
    std::function<void(KitSkeleton*)> damage;
    int cut;   // bytes cut off the end
  };
  KitSkeleton wide;   // 33 joints, 32 paired: 65 frames
  wide = TestSkeleton(33, 32);
  const std::vector<Case> cases = {
      {"bad joint index", [](KitSkeleton* s) { s->bones[1].jointB = 10; }, 0},
      {"negative joint index", [](KitSkeleton* s) { s->bones[0].jointA = 0xFFFFFFFFu; }, 0},
      {"19 pose sets", [](KitSkeleton* s) { s->poseSets.assign(19, TestPoseSet(1, 13)); }, 0},
      {"65 frames", [&](KitSkeleton* s) { *s = wide; }, 0},
      {"cut short", [](KitSkeleton*) {}, 30},
      {"cut in a pose set", [](KitSkeleton* s) { s->poseSets.push_back(TestPoseSet(3, 13)); }, 200},
      // Angles and sizes that are no number: the joint's frame would hold
      // values no fixed-point product of the figure's build can take.
      {"joint angle no number", [](KitSkeleton* s) { s->joints[2].a = NAN; }, 0},
      {"joint angle infinite", [](KitSkeleton* s) { s->joints[9].c = -INFINITY; }, 0},
      {"joint size no number", [](KitSkeleton* s) { s->joints[0].halfSizeY = NAN; }, 0},
      {"bone angle infinite", [](KitSkeleton* s) { s->bones[1].b = INFINITY; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitSkeleton s = TestSkeleton(10, 3);
    s.poseSets.push_back(TestPoseSet(1, 13));
    c.damage(&s);
    ASSERT_TRUE(Write({Body(TestSkeleton(10, 3), 0, 2)}, {s}));
    if (c.cut) {
      auto bytes = ReadWholeFile("data/hmn/hmn.hmn");
      bytes.resize(bytes.size() - (size_t)c.cut);
      WriteWholeFile("data/hmn/hmn.hmn", bytes);
    }
    EXPECT_EQ(HumanSystem::Load(&Humans, nullptr), 0);
    EXPECT_EQ(Humans.loaded, 0);
    EXPECT_EQ(Humans.skeletonCount, 0);
    EXPECT_EQ(Humans.bodyModelCount, 0);
    EXPECT_EQ(Humans.figureCount, 0);
    // Refused with the loader's own line.
    EXPECT_NE(ReadTextFile("deb.log").find("Damaged human system : data\\hmn\\hmn.hmn"), std::string::npos)
        << ReadTextFile("deb.log");
    std::filesystem::remove("deb.log");
  }
  // A count beyond the bytes left, a body model of a skeleton that is not
  // there, and one whose points name joints its skeleton lacks.
  KitSkeleton s = TestSkeleton(10, 3);
  ASSERT_TRUE(Write({Body(s, 1, 1)}, {s}));
  EXPECT_EQ(HumanSystem::Load(&Humans, nullptr), 0);
  ASSERT_TRUE(Write({Body(s, 0, 1)}, {TestSkeleton(4, 0)}));
  EXPECT_EQ(HumanSystem::Load(&Humans, nullptr), 0);
  ASSERT_TRUE(Write({Body(s, 0, 1)}, {s}));
  auto bytes = ReadWholeFile("data/hmn/hmn.hmn");
  bytes[8] = 0xFF;   // the body model count
  WriteWholeFile("data/hmn/hmn.hmn", bytes);
  EXPECT_EQ(HumanSystem::Load(&Humans, nullptr), 0);
  EXPECT_EQ(Humans.loaded, 0);
  // No file at all.
  std::filesystem::remove("data/hmn/hmn.hmn");
  EXPECT_EQ(HumanSystem::Load(&Humans, nullptr), 0);
}

// The kit's file cut anywhere is refused whole.
TEST_F(HumansTest, KitFileCutAnywhereIsRefused) {
  std::string error;
  ASSERT_EQ(WriteDefaultFigures("data", {}, &error), 1) << error;
  const auto whole = ReadWholeFile("data/hmn/hmn.hmn");
  for (size_t size = 8; size < whole.size(); size += 97) {
    WriteWholeFile("data/hmn/hmn.hmn", std::vector<unsigned char>(whole.begin(), whole.begin() + (long)size));
    ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 0) << size;
    ASSERT_EQ(Humans.bodyModelCount + Humans.skeletonCount, 0) << size;
  }
  WriteWholeFile("data/hmn/hmn.hmn", whole);
  EXPECT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
}

// The kit's file with a byte changed anywhere: loaded whole or refused
// whole, never read out of bounds.
TEST_F(HumansTest, KitFileDamagedAnywhereIsSafe) {
  std::string error;
  ASSERT_EQ(WriteDefaultFigures("data", {}, &error), 1) << error;
  const auto whole = ReadWholeFile("data/hmn/hmn.hmn");
  const size_t step = (whole.size() / 160) | 1;
  for (size_t at = 8; at < whole.size(); at += step) {
    for (unsigned char mask : {0xA5, 0x80}) {
      auto damaged = whole;
      damaged[at] ^= mask;
      WriteWholeFile("data/hmn/hmn.hmn", damaged);
      if (HumanSystem::Load(&Humans, nullptr)) {
        HumanSystem::Free(&Humans);
      } else {
        ASSERT_EQ(Humans.loaded, 0) << at;
        ASSERT_EQ(Humans.bodyModelCount + Humans.skeletonCount + Humans.figureCount, 0) << at;
      }
    }
  }
}

// The kit's figures: drivers and spectators of both skeletons, a stored pose
// the player page can show, and spectator items that move away from rest.
TEST_F(HumansTest, KitFigures) {
  std::string error;
  ASSERT_EQ(WriteDefaultFigures("data", FigureAnimationCodes(), &error), 1) << error;
  ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  ASSERT_EQ(Humans.skeletonCount, 2);
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    int drivers = 0, rows = 0, alone = 0;
    for (int f = 0; f < Humans.figureCount; ++f) {
      if (Humans.figures[f].skeleton != s) continue;
      drivers += (Humans.figures[f].flags & BODY_DRIVER) != 0;
      rows += (Humans.figures[f].flags & BODY_CROWD_ROW) != 0;
      alone += (Humans.figures[f].flags & BODY_STAND_ALONE) != 0;
      for (MeshObject* mesh : Humans.figures[f].meshes) EXPECT_GT(mesh->triangleCount, 0u);
    }
    EXPECT_GE(drivers, 2);
    EXPECT_GE(rows, 1);
    EXPECT_GE(alone, 1);
    const Skeleton& k = Humans.skeletons[s];
    EXPECT_LE(k.FrameCount(), MESH_MAX_PART_FRAMES);
    bool shown = false;
    for (int p = 0; p < k.poseSetCount; ++p) shown = shown || (k.poseSets[p].flags & 1);
    EXPECT_TRUE(shown);

    PartPose* rest = Humans.poses[s].SavePoses();
    int moving = 0, twoSets = 0;
    for (int i = 0; i < k.partItemCount; ++i) {
      const PartItem& item = k.partItems[i];
      if (!(item.value & 1)) continue;
      ASSERT_GT(item.setA.poseCount, 0);
      if (memcmp(item.setA.poses[0].frames, rest, sizeof(PartPose) * (size_t)k.FrameCount()) != 0) ++moving;
      if (item.flags & PART_ITEM_TWO_SETS) {
        ++twoSets;
        EXPECT_LT(item.low, .5f);
        EXPECT_GT(item.high, .5f);
      }
    }
    delete[] rest;
    EXPECT_GE(moving, 2);
    EXPECT_GE(twoSets, 1);
  }
  // Every animation file of every code opens with the skeleton's frames.
  for (const std::string& code : FigureAnimationCodes())
    for (int s = 0; s < 2; ++s)
      for (const char* animation : {"steer", "sit"}) {
        char path[96];
        AnimationFileName(path, sizeof path, animation, code.c_str(), s);
        PoseSet set;
        EXPECT_EQ(ReadAnimationFile(&set, path, nullptr, Humans.poses[s].partCount), 1) << path;
        EXPECT_EQ(set.poseCount, strcmp(animation, "sit") ? 7 : 1) << path;
      }
}

}  // namespace
