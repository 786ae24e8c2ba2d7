// The baseline every vehicle benchmark measures itself against, in the same
// run: the 20 sub-steps of eight spring-damped points with no collision at
// all, and the reporter that prints each benchmark's rate as a ratio of it.
// A program registers the baseline with ZVR_SPRING_BASELINE() and ends its
// main with RunWithBaselineRatios.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

// Keeps every benchmark's items per second.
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

// Runs the program's benchmarks and prints "<name>: <rate> <unit>/s, <r> x
// the baseline" for each.
inline int RunWithBaselineRatios(int argc, char** argv, const char* unit) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto baseline = reporter.rates.find("BM_Baseline");
  if (baseline != reporter.rates.end() && baseline->second > 0.0) {
    for (const auto& [name, rate] : reporter.rates) {
      if (name == "BM_Baseline") continue;
      printf("%s: %.0f %s/s, %.4f x the baseline\n", name.c_str(), rate, unit, rate / baseline->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
