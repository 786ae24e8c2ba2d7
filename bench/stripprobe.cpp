// Strip ground probes per second on the data kit's strip fixtures, as a
// ratio against the flat ground plane (PhysicsObject::CollideWithGroundPlane)
// probed at the same points in the same run. A wheel or contact point asks
// its strip once a step, so the strip's probe must stay near the plane's.
#include <vector>

#include "bench/ratioreport.h"
#include "tools/datakit/worldwriter.h"
#include "vehicle/physicsobject.h"
#include "world/strip.h"
#include "world/world.h"

namespace {

struct ProbePoint {
  StripObject* strip;
  FixedVector origin, ray;
};

// The fixtures set up as the loader leaves them, and a grid of points on
// each road, 5 cm under its surface, moving down 0.5 m.
struct Fixtures {
  World world;
  std::vector<ProbePoint> points;
  Fixtures() {
    BuildTrigTables();
    BuildStripFixtureWorld(&world);
    CurrentWorld = &world;
    world.MakeBumpTexture();
    for (int i = 0; i < world.objectCount; ++i) world.SetupObject(i);
    const struct {
      int strip;
      float x0, x1;
    } roads[] = {{2, 5.5f, 14.5f}, {5, 35.5f, 44.5f}, {8, 64.5f, 75.5f}, {11, 95.5f, 104.5f}, {16, 121.0f, 139.0f}};
    for (const auto& road : roads) {
      StripObject* strip = static_cast<StripObject*>(world.objects[road.strip]);
      for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
          const float x = road.x0 + (road.x1 - road.x0) * i / 7.0f, y = 10.5f + 19.0f * j / 7.0f;
          // Find the surface height with a long probe from above.
          ProbeRay probe;
          probe.Clear();
          probe.origin = {MetresToFixed(x), MetresToFixed(y), 0};
          probe.ray = {0, 0, MetresToFixed(-4.0f)};
          if (!strip->Probe(probe.origin, probe.ray, &probe, nullptr, nullptr, nullptr)) continue;
          points.push_back({strip, {probe.origin.x, probe.origin.y, FixedSub(probe.hitPoint.z, 3277)},
                            {0, 0, MetresToFixed(-0.5f)}});
        }
      }
    }
  }
  ~Fixtures() { CurrentWorld = nullptr; }
};

void BM_GroundPlane(benchmark::State& state) {
  Fixtures f;
  PhysicsObject body;
  body.points = new ContactPoint[f.points.size()];
  body.pointCount = (int)f.points.size();
  for (auto _ : state) {
    for (size_t i = 0; i < f.points.size(); ++i) {
      ProbeRay& probe = body.points[i].probe;
      probe.Clear();
      probe.origin = {f.points[i].origin.x, f.points[i].origin.y, -3277};
      probe.ray = f.points[i].ray;
    }
    body.CollideWithGroundPlane();
    benchmark::DoNotOptimize(body.points[0].probe.hitFraction);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)f.points.size());
  body.FreePoints();
}

void BM_StripProbe(benchmark::State& state) {
  Fixtures f;
  std::vector<ProbeRay> probes(f.points.size());
  int32_t bumps[3] = {0, 0, 0};
  int64_t hits = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < f.points.size(); ++i) {
      ProbeRay& probe = probes[i];
      probe.Clear();
      probe.origin = f.points[i].origin;
      probe.ray = f.points[i].ray;
      hits += f.points[i].strip->Probe(probe.origin, probe.ray, &probe, &bumps[0], &bumps[1], &bumps[2]);
    }
    benchmark::DoNotOptimize(probes[0].hitFraction);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)f.points.size());
  state.counters["hit_share"] = state.iterations() ? (double)hits / ((double)state.iterations() * f.points.size()) : 0;
}

BENCHMARK(BM_GroundPlane);
BENCHMARK(BM_StripProbe);

}  // namespace

int main(int argc, char** argv) { return RunWithRatios(argc, argv, "BM_GroundPlane", "probes"); }
