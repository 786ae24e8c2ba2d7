// The drivetrain's split of the clutch torque, its steering and its feed
// back to the clutch, over kit cars.
#include <gtest/gtest.h>

#include <cmath>

#include "vehicle/carsetup.h"
#include "vehicle/tests/carfixture.h"

namespace {

// Sets the clutch torque and gear ratio by hand, runs one drivetrain update and compares the
// wheels' torques, steer angles and clutch angles with values worked out in the test. Each car is
// read from a kit definition, and its setup fields are then changed directly, so a test can switch
// the differential between updates. Torque reaching the wheels is the clutch torque times the
// total ratio times the efficiency, and the split tests check how that is shared.
class DrivetrainTest : public KitCarTest {
 protected:
  // A car in gear with the clutch carrying torque.
  Car* InGear(int type) {
    // Read may give no car, and null is passed on, so callers assert before using it.
    Car* car = Read(MakeKitCarDefinition(type));
    if (!car) return nullptr;
    car->gear = 3;
    car->engine.totalGearRatio = 10.0f;
    car->engine.clutchTorque = 100.0f;
    return car;
  }
  static float AxleTorque(const Car* car, int axle) {
    float sum = 0.0f;
    for (int i = 0; i < car->wheelCount; ++i)
      if (car->wheels[i].axle == axle) sum += car->wheels[i].driveTorque;
    return sum;
  }
};

TEST_F(DrivetrainTest, NeutralRelaxesTheClutch) {
  Car* car = InGear(3);
  ASSERT_TRUE(car);
  car->gear = 1;
  car->engine.crankAngle = 1.0f;
  car->engine.gearboxAngle = 0.3f;
  car->UpdateDrivetrain(0.0005f, 0, -9.81f);
  // The two angles start apart, so they can only be equal because the update brought them
  // together.
  EXPECT_EQ(car->engine.gearboxAngle, car->engine.crankAngle);
  for (int i = 0; i < car->wheelCount; ++i) EXPECT_EQ(car->wheels[i].driveTorque, 0.0f);
}

TEST_F(DrivetrainTest, Differentials) {
  Car* car = InGear(3);   // rear drive
  ASSERT_TRUE(car);
  AxleSetup& rear = car->currentSetup->Axle[0];
  Wheel& first = *car->axleParts[0].leftWheel;
  Wheel& second = *car->axleParts[0].rightWheel;
  float T = car->drivetrainEfficiency * 100.0f * 10.0f;

  rear.DiffType = DIFF_CLUTCH_PACK;
  // Without locking the torque is halved, even with one wheel turning twice as fast as the other.
  rear.LockingPower = 0;
  first.angularVelocity = 10.0f;
  second.angularVelocity = 20.0f;
  car->UpdateDrivetrain(0.0005f, 0, -9.81f);
  EXPECT_FLOAT_EQ(first.driveTorque, 0.5f * T);
  EXPECT_FLOAT_EQ(second.driveTorque, 0.5f * T);

  rear.LockingPower = 40;
  first.angularVelocity = second.angularVelocity = 15.0f;
  car->UpdateDrivetrain(0.0005f, 0, -9.81f);
  // Locking moves a percentage of one wheel's half. If T were 1000, half would be 500 and lock
  // 200, giving 700 and 300; at equal speeds the first wheel gets the larger part.
  float half = 0.5f * T, lock = 40.0f * half * 0.01f;
  EXPECT_FLOAT_EQ(first.driveTorque, half + lock);
  EXPECT_FLOAT_EQ(second.driveTorque, half - lock);

  rear.DiffType = DIFF_VISCOUS;
  rear.ViscousTorque = 5;
  first.angularVelocity = 10.0f;
  second.angularVelocity = 12.0f;
  car->UpdateDrivetrain(0.0005f, 0, -9.81f);
  // The speed difference of 2 times the viscous torque of 5 moves 10 from the faster wheel to the
  // slower. The locking power of 40 is still set but plays no part in this type.
  EXPECT_FLOAT_EQ(first.driveTorque, half + 10.0f);
  EXPECT_FLOAT_EQ(second.driveTorque, half - 10.0f);
}

TEST_F(DrivetrainTest, SharesSplitFourWheelDrive) {
  Car* car = InGear(6);
  ASSERT_TRUE(car);
  car->currentSetup->CentreDiff = 0;
  // The factors add up to 2, so the axles get 0.8 / 2 = 0.4 and 1.2 / 2 = 0.6 of the torque.
  car->driveFactors[0] = 0.8f;
  car->driveFactors[1] = 1.2f;
  car->UpdateDrivetrain(0.0005f, 0, -9.81f);
  float T = car->drivetrainEfficiency * 1000.0f;
  EXPECT_FLOAT_EQ(AxleTorque(car, 0), 0.4f * T);
  EXPECT_FLOAT_EQ(AxleTorque(car, 1), 0.6f * T);
}

TEST_F(DrivetrainTest, Steering) {
  // Ackermann 100 %: both front wheels by the steering angle, plus toe.
  Car* car = InGear(2);
  ASSERT_TRUE(car);
  car->currentSetup->ParallelSteer = 100;
  car->steeringAngle = 0.2f;
  car->turningDirection = 1;
  car->turningRadius = 10.0f;
  car->UpdateDrivetrain(0.0005f, 0, -9.81f);
  for (int i = 0; i < car->wheelCount; ++i) {
    const Wheel& w = car->wheels[i];
    // Axle 1 is the front. The side factor gives toe its sign on each side of the car, and rear
    // wheels turn by toe alone.
    float expected = w.axle == 1 ? 0.2f + w.toeAngle * w.side : w.toeAngle * w.side;
    EXPECT_FLOAT_EQ(w.steerAngle, expected);
  }
  // A wheel on the centre line steers by the steering angle alone.
  CarDefinition d = MakeKitCarDefinition(7);
  d.wheels.back().x = 0.0f;
  // Removing the last wheel and centring the one before it leaves a front axle with a single
  // wheel.
  d.wheels.pop_back();
  d.wheels.back().x = 0.0f;
  Car* centre = Read(d);
  ASSERT_TRUE(centre);
  centre->steeringAngle = 0.15f;
  centre->turningDirection = 2;
  centre->turningRadius = 8.0f;
  centre->UpdateDrivetrain(0.0005f, 0, -9.81f);
  int found = 0;
  for (int i = 0; i < centre->wheelCount; ++i)
    if (centre->wheels[i].axle == 1) {
      EXPECT_EQ(centre->wheels[i].side, 0.0f);
      // Side is 0, so toe drops out and the angle matches exactly, whatever the turning radius.
      EXPECT_EQ(centre->wheels[i].steerAngle, 0.15f);
      ++found;
    }
  // Makes sure the loop above really checked a front wheel.
  EXPECT_EQ(found, 1);
}

TEST_F(DrivetrainTest, NoDriveStaysFinite) {
  Car* car = InGear(3);
  ASSERT_TRUE(car);
  car->driveType = 0;
  car->drivenWheelCount = 0;
  // The drive type, the count and the flags must agree that nothing is driven; an average over
  // zero driven wheels would not be finite.
  for (int i = 0; i < car->wheelCount; ++i) car->wheels[i].driven = 0;
  car->engine.gearboxAngle = 0.5f;
  car->UpdateDrivetrain(0.0005f, 0, -9.81f);
  EXPECT_TRUE(std::isfinite(car->outputShaftSpeed));
  EXPECT_EQ(car->outputShaftSpeed, 0.0f);
  // With no driven wheel to turn it, the gearbox side of the clutch stays where it was.
  EXPECT_EQ(car->engine.gearboxAngle, 0.5f);
  for (int i = 0; i < car->wheelCount; ++i) EXPECT_EQ(car->wheels[i].driveTorque, 0.0f);
  // Repeats the update with a longer step and the second argument set, this time watching the
  // engine speed.
  car->UpdateDrivetrain(0.01f, 1, -9.81f);
  EXPECT_TRUE(std::isfinite(car->engine.engineSpeed));
}

}  // namespace
