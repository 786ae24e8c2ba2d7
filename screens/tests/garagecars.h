// The kit's cars for the garage's tests: the start-up tables and the body
// models a car load needs.
#pragma once

#include "core/fixedmath.h"
#include "tools/datakit/kitcars.h"
#include "vehicle/carclass.h"
#include "vehicle/vehicleglobals.h"

inline void PrepareKitCars() {
  BuildTrigTables();
  ResetIdentityFrame();
  ResetVehicleGlobals();
  InitCarClassTable();
  LoadKitBodyObjects();
}

inline void ReleaseKitCars() { FreeKitBodyObjects(); }
