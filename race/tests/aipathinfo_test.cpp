// The AI path info: set-up, the two speed profiles and the learned-path file.
#include <gtest/gtest.h>

#include <vector>

#include "core/datafile.h"
#include "race/tests/aipathfixture.h"
#include "tools/testing/testutil.h"

namespace {

// Exercises the learned line: its file, its set-up, its two speed profiles and the blending of two
// nodes. FreshOval lays the road, builds the line, sets it up and profiles its speeds, in that
// order. Tests then save and reload that line, or damage its file and compare the nodes with a
// copy taken before. The profile tests set curvature, grip or banking by hand. ReprofileSpeeds
// works from the grip stored in the nodes, while ComputeSpeedProfile is checked against surface
// grip and downforce.
class AiPathInfo : public ::testing::Test, public AiPathTest {
 protected:
  TempFolder folder;
  TrackPath path;
  PathInfo info;

  void FreshOval() {
    MakePath(&path, 120, true, 8.0f, Oval);
    BuildFreshLine(&path, &info, 1.0f);
    ASSERT_EQ(info.Setup(&path, 1.0f, 0, 0), 1);
    info.ComputeSpeedProfile(&path, 0.0f, 2, 10.0f, 15.0f);
    // Banking is set by hand to values from 0 to 0.06, so a file that dropped or shifted it could
    // not pass the round trip.
    for (int i = 0; i < info.nodeCount; ++i) info.nodes[i].banking = 0.01f * (float)(i % 7);
  }

  std::vector<AiPathNode> Nodes() const { return std::vector<AiPathNode>(info.nodes, info.nodes + info.nodeCount); }

  // A learned-path file of an older version: seven values a node from 229,
  // six before.
  void WriteOldFile(const char* name, int version, int nodeCount) {
    DataFile file;
    ASSERT_EQ(file.Create(nullptr, name, PATH_INFO_MAGIC, 0, version), 1);
    file.WriteInt(nodeCount);
    for (int i = 0; i < nodeCount; ++i) {
      file.WriteFloat(0.5f);        // offset
      file.WriteFloat(30.0f);       // speed
      file.WriteFloat(9.0f);        // grip
      file.WriteFloat(4.0f);        // longitudinal grip
      if (version >= 229) file.WriteFloat(0.2f);
      // The last two values are the direction's x and y; z is not stored and loads as zero.
      file.WriteFloat(0.0f);
      file.WriteFloat(1.0f);
    }
    file.WriteInt(1);
    // One curve record: first node, last node and length, here covering the whole path.
    for (int32_t v : {0, nodeCount - 1, 1000}) file.WriteInt(v);
    ASSERT_EQ(file.Close(), 1);
  }
};

bool SameNodes(const std::vector<AiPathNode>& a, const std::vector<AiPathNode>& b) {
  // The size test comes first so that memcmp cannot run past the shorter list. Comparing bytes
  // also catches changes that float equality would let through, such as 0 becoming -0.
  return a.size() == b.size() && memcmp(a.data(), b.data(), sizeof(AiPathNode) * a.size()) == 0;
}

TEST_F(AiPathInfo, SaveAndLoadKeepEveryValue) {
  FreshOval();
  ASSERT_EQ(info.Save("saved.knw"), 1);
  EXPECT_FALSE(FileExists("saved.knw.tmp~"));
  std::vector<AiPathNode> saved = Nodes();
  std::vector<AiCurve> curves(info.curves, info.curves + info.curveCount);

  PathInfo loaded;
  // Load refuses a file whose node count differs from that of the info, so the nodes must be
  // allocated first.
  loaded.Allocate(&path);
  ASSERT_EQ(loaded.Load("saved.knw"), 1);
  ASSERT_EQ(loaded.curveCount, (int)curves.size());
  for (int c = 0; c < loaded.curveCount; ++c) {
    EXPECT_EQ(loaded.curves[c].first, curves[c].first);
    EXPECT_EQ(loaded.curves[c].last, curves[c].last);
    EXPECT_EQ(loaded.curves[c].length, curves[c].length);
    EXPECT_EQ(loaded.curves[c].fixed, 1);
  }
  for (int i = 0; i < loaded.nodeCount; ++i) {
    const AiPathNode &a = saved[i], &b = loaded.nodes[i];
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.speed, b.speed);
    EXPECT_EQ(a.grip, b.grip);
    EXPECT_EQ(a.longGrip, b.longGrip);
    EXPECT_EQ(a.banking, b.banking);
    EXPECT_EQ(a.direction[0], b.direction[0]);
    EXPECT_EQ(a.direction[1], b.direction[1]);
    EXPECT_EQ(b.direction[2], 0.0f);
  }
  // A loaded line sets up as the driver uses it.
  for (int i = 0; i < path.nodeCount; ++i) path.nodes[i].lateralOffset = loaded.nodes[i].offset;
  // Load is given no path and so fills the info alone; the offsets had to be copied to the path's
  // nodes before this call.
  EXPECT_EQ(loaded.Setup(&path, 1.0f, 0, 0), 1);
}

TEST_F(AiPathInfo, Version228LoadsWithoutBanking) {
  MakePath(&path, 30, true, 8.0f, Oval);
  info.Allocate(&path);
  WriteOldFile("old.knw", 228, 30);
  ASSERT_EQ(info.Load("old.knw"), 1);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(info.nodes[i].banking, 0.0f);
    EXPECT_EQ(info.nodes[i].speed, 30.0f);
    // Shows that six values a node were read. Taking seven would put this 1.0 into direction[0]
    // and the next node's offset, 0.5, here.
    EXPECT_EQ(info.nodes[i].direction[1], 1.0f);
  }
  WriteOldFile("new.knw", 229, 30);
  ASSERT_EQ(info.Load("new.knw"), 1);
  EXPECT_EQ(info.nodes[3].banking, 0.2f);
}

TEST_F(AiPathInfo, RefusedFilesChangeNoNode) {
  FreshOval();
  std::vector<AiPathNode> before = Nodes();
  int curvesBefore = info.curveCount;
  struct Case {
    const char* name;
    int version, nodes;
    const char* message;
  } cases[] = {
      {"obsolete.knw", 225, 120, "Obsolete info"},
      {"other.knw", 246, 119, "Wrong number of nodes"},
  };
  for (const Case& c : cases) {
    // Each file is wrong in one way: the first has the right 120 nodes but an old version, the
    // second an accepted version but 119 nodes.
    SCOPED_TRACE(c.name);
    memset(CurrentLines, 0, sizeof CurrentLines);
    WriteOldFile(c.name, c.version, c.nodes);
    EXPECT_EQ(info.Load(c.name), 0);
    EXPECT_TRUE(Shown(c.message));
    EXPECT_TRUE(SameNodes(before, Nodes()));
    EXPECT_EQ(info.curveCount, curvesBefore);
  }
  EXPECT_EQ(info.Load("missing.knw"), 0);
  EXPECT_TRUE(SameNodes(before, Nodes()));
}

TEST_F(AiPathInfo, DamagedFilesAreRefusedWhole) {
  FreshOval();
  ASSERT_EQ(info.Save("good.knw"), 1);
  std::vector<unsigned char> good = ReadWholeFile(folder.path() + "/good.knw");
  // Makes the nodes differ from the file, so a load that copied even some speeds before refusing
  // would be noticed.
  for (int i = 0; i < info.nodeCount; ++i) info.nodes[i].speed = 1.0f;
  std::vector<AiPathNode> before = Nodes();

  // A curve record is three 4-byte numbers, so losing 6 bytes breaks the last record in the
  // middle.
  std::vector<unsigned char> cut(good.begin(), good.end() - 6);
  std::vector<unsigned char> tooMany = good;
  // The curve count follows the nodes: 12 bytes, then 28 for each of 120 nodes, gives offset 3372.
  // Bytes are little-endian, so 01 01 reads as 257.
  size_t countAt = 8 + 4 + 28 * (size_t)info.nodeCount;
  tooMany[countAt] = 0x01;
  tooMany[countAt + 1] = 0x01;   // 257 curves
  std::vector<unsigned char> badNode = good;
  badNode[countAt + 4] = 0xFF;   // the first curve's first node: far beyond the nodes
  badNode[countAt + 5] = 0x7F;
  // A node's speed, then another's direction, that are no number or infinite.
  std::vector<unsigned char> notANumber = good, infinite = good;
  const unsigned char nan[4] = {0x00, 0x00, 0xC0, 0x7F}, inf[4] = {0x00, 0x00, 0x80, 0x7F};
  // Node 5 starts at 12 + 140 = 152 and its speed is the second float, at 156. In the line below,
  // 24 bytes into node 7 is the seventh float, the direction's y.
  memcpy(&notANumber[8 + 4 + 28 * 5 + 4], nan, 4);
  memcpy(&infinite[8 + 4 + 28 * 7 + 24], inf, 4);
  for (const auto& bytes : {cut, tooMany, badNode, notANumber, infinite}) {
    memset(CurrentLines, 0, sizeof CurrentLines);
    WriteWholeFile(folder.path() + "/bad.knw", bytes);
    EXPECT_EQ(info.Load("bad.knw"), 0);
    EXPECT_TRUE(Shown("Corrupted file"));
    // The curves come after the nodes in the file, so a bad curve is found when the nodes have
    // already been read. Load must therefore hold them back until everything has been checked.
    EXPECT_TRUE(SameNodes(before, Nodes()));
  }
}

TEST_F(AiPathInfo, OpenPathEndsStayStillThroughBothProfiles) {
  MakePath(&path, 60, false, 8.0f, SBend);
  BuildFreshLine(&path, &info, 1.0f);
  ASSERT_EQ(info.Setup(&path, 1.0f, 0, 0), 1);
  info.ComputeSpeedProfile(&path, 0.0f, 3, 10.0f, 15.0f);
  EXPECT_EQ(info.nodes[0].speed, 0.0f);
  EXPECT_EQ(info.nodes[59].speed, 0.0f);
  EXPECT_GT(info.nodes[30].speed, 0.0f);
  info.ReprofileSpeeds(&path, 3, 15.0f, 10.0f, 0.0005f);
  EXPECT_EQ(info.nodes[0].speed, 0.0f);
  EXPECT_EQ(info.nodes[59].speed, 0.0f);
  EXPECT_GT(info.nodes[30].speed, 0.0f);
  for (int i = 0; i < 60; ++i) EXPECT_TRUE(std::isfinite(info.nodes[i].speed)) << i;
  // Both end speeds are zero, so a time found by dividing by an end node's speed alone would be
  // infinite.
  EXPECT_TRUE(std::isfinite(EstimateLapTime(&path, &info)));
}

// A straight closed line of nodes 5 m apart with one corner node.
void StraightWithCorner(TrackPath* path, PathInfo* info, bool closed, int corner, float curvature) {
  MakePath(path, 40, closed, 8.0f, [](double t) { return Point2{0.0, 200.0 * t}; });
  info->Free();
  info->Allocate(path);
  for (int i = 0; i < 40; ++i) {
    AiPathNode& node = info->nodes[i];
    node.x = 0;
    // Positions are set directly because MakePath spaces an open path by 200/39 m, not 5 m.
    // Curvature is set by hand too, as Setup is not run on this line.
    node.y = i * 5 * FIXED_ONE;
    node.surfaceGrip = 1.0f;
    node.curvature = i == corner ? curvature : 0.0f;
  }
}

TEST_F(AiPathInfo, DownforceRaisesTheCornerSpeedAfterFiveRounds) {
  const int level = 4;
  const float c = 0.02f, g1 = 0.8f, sg = 1.0f, d = 0.002f;
  StraightWithCorner(&path, &info, true, 20, c);
  info.ComputeSpeedProfile(&path, 0.0f, level, 10.0f, 15.0f);
  float plain = info.nodes[20].speed;
  // Cornering needs speed squared times curvature, so the limit is sqrt(0.8 x 9.81 / 0.02), about
  // 19.8 m/s.
  EXPECT_FLOAT_EQ(plain, std::sqrt(g1 * sg * 9.81f / c));
  info.ComputeSpeedProfile(&path, d, level, 10.0f, 15.0f);
  float withDownforce = info.nodes[20].speed;
  EXPECT_GT(withDownforce, plain);
  float a = g1 * sg * 9.81f;
  std::vector<float> afterRounds;
  for (int round = 0; round < 7; ++round) {
    // Entry k is the speed after k rounds of feeding downforce back into the grip, and entry 0 is
    // the plain speed. The first round raises 19.8 m/s to about 27.9. Each round still adds to the
    // speed, so entries 4, 5 and 6 differ and the exact comparison tells five rounds from four or
    // six.
    afterRounds.push_back(std::sqrt(a / c));
    float speed = std::sqrt(a / c);
    a = (speed * speed * d + g1) * sg * 9.81f;
  }
  EXPECT_EQ(withDownforce, afterRounds[5]);
  EXPECT_NE(withDownforce, afterRounds[4]);
  EXPECT_NE(withDownforce, afterRounds[6]);
}

TEST_F(AiPathInfo, GripSmoothingWrapsAcrossTheEndsOfAnOpenPath) {
  StraightWithCorner(&path, &info, false, 1, 10.0f);
  for (int i = 0; i < 40; ++i) {
    info.nodes[i].grip = 1.0f;
    info.nodes[i].longGrip = 5.0f;
  }
  info.ReprofileSpeeds(&path, 4, 15.0f, 10.0f, 0.0f);
  EXPECT_FLOAT_EQ(info.nodes[1].speed, std::sqrt(1.0f / 10.0f));
  // The last node's grip reaches node 1 with weight 2 of 16.
  info.nodes[39].grip = 100.0f;
  info.ReprofileSpeeds(&path, 4, 15.0f, 10.0f, 0.0f);
  // Node 39 is two steps behind node 1 once the ends are joined. The smoothed grip is (14 x 1 + 2
  // x 100) / 16 = 13.375, which at curvature 10 allows about 1.16 m/s.
  EXPECT_FLOAT_EQ(info.nodes[1].speed, std::sqrt((14.0f + 200.0f) / 16.0f / 10.0f));
}

TEST_F(AiPathInfo, BankingAgainstTheTurnBeyondTheGripGivesSpeedZero) {
  StraightWithCorner(&path, &info, true, 20, 0.05f);
  for (int i = 0; i < 40; ++i) {
    info.nodes[i].grip = 2.0f;
    info.nodes[i].longGrip = 1.0f;
  }
  info.nodes[20].banking = -0.5f;   // 4.9 m/s^2 against 2 of grip
  info.ReprofileSpeeds(&path, 4, 15.0f, 10.0f, 0.0f);
  // The grip left for cornering is about 2 - 4.9, below zero. It has to be held at zero, because
  // the root of a negative number would be a NaN and could spread to the neighbours' speeds.
  EXPECT_EQ(info.nodes[20].speed, 0.0f);
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(std::isfinite(info.nodes[i].speed)) << i;
  info.nodes[20].banking = 0.5f;    // into the turn: helps
  info.ReprofileSpeeds(&path, 4, 15.0f, 10.0f, 0.0f);
  // The bound is the speed on a flat road, sqrt(40) or about 6.3 m/s, which banking into the turn
  // must exceed.
  EXPECT_GT(info.nodes[20].speed, std::sqrt(2.0f / 0.05f));
}

TEST_F(AiPathInfo, InterpolationKeepsAUnitDirection) {
  AiPathNode a = {}, b = {};
  a.offset = 1.0f;
  b.offset = 3.0f;
  a.direction[0] = 1.0f;
  b.direction[1] = 1.0f;
  a.x = 0;
  b.x = 3;
  AiPathNode out;
  PathInfo::InterpolateNode(&out, a, b, 0.5f);
  EXPECT_EQ(out.offset, 2.0f);
  // Halfway between (1, 0) and (0, 1) the plain blend is (0.5, 0.5), only 0.707 long. It must be
  // scaled back to length 1, which gives 0.707 for each part.
  EXPECT_FLOAT_EQ(out.direction[0], std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(out.direction[1], std::sqrt(0.5f));
  EXPECT_EQ(out.direction[2], 0.0f);
  EXPECT_EQ(out.x, 2);   // 1.5 rounds to even
}

}  // namespace
