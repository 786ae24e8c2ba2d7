// The car classes: limits and defaults that a car definition does not carry
// (engine size and constants, gear counts, drivetrain, refuelling, the fuel
// tank factor, a few behaviour flags), and the ranges within which a car's
// setup may be chosen.
//
// The table is also a format shared with Tunebench, which reads and writes
// it inside a running ZVR: one writable array of 12 records of exactly 64
// bytes, little-endian, under the symbol "CarClassTable" (exported in the
// program's dynamic symbol table, so a stripped program keeps it). Every
// reader takes the values afresh through ReadCarClass, so an edit applies
// to the next build of a car.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int CAR_CLASS_COUNT = 12;

enum Drivetrains {
  DRIVE_NONE = 0,
  DRIVE_REAR = 1,
  DRIVE_FRONT = 2,
  DRIVE_ALL = 3,
  DRIVE_OF_DEFINITION = 4,   // the car definition's own drive type
};

struct CarClass {
  // Where the record holds the class name, this program keeps a tag that
  // Tunebench can check: the bytes 'C', 'L', the class number, 0 (see
  // CarClassNameTag); the names are in CarClassNames.
  uint32_t Name;
  float Weight;                  // each wheel's brake mass as a fraction of the engine's
  int32_t Drivetrain;            // DRIVE_...
  uint8_t FixedRearGeometry;     // 1: the rear axle's setup is fixed
  uint8_t BrakeBalanceAdjustable;// 0: all braking on the rear axle
  uint8_t GearsMin;              // gear positions, reverse and neutral included
  uint8_t GearsMax;
  uint8_t RacingKart;            // the engine fires once a revolution
  uint8_t ShiftRule;             // 1: neutral lies between first and second
  uint8_t CylindersMin;
  uint8_t CylindersMax;
  float DisplacementMin;         // cubic centimetres
  float DisplacementMax;
  float Redline;                 // rev-limit factor
  float EngineSizeFactorA;
  float EngineSizeFactorB;
  float Power;
  float PowerbandWidth;
  float TimeToRev;
  float RefuelRate;              // litres a second in a pit stop
  float FuelTankFactor;          // when the definition gives no fuel capacity
  float Idle;                    // rad/s; 0 for engines without an idle speed
};

static_assert(sizeof(CarClass) == 64);
static_assert(offsetof(CarClass, Name) == 0);
static_assert(offsetof(CarClass, Weight) == 4);
static_assert(offsetof(CarClass, Drivetrain) == 8);
static_assert(offsetof(CarClass, FixedRearGeometry) == 12);
static_assert(offsetof(CarClass, BrakeBalanceAdjustable) == 13);
static_assert(offsetof(CarClass, GearsMin) == 14);
static_assert(offsetof(CarClass, GearsMax) == 15);
static_assert(offsetof(CarClass, RacingKart) == 16);
static_assert(offsetof(CarClass, ShiftRule) == 17);
static_assert(offsetof(CarClass, CylindersMin) == 18);
static_assert(offsetof(CarClass, CylindersMax) == 19);
static_assert(offsetof(CarClass, DisplacementMin) == 20);
static_assert(offsetof(CarClass, DisplacementMax) == 24);
static_assert(offsetof(CarClass, Redline) == 28);
static_assert(offsetof(CarClass, EngineSizeFactorA) == 32);
static_assert(offsetof(CarClass, EngineSizeFactorB) == 36);
static_assert(offsetof(CarClass, Power) == 40);
static_assert(offsetof(CarClass, PowerbandWidth) == 44);
static_assert(offsetof(CarClass, TimeToRev) == 48);
static_assert(offsetof(CarClass, RefuelRate) == 52);
static_assert(offsetof(CarClass, FuelTankFactor) == 56);
static_assert(offsetof(CarClass, Idle) == 60);

// The table. Record 0 is static data; InitCarClassTable fills 1..11.
extern "C" CarClass CarClassTable[CAR_CLASS_COUNT];
static_assert(sizeof(CarClassTable) == 768);

extern const char* const CarClassNames[CAR_CLASS_COUNT];

constexpr uint32_t CarClassNameTag(int number) { return 0x4C43u | ((uint32_t)(number & 0xFF) << 16); }

// Record 0 as the program image holds it.
constexpr CarClass BIKE_CLASS = {CarClassNameTag(0), 0.15f, DRIVE_REAR, 0, 1, 3, 8, 0, 1, 1, 6,
                                 100.0f, 2000.0f, 1.6f, 1.417e-10f, 6e-07f, 0.143f, 0.55f, 0.2f,
                                 2.0f, 1.0f, 104.71f};

// Highest gear positions a gearbox holds: six gears, reverse and neutral.
constexpr int MAX_GEAR_POSITIONS = 8;
constexpr int MIN_GEAR_POSITIONS = 3;

// Fills records 1..11; once at start-up, before the first car is loaded.
void InitCarClassTable();
// Record 0 as the image holds it, records 1..11 zero, as before start-up.
void ResetCarClassTable();

// A copy of class record number (0..11) as the car build and the engine
// read it: values written from outside are kept, except where they would
// break the program: gear positions within 3..8 and the highest not below
// the lowest, at least one cylinder and the highest not below the lowest,
// a displacement of at least 1 cc and the highest not below the lowest, a
// drive type outside 0..4 read as 4 (the definition's own).
CarClass ReadCarClass(int number);
