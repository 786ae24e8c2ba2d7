/*
 * Checks the car class table and the setup ranges. The table is examined as raw 64-byte records at
 * fixed offsets, so a field that moves or changes size fails here even though code using its name
 * would still compile. ReadCarClass is then given unusable values and has to return corrected ones
 * while the table keeps what was written. The range tests share one car and one built-in setup
 * with simple figures, which each test adjusts for its cases. Tests that use the table first call
 * ResetVehicleGlobals and then InitCarClassTable, in that order, to start from a known state.
 */
#include "vehicle/carclass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "vehicle/car.h"
#include "vehicle/carsetup.h"
#include "vehicle/setupranges.h"
#include "vehicle/vehicleglobals.h"

namespace {

// A float at a byte offset of a record, read from the raw bytes as another
// program sees them.
float FloatAt(int record, int offset) {
  // Copying the bytes avoids reading a float through a pointer of another type, which the language
  // does not allow in general.
  float v;
  memcpy(&v, reinterpret_cast<const uint8_t*>(CarClassTable) + 64 * record + offset, 4);
  return v;
}
uint8_t ByteAt(int record, int offset) { return reinterpret_cast<const uint8_t*>(CarClassTable)[64 * record + offset]; }
int32_t IntAt(int record, int offset) {
  int32_t v;
  memcpy(&v, reinterpret_cast<const uint8_t*>(CarClassTable) + 64 * record + offset, 4);
  return v;
}

TEST(CarClassTable, RecordZeroIsDataAndStartUpFillsTheRest) {
  ResetVehicleGlobals();
  // Puts the table back to its state before start-up. Without this, a test that ran earlier could
  // have filled record 1 already, and the zero expected below would fail.
  EXPECT_EQ(FloatAt(0, 24), 2000.0f);   // record 0 needs no start-up
  EXPECT_EQ(FloatAt(1, 24), 0.0f);
  InitCarClassTable();
  // Twelve records of 64 bytes each.
  EXPECT_EQ(sizeof CarClassTable, 768u);

  struct Row {
    int32_t drivetrain;
    uint8_t bytes[8];   // +12..+19
    float displacementMin, displacementMax, redline, timeToRev, refuel, tank, idle;
  } rows[CAR_CLASS_COUNT] = {
      {1, {0, 1, 3, 8, 0, 1, 1, 6}, 100, 2000, 1.6f, 0.2f, 2, 1, 104.71f},
      {4, {0, 1, 3, 8, 0, 0, 1, 12}, 1000, 12000, 1.6f, 0.6f, 2, 1, 104.71f},
      {4, {0, 1, 3, 7, 0, 0, 1, 4}, 1000, 2000, 1.6f, 0.4f, 2, 1, 104.71f},
      {4, {0, 1, 3, 8, 0, 0, 1, 4}, 400, 2000, 1.6f, 0.4f, 2, 1, 104.71f},
      {1, {0, 1, 3, 8, 0, 0, 1, 12}, 2000, 3000, 2.225f, 0.6f, 10, 1.1f, 0},
      {4, {0, 1, 3, 8, 0, 0, 1, 12}, 1000, 8000, 2.225f, 0.6f, 6, 1.1f, 0},
      {1, {1, 0, 3, 3, 0, 1, 1, 1}, 50, 250, 1.6f, 0.2f, 2, 1, 104.71f},
      {1, {1, 0, 3, 3, 1, 1, 1, 1}, 50, 100, 1.6f, 0.2f, 2, 1, 0},
      {1, {1, 1, 3, 8, 1, 1, 1, 1}, 50, 125, 1.6f, 0.2f, 2, 1, 0},
      {1, {1, 1, 3, 8, 1, 1, 1, 2}, 50, 250, 1.6f, 0.2f, 2, 1, 0},
      {1, {0, 1, 3, 8, 0, 1, 1, 4}, 400, 2000, 1.6f, 0.2f, 2, 1, 104.71f},
      {1, {0, 1, 3, 8, 0, 1, 1, 4}, 400, 2000, 1.6f, 0.2f, 2, 0, 0},
  };
  for (int c = 0; c < CAR_CLASS_COUNT; ++c) {
    const Row& r = rows[c];
    // The first four bytes are compared as one integer and then singly as 'C', 'L' and the class
    // number, which also fixes their order in memory.
    EXPECT_EQ((uint32_t)IntAt(c, 0), CarClassNameTag(c)) << c;
    EXPECT_EQ(ByteAt(c, 0), 'C');
    EXPECT_EQ(ByteAt(c, 1), 'L');
    EXPECT_EQ(ByteAt(c, 2), c);
    // A 4 here leaves the choice of driven wheels to the car's own definition.
    EXPECT_EQ(IntAt(c, 8), r.drivetrain) << c;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ByteAt(c, 12 + i), r.bytes[i]) << c << " +" << 12 + i;
    EXPECT_EQ(FloatAt(c, 20), r.displacementMin) << c;
    EXPECT_EQ(FloatAt(c, 24), r.displacementMax) << c;
    EXPECT_EQ(FloatAt(c, 28), r.redline) << c;
    EXPECT_EQ(FloatAt(c, 48), r.timeToRev) << c;
    EXPECT_EQ(FloatAt(c, 52), r.refuel) << c;
    EXPECT_EQ(FloatAt(c, 56), r.tank) << c;
    EXPECT_EQ(FloatAt(c, 60), r.idle) << c;
  }
  // The engine constants, as single-precision values of the decimals.
  EXPECT_EQ(FloatAt(4, 4), 0.1f);
  EXPECT_EQ(FloatAt(6, 4), 0.0f);
  // Compared exactly, so the table must hold the very bits of the float literal. A value computed
  // another way could miss by the last digit.
  EXPECT_EQ(FloatAt(4, 32), 1.209e-10f);
  EXPECT_EQ(FloatAt(7, 36), 5e-07f);
  EXPECT_EQ(FloatAt(6, 40), 0.1f);
  EXPECT_EQ(FloatAt(9, 44), 0.9f);
  EXPECT_STREQ(CarClassNames[11], "fsae");
}

// Values written from outside are kept, except where they would break the
// program; the table itself is never pulled back.
TEST(CarClassTable, ReadingGuardsOnlyWhatWouldBreak) {
  ResetVehicleGlobals();
  InitCarClassTable();
  // Each row carries two lambdas, one that spoils the record and one that tells whether the
  // returned class is as expected. They capture nothing, so they convert to plain function
  // pointers. Gears of 0 and 12 must come back as 3 and 8, and a lowest of 5 lifts a highest of 4
  // to 5. The NaN row matters because every ordered comparison with NaN is false, so a simple
  // check for "too small" would let it through.
  struct Case {
    const char* what;
    void (*poke)(CarClass&);
    bool (*holds)(const CarClass&);
  } cases[] = {
      {"highest gears below the lowest", [](CarClass& c) { c.GearsMin = 5; c.GearsMax = 4; },
       [](const CarClass& c) { return c.GearsMin == 5 && c.GearsMax == 5; }},
      {"gears beyond the gearbox", [](CarClass& c) { c.GearsMin = 0; c.GearsMax = 12; },
       [](const CarClass& c) { return c.GearsMin == 3 && c.GearsMax == 8; }},
      {"no cylinders", [](CarClass& c) { c.CylindersMin = 0; c.CylindersMax = 0; },
       [](const CarClass& c) { return c.CylindersMin == 1 && c.CylindersMax == 1; }},
      {"no displacement", [](CarClass& c) { c.DisplacementMin = NAN; c.DisplacementMax = -5.0f; },
       [](const CarClass& c) { return c.DisplacementMin == 1.0f && c.DisplacementMax == 1.0f; }},
      {"a drive type out of range", [](CarClass& c) { c.Drivetrain = 9; },
       [](const CarClass& c) { return c.Drivetrain == DRIVE_OF_DEFINITION; }},
      {"odd but harmless values stay",
       [](CarClass& c) { c.Drivetrain = DRIVE_FRONT; c.RefuelRate = -5.0f; c.Redline = 99.0f; c.GearsMax = 4; c.Idle = 1e6f; },
       [](const CarClass& c) {
         return c.Drivetrain == DRIVE_FRONT && c.RefuelRate == -5.0f && c.Redline == 99.0f && c.GearsMax == 4 && c.Idle == 1e6f;
       }},
  };
  for (const Case& c : cases) {
    // Kept so that the next case starts from the regular values of class 5 and not from this one's
    // damage.
    CarClass saved = CarClassTable[5];
    c.poke(CarClassTable[5]);
    CarClass poked = CarClassTable[5];
    EXPECT_TRUE(c.holds(ReadCarClass(5))) << c.what;
    // Compares bytes and not fields, since a NaN is unequal even to itself and would fail a field
    // comparison in the displacement case.
    EXPECT_EQ(memcmp(&poked, &CarClassTable[5], sizeof poked), 0) << c.what;
    CarClassTable[5] = saved;
  }
}

// Provides a car with just the values the range functions read. The two present aero elements add
// up to a lift of -1.2 and a drag of 0.5.
class SetupRangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVehicleGlobals();
    InitCarClassTable();
    named.Setup.Axle[0].TyreType = 0;
    named.Setup.Axle[0].PressureLeft = 180;
    // So small that half and one and a half times the value both end in .5, which brings out how
    // ties are rounded.
    named.Setup.Axle[1].PressureLeft = 3;
    named.Setup.Axle[0].RideHeightReduction = 0.02f;
    named.Setup.Axle[1].RideHeightReduction = 0.02f;
    car.builtInSetups = &named;
    car.builtInSetupCount = 1;
    car.mass = 1000.0f;
    car.drivetrainEfficiency = 0.9f;
    car.engine.maxPower = 100000.0f;
    car.aero[0] = {1, -1.0f, 0.3f};
    car.aero[1] = {1, -0.2f, 0.2f};
    // Its figures are large on purpose: counting an element that is not present would throw every
    // load below far off.
    car.aero[2] = {0, 5.0f, 5.0f};   // not present
    // The brake torque range reads only the front tyre's radius, so the rear one is left alone.
    car.axleParts[1].tyreRadius = 0.3f;
  }
  // The setup is the fixture's, not the car's to free.
  void TearDown() override {
    car.builtInSetups = nullptr;
    car.builtInSetupCount = 0;
  }
  NamedSetup named = {};
  Car car;
};

TEST_F(SetupRangesTest, TyreTypesByClass) {
  // Class 4 follows the rear tyre type of the first built-in setup, here 0, which gives -1 to 1.
  // Classes 1 and 3 have no case of their own and take the default range.
  const int expected[CAR_CLASS_COUNT][2] = {{0, 7}, {4, 7}, {5, 7}, {4, 7}, {-1, 1}, {1, 3},
                                            {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}};
  for (int c = 0; c < CAR_CLASS_COUNT; ++c) {
    car.carClass = c;
    int lo, hi;
    TyreTypeRange(&car, &lo, &hi);
    EXPECT_EQ(lo, expected[c][0]) << c;
    EXPECT_EQ(hi, expected[c][1]) << c;
  }
  car.carClass = 4;
  // Shows that class 4 moves with the setup: type 5 gives 4 to 6.
  named.Setup.Axle[0].TyreType = 5;
  int lo, hi;
  TyreTypeRange(&car, &lo, &hi);
  EXPECT_EQ(lo, 4);
  EXPECT_EQ(hi, 6);
}

TEST_F(SetupRangesTest, PressureAndRideHeightFromTheFirstBuiltInSetup) {
  int lo, hi;
  TyrePressureRange(&car, 0, &lo, &hi);
  EXPECT_EQ(lo, 90);
  EXPECT_EQ(hi, 270);
  TyrePressureRange(&car, 1, &lo, &hi);   // 1.5 and 4.5 round to even
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 4);
  // Both limits are multiples of the built-in pressure, so zero leaves zero as the only choice.
  named.Setup.Axle[0].PressureLeft = 0;
  TyrePressureRange(&car, 0, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);

  // The built-in value is 0.02. An equal travel leaves a single allowed value, and 0.07 allows
  // 0.05 either way. Both 0.5 and -0.2 are further off than the 0.08 limit, so they give the same
  // range of -0.06 to 0.1.
  struct Case {
    float travel, low, high;
  } cases[] = {{0.02f, 0.02f, 0.02f}, {0.07f, -0.03f, 0.07f}, {0.5f, -0.06f, 0.1f}, {-0.2f, -0.06f, 0.1f}};
  for (const Case& c : cases) {
    car.axleParts[0].referenceTravel = c.travel;
    float low, high;
    RideHeightReductionRange(&car, 0, &low, &high);
    EXPECT_NEAR(low, c.low, 1e-6f) << c.travel;
    EXPECT_NEAR(high, c.high, 1e-6f) << c.travel;
  }
}

TEST_F(SetupRangesTest, SeatsLoadBrakesAndSprings) {
  // A front passenger needs flag 0x100 and a driver more than 0.2 off the centre line on either
  // side; exactly 0.2 is not enough. Rear seats depend on flag 0x400 alone.
  struct Seats {
    uint32_t flags;
    float driverX;
    int front, rear;
  } seats[] = {{0x100, 0.3f, 1, 0}, {0x100, -0.3f, 1, 0}, {0x100, 0.2f, 0, 0}, {0x400, 0.3f, 0, 1}, {0x500, 0.0f, 0, 1}};
  for (const Seats& s : seats) {
    car.definitionFlags = s.flags;
    car.driverPosition.x = s.driverX;
    int front, rear;
    car.PassengerSeats(&front, &rear);
    EXPECT_EQ(front, s.front) << s.flags << " " << s.driverX;
    EXPECT_EQ(rear, s.rear) << s.flags << " " << s.driverX;
  }

  // Two occupants: (140 + 1000) x 9.81 N, plus the downforce of 1.2 at the
  // top speed cbrt(0.9 x 100 kW / 0.5).
  car.definitionFlags = 0;
  float top = cbrtf(180000.0f);
  // Roughly 11183 N of weight plus 3825 N of downforce, 15009 N in all. The figure relies on
  // gravity being -9.81, which StaticLoad uses when there is no current world.
  float load = 1140.0f * 9.81f + top * top * 1.2f;
  EXPECT_NEAR(car.StaticLoad(), load, 0.05f);
  car.definitionFlags = 0x100;
  car.driverPosition.x = 0.4f;   // a passenger seat: five occupants
  EXPECT_NEAR(car.StaticLoad(), load + 3 * 70.0f * 9.81f, 0.05f);
  // Back to two occupants, so that the brake and suspension figures below can use load unchanged.
  car.definitionFlags = 0;

  float lo, hi;
  BrakeTorqueRange(&car, &lo, &hi);
  EXPECT_NEAR(hi, load * 0.3f * 0.41f, 0.01f);
  EXPECT_NEAR(lo, 0.24f * load * 0.3f * 0.41f, 0.01f);
  float stiffLo, stiffHi, dampLo, dampHi, antiRoll;
  SuspensionRanges(&car, &stiffLo, &stiffHi, &dampLo, &dampHi, &antiRoll);
  EXPECT_EQ(stiffHi, 170000.0f);   // 11 x 15009 = 165096
  EXPECT_EQ(stiffLo, 17000.0f);
  EXPECT_EQ(dampHi, 17000.0f);     // 1.1 x 15009 = 16510
  EXPECT_EQ(dampLo, 1700.0f);
  EXPECT_EQ(antiRoll, 120000.0f);  // 0.666 x 170000 = 113220

  // No drag: no top speed to take downforce at, and no infinities.
  for (AeroElement& e : car.aero) e.definitionDrag = 0.0f;
  // The lift is still there but is multiplied by a top speed of zero, so just the weight remains,
  // about 11183 N.
  EXPECT_NEAR(car.StaticLoad(), 1140.0f * 9.81f, 0.05f);
}

// The quotient is cut to a whole number and one is added: 15000 / 10000 gives 1 + 1 steps, and an
// exact 10000 also gives 2. Zero yields one full step, so a limit rounded this way does not come
// out as zero for a car without load.
TEST(SetupRanges, NextMultipleAboveAlwaysStepsUp) {
  EXPECT_EQ(NextMultipleAbove(10000.0f, 10000.0f), 20000.0f);
  EXPECT_EQ(NextMultipleAbove(20000.0f, 10000.0f), 30000.0f);
  EXPECT_EQ(NextMultipleAbove(15000.0f, 10000.0f), 20000.0f);
  EXPECT_EQ(NextMultipleAbove(0.0f, 1000.0f), 1000.0f);
}

}  // namespace
