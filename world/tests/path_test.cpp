// The track path: smoothing, preparation (timing nodes, distances), node
// blending and lateral points, reversal; and the path follower.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "tools/datakit/worldwriter.h"
#include "world/pathfollower.h"
#include "world/tests/pathfixture.h"

namespace {

// Checks the track path from its raw edges to the follower that moves along it. Most tests build a
// small PathWorld, either a ring of the given radius or, with radius 0, a straight line along +y
// with nodes 10 m apart, and lay pads under chosen nodes. Timing nodes, distances and the road
// fraction are read after Prepare, which has to run again when a surface changes. The follower
// tests then locate points on such a path and watch the node, the lost flag and the object states.
TEST(TrackPath, SmoothingPullsTheWiderSideInAroundTheRing) {
  PathNode nodes[4];
  float left[4] = {-5.0f, -8.0f, -8.0f, -8.0f};
  for (int i = 0; i < 4; ++i) {
    nodes[i].leftEdge = left[i];
    nodes[i].rightEdge = 5.0f;
  }
  // An edge may be at most 0.8 wider than its neighbour's, and a wider one is pulled to 0.001
  // inside that limit. From -5 the neighbours get -5.799 and node 2 gets -6.598, which takes more
  // than one pass because node 2 depends on results for 1 and 3.
  SmoothRoadEdges(nodes, 4, 0.8f);
  // Node 0's neighbours both ways (node 3 through the ring), then node 2
  // behind them in a later pass.
  float near = -5.0f - 0.8f + 0.001f;
  EXPECT_EQ(nodes[1].leftEdge, near);
  EXPECT_EQ(nodes[3].leftEdge, near);
  EXPECT_EQ(nodes[2].leftEdge, near - 0.8f + 0.001f);
  EXPECT_EQ(nodes[0].leftEdge, -5.0f);
  for (const PathNode& n : nodes) EXPECT_EQ(n.rightEdge, 5.0f);
}

TEST(TrackPath, ReversingTwiceGivesThePathBackBitForBit) {
  World world;
  BuildFixtureWorld(&world, 0);
  world.config = 2;   // the path with node blocks and light maps
  TrackPath& path = world.configs[1].path;
  // Gives the reversal a change list with an entry to carry, so the round trip covers list
  // contents as well.
  path.nodes[1].changes[2].Add(7);
  path.nodes[1].changes[2].items[0].value = 0x13;
  std::vector<uint8_t> before;
  // Copies raw bytes, so even a change from 0.0 to -0.0 shows, which comparing floats would miss.
  auto snapshot = [&]() {
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) {
      const uint8_t* b = static_cast<const uint8_t*>(p);
      out.insert(out.end(), b, b + n);
    };
    for (int i = 0; i < path.nodeCount; ++i) {
      const PathNode& n = path.nodes[i];
      put(&n.position, sizeof n.position);
      put(n.direction, sizeof n.direction);
      // Reads four floats in a row starting at leftLimit, so it depends on those members staying
      // adjacent in PathNode.
      put(&n.leftLimit, 4 * sizeof(float));
      put(&n.lateralOffset, sizeof(float));
      put(n.block, sizeof n.block);
      for (const KeyList& list : n.changes) put(list.items, list.count * sizeof(KeyEntry));
    }
    for (const KeyList& list : path.initial) put(list.items, list.count * sizeof(KeyEntry));
    for (int m = 0; m < path.lightMapCount; ++m) {
      const GridTable& map = path.lightMaps[m];
      put(map.values, (size_t)map.width * map.height * 4);
      put(map.cells, (size_t)map.width * map.height * 8);
    }
    return out;
  };
  before = snapshot();
  world.ReversePath();
  EXPECT_EQ(world.reversed, 1);
  // Without this check a reversal that did nothing would pass the test.
  EXPECT_NE(snapshot(), before);
  world.ReversePath();
  EXPECT_EQ(world.reversed, 0);
  EXPECT_EQ(snapshot(), before);
}

TEST(TrackPath, DistancesStartAtTheFinishNode) {
  // A ring of 8 nodes with the finish under node 3.
  PathWorld fixture(8, 50.0f, PATH_CLOSED | PATH_TIMING, {});
  TrackPath& path = fixture.path();
  path.Prepare();
  // The starting node holds the full lap rather than zero, since it is reached again at the end.
  // Eight straight steps of about 38.27 m make about 306 m, a little under the circle's 314 m.
  float lap = path.nodes[0].distance;
  EXPECT_GT(lap, 300.0f);   // about 2 pi 50
  EXPECT_NEAR(path.nodes[1].distance, FixedDistance(path.nodes[0].position, path.nodes[1].position), 1e-4f);
  const PathNode& n3 = path.nodes[3];
  PathWorld pads(8, 50.0f, PATH_CLOSED | PATH_TIMING,
                 {new TimingPad((float)n3.position.x / 65536.0f, (float)n3.position.y / 65536.0f, 3.0f, 1)});
  // Must be set before Prepare, which looks for this many lines.
  pads.world()->timingLineCount = 1;
  TrackPath& timed = pads.path();
  timed.Prepare();
  EXPECT_EQ(timed.timingNodes[0], 3);
  // With the finish under node 3 the count starts there: node 3 now carries the lap, and node 4
  // its first step.
  EXPECT_FLOAT_EQ(timed.nodes[3].distance, lap);
  EXPECT_NEAR(timed.nodes[4].distance, FixedDistance(timed.nodes[3].position, timed.nodes[4].position), 1e-4f);
  // Nodes over nothing count as road; a pad of gravel does not.
  EXPECT_EQ(timed.roadFraction, 1.0f);
  EXPECT_EQ(pads.world()->IsRallycross(), 0);
  pads.world()->textures.entries[0].surface[0] = 2;
  timed.Prepare();
  // One node of eight lies on the pad.
  EXPECT_FLOAT_EQ(timed.roadFraction, 7.0f / 8.0f);
  // The centre and the radius: the ring's middle, 50 m and 32 m more.
  EXPECT_NEAR((float)timed.centre.x / 65536.0f, 0.0f, 0.01f);
  EXPECT_NEAR((float)timed.radius / 65536.0f, 82.0f, 0.01f);
}

// Pads of timing lines 1..4 under nodes 1, 3, 5 and 7 of a 10-node line.
std::vector<TrackObject*> FourLines(int skip = 0) {
  std::vector<TrackObject*> pads;
  for (int line = 1; line <= 4; ++line)
    if (line != skip) pads.push_back(new TimingPad(0.0f, 10.0f * (2 * line - 1), 2.0f, line));
  return pads;
}

TEST(TrackPath, CheckpointsKeepTheirOrderInTheDrivenDirection) {
  PathWorld forward(10, 0.0f, PATH_TIMING, FourLines());
  forward.world()->timingLineCount = 4;
  forward.path().Prepare();
  EXPECT_EQ(std::vector<int>(forward.path().timingNodes, forward.path().timingNodes + 4),
            (std::vector<int>{1, 3, 5, 7}));
  PathWorld reverse(10, 0.0f, PATH_TIMING, FourLines());
  reverse.world()->timingLineCount = 4;
  reverse.world()->reversed = 1;
  reverse.path().Prepare();
  // Line 2 (node 3) fills slot 3, line 4 (node 7) slot 1.
  EXPECT_EQ(reverse.path().timingNodes[3], 3);
  EXPECT_EQ(reverse.path().timingNodes[1], 7);
  EXPECT_EQ(reverse.path().timingNodes[2], 5);
}

TEST(TrackPath, AMissingCheckpointIsReported) {
  PathWorld fixture(10, 0.0f, PATH_TIMING, FourLines(3));
  fixture.world()->timingLineCount = 4;
  fixture.path().Prepare();
  EXPECT_EQ(fixture.path().timingNodes[2], -1);
  EXPECT_TRUE(HasLine("Checkpoint 3 path node not found"));
  EXPECT_TRUE(HasLine("Lap timing error"));
  EXPECT_FALSE(HasLine("Checkpoint 2 path node not found"));
}

TEST(TrackPath, ABlendAgainstTheDirectionKeepsTheLowByte) {
  PathNode a, b;
  a.position = {0, 0, 0};
  b.position = {0, MetresToFixed(-10.0f), 0};
  a.block[5] = 10;
  b.block[5] = 20;
  PathNode half(a, b, 0.5f);
  // The node b lies behind a, so the length is negative, and -50 is stored as 206. Too long a
  // length is instead held at 255, as the 100 m case below shows.
  EXPECT_EQ(half.segmentLength, (uint8_t)-50);
  EXPECT_EQ(half.position.y, MetresToFixed(-5.0f));
  EXPECT_EQ(half.block[5], 15);
  EXPECT_EQ(half.camera, -1);
  b.position.y = MetresToFixed(100.0f);
  EXPECT_EQ(PathNode(a, b, 0.25f).segmentLength, 255);
}

// Every block byte of a blend is the byte's own sum rounded as RoundToInt
// rounds it (halves to even), for blends inside and beyond the two nodes,
// tiny and huge, and one that is not a number.
TEST(TrackPath, EveryBlockByteBlendsAsTheOneAtATimeSum) {
  PathNode a, b;
  for (int i = 0; i < 128; ++i) {
    // The casts wrap modulo 256, which spreads the pairs over rising and falling differences.
    // Bytes 7 and 100 are then set by hand to the widest span and to an equal pair.
    a.block[i] = (uint8_t)(i * 37 + 11);
    b.block[i] = (uint8_t)(255 - i * 53);
  }
  a.block[7] = 0;
  b.block[7] = 255;
  a.block[100] = b.block[100] = 200;
  const float ts[] = {0.0f, 1.0f, 0.5f, 0.25f, 0.75f, 0.3f, 1e-40f, 0.999999f, -0.5f, 1.5f, 3e9f, -2e7f, 1e30f,
                      std::numeric_limits<float>::quiet_NaN()};
  for (float t : ts) {
    PathNode blended(a, b, t);
    for (int i = 0; i < 128; ++i) {
      // The sum is made in float and widened afterwards, so float rounding is part of the expected
      // value. Results outside a byte keep their low eight bits: byte 7 at t = 1.5 is 382.5,
      // rounds to 382 and is stored as 126.
      const uint8_t want = (uint8_t)RoundToInt((double)((float)a.block[i] + t * (float)(b.block[i] - a.block[i])));
      ASSERT_EQ(blended.block[i], want) << "t " << t << " byte " << i;
    }
  }
}

TEST(TrackPath, LateralPointKeepsInsideTheEdges) {
  PathNode n;
  n.position = {MetresToFixed(1.0f), MetresToFixed(2.0f), 7};
  n.leftEdge = -5.0f;
  n.rightEdge = 5.0f;
  FixedVector p;
  struct Case {
    float offset, expected;
  } cases[] = {{0.0f, 0.0f}, {4.0f, 3.15f}, {-4.5f, -3.15f}};
  for (const Case& c : cases) {
    n.LateralPoint(&p, 1.0f, c.offset);
    EXPECT_FLOAT_EQ(n.lateralOffset, c.expected) << c.offset;
    // Direction +y: the right-hand side is +x.
    EXPECT_EQ(p.x, MetresToFixed(1.0f) + RoundToInt((double)c.expected * 65536.0)) << c.offset;
    // The shift is purely sideways, so the position along the path and the height stay as they
    // were.
    EXPECT_EQ(p.y, MetresToFixed(2.0f));
    EXPECT_EQ(p.z, 7);
  }
  // A road narrower than the car: pinned to the lower bound.
  n.leftEdge = -1.0f;
  n.rightEdge = 1.0f;
  n.LateralPoint(&p, 1.0f, 0.0f);
  // The bounds have crossed here, 0.85 below and -0.85 above, and the lower one wins.
  EXPECT_FLOAT_EQ(n.lateralOffset, -1.0f + 1.85f);
}

TEST(TrackPath, TheGroundProbeSetsRubberAlphaAndHeights) {
  PathWorld fixture(3, 0.0f, PATH_TIMING, {new TimingPad(0.0f, 10.0f, 3.0f, 0)});
  Config.rubberDark = 0.8f;
  PathNode& n = fixture.path().nodes[1];
  n.crossSection[0].rubber = 0.5f;
  // Rubber above 1 counts as 1. With a darkness of 0.8 the alphas are 0.5 x 0.8 x 255 = 102 for
  // the first point and 204 for this one.
  n.crossSection[1].rubber = 2.0f;
  int onRoad = 0;
  EXPECT_EQ(n.ProbeGround(&onRoad), 0);
  EXPECT_EQ(onRoad, 1);
  // Offsets -1..1: the factor min(2 / 2, 1) = 1.
  EXPECT_EQ(n.crossSection[0].colour >> 24, (uint32_t)RoundToInt(0.5 * 0.8f * 255.0f));
  EXPECT_EQ(n.crossSection[1].colour >> 24, (uint32_t)RoundToInt(1.0f * 0.8f * 255.0f));
  // In 16.16 fixed point this is 1/32 m.
  EXPECT_EQ(n.crossSection[1].point.z, 2048);
  // Equal offsets have the full factor; a point off every surface has none.
  for (CrossSectionPoint& c : n.crossSection) c.offset = 0.0f;
  n.crossSection[2].offset = 0.0f;
  // The road result is optional, so null is accepted.
  n.ProbeGround(nullptr);
  EXPECT_EQ(n.crossSection[1].colour >> 24, (uint32_t)RoundToInt(1.0f * 0.8f * 255.0f));
  // Node 2 stands at 20 m, beyond the pad around 10 m, so there is nothing under it. It still
  // counts as on the road, but gets no rubber.
  PathNode& off = fixture.path().nodes[2];
  off.crossSection[1].rubber = 1.0f;
  off.ProbeGround(&onRoad);
  EXPECT_EQ(onRoad, 1);
  EXPECT_EQ(off.crossSection[1].colour >> 24, 0u);
  // On gravel: no rubber, and the middle point is off road.
  fixture.world()->textures.entries[0].surface[0] = 2;
  n.ProbeGround(&onRoad);
  EXPECT_EQ(onRoad, 0);
  EXPECT_EQ(n.crossSection[1].colour >> 24, 0u);
  EXPECT_EQ(n.surfaceKind, 2);
}

// ---- the follower

TEST(PathFollower, APointLocatesWithinTwoMetresOfTheOuterLimits) {
  PathWorld fixture(5, 0.0f, PATH_TIMING, {});
  PathFollower f;
  // The outer limits are 8 m to each side, so 9.9 m is accepted and exactly 10 m is not. The y of
  // 15 m lies between nodes 1 and 2, which belongs to node 1.
  EXPECT_EQ(f.Locate({MetresToFixed(9.9f), MetresToFixed(15.0f), 0}, 1), 1);
  EXPECT_EQ(f.lost, 0);
  EXPECT_EQ(f.path, &fixture.path());
  EXPECT_EQ(f.Locate({MetresToFixed(10.0f), MetresToFixed(15.0f), 0}, 0), -1);
  EXPECT_EQ(f.lost, 1);
  // Locate searches afresh, so a follower that was just lost can find its place again.
  EXPECT_EQ(f.Locate({MetresToFixed(-9.9f), MetresToFixed(15.0f), 0}, 1), 1);
  EXPECT_EQ(f.Locate({MetresToFixed(-10.0f), MetresToFixed(15.0f), 0}, 1), -1);
  EXPECT_TRUE(HasLine("Follower could not find position"));
}

TEST(PathFollower, APointOnANodesPlaneBelongsToThatNode) {
  PathWorld fixture(5, 0.0f, PATH_TIMING, {});
  PathFollower f;
  EXPECT_EQ(f.Locate({0, MetresToFixed(20.0f), 0}, 1), 2);
  // One fixed-point unit short of the plane still belongs to the node before, so a segment
  // includes its start and excludes its end.
  EXPECT_EQ(f.Locate({0, MetresToFixed(20.0f) - 1, 0}, 1), 1);
}

TEST(PathFollower, TheClosedPathWrapsAndNextNodeGoesRound) {
  PathWorld fixture(8, 50.0f, PATH_CLOSED | PATH_TIMING, {});
  PathFollower f;
  // Between node 7 (at -45 degrees) and node 0 (at 0).
  double a = -3.14159265358979 / 8;
  // Halfway round the arc, at about (46.2, -19.1). That is some 3.8 m outside the straight
  // segment, well within the limits.
  int node = f.Locate({MetresToFixed((float)(50 * std::cos(a))), MetresToFixed((float)(50 * std::sin(a))), 0}, 1);
  EXPECT_EQ(node, 7);
  EXPECT_EQ(f.NextNode(), 0);
  f.node = 3;
  EXPECT_EQ(f.NextNode(), 4);
}

TEST(PathFollower, StatesFollowTheListsAndTheApplyFlag) {
  PathWorld fixture(5, 0.0f, PATH_TIMING, {});
  TrackPath& path = fixture.path();
  path.initial[0].Add(4);                        // state 255 for object 4
  path.nodes[0].changes[0].Add(4);
  // Changes are applied by exclusive or: the initial 0xFF with 0x0F becomes 0xF0, and an untouched
  // 0 with 0x21 becomes 0x21.
  path.nodes[0].changes[0].items[0].value = 0x0F;
  path.nodes[1].changes[1].Add(9);
  path.nodes[1].changes[1].items[0].value = 0x21;
  path.nodes[1].changes[1].Add(40000);           // beyond the object array: skipped
  PathFollower f;
  FixedVector p = {0, MetresToFixed(15.0f), 0};
  // With the flag at 0 the node is found but the states stay zero. With 1 the initial lists are
  // loaded and the changes of nodes 0 and 1 are applied in turn.
  ASSERT_EQ(f.Locate(p, 0), 1);
  std::vector<uint8_t> zero(sizeof f.states, 0);
  EXPECT_EQ(memcmp(f.states, zero.data(), sizeof f.states), 0);
  ASSERT_EQ(f.Locate(p, 1), 1);
  EXPECT_EQ(f.states[0][4], 0xF0);
  EXPECT_EQ(f.states[1][9], 0x21);
  std::vector<uint8_t> before(&f.states[0][0], &f.states[0][0] + sizeof f.states);
  // Applying the same node again undoes it, and a third time restores it, so one call serves to
  // enter a node and to back out of it.
  f.ApplyNodeChanges(1);
  EXPECT_EQ(f.states[1][9], 0);
  f.ApplyNodeChanges(1);
  EXPECT_EQ(memcmp(f.states, before.data(), sizeof f.states), 0);
  // IsLost locates a fresh follower, and a lost one stays lost.
  PathFollower g;
  EXPECT_EQ(PathFollower::IsLost(&g, p), 0);
  EXPECT_EQ(g.node, 1);
  EXPECT_EQ(g.states[1][9], 0x21);
  PathFollower h;
  EXPECT_EQ(PathFollower::IsLost(&h, {MetresToFixed(50.0f), 0, 0}), 1);
  // A good position does not clear the lost flag here, unlike a direct call to Locate.
  EXPECT_EQ(PathFollower::IsLost(&h, p), 1);
}

TEST(PathFollower, APathWithAnotherLightMapCountIsABug) {
  PathWorld fixture(5, 0.0f, PATH_TIMING, {});
  // Makes the world's scheme count differ from the path's light map count, which Locate refuses
  // before it searches.
  fixture.world()->lightSchemeCount = 2;
  PathFollower f;
  EXPECT_EQ(f.Locate({0, MetresToFixed(15.0f), 0}, 1), -1);
  EXPECT_EQ(f.lost, 1);
  EXPECT_TRUE(HasLine("BUG : Path has wrong number of light schemes"));
  // Without a current world there is no path to search, and the result is again -1.
  CurrentWorld = nullptr;
  EXPECT_EQ(f.Locate({0, 0, 0}, 1), -1);
  // This test raised the count without setting up any schemes, so it returns to zero before the
  // fixture's world is destroyed.
  fixture.world()->lightSchemeCount = 0;
}

}  // namespace
