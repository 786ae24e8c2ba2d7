// Engine-mesh drawing, as ratios in one run: 1,000 marked instances drawn in
// runs against the same instances drawn one by one, on OpenGL (SDL's
// offscreen driver where there is no display); and the byte-table scan for
// runs over 65,536 instances against a bit-by-bit scan.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/config.h"
#include "graphics/enginemesh.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "platform/drawwindow.h"

namespace {

// Two pairs of benchmarks run here: one draws a mesh on a real device, the other only searches bit
// sets on the processor. The drawing pair shares one scene, built on first use and kept until main
// shuts the engine down. The scanning pair needs no device, and each scan has its own Sets, made
// equal by a fixed seed. RatioReporter gathers the rates, from which main prints a ratio for each
// pair that ran.
constexpr int INSTANCES = 1000;

struct Scene {
  void* window = nullptr;
  EngineMesh* mesh = nullptr;
  bool ready = false;
};

// Builds the scene on the first successful call and returns the same one afterwards. A failing
// window, engine or device step returns early with ready still false, so callers must test it
// before using the mesh.
Scene& TheScene() {
  static Scene scene;
  if (scene.ready) return scene;
  // The final 0 keeps a driver already set in the environment. SDL reads the variable when its
  // video part starts, so this comes before the window is created.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  SetConfigDefaults();
  scene.window = SysCreateHiddenDrawWindow(64, 64);
  if (!scene.window || RenderEngine::PreInit(scene.window, 1, -1, 0, 0, 0) != 0) return scene;
  ScreenWidth = ScreenHeight = 64;
  if (RenderEngine::CreateDevice(scene.window, 1, 0) != 0) return scene;
  RenderEngine::BeginScene();
  Material* material = CreateMaterial(nullptr, 0, 0, 0, 0, nullptr);
  scene.mesh = EngineMesh::Find("Bench");
  scene.mesh->BeginGroups(1);
  scene.mesh->SetGroupMaterial(0, material, 14);
  for (int i = 0; i < INSTANCES; ++i) {
    scene.mesh->BeginInstance();
    const float n[3] = {0, 0, -1};
    int v[4];
    for (int k = 0; k < 4; ++k) {
      // Instances stand 40 to a row, 0.05 apart, as squares of side 0.04. The low bit of k picks
      // the x side and the high bit the y side: instance 41 is column 1, row 1, and spans -0.95 to
      // -0.91 both ways.
      const float p[3] = {(float)(i % 40) * 0.05f - 1 + (float)(k & 1) * 0.04f,
                          (float)(i / 40) * 0.05f - 1 + (float)(k >> 1) * 0.04f, 50};
      v[k] = scene.mesh->AddVertex(0, p, n, 0xFF808080u, 0, 0, 0);
    }
    MeshGroup::AddTriangle(&scene.mesh->groups[0], v[0], v[1], v[2]);
    MeshGroup::AddTriangle(&scene.mesh->groups[0], v[1], v[3], v[2]);
    scene.mesh->EndInstance();
  }
  scene.mesh->Finish();
  // Set last, so that ready is true only once the whole mesh is finished.
  scene.ready = true;
  return scene;
}

// Both drawing benchmarks run this same loop and differ only in perInstance. Marking and the pixel
// read are timed in both, so the ratio understates the gain in the draw call alone.
void DrawMarked(benchmark::State& state, int perInstance) {
  Scene& scene = TheScene();
  if (!scene.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  uint32_t pixel = 0;
  // The marks form 100 runs of nine: instances 0 to 8, 10 to 18 and so on.
  for (auto _ : state) {
    // Every instance but each tenth: a few long runs.
    for (int i = 0; i < INSTANCES; ++i)
      if (i % 10 != 9) scene.mesh->MarkVisible(i);
    EngineMesh::Draw(scene.mesh, nullptr, nullptr, perInstance);
    // Reading a pixel waits for the drawing to finish.
    EngineDevice->ReadPixels(0, 0, 1, 1, &pixel);
    benchmark::DoNotOptimize(pixel);
  }
  // The rate counts all 1,000 instances although 900 are marked; both sides count alike, so the
  // ratio is not affected.
  state.SetItemsProcessed(state.iterations() * INSTANCES);
}

void BM_DrawInstancesOneByOne(benchmark::State& state) { DrawMarked(state, 1); }
BENCHMARK(BM_DrawInstancesOneByOne)->Unit(benchmark::kMillisecond);

void BM_DrawInstancesInRuns(benchmark::State& state) { DrawMarked(state, 0); }
BENCHMARK(BM_DrawInstancesInRuns)->Unit(benchmark::kMillisecond);

// 65,536 instances, a third marked and a fifth empty.
struct Sets {
  std::vector<uint32_t> visible, empty;
  Sets() : visible(65536 / 32 + 1), empty(65536 / 32 + 1) {
    // The fixed seed gives both scans identical sets, without which their rates could not be
    // compared.
    uint32_t seed = 99;
    for (int i = 0; i < 65536; ++i) {
      seed = seed * 1103515245u + 12345u;
      // Instance i is bit i % 32 of word i / 32, so instance 70 is bit 6 of word 2.
      if ((seed >> 16) % 3 == 0) visible[(size_t)i / 32] |= 1u << (i % 32);
      if ((seed >> 8) % 5 == 0) empty[(size_t)i / 32] |= 1u << (i % 32);
    }
  }
};

void BM_ScanBitByBit(benchmark::State& state) {
  static Sets sets;
  auto bit = [](const std::vector<uint32_t>& s, int i) { return (s[(size_t)i >> 5] >> (i & 31)) & 1u; };
  for (auto _ : state) {
    int runs = 0;
    for (int i = 0; i < 65536;) {
      // A run must start at a visible instance that is not empty, but empty ones do not break it.
      // With 3 visible, 4 empty, 5 visible and 6 neither, one run covers 3 to 5 and j stops at 6.
      if (bit(sets.visible, i) && !bit(sets.empty, i)) {
        int j = i + 1;
        while (j < 65536 && (bit(sets.visible, j) || bit(sets.empty, j))) ++j;
        ++runs;
        i = j;
      } else {
        ++i;
      }
    }
    benchmark::DoNotOptimize(runs);
  }
  state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_ScanBitByBit);

// Counts runs over the same data as the bit-by-bit scan. Each call writes the end of the run it
// found, which is where the next search starts, and a negative start ends the loop.
void BM_ScanByteTables(benchmark::State& state) {
  static Sets sets;
  for (auto _ : state) {
    int runs = 0, end = 0;
    for (int start = NextVisibleRun(sets.visible.data(), sets.empty.data(), 0, 65535, &end); start >= 0;
         start = NextVisibleRun(sets.visible.data(), sets.empty.data(), end, 65535, &end))
      ++runs;
    benchmark::DoNotOptimize(runs);
  }
  state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_ScanByteTables);

// Keeps the rates for main while still printing the usual table; a skipped benchmark sets no item
// count and so leaves no rate.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Prints nothing if either benchmark was filtered out or skipped, or if the baseline rate is
  // zero.
  auto ratio = [&](const char* name, const char* baseline) {
    auto a = reporter.rates.find(name), b = reporter.rates.find(baseline);
    if (a != reporter.rates.end() && b != reporter.rates.end() && b->second > 0)
      printf("%s: %.2f x %s\n", name, a->second / b->second, baseline);
  };
  ratio("BM_DrawInstancesInRuns", "BM_DrawInstancesOneByOne");
  ratio("BM_ScanByteTables", "BM_ScanBitByBit");
  // A stored drawing rate shows that the scene was set up. Without this test, a run of the scans
  // alone would make TheScene open a window and device just to close them.
  if (reporter.rates.count("BM_DrawInstancesInRuns") || reporter.rates.count("BM_DrawInstancesOneByOne")) {
    // The engine goes first, because its device was created on the window destroyed next.
    RenderEngine::Shutdown();
    SysDestroyHiddenDrawWindow(TheScene().window);
  }
  benchmark::Shutdown();
  return 0;
}
