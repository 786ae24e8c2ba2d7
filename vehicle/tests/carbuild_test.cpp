// Car::Build's steps, over the kit's definitions.
#include <gtest/gtest.h>

#include <cmath>

#include "vehicle/carsetup.h"
#include "vehicle/tests/carfixture.h"

namespace {

using CarBuildTest = KitCarTest;

// Each block starts from a fresh kit definition, so its changes do not reach the next. The custom
// setup is handed over by pointer and corrected in place, which is why several expectations look
// at custom itself after the build.
TEST_F(CarBuildTest, BuildExamples) {
  // Gears never lengthen; the ratios follow.
  {
    CarDefinition d = MakeKitCarDefinition(2);
    CarSetup custom = d.setups[0].Setup;
    custom.GearRatio[0] = 40000;
    // Larger than the gear before it, so it is cut back to 40000; the 30000 after it already fits
    // and stays.
    custom.GearRatio[1] = 50000;
    custom.GearRatio[2] = 30000;
    Car* car = Read(d, -1, 0, 0, 0, &custom);
    ASSERT_TRUE(car);
    EXPECT_EQ(custom.GearRatio[0], 40000);
    EXPECT_EQ(custom.GearRatio[1], 40000);
    EXPECT_EQ(custom.GearRatio[2], 30000);
    // The stored 16-bit number spreads 0 to 65535 over ratios 0.5 to 7.5, so 40000 comes out at
    // about 4.77.
    EXPECT_FLOAT_EQ(car->gearRatios[3], 0.5f + 7.0f * 40000.0f / 65535.0f);
    EXPECT_EQ(car->gearRatios[0], d.reverseRatio);
    EXPECT_LT(car->gearRatios[0], 0.0f);
  }
  // A custom steering lock no larger than the built-in setups allow.
  {
    CarDefinition d = MakeKitCarDefinition(3);
    // Every built-in setup gets the same lock, which makes 38 the most that a custom setup may
    // use.
    for (NamedSetup& s : d.setups) s.Setup.MaxLock = 38;
    CarSetup custom = d.setups[0].Setup;
    custom.MaxLock = 45;
    ASSERT_TRUE(Read(d, -1, 0, 0, 0, &custom));
    EXPECT_EQ(custom.MaxLock, 38);
  }
  // Four wheel drive on one complete axle part is rear drive.
  {
    CarDefinition d = MakeKitCarDefinition(6);
    ASSERT_EQ(d.driveType, 3);
    Car* both = Read(d);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->driveType, 3);
    // The drive split of 0.4 is the front's share. The factors become 1.2 at the rear and 0.8 at
    // the front, adding up to 2.
    EXPECT_FLOAT_EQ(both->driveFactors[0], 2.0f * (1.0f - 0.4f));
    EXPECT_FLOAT_EQ(both->driveFactors[1], 2.0f * 0.4f);
    EXPECT_FLOAT_EQ(both->drivetrainEfficiency, 0.8f);
    // With one wheel gone the front axle part is incomplete, so drive type 3 falls back to 1, both
    // factors become 1 and the efficiency rises from 0.8 to 0.85.
    d.wheels.pop_back();   // a front wheel
    Car* one = Read(d);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->driveType, 1);
    EXPECT_EQ(one->driveFactors[0], 1.0f);
    EXPECT_EQ(one->driveFactors[1], 1.0f);
    EXPECT_FLOAT_EQ(one->drivetrainEfficiency, 0.85f);
  }
  // The class's drivetrain, unless 4, is the car's.
  {
    CarDefinition d = MakeKitCarDefinition(2);   // front drive, class 1
    // The build reads the global class table, so the entry has to be changed before Read is
    // called.
    CarClassTable[1].Drivetrain = DRIVE_REAR;
    Car* forced = Read(d);
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->driveType, 1);
    CarClassTable[1].Drivetrain = DRIVE_OF_DEFINITION;
    Car* own = Read(d);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->driveType, 2);
    EXPECT_FLOAT_EQ(own->drivetrainEfficiency, 0.85f);
    d.carClass = 0;
    Car* bike = Read(d);
    ASSERT_TRUE(bike);
    EXPECT_FLOAT_EQ(bike->drivetrainEfficiency, 0.9f);
  }
  // One damper value: bump is half the rebound.
  {
    CarDefinition d = MakeKitCarDefinition(12);
    d.flags |= DEFINITION_ONE_DAMPER;
    CarSetup custom = d.setups[0].Setup;
    // This 3000 is overwritten with half of the rebound, 4000, while the rebound itself stays as
    // given.
    custom.Axle[0].BumpDamping = 3000.0f;
    custom.Axle[0].ReboundDamping = 8000.0f;
    ASSERT_TRUE(Read(d, -1, 0, 0, 0, &custom));
    EXPECT_EQ(custom.Axle[0].BumpDamping, 4000.0f);
    EXPECT_EQ(custom.Axle[0].ReboundDamping, 8000.0f);
  }
  // A fixed rear axle: locked, no toe, no camber, whatever the setup says.
  {
    CarDefinition d = MakeKitCarDefinition(0);
    d.carClass = 6;
    for (NamedSetup& s : d.setups) {
      s.Setup.Axle[0].ToeIn = 14;
      s.Setup.Axle[0].CamberLeft = s.Setup.Axle[0].CamberRight = 30;
    }
    Car* car = Read(d);
    ASSERT_TRUE(car);
    EXPECT_EQ(car->fixedRear, 1);
    EXPECT_EQ(car->currentSetup->Axle[0].DiffType, DIFF_LOCKED);
    // The setup stores toe and camber with an offset. Here 9 is the number for no toe, as the toe
    // angle of 0 on the rear wheels below confirms, and 45 is the number for no camber.
    EXPECT_EQ(car->currentSetup->Axle[0].ToeIn, 9);
    EXPECT_EQ(car->currentSetup->Axle[0].CamberLeft, 45);
    EXPECT_EQ(car->currentSetup->Axle[0].CamberRight, 45);
    EXPECT_FLOAT_EQ(car->drivetrainEfficiency, 0.9f);
    for (int i = 0; i < car->wheelCount; ++i)
      if (car->wheels[i].axle == 0) EXPECT_EQ(car->wheels[i].toeAngle, 0.0f);
  }
}

TEST_F(CarBuildTest, WingElements) {
  AeroElement wing;
  wing.definitionLift = -2.0f;
  wing.definitionDrag = 0.5f;
  // At 30 the coefficients equal the definition's lift and drag.
  SetWingElement(&wing, {0, -2, 1}, 30.0f);
  EXPECT_EQ(wing.flags & AERO_PRESENT, (uint32_t)AERO_PRESENT);
  EXPECT_NEAR(wing.coefficientB, -2.0f, 1e-4f);
  EXPECT_NEAR(wing.coefficientC, 0.5f, 1e-4f);
  // At 0 a tenth of both remains. Setting the same element again must start from the definition
  // values and not from the coefficients of the call before, or repeated changes would add up.
  SetWingElement(&wing, {0, -2, 1}, 0.0f);
  EXPECT_NEAR(wing.coefficientB, -0.2f, 1e-6f);
  EXPECT_NEAR(wing.coefficientC, 0.05f, 1e-6f);
  AeroElement none;
  // An element left at its default values gets no flags at all, so it does not count as present.
  SetWingElement(&none, {0, 0, 0}, 10.0f);
  EXPECT_EQ(none.flags, 0u);

  // A formula car's wings: both present, their lift on the wheels.
  Car* car = Read(MakeKitCarDefinition(11));
  ASSERT_TRUE(car);
  // Element 0 is the rear wing, 1 the front wing and 3 the body; positive y points forwards.
  EXPECT_TRUE(car->aero[0].flags & AERO_LIFT_ON_REAR);
  EXPECT_TRUE(car->aero[1].flags & AERO_LIFT_ON_FRONT);
  EXPECT_LT(car->aero[0].position.y, 0.0f);   // the rear wing behind
  EXPECT_GT(car->aero[1].position.y, 0.0f);
  EXPECT_TRUE(car->aero[3].flags & AERO_PRESENT);   // the body at the centre of mass
  EXPECT_FLOAT_EQ(car->aero[3].position.x, car->dryCentreOfMass.x);
}

TEST_F(CarBuildTest, NoDragAndNoWheelbaseGiveNoNaN) {
  CarDefinition d = MakeKitCarDefinition(0);
  // Without drag there is no speed at which drag uses up the power, so the top speed must come out
  // as the fixed 200 and not as infinity.
  for (auto& element : d.aero) element[0] = element[1] = 0.0f;
  // This makes the wheelbase zero, and neither the mass nor a wheel's brake share may turn into
  // NaN or infinity because of it.
  for (Vec3& w : d.wheels) w.y = 0.5f;   // every wheel on one line
  Car* car = Read(d);
  ASSERT_TRUE(car);
  EXPECT_EQ(car->topSpeed, 200.0f);
  EXPECT_TRUE(std::isfinite(car->mass));
  for (int i = 0; i < car->wheelCount; ++i) EXPECT_TRUE(std::isfinite(car->wheels[i].brakeTorqueShare));
}

TEST_F(CarBuildTest, ShortMassLinksAndOptionsAreSafe) {
  CarDefinition d = MakeKitCarDefinition(5);
  MassLink past = {};
  past.first = 0;
  // Valid indices end at size - 1, so this is the smallest index that has to be refused. The link
  // must be ignored, leaving the same chassis mass as without it.
  past.second = (int16_t)d.massPoints.size();   // one past the last point
  past.density = 10.0f;
  d.massLinks.push_back(past);
  Car* withPast = Read(d);
  // Taking the link out again makes the second car differ from the first in nothing but that link.
  d.massLinks.pop_back();
  Car* without = Read(d);
  ASSERT_TRUE(withPast && without);
  EXPECT_EQ(withPast->chassisMass, without->chassisMass);

  for (NamedSetup& s : d.setups) s.Setup.ConfigOption = 9;   // past the one option
  Car* option = Read(d);
  ASSERT_TRUE(option);
  EXPECT_EQ(option->openRoof, 0);
}

TEST_F(CarBuildTest, OpenRoofAddsDrag) {
  CarDefinition d = MakeKitCarDefinition(4);   // the roadster
  Car* closed = Read(d);
  for (NamedSetup& s : d.setups) s.Setup.ConfigOption = 1;
  Car* open = Read(d);
  ASSERT_TRUE(closed && open);
  EXPECT_EQ(open->openRoof, 1);
  // The difference between the two cars is compared, so the body's own drag cancels out and only
  // the roof's 0.05 remains.
  EXPECT_NEAR(open->aero[3].coefficientC - closed->aero[3].coefficientC, 0.05f, 1e-6f);
}

}  // namespace
