/*
 * Works out the limits a car's setup must stay within. Tyre types follow the car's class, while
 * pressures and ride heights spread around the values of the first built-in setup. Brake torque,
 * springs, dampers and anti-roll bars instead scale with StaticLoad, an estimate of the weight
 * with occupants plus the downforce at top speed. The car's mass, aero elements, engine power,
 * drivetrain efficiency and axle parts therefore have to be filled in before these ranges are
 * asked for.
 */
#include "vehicle/setupranges.h"

#include <cmath>

#include "core/detmath.h"
#include "core/fixedmath.h"
#include "vehicle/car.h"
#include "vehicle/carsetup.h"
#include "world/world.h"

namespace {

constexpr float OCCUPANT_MASS = 70.0f;            // kg
constexpr float MAX_RIDE_HEIGHT_CHANGE = 0.08f;    // m either way

// The car's first built-in setup; a car without one is taken as all zero.
const CarSetup& FirstBuiltInSetup(const Car* car) {
  // Static, because a reference to it is returned and has to outlive the call.
  static const CarSetup none = {};
  return car->builtInSetupCount > 0 && car->builtInSetups ? car->builtInSetups[0].Setup : none;
}

// Whatever is not 1 counts as the rear axle, so the index cannot leave the two axle entries.
int AxleIndex(int axle) { return axle == 1 ? 1 : 0; }

}  // namespace

void TyreTypeRange(const Car* car, int* lowest, int* highest) {
  switch (car->carClass) {
    case 0:
      *lowest = 0;
      *highest = 7;
      break;
    case 2:
      *lowest = 5;
      *highest = 7;
      break;
    case 4: {
      int rear = FirstBuiltInSetup(car).Axle[0].TyreType;
      *lowest = rear - 1;
      *highest = rear + 1;
      break;
    }
    case 5:
      *lowest = 1;
      *highest = 3;
      break;
    case 6: case 7: case 8: case 9: case 10: case 11:
      *lowest = 0;
      *highest = 2;
      break;
    default:
      *lowest = 4;
      *highest = 7;
      break;
  }
}

void TyrePressureRange(const Car* car, int axle, int* lowest, int* highest) {
  float p = (float)FirstBuiltInSetup(car).Axle[AxleIndex(axle)].PressureLeft;
  *lowest = RoundToInt((double)(p * 0.5f));
  *highest = RoundToInt((double)(p * 1.5f));
}

void RideHeightReductionRange(const Car* car, int axle, float* lowest, float* highest) {
  int a = AxleIndex(axle);
  float built = FirstBuiltInSetup(car).Axle[a].RideHeightReduction;
  // The distance is taken without its sign, so the range stays centred on the built-in value and
  // lowest never exceeds highest. With 0.02 built in and a travel of 0.07 the change is 0.05,
  // giving -0.03 to 0.07.
  float change = fabsf(car->axleParts[a].referenceTravel - built);
  if (change > MAX_RIDE_HEIGHT_CHANGE) change = MAX_RIDE_HEIGHT_CHANGE;
  *lowest = built - change;
  *highest = built + change;
}

void Car::PassengerSeats(int* front, int* rear) const {
  *front = (definitionFlags & DEFINITION_FRONT_PASSENGER) && fabsf(driverPosition.x) > 0.2f ? 1 : 0;
  *rear = (definitionFlags & DEFINITION_REAR_SEATS) ? 1 : 0;
}

float Car::StaticLoad() const {
  int front, rear;
  PassengerSeats(&front, &rear);
  float occupants = front ? 5.0f : 2.0f;
  float gravity = CurrentWorld ? CurrentWorld->gravity : -9.81f;
  float drag = 0.0f, lift = 0.0f;
  for (const AeroElement& element : aero) {
    // Only elements with bit 0 set count towards the sums.
    if (!(element.flags & 1)) continue;
    drag += element.definitionDrag;
    lift += element.definitionLift;
  }
  // The estimated top speed, where drag eats the power. A car without drag
  // has no such speed and is given no downforce.
  float topSpeed = 0.0f;
  // Drag power grows with the cube of speed, hence the cube root: 0.9 x 100000 / 0.5 = 180000
  // gives about 56.5 m/s. The result is squared below for the downforce.
  if (drag > 0.0f) topSpeed = (float)DetCbrt((double)(drivetrainEfficiency * engine.maxPower / drag));
  // Gravity and downforce are both negative here, so the leading minus turns their sum into a
  // positive load.
  return -((OCCUPANT_MASS * occupants + mass) * gravity + topSpeed * topSpeed * lift);
}

void BrakeTorqueRange(const Car* car, float* lowest, float* highest) {
  float most = car->StaticLoad() * car->axleParts[1].tyreRadius * 0.41f;
  *highest = most;
  *lowest = 0.24f * most;
}

void SuspensionRanges(const Car* car, float* stiffnessLowest, float* stiffnessHighest, float* dampingLowest,
                      float* dampingHighest, float* antiRollHighest) {
  // The highest stiffness and damping are rounded up first, and the other limits derive from the
  // rounded figures. A load of 15009 N gives 165099, rounded to 170000, so the lowest stiffness is
  // 17000.
  float load = car->StaticLoad();
  *stiffnessHighest = NextMultipleAbove(11.0f * load, 10000.0f);
  *stiffnessLowest = 0.1f * *stiffnessHighest;
  *dampingHighest = NextMultipleAbove(1.1f * load, 1000.0f);
  *dampingLowest = 0.1f * *dampingHighest;
  *antiRollHighest = NextMultipleAbove(0.666f * *stiffnessHighest, 10000.0f);
}

float NextMultipleAbove(float value, float step) { return step * (truncf(value / step) + 1.0f); }
