// Smoke and tyre marks against the plainest way to draw the same quads:
// the update and draw of a full pool of 1024 particles, and the draw of a
// full ring of tyre marks, each as a ratio of adding the same quads straight
// to the world batch in the same run (recording graphics device, so the
// device's own cost is the same on both sides).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "scene/particles.h"
#include "graphics/renderengine.h"
#include "scene/tyremarks.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"

namespace {

// Two pairs of benchmarks share the global particle pool and tyre-mark ring: one of each pair
// times the scene code's own draw call, the other a plain loop that adds two triangles per quad.
// Each sets up the device and fills its pool or ring before the timed loop, and drops the recorded
// calls at the end of every iteration. RatioReporter collects the rates by benchmark name, and
// main divides each pair once all have run.
View BenchView;

// Every benchmark calls this, since a filter may run any one of them alone and the library may
// call a benchmark function several times. The static flag lets only the first call do the work.
// The recording device is chosen before the render engine creates its device.
void StartDevice() {
  static bool started = false;
  if (started) return;
  started = true;
  SysUseRecordingGraphics(true);
  SysResetRecordingGraphics();
  ResetRenderEngineGlobals();
  SetConfigDefaults();
  BuildTrigTables();
  RenderEngine::PreInit(nullptr, 1, -1, 0, 0, 0);
  RenderEngine::CreateDevice(nullptr, 1, 0);
  RenderWidth = ScreenWidth = 800;
  RenderHeight = ScreenHeight = 600;
  FovTangent = 2.0f;
  const float sun[3] = {0, 0, 1};
  CreateView(&BenchView, {0, 0, 65536}, {0, -65536, 0}, 1.0f, 1.0f, sun);
  UpdateViewAxes();
}

// Keeps the recording device from growing without end.
void ForgetRecording() {
  SysRecordedCalls().clear();
  SysRecordedDraws().clear();
}

// Lays the particles out in rows of 32 in 16.16 fixed point. Particle 33 is column 1 of row 1: x =
// -15 * 20000 = -300000, about -4.58, and y = 196608 + 30000, about 3.46. The pool is global, so
// it is cleared first of what an earlier run left.
void FillParticles() {
  ClearParticles();
  for (int i = 0; i < PARTICLE_LIMIT; ++i)
    AddParticle({(i % 32 - 16) * 20000, 3 * 65536 + (i / 32) * 30000, 65536}, {1000, 2000, 3000}, 10000, 40000,
                {200, 200, 200, 255}, 1 << 30);
}

void BM_ParticleQuadsStraight(benchmark::State& state) {
  StartDevice();
  FillParticles();
  for (auto _ : state) {
    RenderEngine::SetWorldMaterial(nullptr);
    for (int i = 0; i < ParticlePool.count; ++i) {
      const Particle& p = ParticlePool.particles[i];
      // Dividing by 65536 turns fixed point into float, and y and z change places: the pool's y
      // becomes the third vertex coordinate. Particle 0 gives x = -4.88, y = 1 and z = 3.
      float x = (float)p.position.x / 65536.0f, y = (float)p.position.z / 65536.0f, z = (float)p.position.y / 65536.0f;
      int a = RenderEngine::AddWorldVertex(x - 0.2f, y - 0.2f, z, 0, 0, 0x80FFFFFFu);
      int b = RenderEngine::AddWorldVertex(x + 0.2f, y - 0.2f, z, 1, 0, 0x80FFFFFFu);
      int c = RenderEngine::AddWorldVertex(x - 0.2f, y + 0.2f, z, 0, 1, 0x80FFFFFFu);
      int d = RenderEngine::AddWorldVertex(x + 0.2f, y + 0.2f, z, 1, 1, 0x80FFFFFFu);
      // The two triangles share the edge from b to c and wind the same way.
      RenderEngine::AddTriangle(a, c, b);
      RenderEngine::AddTriangle(b, c, d);
    }
    // The flush is part of the timed work; without it the quads would pile up in the batch from
    // one iteration to the next.
    RenderEngine::FlushWorldBatch();
    ForgetRecording();
  }
  // The rate counts PARTICLE_LIMIT quads while the loop runs to the pool's count, so it holds only
  // for a full pool.
  state.SetItemsProcessed(state.iterations() * PARTICLE_LIMIT);
}
BENCHMARK(BM_ParticleQuadsStraight);

void BM_ParticlesUpdateAndDraw(benchmark::State& state) {
  StartDevice();
  FillParticles();
  for (auto _ : state) {
    // The pool is filled once before the loop, so each update works on what the previous one left.
    UpdateParticles();
    DrawParticles();
    ForgetRecording();
  }
  state.SetItemsProcessed(state.iterations() * PARTICLE_LIMIT);
}
BENCHMARK(BM_ParticlesUpdateAndDraw);

// One long strip round the whole ring.
void FillTyreMarks() {
  ClearTyreMarks();
  for (int i = 0; i < TYRE_MARK_LIMIT; ++i) {
    TyreMarkSegment& s = TyreMarkRing.segments[i];
    // A segment is 13000/65536, about 0.2, across, and each lies about 0.09 further along x than
    // the one before.
    s.left = {i * 6000, 0, 0};
    s.right = {i * 6000, 13000, 0};
    // -1 ends the chain at both ends, so the last segment does not link back to the first.
    s.previous = i > 0 ? i - 1 : -1;
    s.next = i + 1 < TYRE_MARK_LIMIT ? i + 1 : -1;
    // The section goes up every 64 segments: segment 63 is in section 0, segment 64 in section 1.
    s.section = (uint16_t)(i / 64);
    s.intensity = 200;
  }
  // The segments were written straight into the ring, so its full flag and write index are set by
  // hand as well.
  TyreMarkRing.full = 1;
  TyreMarkRing.writeIndex = 0;
}

void BM_TyreMarkQuadsStraight(benchmark::State& state) {
  StartDevice();
  FillTyreMarks();
  for (auto _ : state) {
    RenderEngine::SetWorldMaterial(nullptr);
    int quads = 0, previousLeft = -1;
    for (int i = 0; i < TYRE_MARK_LIMIT; ++i) {
      const TyreMarkSegment& s = TyreMarkRing.segments[i];
      int l = RenderEngine::AddWorldVertex((float)s.left.x / 65536.0f, (float)s.left.y / 65536.0f, 0, 0, 0.5f,
                                           0xC8000000u);
      RenderEngine::AddWorldVertex((float)s.right.x / 65536.0f, (float)s.right.y / 65536.0f, 0, 1, 0.5f, 0xC8000000u);
      // Only the left vertex index is kept, as the right vertex is added straight after it and is
      // taken to be one higher. A segment with no predecessor in the batch only lays down its two
      // vertices.
      if (previousLeft >= 0) {
        RenderEngine::AddTriangle(previousLeft + 1, previousLeft, l);
        RenderEngine::AddTriangle(previousLeft + 1, l, l + 1);
        if (++quads % 1024 == 0) {
          RenderEngine::FlushWorldBatch();
          RenderEngine::SetWorldMaterial(nullptr);
          // The kept index belongs to the batch just flushed, so the next segment must not join on
          // to it.
          previousLeft = -1;
          continue;
        }
      }
      previousLeft = l;
    }
    RenderEngine::FlushWorldBatch();
    ForgetRecording();
  }
  state.SetItemsProcessed(state.iterations() * (TYRE_MARK_LIMIT - 1));
}
BENCHMARK(BM_TyreMarkQuadsStraight);

void BM_TyreMarksDraw(benchmark::State& state) {
  StartDevice();
  FillTyreMarks();
  for (auto _ : state) {
    DrawTyreMarks(0, 0);
    ForgetRecording();
  }
  state.SetItemsProcessed(state.iterations() * (TYRE_MARK_LIMIT - 1));
}
BENCHMARK(BM_TyreMarksDraw);

// Prints as the console reporter does and also keeps each rate under the full benchmark name. A
// later run of the same name replaces the earlier figure.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // The library adds this counter only for benchmarks that called SetItemsProcessed.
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
  const char* pairs[2][2] = {{"BM_ParticlesUpdateAndDraw", "BM_ParticleQuadsStraight"},
                             {"BM_TyreMarksDraw", "BM_TyreMarkQuadsStraight"}};
  for (const auto& pair : pairs) {
    auto measured = reporter.rates.find(pair[0]), baseline = reporter.rates.find(pair[1]);
    // A filter can leave out either half of a pair, in which case no ratio is printed; the last
    // test avoids dividing by zero. Above 1 means the scene code is faster: 3 million quads/s
    // against 6 million prints 0.500.
    if (measured == reporter.rates.end() || baseline == reporter.rates.end() || baseline->second <= 0.0) continue;
    printf("%s: %.0f quads/s, %.3f x %s\n", pair[0], measured->second, measured->second / baseline->second, pair[1]);
  }
  benchmark::Shutdown();
  return 0;
}
