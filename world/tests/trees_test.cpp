// Trees on the recording device: growing from the seed, detail by
// distance, the crown table at rest and in the wind, the triangles of
// trunk, branches and leaves, and files with values the arrays cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/crc.h"
#include "core/datafile.h"
#include "tools/datakit/worldwriter.h"
#include "world/tests/tracksidefixture.h"
#include "world/tests/worldfixture.h"
#include "world/trees.h"

namespace {

class Trees : public RecordingView {
 protected:
  void SetUp() override {
    RecordingView::SetUp();
    Config.useTrackLod = 1;
    Config.noTrees = 0;
  }
  void TearDown() override {
    for (TreeObject* t : made) delete t;
    RecordingView::TearDown();
  }
  TreeObject* Tree(int seed, int branches, float atX = 0.0f) {
    TreeObject* t = new TreeObject(MetresToFixed(atX), 0);
    t->seed = seed;
    t->branchCount = branches;
    t->Setup();
    made.push_back(t);
    return t;
  }
  // The draws of one tree: the trunk with its branches, then the leaves.
  std::vector<int> Draw(TreeObject* t) {
    SysRecordedDraws().clear();
    PrepareTreeCrownsForView();
    t->Draw();
    return TrianglesByDraw();
  }
  std::vector<TreeObject*> made;
};

TEST_F(Trees, SameSeedSameTreeWhateverWasDrawnBetween) {
  Draw(Tree(7, 32));
  const std::vector<uint8_t> first = AllVertexBytes();
  ASSERT_FALSE(first.empty());
  Draw(Tree(99, 64, 3.0f));
  EXPECT_NE(AllVertexBytes(), first);
  Draw(Tree(7, 32));
  EXPECT_EQ(AllVertexBytes(), first);
}

TEST_F(Trees, TrianglesOfTrunkBranchesAndLeaves) {
  // Trunk 2, two per branch node and one per tip: 3 b - 2; leaves 4 b.
  struct Case {
    int branches;
    std::vector<int> draws;
  } cases[] = {{32, {94, 128}}, {20, {58, 80}}, {2, {4, 8}}, {1, {2}}, {0, {2}}};
  for (const Case& c : cases) EXPECT_EQ(Draw(Tree(5, c.branches)), c.draws) << c.branches;
  // Leaves of (nearly) no size are left out.
  TreeObject* bare = Tree(5, 32);
  bare->leafWidth = 0.005f;
  EXPECT_EQ(Draw(bare), std::vector<int>{94});
}

TEST_F(Trees, FarTreeDrawsTwoTipsWithLargerLeaves) {
  TreeObject* t = Tree(3, 32);
  t->detailDistance = 10.0f;
  Look({0, MetresToFixed(-100.0f), 0});   // the foot 100 m away
  EXPECT_EQ(Draw(t), (std::vector<int>{4, 8}));
  // Every leaf quad's length: the full leaf length x 1.2599^4.
  Fixed expected = MetresToFixed(t->leafLength);
  for (int i = 0; i < 4; ++i) expected = RoundToInt(expected * 1.2599);
  const std::vector<DrawnVertex> leaves = Vertices(SysRecordedDraws()[1]);
  int quads = 0;
  for (size_t at = 0; at + 3 <= leaves.size(); at += 6) {
    const DrawnVertex *base = nullptr, *end = nullptr;
    for (size_t k = at; k < at + 3; ++k) {
      if (leaves[k].u == 0 && leaves[k].v == 0) base = &leaves[k];
      if (leaves[k].u == 0 && leaves[k].v == 1) end = &leaves[k];
    }
    ASSERT_TRUE(base && end);
    const float length = std::sqrt((end->x - base->x) * (end->x - base->x) + (end->y - base->y) * (end->y - base->y) +
                                   (end->z - base->z) * (end->z - base->z));
    EXPECT_NEAR(length, expected / 65536.0f, 1e-3f);
    ++quads;
  }
  EXPECT_EQ(quads, 4);
  // Without "Use Track LOD " the tree is drawn in full at any distance.
  Config.useTrackLod = 0;
  EXPECT_EQ(Draw(t), (std::vector<int>{94, 128}));
}

TEST_F(Trees, NoTreesSettingAndTheViewVolume) {
  TreeObject* t = Tree(3, 16);
  Config.noTrees = 2;
  EXPECT_TRUE(Draw(t).empty());
  Config.noTrees = 1;   // the default draws them
  EXPECT_FALSE(Draw(t).empty());
  Look({0, MetresToFixed(40.0f), 0});   // the tree behind the camera
  EXPECT_TRUE(Draw(t).empty());
}

TEST_F(Trees, BoundingSphereHoldsEveryVertex) {
  // At rest and bent by a strong wind, near and far, of every kind: the
  // table is set up at rest and then blown for the frames.
  World world;
  world.wind[0] = 16.0f;
  world.wind[1] = 9.0f;
  CurrentWorld = &world;
  FrameStepMs = 40;
  for (int frames : {0, 5, 40, 200})
    for (int flags : {0, (int)TREE_LEAF_RING, (int)TREE_RANDOM_LENGTHS})
      for (float distance : {20.0f, 150.0f}) {
        TreeObject* t = Tree(frames + flags, flags == TREE_RANDOM_LENGTHS ? 20 : 64);
        t->treeFlags = flags;
        t->leafRing = 14;
        t->detailDistance = 30.0f;
        BuildTreeCrownTable();
        t->Setup();
        for (int i = 0; i < frames; ++i) AnimateTreeCrowns();
        Look({0, MetresToFixed(-distance), MetresToFixed(2.0f)});
        Draw(t);
        ASSERT_FALSE(SysRecordedDraws().empty());
        FixedVector c;
        FixedFrameTransform(ViewFrame, t->centre, &c);
        const float r = t->radius / 65536.0f;
        for (const RecordedDraw& d : SysRecordedDraws())
          for (const DrawnVertex& v : Vertices(d)) {
            const float dx = v.x - c.x / 65536.0f, dy = v.y - c.y / 65536.0f, dz = v.z - c.z / 65536.0f;
            EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), r + 0.01f) << frames << " " << flags << " " << distance;
          }
      }
}

TEST_F(Trees, CrownTableAtRestIsPinned) {
  BuildCrcTable();
  BuildTreeCrownTable();
  std::vector<int32_t> words;
  for (const TreeCrownEntry& e : TreeCrownTable)
    for (const FixedVector* v : {&e.restPoint, &e.currentPoint, &e.direction}) {
      words.push_back(v->x);
      words.push_back(v->y);
      words.push_back(v->z);
    }
  EXPECT_EQ(Crc32(words.data(), (int)(words.size() * 4)), 2736715802u);
  // Around 6 (90 degrees), ring 5 (60 degrees from the top).
  const TreeCrownEntry& e = TreeCrownTable[6 + 24 * 5];
  EXPECT_EQ(e.restPoint.x, 0);
  EXPECT_EQ(e.restPoint.y, 56756);
  EXPECT_EQ(e.restPoint.z, 32768);
  EXPECT_EQ(TreeCrownTable[3 + 24 * 15].restPoint.z, -65536);
}

TEST_F(Trees, CrownsMoveOneStepPerTenMillisecondsAtMostFour) {
  World world;
  world.wind[0] = 6.0f;
  world.wind[1] = -4.0f;
  CurrentWorld = &world;
  BuildTreeCrownTable();
  std::vector<TreeCrownEntry> rest(TreeCrownTable, TreeCrownTable + CROWN_ENTRIES);
  FrameStepMs = 9;
  AnimateTreeCrowns();
  EXPECT_EQ(memcmp(rest.data(), TreeCrownTable, sizeof TreeCrownTable), 0);

  FrameStepMs = 10;
  for (int i = 0; i < 4; ++i) AnimateTreeCrowns();
  std::vector<TreeCrownEntry> four(TreeCrownTable, TreeCrownTable + CROWN_ENTRIES);
  EXPECT_NE(memcmp(rest.data(), four.data(), sizeof TreeCrownTable), 0);
  BuildTreeCrownTable();
  FrameStepMs = 100;
  AnimateTreeCrowns();
  EXPECT_EQ(memcmp(four.data(), TreeCrownTable, sizeof TreeCrownTable), 0);

  // The wind bends a tree: the same tree draws elsewhere.
  BuildTreeCrownTable();
  TreeObject* t = Tree(8, 16);
  Draw(t);
  const std::vector<uint8_t> still = AllVertexBytes();
  FrameStepMs = 40;
  for (int i = 0; i < 20; ++i) AnimateTreeCrowns();
  Draw(t);
  EXPECT_NE(AllVertexBytes(), still);
}

// The sway step as it reads, every step of every frame, beside the table the
// program keeps (which leaves the steps out once they change nothing in a
// steady wind): the two agree bit for bit through calm, steady wind until it
// settles, and a change of wind.
TEST_F(Trees, CrownsLeftAloneOnceSettledMatchEveryStepTakenBitForBit) {
  auto plainStep = [](std::vector<TreeCrownEntry>& table, const float w[3]) {
    for (TreeCrownEntry& e : table) {
      const float f = std::fabs((float)e.direction.x * w[1] + (float)e.direction.y * w[0]) / 65536.0f * 0.003f;
      Fixed* current[3] = {&e.currentPoint.x, &e.currentPoint.y, &e.currentPoint.z};
      const Fixed rest[3] = {e.restPoint.x, e.restPoint.y, e.restPoint.z};
      for (int a = 0; a < 3; ++a) {
        e.velocity[a] += (f * w[a] + 2.0f * (float)(rest[a] - *current[a]) / 65536.0f - 0.5f * e.velocity[a]) * 0.01f;
        *current[a] = FixedAdd(*current[a], RoundToInt((double)(e.velocity[a] * 0.01f * 65536.0f)));
      }
      FixedNormaliseSafe(e.currentPoint, &e.direction);
    }
  };
  World world;
  CurrentWorld = &world;
  FrameStepMs = 40;
  BuildTreeCrownTable();
  std::vector<TreeCrownEntry> plain(TreeCrownTable, TreeCrownTable + CROWN_ENTRIES);
  auto same = [&] {
    for (int i = 0; i < CROWN_ENTRIES; ++i) {
      const TreeCrownEntry &a = plain[(size_t)i], &b = TreeCrownTable[i];
      if (memcmp(a.velocity, b.velocity, sizeof a.velocity) != 0 || a.currentPoint.x != b.currentPoint.x ||
          a.currentPoint.y != b.currentPoint.y || a.currentPoint.z != b.currentPoint.z ||
          a.direction.x != b.direction.x || a.direction.y != b.direction.y || a.direction.z != b.direction.z)
        return false;
    }
    return true;
  };
  const float winds[][3] = {{0.0f, 0.0f, 0.0f}, {6.0f, -4.0f, 0.0f}, {6.0f, -4.0f, 0.5f}, {0.0f, 0.0f, 0.0f}};
  for (const auto& wind : winds) {
    for (int a = 0; a < 3; ++a) world.wind[a] = wind[a];
    for (int frame = 0; frame < 1500; ++frame) {
      AnimateTreeCrowns();
      for (int step = 0; step < 4; ++step) plainStep(plain, wind);
      ASSERT_TRUE(same()) << wind[0] << " " << wind[1] << " " << wind[2] << " frame " << frame;
    }
  }
}

// Little-endian record bytes after an 8-byte header.
struct Bytes {
  std::vector<uint8_t> data = std::vector<uint8_t>(8, 0);
  Bytes& U8(int v) {
    data.push_back((uint8_t)v);
    return *this;
  }
  Bytes& I32(int32_t v) {
    for (int i = 0; i < 4; ++i) U8((v >> (8 * i)) & 255);
    return *this;
  }
  Bytes& F32(float f) {
    int32_t v;
    memcpy(&v, &f, 4);
    return I32(v);
  }
};

TEST_F(Trees, RecordValuesHeldToWhatTheTreeCanGrow) {
  struct Case {
    int leafTexture, leafRing, spread, branches;
    int wantTexture, wantRing, wantSpread, wantBranches;
  } cases[] = {
      {2, 7, 3, 32, 2, 7, 3, 32},        // as read
      {-1, -5, 0, 0, 0, 0, 1, 1},        // spread 0 would never place a second child
      {9, 40, 99, 100000, 3, 15, 15, 256},
      {3, 15, 15, 20, 3, 15, 15, 20},    // other counts stay
  };
  for (const Case& c : cases) {
    Bytes b;
    b.U8(11).U8(3).U8(255).U8(255).I32(0).I32(0);
    b.I32(c.leafTexture).I32(c.leafRing).F32(2.5f).F32(0.5f).F32(0.8f).I32(c.spread).I32(12).I32(c.branches);
    b.F32(2.0f).F32(2.0f).F32(0.0f).F32(100.0f).I32(0).I32(0).I32(0);
    DataFile stream;
    int version = 0;
    ASSERT_TRUE(stream.OpenMemory(b.data.data(), nullptr, &version, b.data.size()));
    TreeObject* t = static_cast<TreeObject*>(CreateTrackObject(&stream, 250));
    ASSERT_NE(t, nullptr);
    made.push_back(t);
    EXPECT_EQ(t->leafTexture, c.wantTexture);
    EXPECT_EQ(t->leafRing, c.wantRing);
    EXPECT_EQ(t->spread, c.wantSpread);
    EXPECT_EQ(t->branchCount, c.wantBranches);
  }
  // A spread of 1 lets every second child find its place.
  TreeObject* narrow = Tree(1, 256);
  narrow->spread = 1;
  narrow->Setup();
  EXPECT_EQ(Draw(narrow), (std::vector<int>{766, 1024}));
}

TEST_F(Trees, FileWithSpreadZeroLoadsAndDraws) {
  WorldFolder folder;
  World source;
  BuildTrackSideFixtureWorld(&source);
  TreeObject* sparse = static_cast<TreeObject*>(source.objects[8]);
  sparse->spread = 0;
  sparse->configMask = -1;
  sparse->directionMask = 3;
  ASSERT_TRUE(WriteWorldFiles(folder.data(), "Ashgrove", source, WORLD_VERSION, 0));
  World world;
  ASSERT_EQ(world.Open("Ashgrove", "As", 0, 0, 1, 0, 0), 1);
  ASSERT_GT(LoadAll(&world), 0);
  int trees = 0;
  for (int i = 0; i < world.objectCount; ++i) {
    if (world.objects[i]->TypeId() != 11) continue;
    TreeObject* t = static_cast<TreeObject*>(world.objects[i]);
    ++trees;
    EXPECT_GE(t->spread, 1);
    Look({t->x, FixedSub(t->y, MetresToFixed(25.0f)), MetresToFixed(3.0f)});
    const std::vector<int> draws = Draw(t);
    ASSERT_EQ(draws.size(), 2u) << i;
    EXPECT_EQ(draws[1], 4 * t->branchCount) << i;
  }
  EXPECT_EQ(trees, 6);
}

}  // namespace
