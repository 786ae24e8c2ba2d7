// The baseline every vehicle benchmark measures itself against, in the same
// run: the 20 sub-steps of eight spring-damped points with no collision at
// all, and the ending that prints each benchmark's rate as a ratio of it.
// A program registers the baseline with ZVR_SPRING_BASELINE() and ends its
// main with RunWithBaselineRatios.
#pragma once
#include <benchmark/benchmark.h>

#include "bench/ratioreport.h"

// One item: eight points on springs, 20 sub-steps.
inline void SpringPointBaseline(benchmark::State& state) {
  float x[8], v[8];
  for (int i = 0; i < 8; ++i) {
    x[i] = 0.01f * (float)(i + 1);
    v[i] = 0.0f;
  }
  const float h = 0.0005f, k = 20000.0f, c = 300.0f, m = 30.0f;
  for (auto _ : state) {
    for (int s = 0; s < 20; ++s)
      for (int i = 0; i < 8; ++i) {
        float f = -k * x[i] - c * v[i];
        v[i] += f * (h / m);
        x[i] += v[i] * h;
      }
    benchmark::DoNotOptimize(x);
    x[0] += 0.001f;
  }
  state.SetItemsProcessed(state.iterations());
}

#define ZVR_SPRING_BASELINE() BENCHMARK(SpringPointBaseline)->Name("BM_Baseline")

// Runs the program's benchmarks and prints "<name>: <rate> <unit>/s, <r> x
// BM_Baseline" for each, with the other figures it counted.
inline int RunWithBaselineRatios(int argc, char** argv, const char* unit) {
  return RunWithRatios(argc, argv, "BM_Baseline", unit);
}
