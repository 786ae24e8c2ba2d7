// The AI drivers' share of a race step: 24 AI drivers' updates against one
// physics-list step of the same 24 kit cars on the test oval, as a ratio
// measured in the same run. Both run the same race from 400 steps after
// the start, every driver under way, each timing only its own half.
#include <cstdio>
#include <vector>

#include "bench/ratioreport.h"
#include "core/app.h"
#include "race/aidriver.h"
#include "state/gamestate.h"
#include "tools/testing/testoval.h"
#include "tools/testing/testutil.h"

namespace {

constexpr int CARS = 24;

// 24 AI drivers of mixed levels in mixed kit cars round the oval.
struct AiField {
  TempFolder folder;
  DrivingRig rig{true};
  std::vector<Car*> cars;
  bool ready = false;

  AiField() {
    AddTestOval(rig.world());
    GameState = GAME_RACING;
    RollingRandom = 0;
    RaceSession& session = rig.session();
    for (int i = 0; i < CARS; ++i) {
      Car* car = rig.AddCar(KIT_CLASS_TYPES[i % 5], 0.0f, 0.0f, 0.0f, PLAYER_AI_FLAGS);
      if (!car) return;
      PlaceOnOval(car, 6 * i);
      car->engine.Start();
      DriverSlot& slot = session.slots[session.slotCount - 1];
      slot.info.kind = PLAYER_LOCAL_AI;
      snprintf(slot.info.name, sizeof slot.info.name, "AI %d", i);
      snprintf(slot.setup.carName, sizeof slot.setup.carName, "%s", CarCodes[KIT_CLASS_TYPES[i % 5]]);
      session.skillLevel = (uint8_t)(i % 5);
      AIDriver* ai = session.CreateAiDriver(session.slotCount - 1);
      if (!ai) return;
      ai->Reset(0);
      cars.push_back(car);
    }
    for (int step = 0; step < 400; ++step) {
      session.StepAiDrivers();
      rig.Step();
    }
    ready = true;
  }
  ~AiField() {
    for (int i = 0; i < rig.session().slotCount; ++i) {
      delete rig.session().slots[i].ai;
      rig.session().slots[i].ai = nullptr;
    }
    GameState = GAME_MENUS;
  }
};

// One physics-list step of the 24 cars: the baseline.
void BM_PhysicsStep(benchmark::State& state) {
  AiField field;
  if (!field.ready) {
    state.SkipWithError("no car blocks");
    return;
  }
  RaceSession& session = field.rig.session();
  for (auto _ : state) {
    state.PauseTiming();
    session.StepAiDrivers();
    state.ResumeTiming();
    field.rig.Step();
  }
  state.SetItemsProcessed(state.iterations() * CARS);
}
BENCHMARK(BM_PhysicsStep);

// The 24 drivers' updates of one step; the cars move on between updates
// (not timed), so laps, replanning and the 128-step tests come round as in
// a race.
void BM_AiDriverUpdates(benchmark::State& state) {
  AiField field;
  if (!field.ready) {
    state.SkipWithError("no car blocks");
    return;
  }
  RaceSession& session = field.rig.session();
  for (auto _ : state) {
    session.StepAiDrivers();
    state.PauseTiming();
    field.rig.Step();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * CARS);
}
BENCHMARK(BM_AiDriverUpdates);

}  // namespace

int main(int argc, char** argv) { return RunWithRatios(argc, argv, "BM_PhysicsStep", "car-steps"); }
