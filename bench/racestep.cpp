// Race steps per second of 1, 4, 10 and 24 cars in a race through the race
// view (one 10 ms frame a step: the frame's upkeep, the AI drivers, the race
// step with the world, the race order and the lap timing), each as a ratio
// against the spring-point baseline (bench/springbaseline.h) and against the
// physics list stepping the same cars alone, all measured in the same run,
// with the processor milliseconds per car per simulated second (100 steps).
// The cars are kit saloons on the kit's default track, loaded as the program
// loads it. Each race is set up once and goes on from run to run, and each
// benchmark runs for at least three seconds of processor time, so that runs
// on a busy machine agree.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include "bench/ratioreport.h"
#include "bench/springbaseline.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/texts.h"
#include "core/colours.h"
#include "tools/testing/racerig.h"
#include "tools/testing/testutil.h"

namespace {

constexpr double MIN_SECONDS = 3.0;

BENCHMARK(SpringPointBaseline)->Name("BM_Baseline")->MinTime(MIN_SECONDS);

// A long race under way: past the lights, the cars moving.
struct RunningRace {
  TempFolder folder;
  RaceRig* rig = nullptr;
  explicit RunningRace(int cars) {
    ResetTranslations();
    BuildCrcTable();
    SetConfigDefaults();
    ResetPlayerProfile();
    ResetMessageLines();
    InitNamedColours();
    World* track = LoadKitTrack(0, folder.path() + "/data");
    if (!track) return;
    rig = new RaceRig(cars, 100, 5.5f, KIT_CLASS_TYPES[1], track);
    rig->Create();
    rig->Frame(750);
    for (int i = 0; i < 800; ++i) rig->Frame(10);
  }
  ~RunningRace() { delete rig; }
};

// The race of a benchmark and size, made on its first run and kept for the
// later ones (the benchmark library calls a benchmark several times in a
// row). One race at a time: a race is the program's current one.
RunningRace* KeptRace(int kind, int cars) {
  static RunningRace* race = nullptr;
  static int keptKind = -1, keptCars = -1;
  if (!race || kind != keptKind || cars != keptCars) {
    delete race;
    race = nullptr;
    race = new RunningRace(cars);
    keptKind = kind;
    keptCars = cars;
  }
  return race;
}

void Finish(benchmark::State& state, clock_t start, int64_t steps, int cars) {
  double seconds = (double)(clock() - start) / CLOCKS_PER_SEC;
  state.SetItemsProcessed(steps);
  if (steps > 0) state.counters["cpu_ms_per_car_second"] = seconds * 1000.0 / ((double)steps * cars) * 100.0;
}

void BM_RaceSteps(benchmark::State& state) {
  const int cars = (int)state.range(0);
  RunningRace& race = *KeptRace(0, cars);
  if (!race.rig || !CurrentRaceView || race.rig->session()->slots[0].car == nullptr) {
    state.SkipWithError("the race did not start");
    return;
  }
  clock_t start = clock();
  int64_t steps = 0;
  for (auto _ : state) {
    race.rig->Frame(10);
    ++steps;
  }
  Finish(state, start, steps, cars);
}
BENCHMARK(BM_RaceSteps)->Arg(1)->Arg(4)->Arg(10)->Arg(24)->MinTime(MIN_SECONDS);

void BM_PhysicsListAlone(benchmark::State& state) {
  const int cars = (int)state.range(0);
  RunningRace& race = *KeptRace(1, cars);
  if (!race.rig || !CurrentRaceView || race.rig->session()->slots[0].car == nullptr) {
    state.SkipWithError("the race did not start");
    return;
  }
  PhysicsList* list = &CurrentRaceView->Physics;
  RaceSession* session = race.rig->session();
  clock_t start = clock();
  int64_t steps = 0;
  for (auto _ : state) {
    PhysicsList::Step(list, 1);
    ++session->stepClock;
    ++steps;
  }
  Finish(state, start, steps, cars);
}
BENCHMARK(BM_PhysicsListAlone)->Arg(1)->Arg(4)->Arg(10)->Arg(24)->MinTime(MIN_SECONDS);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto base = reporter.figures.find("BM_Baseline");
  double baseline = base != reporter.figures.end() ? base->second.rate : 0.0;
  for (const char* n : {"1", "4", "10", "24"}) {
    auto race = reporter.figures.find(std::string("BM_RaceSteps/") + n);
    auto alone = reporter.figures.find(std::string("BM_PhysicsListAlone/") + n);
    if (race == reporter.figures.end()) continue;
    printf("%s cars: %.0f race steps/s", n, race->second.rate);
    if (baseline > 0.0) printf(", %.4g x BM_Baseline", race->second.rate / baseline);
    if (alone != reporter.figures.end() && alone->second.rate > 0.0)
      printf(", %.4g x the physics list alone (%.0f steps/s)", race->second.rate / alone->second.rate,
             alone->second.rate);
    printf("; cpu ms per car second %.2f\n", race->second.others["cpu_ms_per_car_second"]);
  }
  benchmark::Shutdown();
  return 0;
}
