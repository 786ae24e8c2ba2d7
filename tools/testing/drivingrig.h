// Kit cars driving on a flat ground of road surface kind 0, 10 km across,
// in a test world without wind whose start lights are at "go": the cars are
// read from the built-in definition blocks, placed at rest, fuelled, their
// engines started, and stepped by a physics list (in a race session when
// asked, so that the wake pass runs). For tests and benchmarks.
#pragma once
#include <cstring>
#include <vector>

#include "core/cartables.h"
#include "core/datafile.h"
#include "core/fixedmath.h"
#include "core/texts.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "tools/datakit/kitcars.h"
#include "tools/testing/physicsbodies.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carloader.h"
#include "vehicle/griptables.h"
#include "vehicle/physicslist.h"
#include "vehicle/vehicleglobals.h"
#include "core/response.h"

// A new car read from kit car type's built-in definition block, its race
// state reset and the player options applied; null when the block is missing
// or refused. A driver figure index seats that driver (-1: none).
inline Car* ReadKitCar(int type, uint32_t options, int driverFigure = -1) {
  const uint8_t* block = nullptr;
  uint32_t size = 0;
  GetCarDefinitionBlock(type, &block, &size);
  if (!block || size < 8) return nullptr;
  DataFile stream;
  int headerByte = 0, version = 0;
  if (!stream.OpenMemory(block, &headerByte, &version, size)) return nullptr;
  Car* car = new Car;
  if (!ReadCarDefinition(car, &stream, version, "", options, driverFigure, 0, nullptr, 0, nullptr, 0, "ZVR 01", 0)) {
    delete car;
    return nullptr;
  }
  stream.Close();
  car->ResetRaceState();
  car->ApplyPlayerOptions(options);
  return car;
}

// One kit car type of each class row, in the order small formula, saloon,
// touring, GT, formula.
constexpr int KIT_CLASS_TYPES[5] = {7, 0, 2, 12, 11};

class DrivingRig {
 public:
  explicit DrivingRig(bool raceSession = false) {
    BuildTrigTables();
    ResetIdentityFrame();
    ResetTranslations();
    ResetVehicleGlobals();
    ResetGameState();
    InitCarClassTable();
    BuildResponseTables();
    InitGripTable();
    LoadKitBodyObjects();
    TrackObject* ground = new FlatGround(5000.0f, 0.0f, 0);
    world_ = MakeWorld(5000.0f, 1, &ground);
    world_->BuildMapSquares();
    world_->startLightState = 4;
    CurrentWorld = world_;
    memset(static_cast<void*>(&session_), 0, sizeof session_);   // a bare record, not the setup defaults
    if (raceSession) CurrentRaceSession = &session_;
    PhysicsList::MakeCurrent(&list_);
  }
  ~DrivingRig() {
    PhysicsList::ClearCurrent();
    for (Car* car : cars_) delete car;
    CurrentRaceSession = nullptr;
    CurrentWorld = nullptr;
    delete world_;
    FreeKitBodyObjects();
  }
  DrivingRig(const DrivingRig&) = delete;
  DrivingRig& operator=(const DrivingRig&) = delete;

  // Reads kit car type into a new car at (x, y) facing the heading, at
  // rest, with that driver figure seated (-1: none); null when its block is
  // missing or refused.
  Car* AddCar(int type, float x = 0.0f, float y = 0.0f, float heading = 0.0f, uint32_t options = 0x0200,
              int driverFigure = -1) {
    Car* car = ReadKitCar(type, options, driverFigure);
    if (!car) return nullptr;
    cars_.push_back(car);
    car->position = Metres(x, y, 0.0f);
    car->ResetAtPosition(heading, 0, 0);
    car->fuel = car->fuelCapacity > 0.0f ? car->fuelCapacity * 0.5f : 40.0f;
    car->engine.Start();
    PhysicsList::Add(&list_, car);
    if (session_.slotCount < MAX_DRIVER_SLOTS) {
      DriverSlot& slot = session_.slots[session_.slotCount++];
      slot.car = car;
      slot.info.playerId = (uint8_t)session_.slotCount;
    }
    return car;
  }

  void Step() {
    ++session_.stepClock;
    PhysicsList::Step(&list_, 0);
  }

  World* world() { return world_; }
  RaceSession& session() { return session_; }
  PhysicsList& list() { return list_; }

 private:
  World* world_ = nullptr;
  RaceSession session_;
  PhysicsList list_;
  std::vector<Car*> cars_;
};

// Metres per second from km/h.
inline float Kmh(float kmh) { return kmh / 3.6f; }
