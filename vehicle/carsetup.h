// A car setup: the player's tuning of one car (brakes, wings, steering,
// differentials, gears, tyres, suspension, passengers) in 120 bytes. The
// same little-endian layout lives in memory, in setup files after the
// header, in car definitions as their built-in setups and in packets, so
// its size and offsets are fixed. Axle 0 is the rear axle, 1 the front.
//
// Setup files are data\settings\<car>_<name>.set ("QZSETT", version 250):
// the header, then a 124-byte body (a format byte and three zero bytes,
// then the record field by field).
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

struct DataFile;

static_assert(std::endian::native == std::endian::little, "records are kept little-endian in memory");

enum DiffTypes {
  DIFF_OPEN = 0,
  DIFF_LOCKED = 1,
  DIFF_VISCOUS = 2,
  DIFF_CLUTCH_PACK = 3,
};

enum SetupFlags {
  SETUP_SYMMETRIC = 1,   // both sides take the left camber and pressure
};

struct AxleSetup {
  float RideHeightReduction;   // m off the suspension's reference travel
  float Stiffness;             // N/m
  float BumpDamping;           // N s/m
  float ReboundDamping;        // N s/m
  float AntiRoll;              // N/m
  float AxleSpare;             // unused; written as 0
  uint8_t ToeIn;               // tenths of a degree + 9: 0 is -0.9, 18 is +0.9
  uint8_t Caster;              // tenths of a degree
  uint8_t TyreType;            // 0..7
  uint8_t Reserved27;
  uint8_t CamberLeft;          // tenths of a degree + 45: 0 is -4.5, 90 is +4.5
  uint8_t CamberRight;
  uint8_t Reserved30[2];
  uint8_t DiffType;            // DIFF_...
  uint8_t ViscousTorque;       // shown as Nms/rad
  uint8_t LockingPower;        // percent
  uint8_t LockingCoast;        // percent
  uint16_t PressureLeft;       // kPa
  uint16_t PressureRight;      // kPa
};

struct CarSetup {
  uint8_t Flags;               // SETUP_...; other bits kept
  uint8_t Spare[3];            // carried as read
  float BrakeTorque;           // N m per wheel
  uint8_t RearWing;            // degrees
  uint8_t FrontWing;
  uint8_t Reserved10[2];
  uint8_t MaxLock;             // degrees
  uint8_t ParallelSteer;       // percent
  uint8_t BrakeBalance;        // percent on the front axle
  uint8_t Reserved15;
  uint8_t CentreDiff;          // 0 open, 1 viscous
  uint8_t CentreViscous;
  uint8_t Reserved18;
  uint8_t FrontTorqueSplit;    // percent to the front axle
  uint16_t Reserved20;
  uint16_t FinalDrive;         // ratio 0.5 + 7 x value / 65535
  uint16_t GearRatio[6];       // first to sixth gear, the same encoding
  uint8_t Passengers;          // four 2-bit seats from the lowest bits: front, rear left, middle, right
  uint8_t ConfigOption;        // the car's named option in use
  uint8_t Reserved38[2];
  AxleSetup Axle[2];           // rear, front

  // Clamps every field into its range (reserved bytes to 0), then makes
  // the tyres symmetric when the flag asks for it.
  void Validate();
  // Both axles: the left camber and pressure onto the right.
  void MakeSymmetric();
  // 1 when any of the 120 bytes differ.
  int Differs(const CarSetup& other) const;
  // Writes the current body (format byte 2).
  void WriteBody(DataFile* stream) const;
  // Reads a body of a file of the version into the record and validates it.
  // Fields that the version does not hold keep what the record held. 0 when
  // the body's format is later than this program knows, or the stream ran
  // out: the record is then incomplete and must not be used.
  int ReadBody(DataFile* stream, int version);
  // Writes the setup file (through a temporary file beside it). 1 on
  // success; on failure "Could not create file :" and the path are shown.
  int Save(const char* path) const;
  // Reads a setup file into the record. 0 when it cannot be used, with the
  // reason shown as a message line; the record is then unchanged.
  int Load(const char* path);
};

static_assert(sizeof(AxleSetup) == 40);
static_assert(offsetof(AxleSetup, RideHeightReduction) == 0);
static_assert(offsetof(AxleSetup, Stiffness) == 4);
static_assert(offsetof(AxleSetup, BumpDamping) == 8);
static_assert(offsetof(AxleSetup, ReboundDamping) == 12);
static_assert(offsetof(AxleSetup, AntiRoll) == 16);
static_assert(offsetof(AxleSetup, AxleSpare) == 20);
static_assert(offsetof(AxleSetup, ToeIn) == 24);
static_assert(offsetof(AxleSetup, Caster) == 25);
static_assert(offsetof(AxleSetup, TyreType) == 26);
static_assert(offsetof(AxleSetup, CamberLeft) == 28);
static_assert(offsetof(AxleSetup, CamberRight) == 29);
static_assert(offsetof(AxleSetup, DiffType) == 32);
static_assert(offsetof(AxleSetup, ViscousTorque) == 33);
static_assert(offsetof(AxleSetup, LockingPower) == 34);
static_assert(offsetof(AxleSetup, LockingCoast) == 35);
static_assert(offsetof(AxleSetup, PressureLeft) == 36);
static_assert(offsetof(AxleSetup, PressureRight) == 38);

static_assert(sizeof(CarSetup) == 120);
static_assert(offsetof(CarSetup, Flags) == 0);
static_assert(offsetof(CarSetup, Spare) == 1);
static_assert(offsetof(CarSetup, BrakeTorque) == 4);
static_assert(offsetof(CarSetup, RearWing) == 8);
static_assert(offsetof(CarSetup, FrontWing) == 9);
static_assert(offsetof(CarSetup, MaxLock) == 12);
static_assert(offsetof(CarSetup, ParallelSteer) == 13);
static_assert(offsetof(CarSetup, BrakeBalance) == 14);
static_assert(offsetof(CarSetup, CentreDiff) == 16);
static_assert(offsetof(CarSetup, CentreViscous) == 17);
static_assert(offsetof(CarSetup, FrontTorqueSplit) == 19);
static_assert(offsetof(CarSetup, Reserved20) == 20);
static_assert(offsetof(CarSetup, FinalDrive) == 22);
static_assert(offsetof(CarSetup, GearRatio) == 24);
static_assert(offsetof(CarSetup, Passengers) == 36);
static_assert(offsetof(CarSetup, ConfigOption) == 37);
static_assert(offsetof(CarSetup, Axle) == 40);

// A setup with its 16-character name (zero-filled; no terminator when full),
// as car definitions carry their built-in setups.
struct NamedSetup {
  char Name[16];
  CarSetup Setup;
};
static_assert(sizeof(NamedSetup) == 136);
static_assert(offsetof(NamedSetup, Setup) == 16);

// Reads 16 name bytes, then the setup body of the version; as ReadBody.
int ReadNamedSetup(NamedSetup* named, DataFile* stream, int version);

// The clamps of the float fields.
float FiniteOrZero(float x);
float FiniteNonNegativeOrZero(float x);

constexpr int SETUP_FILE_VERSION = 250;
constexpr int OLDEST_SETUP_VERSION = 248;
constexpr int SETUP_BODY_FORMAT = 2;
