// Fixed-point frame transforms against a float baseline of the same work,
// measured in the same run: the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include "bench/ratioreport.h"
#include "core/fixedmath.h"

static void BM_FixedFrameTransform(benchmark::State& state) {
  BuildTrigTables();
  FixedFrame frame;
  FixedRotationFromAngles(&frame.matrix, 1234, 2345, 3456);
  frame.origin = {65536, 2 * 65536, 3 * 65536};
  FixedVector p = {1000, 2000, 3000}, out;
  for (auto _ : state) {
    FixedFrameTransform(frame, p, &out);
    p.x += 1;
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FixedFrameTransform);

static void BM_FloatFrameTransformBaseline(benchmark::State& state) {
  float m[9] = {0.9f, 0.1f, 0.2f, -0.1f, 0.95f, 0.1f, -0.2f, -0.1f, 0.97f};
  float o[3] = {1, 2, 3}, p[3] = {0.1f, 0.2f, 0.3f}, out[3];
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) out[i] = m[3 * i] * p[0] + m[3 * i + 1] * p[1] + m[3 * i + 2] * p[2] + o[i];
    p[0] += 1e-6f;
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloatFrameTransformBaseline);

int main(int argc, char** argv) { return RunWithRatios(argc, argv, "BM_FloatFrameTransformBaseline", "transforms"); }
