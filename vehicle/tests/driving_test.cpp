// Kit cars on the flat test ground: settling at rest, and the driving
// figures each class must reach by the formulas of its grip, power, drag
// and mass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tools/testing/drivingrig.h"

namespace {

// Every kit car comes to rest on the flat ground with its hubs within 3 cm
// of the body model's wheel places and its body clear of the ground.
TEST(DrivingTest, KitCarsSettleOnFlatGround) {
  for (int type = 0; type < NUM_CAR_TYPES; ++type) {
    DrivingRig rig;
    Car* car = rig.AddCar(type);
    ASSERT_TRUE(car) << type;
    car->engine.Stop();
    for (int i = 0; i < 300; ++i) rig.Step();
    float worst = 0.0f;
    for (int w = 0; w < car->wheelCount; ++w) {
      const Wheel& wheel = car->wheels[w];
      Vec3 d = wheel.hubPosition - wheel.definitionPosition;
      worst = fmaxf(worst, Length(d));
    }
    float lowest = 1e9f;
    for (int p = 0; p < car->pointCount; ++p) {
      Vec3 world = MatMul(car->orientation, car->points[p].local);
      lowest = fminf(lowest, FixedToMetres(car->position.z) + world.z);
    }
    printf("type %2d class %2d: speed %.4f m/s, hub offset %.4f m, body lowest %.3f m, z %.3f\n", type,
           car->carClass, car->speed, worst, lowest, FixedToMetres(car->position.z));
    EXPECT_LT(car->speed, 0.05f) << type;
    EXPECT_LT(worst, 0.03f) << type;
    EXPECT_GT(lowest, 0.0f) << type;
  }
}

}  // namespace
