// The AI line builder and optimiser on synthetic paths.
#include <gtest/gtest.h>

#include <vector>

#include "race/ailine.h"
#include "race/tests/aipathfixture.h"

namespace {

// Lays synthetic roads and checks the AI line built on them: its curves, the sign of its
// curvature, the clamping of offsets and the optimiser. Tests that need a line fill the shared
// info from the shared path, either through BuildFreshLine or by allocating it and fitting curves
// by hand. Offsets are then reset and Setup must succeed before speeds are profiled, and the
// optimiser runs last, on a line that has both geometry and speeds. The base class clears the
// message lines, which some tests search for complaints.
class AiLine : public ::testing::Test, public AiPathTest {
 protected:
  TrackPath path;
  PathInfo info;

  // The line is usable: every curve inside the road with its margin, the
  // curves chained node to node.
  void ExpectSoundLine(bool closed) {
    ASSERT_GT(info.curveCount, 0);
    for (int c = 0; c < info.curveCount; ++c) {
      // FindCurveExcess gives -1 when it finds no excess; anything else fails, with the curve's
      // number printed.
      EXPECT_EQ(FindCurveExcess(&info.curves[c], &path), -1) << c;
      if (c > 0) {
        // Neighbouring curves share their joint node, so a gap or an overlap of even one node
        // fails. On a closed path the last curve must also end on the node where the first begins.
        EXPECT_EQ(info.curves[c].first, info.curves[c - 1].last);
      }
    }
    if (closed) {
      EXPECT_EQ(info.curves[0].first, info.curves[info.curveCount - 1].last);
    }
    EXPECT_EQ(info.Setup(&path, 1.0f, 0, 0), 1);
  }
};

TEST_F(AiLine, ClosedShapesGiveAChainedLineInsideTheRoad) {
  struct Case {
    const char* name;
    Point2 (*shape)(double);
  } cases[] = {{"oval", Oval}, {"figure eight", FigureEight}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message lines are global; without this a complaint about the oval would also count
    // against the figure eight.
    memset(CurrentLines, 0, sizeof CurrentLines);
    MakePath(&path, 160, true, 6.0f, c.shape);
    BuildFreshLine(&path, &info, 1.0f);
    ExpectSoundLine(true);
    EXPECT_FALSE(Shown("Never started a curve"));
  }
}

TEST_F(AiLine, LeftBendsCurvePositive) {
  struct Case {
    const char* name;
    Point2 (*shape)(double);
    float sign;
  } cases[] = {{"anticlockwise", Oval, 1.0f}, {"clockwise", ClockwiseOval, -1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakePath(&path, 160, true, 8.0f, c.shape);
    ComputePathCurvature(&path);
    // Node 0 starts the first straight; the first bend's middle is node 58.
    EXPECT_EQ(path.nodes[10].curvature, 0.0f);
    // A lap is about 777 m, so 160 nodes lie some 4.86 m apart. The bend then runs from about node
    // 41 to node 80, which holds node 58. The 60 m radius gives 1/60, about 0.0167.
    EXPECT_NEAR(path.nodes[58].curvature, c.sign / 60.0f, 0.002f);
    // The line's own curvature in the bend has the same sign.
    info.Free();
    info.Allocate(&path);
    info.CopyDirections(&path);
    info.curveCount = 1;
    info.curves = new AiCurve[1];
    path.aiHalfWidth = 1.0f;
    // Nodes 48 to 68 lie wholly inside the bend, so the single fitted curve has no straight part
    // to flatten its curvature.
    FitAiCurve(&info.curves[0], &path, nullptr, 48, 68, 0);
    info.ResetOffsets(&path);
    ASSERT_EQ(info.Setup(&path, 1.0f, 0, 0), 1);
    EXPECT_NEAR(info.nodes[58].curvature, c.sign / 60.0f, 0.002f);
  }
}

TEST_F(AiLine, OpenPathEndsHaveNoCurvatureAndBoundTheCurves) {
  MakePath(&path, 100, false, 6.0f, SBend);
  ComputePathCurvature(&path);
  // An end node of an open path has a neighbour on one side only, so no bend can be measured
  // there.
  EXPECT_EQ(path.nodes[0].curvature, 0.0f);
  EXPECT_EQ(path.nodes[99].curvature, 0.0f);
  // Node 50 is at t = 50/99, just past the point where the S-bend changes sides at 0.5. Its
  // curvature is therefore small, but not zero.
  EXPECT_NE(path.nodes[50].curvature, 0.0f);

  // InterpretPath is given no array size, so the caller must provide room for AI_MAX_CURVES.
  AiCurve curves[AI_MAX_CURVES];
  int count = 0;
  InterpretPath(&path, &count, curves);
  ASSERT_GE(count, 2);   // one per bend at least
  EXPECT_EQ(curves[0].first, 0);
  EXPECT_EQ(curves[count - 1].last, 99);

  BuildFreshLine(&path, &info, 1.0f);
  ExpectSoundLine(false);
  EXPECT_EQ(info.curves[0].first, 0);
  EXPECT_EQ(info.curves[info.curveCount - 1].last, 99);
}

TEST_F(AiLine, StraightClosedPathNeverStartsACurve) {
  MakePath(&path, 40, true, 6.0f, Shuttle);
  AiCurve curves[AI_MAX_CURVES];
  // Starting from -1 shows that InterpretPath itself writes the zero.
  int count = -1;
  InterpretPath(&path, &count, curves);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Shown("InterpretPath - Never started a curve"));
}

TEST_F(AiLine, CoincidentNodesCountAsStraight) {
  MakePath(&path, 40, true, 6.0f, Oval);
  // The side between the two nodes now has no length, and dividing by it would give an infinity or
  // a NaN. All nodes are checked because the neighbours' curvature uses this position too.
  path.nodes[5].position = path.nodes[6].position;
  ComputePathCurvature(&path);
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(std::isfinite(path.nodes[i].curvature)) << i;
}

TEST_F(AiLine, NarrowRoadPinsTheLineToTheLowerBound) {
  PathNode node;
  node.position = {0, 0, 3 * FIXED_ONE};
  node.leftEdge = -1.0f;
  node.rightEdge = 1.0f;
  FixedVector point;
  // lower = -1 + 1.85 = 0.85 lies right of upper = 1 - 1.85 = -0.85.
  for (float wanted : {-5.0f, 0.0f, 0.5f}) {
    node.LateralPoint(&point, 1.0f, wanted);
    EXPECT_FLOAT_EQ(node.lateralOffset, 0.85f) << wanted;
    EXPECT_EQ(point.x, MetresToFixed(0.85f));   // the right of +y is +x
    EXPECT_EQ(point.y, 0);
    EXPECT_EQ(point.z, 3 * FIXED_ONE);
  }
  // Above the lower bound the upper one applies.
  node.LateralPoint(&point, 1.0f, 5.0f);
  // Just one bound is applied: 5 passes the lower test and is moved to -0.85, though that is below
  // the lower bound. Clamping to both in turn would give one same result for every wanted offset.
  EXPECT_FLOAT_EQ(node.lateralOffset, -0.85f);
  // A wide road keeps the offset within its bounds.
  node.leftEdge = -6.0f;
  node.rightEdge = 6.0f;
  node.LateralPoint(&point, 1.0f, 10.0f);
  EXPECT_FLOAT_EQ(node.lateralOffset, 6.0f - 1.85f);
  node.LateralPoint(&point, 1.0f, -2.0f);
  EXPECT_FLOAT_EQ(node.lateralOffset, -2.0f);
}

// The next value of the rolling random that follows x is 5x + 1; these seeds
// make the optimiser's first choice a joint move later (0) or earlier (1).
uint32_t SeedFor(int choice) {
  // 5 x 52429 = 1 mod 65536.
  uint32_t wanted = (uint32_t)choice << 13;
  // Undoes 5x + 1 modulo 65536; adding 65535 subtracts 1 without going below zero. For choice 1
  // the wanted value is 8192 and the seed 54067: 5 x 54067 + 1 = 270336, which leaves 8192.
  return ((wanted + 65535u) * 52429u) & 0xFFFF;
}

TEST_F(AiLine, JointMoveRefusedWhenACurveWouldShrinkToTwoSteps) {
  struct Case {
    int choice, pLast;   // P = 0..pLast, Q = pLast..19
  } cases[] = {{0, 17}, {1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    MakePath(&path, 20, false, 8.0f, [](double t) { return Point2{0.0, 200.0 * t}; });
    info.Free();
    info.Allocate(&path);
    info.CopyDirections(&path);
    info.curveCount = 2;
    info.curves = new AiCurve[2];
    path.aiHalfWidth = 1.0f;
    FitAiCurve(&info.curves[0], &path, nullptr, 0, c.pLast, 0);
    FitAiCurve(&info.curves[1], &path, nullptr, c.pLast, 19, 0);
    info.ResetOffsets(&path);
    ASSERT_EQ(info.Setup(&path, 1.0f, 0, 0), 1);
    info.ComputeSpeedProfile(&path, 0.0f, 4, 10.0f, 100.0f);
    RollingRandom = SeedFor(c.choice);
    EXPECT_EQ(OptimiseAIPath(&path, &info, 1.0f, 0, 0, 4, 100.0f, 10.0f, 0.001f), 1);
    // The generator stands exactly one step past the seed, so the refused move drew one number and
    // was not tried again.
    EXPECT_EQ(RollingRandom, (uint32_t)c.choice << 13);
    EXPECT_EQ(info.curves[0].last, c.pLast);
    EXPECT_EQ(info.curves[1].first, c.pLast);
  }
}

TEST_F(AiLine, OptimiserNeverRaisesTheLapEstimate) {
  MakePath(&path, 160, true, 8.0f, Oval);
  BuildFreshLine(&path, &info, 1.0f);
  ASSERT_EQ(info.Setup(&path, 1.0f, 0, 0), 1);
  info.ComputeSpeedProfile(&path, 0.0f, 4, 10.0f, 20.0f);
  // Each estimate follows the same rebuild of offsets, geometry and speeds, so the passes are
  // compared on an equal footing.
  auto settle = [&]() {
    info.ResetOffsets(&path);
    EXPECT_EQ(info.Setup(&path, 1.0f, 0, 0), 1);
    info.ReprofileSpeeds(&path, 4, 20.0f, 10.0f, 0.0005f);
    return EstimateLapTime(&path, &info);
  };
  RollingRandom = 1234;
  OptimiseAIPath(&path, &info, 1.0f, 0, 0, 4, 20.0f, 10.0f, 0.0005f);
  float previous = settle();
  // The baseline is taken after one optimiser pass, so the improvement asked for at the end must
  // come from the fifty that follow.
  const float first = previous;
  int unchangedPasses = 0;
  for (int pass = 0; pass < 50; ++pass) {
    std::vector<AiCurve> curvesBefore(info.curves, info.curves + info.curveCount);
    std::vector<float> offsetsBefore;
    for (int i = 0; i < info.nodeCount; ++i) offsetsBefore.push_back(info.nodes[i].offset);
    OptimiseAIPath(&path, &info, 1.0f, 0, 0, 4, 20.0f, 10.0f, 0.0005f);
    float now = settle();
    EXPECT_LE(now, previous) << pass;
    if (now == previous) {
      ++unchangedPasses;
      ASSERT_EQ((size_t)info.curveCount, curvesBefore.size());
      // An equal estimate is taken to mean that the pass kept nothing, so curves and offsets must
      // match the copies bit for bit. A trial move only partly undone would show here.
      EXPECT_EQ(memcmp(info.curves, curvesBefore.data(), sizeof(AiCurve) * curvesBefore.size()), 0) << pass;
      for (int i = 0; i < info.nodeCount; ++i) EXPECT_EQ(info.nodes[i].offset, offsetsBefore[i]) << pass;
    }
    previous = now;
  }
  EXPECT_LT(previous, first);       // the line did improve
  EXPECT_GT(unchangedPasses, 0);    // and some passes kept it as it was
  EXPECT_FALSE(Shown("BUG : AIOPT"));
}

}  // namespace
