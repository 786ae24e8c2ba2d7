// The benchmarks' common ending: each benchmark's rate (items per second) as
// a ratio of a baseline measured in the same run on the same machine, with
// any other figure a benchmark counted, so that a number reads the same on
// every machine.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      // Named without the window a benchmark may set ("/min_time:3.000").
      std::string name = run.benchmark_name();
      size_t window = name.find("/min_time:");
      if (window != std::string::npos) {
        size_t end = name.find('/', window + 1);
        name.erase(window, end == std::string::npos ? std::string::npos : end - window);
      }
      Figures& f = figures[name];
      for (const auto& [name, counter] : run.counters) {
        if (name == "items_per_second") f.rate = counter.value;
        else f.others[name] = counter.value;
      }
    }
  }
  struct Figures {
    double rate = 0;
    std::map<std::string, double> others;
  };
  std::map<std::string, Figures> figures;
};

// Runs the benchmarks asked for and prints every rate against the named
// baseline's; unit names what one item is ("transforms", "body-steps").
inline int RunWithRatios(int argc, char** argv, const char* baseline, const char* unit) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto base = reporter.figures.find(baseline);
  if (base == reporter.figures.end() || base->second.rate <= 0.0) {
    printf("%s did not run: no ratios\n", baseline);
  } else {
    for (const auto& [name, f] : reporter.figures) {
      if (name == baseline) continue;
      printf("%s: %.0f %s/s, %.4g x %s", name.c_str(), f.rate, unit, f.rate / base->second.rate, baseline);
      for (const auto& [counter, value] : f.others) printf(", %s %.2f", counter.c_str(), value);
      printf("\n");
    }
  }
  benchmark::Shutdown();
  return 0;
}
