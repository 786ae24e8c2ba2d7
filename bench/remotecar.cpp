// Re-simulated car-steps per second of 23 remote kit cars on the test oval,
// each corrected every frame by a position record 3 steps old, beside one
// local car; as a ratio against the spring-point baseline measured in the
// same run (bench/springbaseline.h).
#include "bench/springbaseline.h"
#include "core/config.h"
#include "tools/testing/posrecord.h"
#include "tools/testing/testoval.h"

namespace {

ZVR_SPRING_BASELINE();

constexpr int REMOTE_CARS = 23;
constexpr int RECORD_AGE = 3;

void BM_RemoteCorrections(benchmark::State& state) {
  DrivingRig rig(true);
  AddTestOval(rig.world());
  Config.mpSpeedupOpt = 0;   // every remote car simulated in full
  Car* local = rig.AddCar(KIT_CLASS_TYPES[0]);
  std::vector<Car*> remotes;
  for (int i = 0; i < REMOTE_CARS; ++i) {
    Car* car = rig.AddCar(KIT_CLASS_TYPES[i % 5]);
    if (!car || !local) {
      state.SkipWithError("no car blocks");
      return;
    }
    PlaceOnOval(car, 6 * i + 3);
    car->Freeze();
    car->remoteState = 0;
    car->placedFlag = 1;
    remotes.push_back(car);
  }
  PlaceOnOval(local, 0);
  for (int i = 0; i < 100; ++i) rig.Step();
  int64_t corrections = 0;
  for (auto _ : state) {
    for (Car* car : remotes) {
      // What its owner saw 3 steps ago: a little ahead, moving on.
      Record record(car);
      record.Move({0.0f, 0.2f, 0.0f});
      record.Speed({0.0f, 5.0f, 0.0f});
      car->ApplyPosPacket(record.b, car->stepCounter - RECORD_AGE, 0);
      ++corrections;
    }
    rig.Step();
  }
  state.SetItemsProcessed(corrections * RECORD_AGE);
}
BENCHMARK(BM_RemoteCorrections);

}  // namespace

int main(int argc, char** argv) { return RunWithBaselineRatios(argc, argv, "re-simulated car-steps"); }
