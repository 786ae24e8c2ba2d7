// Tree drawing as a ratio in one run on the recording graphics device: 200
// trees of 32 tips (trunk, branches and leaves grown from the seed every
// draw) against 200 plain quads added to the world batch one object at a
// time, so the device's own cost is the same on both sides.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ratioreport.h"
#include "core/app.h"
#include "core/config.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"
#include "world/trees.h"

namespace {

constexpr int OBJECTS = 200;

View BenchView;

void StartDevice() {
  static bool started = false;
  if (started) return;
  started = true;
  SysUseRecordingGraphics(true);
  SysResetRecordingGraphics();
  ResetRenderEngineGlobals();
  SetConfigDefaults();
  BuildTrigTables();
  ResetIdentityFrame();
  InitNamedColours();
  RenderEngine::PreInit(nullptr, 1, -1, 0, 0, 0);
  RenderEngine::CreateDevice(nullptr, 1, 0);
  RenderWidth = 800;
  RenderHeight = 600;
  FovTangent = 2.0f;
  ScreenScale = 1.0f;
  Config.useTrackLod = 1;
  Config.noTrees = 0;
  BuildTreeCrownTable();
  const float sun[3] = {0.3f, -0.5f, 0.8f};
  CreateView(&BenchView, {0, MetresToFixed(-30.0f), MetresToFixed(2.0f)}, {0, -65536, 0}, 1.0f, 1.0f, sun);
  UpdateViewAxes();
}

// Keeps the recording device from growing without end.
void ForgetRecording() {
  SysRecordedCalls().clear();
  SysRecordedDraws().clear();
}

// The objects stand in a 20 x 10 block in front of the camera, all within
// the trees' detail distance.
FixedVector Place(int i) { return {MetresToFixed((float)(i % 20 - 10) * 3.0f), MetresToFixed((float)(i / 20) * 3.0f), 0}; }

void BM_PlainQuads(benchmark::State& state) {
  StartDevice();
  for (auto _ : state) {
    for (int i = 0; i < OBJECTS; ++i) {
      const FixedVector p = Place(i);
      const float x = (float)p.x / 65536.0f, y = (float)p.y / 65536.0f;
      RenderEngine::SetWorldMaterial(nullptr);
      int a = RenderEngine::AddWorldVertex(x - 1.0f, y, 0.0f, 0, 0, 0xFF808080u);
      int b = RenderEngine::AddWorldVertex(x + 1.0f, y, 0.0f, 1, 0, 0xFF808080u);
      int c = RenderEngine::AddWorldVertex(x - 1.0f, y, 2.0f, 0, 1, 0xFF808080u);
      int d = RenderEngine::AddWorldVertex(x + 1.0f, y, 2.0f, 1, 1, 0xFF808080u);
      RenderEngine::AddTriangle(a, b, c);
      RenderEngine::AddTriangle(b, d, c);
      RenderEngine::FlushWorldBatch();
    }
    ForgetRecording();
  }
  state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(BM_PlainQuads);

void BM_Trees32Tips(benchmark::State& state) {
  StartDevice();
  std::vector<TreeObject*> trees;
  for (int i = 0; i < OBJECTS; ++i) {
    const FixedVector p = Place(i);
    TreeObject* t = new TreeObject(p.x, p.y);
    t->seed = i;
    t->branchCount = 32;
    t->Setup();
    trees.push_back(t);
  }
  int64_t triangles = 0;
  for (auto _ : state) {
    PrepareTreeCrownsForView();
    for (TreeObject* t : trees) t->Draw();
    for (const RecordedDraw& d : SysRecordedDraws()) triangles += d.triangleCount;
    ForgetRecording();
  }
  state.SetItemsProcessed(state.iterations() * OBJECTS);
  state.counters["triangles_per_tree"] =
      state.iterations() ? (double)triangles / (double)(state.iterations() * OBJECTS) : 0.0;
  for (TreeObject* t : trees) delete t;
}
BENCHMARK(BM_Trees32Tips);

}  // namespace

int main(int argc, char** argv) { return RunWithRatios(argc, argv, "BM_PlainQuads", "objects"); }
