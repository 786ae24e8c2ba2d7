// Particles, tyre marks and the transparency sort: capacities, ageing and
// drift, strips and the ring, the drawn ranges and the sort's buckets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/madetextures.h"
#include "scene/particles.h"
#include "graphics/renderengine.h"
#include "graphics/sorttree.h"
#include "scene/tyremarks.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"
#include "world/world.h"

namespace {

Fixed M(float metres) { return MetresToFixed(metres); }

TEST(ParticleTest, ThePoolHolds1024AndAThousandMillisecondParticleDiesAt880) {
  ClearParticles();
  for (int i = 0; i < 1025; ++i) AddParticle({i, 0, 0}, {0, 0, 0}, M(0.1f), M(0.5f), {200, 200, 200, 255}, 1000);
  EXPECT_EQ(ParticlePool.count, 1024);
  EXPECT_EQ(ParticlePool.particles[1023].position.x, 1023);

  ClearParticles();
  AddParticle({0, 0, 0}, {0, 0, 0}, M(0.1f), M(0.5f), {200, 200, 200, 255}, 1000);
  int steps = 0;
  while (ParticlePool.count > 0 && steps < 200) {
    UpdateParticles();
    ++steps;
  }
  EXPECT_EQ(steps * 10, 880);
}

TEST(ParticleTest, ADeadParticleIsReplacedByTheLastAndAZeroLifetimeDiesAtOnce) {
  ClearParticles();
  AddParticle({1, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 255}, 20);
  AddParticle({2, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 255}, 0);
  AddParticle({3, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 255}, -5);
  AddParticle({4, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 255}, 15);
  AddParticle({5, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0, 255}, 5000);
  UpdateParticles();
  // 20 ms: (1/2)^2 = 1/4 lives; 0 and -5 die; 15 ms lives at 10 ms.
  ASSERT_EQ(ParticlePool.count, 3);
  UpdateParticles();
  // At 20 ms the 15 ms particle is past its lifetime and dies (its weight
  // would otherwise come back up), as does the 20 ms one.
  ASSERT_EQ(ParticlePool.count, 1);
  EXPECT_EQ(ParticlePool.particles[0].position.x, 5);
}

TEST(ParticleTest, InTheWindAParticleDriftsMoreTowardItAsItAges) {
  World world;
  world.wind[0] = 4.0f;
  CurrentWorld = &world;
  ClearParticles();
  AddParticle({0, 0, 0}, {0, M(2), 0}, 0, 0, {0, 0, 0, 255}, 1000);
  std::vector<Fixed> dx;
  Fixed last = 0;
  for (int i = 0; i < 80; ++i) {
    UpdateParticles();
    dx.push_back(ParticlePool.particles[0].position.x - last);
    last = ParticlePool.particles[0].position.x;
  }
  EXPECT_GT(dx.back(), dx.front());
  for (size_t i = 1; i < dx.size(); ++i) EXPECT_GE(dx[i], dx[i - 1]);
  EXPECT_EQ(ParticlePool.particles[0].velocity.y, M(2));
  EXPECT_EQ(ParticlePool.particles[0].velocity.x, 0);
  // Without a world the last wind stays.
  CurrentWorld = nullptr;
  Fixed before = ParticlePool.particles[0].position.x;
  UpdateParticles();
  EXPECT_GT(ParticlePool.particles[0].position.x - before, dx.back());
}

TEST(TyreMarkTest, AStripAddsThreeSegmentsThenStretchesTheLastSevenTimes) {
  ClearTyreMarks();
  int index = -1;
  std::vector<int> got;
  for (int call = 0; call < 11; ++call) {
    index = AddTyreMark({M(call), 0, 0}, {M(call), M(0.2f), 0}, 0.5f, index, 3);
    got.push_back(index);
  }
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3}));
  EXPECT_EQ(TyreMarkRing.segments[2].left.x, M(9));
  EXPECT_EQ(TyreMarkRing.segments[0].intensity, 0);  // a strip start
  EXPECT_EQ(TyreMarkRing.segments[1].intensity, 128);
  EXPECT_EQ(TyreMarkRing.segments[2].previous, 1);
  EXPECT_EQ(TyreMarkRing.segments[1].next, 2);
  // An index the ring does not hold starts a new strip.
  EXPECT_EQ(AddTyreMark({0, 0, 0}, {0, 0, 0}, 1.0f, 9000, 0), 4);
  EXPECT_EQ(TyreMarkRing.segments[4].previous, -1);
}

TEST(TyreMarkTest, TheRingWrapsAndTheOverwrittenSegmentsFollowerStartsAStrip) {
  ClearTyreMarks();
  int index = -1;
  // One strip that never stretches: every third call starts again.
  for (int i = 0; i < 8192; ++i) {
    index = AddTyreMark({M(i), 0, 0}, {M(i), M(0.2f), 0}, 1.0f, i % 3 == 0 ? -1 : index, 0);
    if (i == 0) {
      EXPECT_EQ(TyreMarkRing.full, 0);
    }
  }
  EXPECT_EQ(TyreMarkRing.full, 1);
  EXPECT_EQ(TyreMarkRing.writeIndex, 0);
  EXPECT_EQ(TyreMarkRing.segments[1].previous, 0);
  EXPECT_EQ(AddTyreMark({M(-1), 0, 0}, {M(-1), M(0.2f), 0}, 1.0f, -1, 0), 0);
  EXPECT_EQ(TyreMarkRing.segments[0].left.x, M(-1));
  EXPECT_EQ(TyreMarkRing.segments[1].previous, -1);
  EXPECT_EQ(TyreMarkRing.segments[1].intensity, 0);
}

class TyreMarkDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    ASSERT_TRUE(StartWindowlessDevice());
    ClearTyreMarks();
    SysRecordedDraws().clear();
  }
  void TearDown() override {
    CloseRecordingDevice();
  }
  int Triangles() {
    int n = 0;
    for (const RecordedDraw& d : SysRecordedDraws()) n += d.triangleCount;
    return n;
  }
  // Alpha of the vertices of every drawn triangle, in order.
  std::vector<int> Alphas() {
    std::vector<int> out;
    for (const RecordedDraw& d : SysRecordedDraws())
      for (size_t i = 0; i + 24 <= d.vertices.size(); i += 24) {
        uint32_t c;
        memcpy(&c, &d.vertices[i + 12], 4);
        out.push_back((int)(c >> 24));
      }
    return out;
  }
};

TEST_F(TyreMarkDrawTest, ARangeThatWrapsDrawsTheHighSectionsAndTheLowOnes) {
  // Pairs of segments (a strip start and one quad) on sections 0, 10, ..., 150.
  for (int section = 0; section < 160; section += 10) {
    int first = AddTyreMark({0, 0, 0}, {M(1), 0, 0}, 1.0f, -1, section);
    AddTyreMark({0, M(1), 0}, {M(1), M(1), 0}, 1.0f, first, section);
  }
  DrawTyreMarks(0, 0);
  EXPECT_EQ(Triangles(), 32);
  SysRecordedDraws().clear();
  DrawTyreMarks(100, 20);
  // Sections 100-150 (six) and 0, 10 (two).
  EXPECT_EQ(Triangles(), 16);
  SysRecordedDraws().clear();
  DrawTyreMarks(20, 100);
  EXPECT_EQ(Triangles(), 16);
}

TEST_F(TyreMarkDrawTest, AFullRingFadesItsOldest512InAndDrawsInBatchesOf1024Quads) {
  int index = -1;
  for (int i = 0; i < 8192; ++i)
    index = AddTyreMark({M(i), 0, 0}, {M(i), M(0.2f), 0}, 1.0f, i % 2 == 0 ? -1 : index, 0);
  DrawTyreMarks(0, 0);
  // 4096 quads in four batches.
  ASSERT_EQ(SysRecordedDraws().size(), 4u);
  EXPECT_EQ(Triangles(), 8192);
  std::vector<int> alpha = Alphas();
  // The first quad (segments 0 and 1): segment 1 drawn at 1/512 of 255.
  EXPECT_EQ(alpha[2], 0);   // segment 1 at (1 - 512/512 + 1/512) x 255 rounds to 0
  // Past the oldest 512 everything is at full intensity.
  EXPECT_EQ(alpha.back(), 255);
  int faded = 0;
  for (int a : alpha)
    if (a < 255) ++faded;
  EXPECT_GT(faded, 0);
}

TEST(SortTreeTest, BucketsByTheTopByteAndAFullTreeGivesNull) {
  SortTree::Clear();
  EXPECT_EQ(SortTree::Bucket(-5), 0);
  EXPECT_EQ(SortTree::Bucket(0x0FFFFFFF), 15);
  EXPECT_EQ(SortTree::Bucket(0x10000000), 15);
  EXPECT_EQ(SortTree::Bucket(0x7FFFFFFF), 15);
  EXPECT_EQ(SortTree::Bucket(0x03123456), 3);
  SortNode* a = SortTree::Insert(0x0FFFFFFF);
  SortNode* b = SortTree::Insert(0x10000000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(&AlphaSortTree.nodes[AlphaSortTree.roots[15]], a);
  // Larger keys go to the first child, others to the second.
  EXPECT_EQ(&AlphaSortTree.nodes[a->first], b);
  SortNode* c = SortTree::Insert(0x0F000000);
  EXPECT_EQ(&AlphaSortTree.nodes[a->second], c);
  for (int i = 3; i < 512; ++i) EXPECT_NE(SortTree::Insert(i * 1000), nullptr);
  EXPECT_EQ(SortTree::Insert(7), nullptr);
  SortTree::Clear();
  EXPECT_EQ(AlphaSortTree.roots[15], -1);
  EXPECT_NE(SortTree::Insert(7), nullptr);
}

}  // namespace
