// Car-steps per second of 1, 4, 10 and 24 kit cars of mixed classes driving
// round the test oval in full mode, following its path and timed on it, in
// a race session so that the wake pass runs; each as a ratio against the
// spring-point baseline measured in the same run (bench/springbaseline.h),
// with the processor milliseconds per car per simulated second (100
// car-steps). The cars of a size are set going once, brought up to their
// driving speed before any step is timed, and go on from run to run, so that
// every run times the same kind of driving; each runs for at least five
// seconds of processor time, so that runs on a busy machine agree.
#include <ctime>
#include <vector>

#include "bench/springbaseline.h"
#include "tools/testing/testoval.h"

namespace {

constexpr double MIN_SECONDS = 5.0;
// Steps before the timing: off the line and round to a steady speed.
constexpr int WARM_UP_STEPS = 1500;

BENCHMARK(SpringPointBaseline)->Name("BM_Baseline")->MinTime(MIN_SECONDS);

// The cars of one size on the oval, kept from one run of the benchmark to
// the next (the library calls it several times in a row).
struct OvalRun {
  DrivingRig rig{true};
  std::vector<Car*> cars;
  std::vector<OvalDriver> drivers;
  int step = 0;
  bool ready = false;

  explicit OvalRun(int count) {
    AddTestOval(rig.world());
    for (int i = 0; i < count; ++i) {
      Car* car = rig.AddCar(KIT_CLASS_TYPES[i % 5], 6.0f * (float)(i % 6), 12.0f * (float)(i / 6));
      if (!car) return;
      PlaceOnOval(car, 6 * i);
      car->engine.Start();
      cars.push_back(car);
    }
    drivers.resize((size_t)count);
    ready = true;
    for (int i = 0; i < WARM_UP_STEPS; ++i) Drive();
  }
  void Drive() {
    for (size_t i = 0; i < cars.size(); ++i) drivers[i].Drive(cars[i], step);
    rig.Step();
    ++step;
  }
};

OvalRun* KeptRun(int count) {
  static OvalRun* run = nullptr;
  static int keptCount = -1;
  if (!run || keptCount != count) {
    delete run;
    run = nullptr;
    run = new OvalRun(count);
    keptCount = count;
  }
  return run;
}

void BM_CarSteps(benchmark::State& state) {
  const int count = (int)state.range(0);
  OvalRun& run = *KeptRun(count);
  if (!run.ready) {
    state.SkipWithError("no car blocks");
    return;
  }
  clock_t start = clock();
  int64_t steps = 0;
  for (auto _ : state) {
    run.Drive();
    ++steps;
  }
  double seconds = (double)(clock() - start) / CLOCKS_PER_SEC;
  state.SetItemsProcessed(state.iterations() * count);
  if (steps > 0)
    state.counters["cpu_ms_per_car_second"] = seconds * 1000.0 / ((double)steps * count) * 100.0;
}
BENCHMARK(BM_CarSteps)->Arg(1)->Arg(4)->Arg(10)->Arg(24)->MinTime(MIN_SECONDS);

}  // namespace

int main(int argc, char** argv) { return RunWithBaselineRatios(argc, argv, "car-steps"); }
