// The strips of every kit track bound the squares a probe can meet them
// from: a probe from a square left out is one the strip's sums would miss
// anyway; their bands hold every height and position across their curves'
// sums give; and the world's probe answers every point as it does with
// every strip and surface tested, also with a layout's objects added.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "net/sessionhelpers.h"
#include "world/trackprobe.h"
#include "tools/testing/racerig.h"
#include "tools/testing/testutil.h"
#include "vehicle/physicsobject.h"
#include "world/layout.h"
#include "world/strip.h"
#include "world/world.h"

namespace {

std::vector<StripObject*> Strips(World* world) {
  std::vector<StripObject*> strips;
  for (int i = 0; i < world->objectCount; ++i)
    if (world->objects[i] && world->objects[i]->TypeId() == 9) strips.push_back(static_cast<StripObject*>(world->objects[i]));
  return strips;
}

::testing::AssertionResult SameProbe(const ProbeRay& a, int hitA, const ProbeRay& b, int hitB) {
  if (hitA != hitB) return ::testing::AssertionFailure() << "hit " << hitA << " against " << hitB;
  if (a.hitFraction != b.hitFraction || a.hitSurface != b.hitSurface || a.hitObject != b.hitObject ||
      a.timingLine != b.timingLine || a.hitPoint.x != b.hitPoint.x || a.hitPoint.y != b.hitPoint.y ||
      a.hitPoint.z != b.hitPoint.z || memcmp(&a.hitNormal, &b.hitNormal, sizeof a.hitNormal) != 0)
    return ::testing::AssertionFailure() << "the hits differ at fraction " << a.hitFraction << " / " << b.hitFraction;
  return ::testing::AssertionSuccess();
}

// Takes every strip's reach and bands away (everything tested) and puts
// them back.
class PlainStrips {
 public:
  explicit PlainStrips(const std::vector<StripObject*>& strips)
      : strips_(strips), kept_(strips.size()), keptBands_(strips.size()) {
    Swap();
  }
  ~PlainStrips() { Swap(); }

 private:
  void Swap() {
    for (size_t i = 0; i < strips_.size(); ++i) {
      std::swap(kept_[i], strips_[i]->reach);
      std::swap(keptBands_[i], strips_[i]->bands);
    }
  }
  const std::vector<StripObject*>& strips_;
  std::vector<StripReach> kept_;
  std::vector<StripBands> keptBands_;
};

// Points round the track's path, up to 30 m to either side, each probed
// up from below as the ground probe does and slanting as a body's points
// do; the world's probe with the strips' reach against it without.
void CompareAlongThePath(World* world, const std::vector<StripObject*>& strips, uint32_t seed) {
  const TrackPath* path = world->currentPath;
  ASSERT_NE(path, nullptr);
  ASSERT_GT(path->nodeCount, 0);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> across(-30.0f, 30.0f), shift(-1.0f, 1.0f);
  struct Case {
    FixedVector point, ray;
  };
  std::vector<Case> cases;
  for (int i = 0; i < path->nodeCount; ++i) {
    const PathNode& node = path->nodes[i];
    for (int k = 0; k < 12; ++k) {
      const float side = across(random);
      const FixedVector point = {node.position.x + MetresToFixed(side * node.direction[1] + shift(random)),
                                 node.position.y + MetresToFixed(-side * node.direction[0] + shift(random)),
                                 node.position.z + MetresToFixed(shift(random))};
      // Rays run from the centre above down to the point.
      cases.push_back({{point.x, point.y, point.z - MetresToFixed(2.0f)}, {0, 0, MetresToFixed(-6.0f)}});
      cases.push_back({point, {MetresToFixed(1.5f * shift(random)), MetresToFixed(1.5f * shift(random)),
                               MetresToFixed(-2.0f)}});
    }
  }
  std::vector<ProbeRay> indexed(cases.size());
  std::vector<int> indexedHits(cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    indexedHits[i] = ProbeTrackObjects(cases[i].point, cases[i].ray, &indexed[i]);
  PlainStrips plain(strips);
  int hits = 0, differing = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    ProbeRay probe;
    const int hit = ProbeTrackObjects(cases[i].point, cases[i].ray, &probe);
    hits += hit;
    if (!SameProbe(probe, hit, indexed[i], indexedHits[i]) && ++differing <= 5)
      ADD_FAILURE() << "at (" << cases[i].point.x / 65536.0 << ", " << cases[i].point.y / 65536.0 << ")";
  }
  EXPECT_EQ(differing, 0);
  // Many of the points are over the ground.
  EXPECT_GT(hits, (int)cases.size() / 4);
}

class KitStripReach : public ::testing::TestWithParam<int> {};

// Every unmarked square next to a marked one (where a reach cut too fine
// would show first), probed at points across it from below the strip's
// lowest point up past its highest and slanting in four directions: the
// strip's own sums, with every square tested, meet nothing there.
TEST_P(KitStripReach, SquaresLeftOutAreMissedByTheStripsOwnSums) {
  const int track = GetParam();
  TempFolder folder;
  World* world = LoadKitTrack(track, folder.path() + "/data");
  ASSERT_NE(world, nullptr) << TrackNames[track];
  const std::vector<StripObject*> strips = Strips(world);
  ASSERT_GT(strips.size(), 10u);
  std::mt19937 random(1000u + (uint32_t)track);
  std::uniform_real_distribution<double> within(0.0, 1.0);
  int bounded = 0;
  int64_t tested = 0, insideHits = 0;
  for (StripObject* s : strips) {
    if (s->reach.everywhere) continue;
    ++bounded;
    StripReach kept;
    std::swap(kept, s->reach);
    const double square = (double)(1 << STRIP_REACH_SHIFT);
    // A ray runs from the body's centre (the origin less the ray) to the
    // point: up from below the strip, or slanting down to a point on it.
    const Fixed bottom = s->lowZ - MetresToFixed(1.5f), depth = s->highZ - s->lowZ + MetresToFixed(3.0f);
    const FixedVector rays[] = {{0, 0, -depth},
                                {MetresToFixed(2.5f), 0, -MetresToFixed(1.0f)},
                                {-MetresToFixed(2.5f), 0, -MetresToFixed(1.0f)},
                                {0, MetresToFixed(2.5f), -MetresToFixed(1.0f)},
                                {0, -MetresToFixed(2.5f), -MetresToFixed(1.0f)}};
    auto probeAt = [&](Fixed x, Fixed y, Fixed z) {
      int any = 0;
      for (const FixedVector& ray : rays) {
        ProbeRay probe;
        probe.Clear();
        int32_t bump[3] = {0, 0, 0};
        const FixedVector at = {x, y, ray.x || ray.y ? z : bottom};
        any |= s->Probe(at, ray, &probe, &bump[0], &bump[1], &bump[2]);
      }
      return any;
    };
    for (int r = kept.row - 1; r <= kept.row + kept.rows; ++r)
      for (int c = kept.column - 1; c <= kept.column + kept.columns; ++c) {
        auto holds = [&](int cc, int rr) { return kept.Holds((Fixed)(cc * square), (Fixed)(rr * square)); };
        if (holds(c, r)) {
          // Some of the marked squares: the strip is met there at all.
          if (within(random) < 0.05)
            insideHits += probeAt((Fixed)((c + within(random)) * square), (Fixed)((r + within(random)) * square),
                                  bottom + (Fixed)(within(random) * depth));
          continue;
        }
        if (!holds(c - 1, r) && !holds(c + 1, r) && !holds(c, r - 1) && !holds(c, r + 1) && !holds(c - 1, r - 1) &&
            !holds(c + 1, r + 1) && !holds(c - 1, r + 1) && !holds(c + 1, r - 1))
          continue;
        for (int k = 0; k < 3; ++k) {
          const Fixed x = (Fixed)((c + within(random)) * square), y = (Fixed)((r + within(random)) * square);
          const Fixed z = bottom + (Fixed)(within(random) * depth);
          ++tested;
          if (probeAt(x, y, z))
            ADD_FAILURE() << TrackNames[track] << ": a strip left out square (" << c << ", " << r
                          << ") but meets a probe from (" << x / 65536.0 << ", " << y / 65536.0 << ")";
        }
        // The square's corners too.
        for (int corner = 0; corner < 4; ++corner) {
          const Fixed x = (Fixed)((c + (corner & 1)) * square) - (corner & 1);
          const Fixed y = (Fixed)((r + (corner >> 1)) * square) - (corner >> 1);
          ++tested;
          EXPECT_EQ(probeAt(x, y, bottom + depth / 2), 0) << TrackNames[track] << " square (" << c << ", " << r << ")";
        }
      }
    std::swap(kept, s->reach);
  }
  // Most strips are bounded, and the marked squares are met.
  EXPECT_GT(bounded, (int)strips.size() * 3 / 4) << TrackNames[track];
  EXPECT_GT(tested, 1000) << TrackNames[track];
  EXPECT_GT(insideHits, 0) << TrackNames[track];
  delete world;
}

TEST_P(KitStripReach, TheWorldsProbeAnswersAsWithEveryStripTested) {
  const int track = GetParam();
  TempFolder folder;
  World* world = LoadKitTrack(track, folder.path() + "/data");
  ASSERT_NE(world, nullptr) << TrackNames[track];
  const std::vector<StripObject*> strips = Strips(world);
  CompareAlongThePath(world, strips, 7u + (uint32_t)track);
  delete world;
}

// Each band's ranges hold what the curves' sums give at both its ends and
// at positions between.
TEST_P(KitStripReach, BandsHoldEveryValueOfTheirCurves) {
  const int track = GetParam();
  TempFolder folder;
  World* world = LoadKitTrack(track, folder.path() + "/data");
  ASSERT_NE(world, nullptr) << TrackNames[track];
  std::mt19937 random(500u + (uint32_t)track);
  int banded = 0;
  for (StripObject* s : Strips(world)) {
    const StripBands& bands = s->bands;
    if (bands.count == 0) continue;
    ++banded;
    ASSERT_EQ(bands.curves, s->UsedCurves());
    for (int b = 0; b < bands.count; ++b) {
      const Fixed first = STRIP_BAND_FIRST + (b << STRIP_BAND_SHIFT), last = first + (1 << STRIP_BAND_SHIFT) - 1;
      std::uniform_int_distribution<Fixed> between(first, last);
      for (Fixed S : {first, last, between(random), between(random)})
        for (int c = 0; c < bands.curves; ++c) {
          const int32_t* range = &bands.ranges[((size_t)b * bands.curves + c) * 4];
          const Fixed h = CubicValue(s->curves[c].heightCubic, S), u = CubicValue(s->curves[c].across, S);
          if (h < range[0] || h > range[1] || u < range[2] || u > range[3]) {
            ADD_FAILURE() << TrackNames[track] << ": curve " << c << " at " << S << " leaves band " << b;
            delete world;
            return;
          }
        }
    }
  }
  EXPECT_GT(banded, 10) << TrackNames[track];
  delete world;
}

INSTANTIATE_TEST_SUITE_P(Tracks, KitStripReach, ::testing::Range(0, AvailableTrackCount));

// A layout's objects go into the world's squares ahead of nothing the
// strips bound, and the strips' answers stay those of the plain probe.
TEST(KitStripReachLayout, WithALayoutAddedTheWorldsProbeAnswersAsBefore) {
  TempFolder folder;
  World* world = LoadKitTrack(3, folder.path() + "/data");
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(AddKitLayout("TA1_autocross"), 1);
  const std::vector<StripObject*> strips = Strips(world);
  CompareAlongThePath(world, strips, 99u);
  delete world;
}

}  // namespace
