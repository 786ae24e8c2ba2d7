// Tyre contact evaluations per second, full mode (one a sub-step) and
// simple mode (one a step), each as a ratio against the spring-point
// baseline measured in the same run (bench/springbaseline.h).
#include "bench/springbaseline.h"
#include "tools/testing/tyrerig.h"

namespace {

ZVR_SPRING_BASELINE();

// A rolling, lightly braked wheel on tarmac, settled first.
void Evaluate(benchmark::State& state, bool full) {
  TyreRig::Prepare();
  TyreRig rig;
  rig.Run(2000, true);
  rig.velocity = {0.5f, 20.0f, 0};
  rig.RollWithBody();
  rig.brake = 200.0f;
  rig.drive = 150.0f;
  for (auto _ : state) {
    rig.Step(full);
    benchmark::DoNotOptimize(rig.wheel.wheelForce);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FullModeContact(benchmark::State& state) { Evaluate(state, true); }
void BM_SimpleModeContact(benchmark::State& state) { Evaluate(state, false); }
BENCHMARK(BM_FullModeContact);
BENCHMARK(BM_SimpleModeContact);

}  // namespace

int main(int argc, char** argv) { return RunWithBaselineRatios(argc, argv, "evaluations"); }
