// Car-steps per second of 1, 4, 10 and 24 kit cars of mixed classes driving
// round the test oval in full mode, following its path and timed on it, in
// a race session so that the wake pass runs; each as a ratio against the spring-point baseline
// measured in the same run (bench/springbaseline.h), with the processor
// milliseconds per car per simulated second (100 car-steps). Each runs for
// at least three seconds of processor time, so that runs on a busy machine
// agree.
#include <ctime>

#include "bench/springbaseline.h"
#include "tools/testing/testoval.h"

namespace {

constexpr double MIN_SECONDS = 3.0;

BENCHMARK(SpringPointBaseline)->Name("BM_Baseline")->MinTime(MIN_SECONDS);

void BM_CarSteps(benchmark::State& state) {
  const int count = (int)state.range(0);
  DrivingRig rig(true);
  AddTestOval(rig.world());
  std::vector<Car*> cars;
  for (int i = 0; i < count; ++i) {
    Car* car = rig.AddCar(KIT_CLASS_TYPES[i % 5], 6.0f * (float)(i % 6), 12.0f * (float)(i / 6));
    if (!car) {
      state.SkipWithError("no car blocks");
      return;
    }
    PlaceOnOval(car, 6 * i);
    car->engine.Start();
    cars.push_back(car);
  }
  std::vector<OvalDriver> drivers((size_t)count);
  // Under way in first gear before the timing starts.
  int step = 0;
  auto drive = [&] {
    for (int i = 0; i < count; ++i) drivers[(size_t)i].Drive(cars[(size_t)i], step);
    rig.Step();
    ++step;
  };
  for (int i = 0; i < 200; ++i) drive();
  clock_t start = clock();
  int64_t steps = 0;
  for (auto _ : state) {
    drive();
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
