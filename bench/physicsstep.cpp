// Body-steps per second of the physics list, each as a ratio against a fixed
// simple baseline measured in the same run (bench/springbaseline.h).
#include "bench/springbaseline.h"
#include "core/texts.h"
#include "race/raceinterface.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "tools/testing/physicsbodies.h"
#include "tools/testing/testutil.h"
#include "vehicle/physicslist.h"
#include "vehicle/vehicleglobals.h"

namespace {

ZVR_SPRING_BASELINE();

PhysicsObject* NewBox(float x, float y, float z) {
  PhysicsObject* box = new PhysicsObject;
  MakeBoxHull(box, 0.5f, 0.5f, 0.5f);
  box->InitBase(1, 1, nullptr);
  box->stiffness = 20000.0f;
  box->friction = 0.8f;
  box->damping = 300.0f;
  PlaceBody(box, 5.0f, Metres(x, y, z));
  return box;
}

void FreeBody(PhysicsObject* body) {
  body->FreePoints();
  delete body;
}

// 24 boxes sliding and resting on a flat ground surface.
void BM_BoxesOnFlatGround(benchmark::State& state) {
  BuildTrigTables();
  ResetTranslations();
  ResetVehicleGlobals();
  TempFolder folder;
  TrackObject* ground = new FlatGround(200.0f, 0.0f);
  CurrentWorld = MakeWorld(200.0f, 1, &ground);
  CurrentWorld->BuildMapSquares();
  PhysicsList list;
  PhysicsObject* boxes[24];
  for (int i = 0; i < 24; ++i) {
    boxes[i] = NewBox(3.0f * (float)(i % 6), 3.0f * (float)(i / 6), 0.5f + 0.1f * (float)(i % 3));
    boxes[i]->velocity = {0.5f * (float)(i % 5), 0.3f * (float)(i % 7), 0.0f};
    PhysicsList::Add(&list, boxes[i]);
  }
  PhysicsList::MakeCurrent(&list);
  for (auto _ : state) PhysicsList::Step(&list, 0);
  state.SetItemsProcessed(state.iterations() * 24);
  PhysicsList::ClearCurrent();
  for (PhysicsObject* box : boxes) FreeBody(box);
  delete CurrentWorld;
  CurrentWorld = nullptr;
}
BENCHMARK(BM_BoxesOnFlatGround);

// 64 cones resting in the object grid; two boxes plough through rows of
// them, waking some. Each iteration runs 100 steps of a fresh scene. The
// rate counts all 64 cones in every step; how many were awake says what that
// rate stands for: "awake_per_step" is the mean count of bodies the list
// stepped (the two boxes and the cones they woke), "cones_woken" the cones
// moved from their places by the end.
void BM_RestingBodiesWaking(benchmark::State& state) {
  BuildTrigTables();
  ResetTranslations();
  ResetVehicleGlobals();
  ResetRaceGlobals();
  TempFolder folder;
  RaceSession session = {};
  CurrentRaceSession = &session;
  const int steps = 100;
  int64_t awakeSteps = 0, woken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TrackObject* cones[64];
    for (int i = 0; i < 64; ++i) cones[i] = MakeCone(1.2f * (float)(i % 8), 1.2f * (float)(i / 8));
    CurrentWorld = MakeWorld(100.0f, 64, cones);
    CurrentWorld->BuildMovableObjects();
    PhysicsList list;
    PhysicsObject* movers[2] = {NewBox(-1.5f, 1.8f, 0.5f), NewBox(-1.5f, 6.6f, 0.5f)};
    for (PhysicsObject* mover : movers) PhysicsList::Add(&list, mover);
    PhysicsList::MakeCurrent(&list);
    state.ResumeTiming();
    for (int s = 1; s <= steps; ++s) {
      movers[0]->velocity.x = movers[1]->velocity.x = 3.0f;
      session.stepClock = (uint32_t)s;
      PhysicsList::Step(&list, 0);
      awakeSteps += list.count;
    }
    state.PauseTiming();
    for (int m = 0; m < CurrentWorld->movableCount; ++m) woken += CurrentWorld->movable[m]->displaced ? 1 : 0;
    PhysicsList::ClearCurrent();
    for (PhysicsObject* mover : movers) FreeBody(mover);
    delete CurrentWorld;
    CurrentWorld = nullptr;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * steps * 64);
  if (state.iterations() > 0) {
    state.counters["awake_per_step"] = (double)awakeSteps / (double)(state.iterations() * steps);
    state.counters["cones_woken"] = (double)woken / (double)state.iterations();
  }
  CurrentRaceSession = nullptr;
}
BENCHMARK(BM_RestingBodiesWaking)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWithBaselineRatios(argc, argv, "body-steps"); }
