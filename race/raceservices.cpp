#include "race/raceservices.h"

#include <cstring>

#include "core/colourtext.h"
#include "core/config.h"
#include "net/session.h"
#include "race/gamestate.h"
#include "race/racesession.h"
#include "race/raceview.h"
#include "race/spr.h"
#include "vehicle/car.h"
#include "vehicle/carloader.h"
#include "vehicle/physicslist.h"
#include "vehicle/vehicleglobals.h"
#include "world/layout.h"
#include "world/world.h"

// The view's cars, the physics list and the results due come with the race
// controls work; until then leaving takes the car out of the physics
// list and releases it.
void RemoveRaceCar(DriverSlot* slot) {
  if (!slot || !slot->car) return;
  if (CurrentPhysicsList) PhysicsList::Remove(CurrentPhysicsList, slot->car);
  delete slot->car;
  slot->car = nullptr;
}

int SpReplayRecording = 0;

void StopSpReplayRecording() {
  if (SpReplayRecording) SprStop();
}

int ReplayOutOfSync = 0;

void MarkReplayOutOfSync() {
  ReplayOutOfSync = 1;
  if (CurrentRaceView) CurrentRaceView->ReplayOutOfSync = 1;
}

void (*CheckpointWatcher)(int point, Car* car, int lineFlag) = nullptr;

void CarPassesCheckpoint(int point, Car* car, int lineFlag) {
  if (!car) return;
  if (CheckpointWatcher) CheckpointWatcher(point, car, lineFlag);
  // A car driven elsewhere is timed by its owner's timing packets: here only
  // a finish line it crosses with every checkpoint passed counts its lap.
  if (car->remote) {
    int checkpoints = CurrentWorld ? CurrentWorld->CheckpointCount() : 0;
    if (lineFlag && point == 1 && car->nextTimingPoint == checkpoints + 1) ++car->lapsDone;
    return;
  }
  if (car->finished) {
    if (point == 1) ++car->finishCrossings;
    return;
  }
  if (!car->PassTimingPoint(point) || !Config.checkpointText) return;
  if (LessonState && LayoutHasStart() && car != LessonWatchedCar) return;
  car->StartTimingDisplay();
}

void LeaveRaceView() {
  if (CurrentRaceView) RaceView::Stop(CurrentRaceView);
}

// Replays play back with the replay work: until then there is none to
// restart.
void InstantReplay() {}

const char* SessionWord() {
  RaceSession* session = CurrentRaceSession;
  if (!session || session->raceLengthCode == 0) return "practice session";
  return SessionType == 2 ? "qualifying" : "race";
}

// The telemetry output comes with the telemetry work: the name is dropped.
void RequestLapDataOutput(const char* name) { (void)name; }
// Placing the car on the grid or in the pits comes with the race view's
// car work; until then the car is loaded from the slot's block and joins
// the physics list where it was built.
int AddRaceCar(DriverSlot* slot) {
  if (!slot) return 0;
  if (slot->car) return 1;
  char plate[9] = {};
  memcpy(plate, slot->info.plate, 8);
  char helmet[17] = {};
  memcpy(helmet, slot->info.helmetName, 16);
  Car* car = new Car();
  if (!LoadCar(car, slot->setup.carName, 0, slot->info.figure, -1, &slot->setup.setup, -1, &slot->setup.colours, 0,
               plate, 0, helmet, slot->info.helmetExists)) {
    car->Release();
    delete car;
    return 0;
  }
  car->remote = slot->info.connectionIndex != OwnConnectionIndex;
  slot->car = car;
  if (CurrentPhysicsList) PhysicsList::Add(CurrentPhysicsList, car);
  return 1;
}


// The pit and track moves of a car come with the race view's car work:
// until then the car only changes hands.
void OwnCarToPits(DriverSlot* slot) {
  if (slot && slot->car) slot->car->remote = 1;
}

void OwnCarOnTrack(DriverSlot* slot) {
  if (slot && slot->car) slot->car->remote = 0;
}
