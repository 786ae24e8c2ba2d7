// Ground probes of a track of real size (the kit's fixture track with 2,000
// more objects): through the map squares, as the path and the cars probe,
// against the same probes sent straight to the surface object that holds
// each point. The ratio is the cost of finding the objects under a point.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/ratioreport.h"
#include "core/app.h"
#include "core/fixedmath.h"
#include "core/texts.h"
#include "core/colours.h"
#include "world/trackprobe.h"
#include "tools/datakit/worldwriter.h"
#include "vehicle/physicsobject.h"
#include "world/strip.h"
#include "world/trackobject.h"
#include "world/world.h"

namespace {

struct ProbePoint {
  FixedVector point;
  TrackObject* holder;
};

struct Scene {
  World world;
  std::vector<ProbePoint> points;
};

Scene& TheScene() {
  static Scene* scene = [] {
    BuildTrigTables();
    ResetTranslations();
    InitNamedColours();
    RunMode = RUN_HOST_INVISIBLE;
    Scene* s = new Scene;
    BuildFixtureWorld(&s->world, 2000);
    CurrentWorld = &s->world;
    s->world.config = 1;
    s->world.RebuildObjectLists(1);
    // A strip that has no plan bounds of its own yet takes the rectangle of
    // its two ends widened by 5 m.
    for (int i = 0; i < s->world.objectCount; ++i) {
      TrackObject* o = s->world.objects[i];
      if (!o || !o->IsSurface() || o->TypeId() != 9 || o->maxX > o->minX) continue;
      StripObject* strip = static_cast<StripObject*>(o);
      const TrackObject* a = strip->endIndices[0] >= 0 ? s->world.objects[strip->endIndices[0]] : nullptr;
      const TrackObject* b = strip->endIndices[1] >= 0 ? s->world.objects[strip->endIndices[1]] : nullptr;
      if (!a || !b) continue;
      Fixed margin = 5 * FIXED_ONE;
      o->minX = std::min(a->x, b->x) - margin;
      o->maxX = std::max(a->x, b->x) + margin;
      o->minY = std::min(a->y, b->y) - margin;
      o->maxY = std::max(a->y, b->y) + margin;
    }
    s->world.BuildObjectLists();
    s->world.BuildMapSquares();
    // Random points inside the surfaces of the configuration.
    std::vector<TrackObject*> surfaces;
    for (int i = 0; i < s->world.objectCount; ++i) {
      TrackObject* o = s->world.objects[i];
      if (o && o->IsSurface() && o->maxX > o->minX && o->maxY > o->minY && ((o->configMask >> 1) & 1))
        surfaces.push_back(o);
    }
    uint32_t seed = 12345;
    auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
    for (int k = 0; k < 4096 && !surfaces.empty(); ++k) {
      TrackObject* o = surfaces[next() % surfaces.size()];
      Fixed x = o->minX + (Fixed)(next() % (uint32_t)(o->maxX - o->minX));
      Fixed y = o->minY + (Fixed)(next() % (uint32_t)(o->maxY - o->minY));
      s->points.push_back({{x, y, -2 * FIXED_ONE}, o});
    }
    return s;
  }();
  return *scene;
}

const FixedVector RAY = {0, 0, -3 * FIXED_ONE};

void BM_ProbeThroughMapSquares(benchmark::State& state) {
  Scene& scene = TheScene();
  CurrentWorld = &scene.world;
  for (auto _ : state)
    for (const ProbePoint& p : scene.points) {
      ProbeRay probe;
      benchmark::DoNotOptimize(ProbeTrackObjects(p.point, RAY, &probe));
    }
  state.SetItemsProcessed(state.iterations() * (int64_t)scene.points.size());
}
BENCHMARK(BM_ProbeThroughMapSquares);

void BM_ProbeTheHoldingSurface(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state)
    for (const ProbePoint& p : scene.points) {
      ProbeRay probe;
      probe.Clear();
      probe.origin = p.point;
      probe.ray = RAY;
      benchmark::DoNotOptimize(p.holder->Probe(p.point, RAY, &probe, nullptr, nullptr, nullptr));
    }
  state.SetItemsProcessed(state.iterations() * (int64_t)scene.points.size());
}
BENCHMARK(BM_ProbeTheHoldingSurface);

}  // namespace

int main(int argc, char** argv) { return RunWithRatios(argc, argv, "BM_ProbeTheHoldingSurface", "probes"); }
