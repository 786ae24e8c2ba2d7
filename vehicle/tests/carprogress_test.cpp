// A car's progress on the test oval: the slow flag, the eased camera point
// and head, the stand-alone clock, the path follower, the rescue of a car far
// off the road and the rubber it lays.
#include <gtest/gtest.h>

#include <cmath>

#include "core/app.h"
#include "core/config.h"
#include "state/racesession.h"
#include "world/layout.h"
#include "tools/testing/testoval.h"
#include "vehicle/tests/ovalcarfixture.h"

namespace {

class CarProgressTest : public OvalCarTest {
 protected:
  PathNode& Node(int i) { return rig_->world()->configs[0].path.nodes[i]; }
};

TEST_F(CarProgressTest, SlowBelowPointEightMovingAboveOnePointTwo) {
  struct Case {
    uint8_t slow;
    float speed;
    uint8_t after;
    int changed;
  } cases[] = {{0, 0.79f, 1, 1}, {0, 0.8f, 0, 0}, {1, 1.19f, 1, 0}, {1, 1.2f, 0, 1}, {1, 0.9f, 1, 0}};
  for (const Case& c : cases) {
    car_->slowFlag = c.slow;
    car_->speed = c.speed;
    car_->stepCounter = 77;
    car_->slowStep = 0;
    EXPECT_EQ(car_->UpdateSlowFlag(), c.changed) << c.speed;
    EXPECT_EQ(car_->slowFlag, c.after) << c.speed;
    EXPECT_EQ(car_->slowStep, c.changed && c.after ? 77 : 0);
  }
}

TEST_F(CarProgressTest, HeadTurnsToItsLookInFifteenHundredths) {
  car_->controls[CONTROL_LOOK] = 5;
  for (int i = 0; i < 14; ++i) car_->UpdateCameraPoint(0.01f);
  EXPECT_LT(car_->ease[3].value, 1.5707964f);
  EXPECT_GT(car_->ease[3].value, 1.4f);
  car_->UpdateCameraPoint(0.01f);
  EXPECT_EQ(car_->ease[3].value, car_->ease[3].target);
  EXPECT_NEAR(car_->ease[3].value, 1.5707964f, 1e-6f);
  EXPECT_EQ(car_->ease[3].rate, 0.0f);
  car_->controls[CONTROL_LOOK] = 3;   // straight ahead
  for (int i = 0; i < 15; ++i) car_->UpdateCameraPoint(0.01f);
  EXPECT_EQ(car_->ease[3].value, 0.0f);
}

TEST_F(CarProgressTest, CameraPointEasesTowardsWhereTheCarWillBe) {
  car_->velocity = {0.0f, 10.0f, 0.0f};
  for (int i = 0; i < 300; ++i) {
    car_->position.y = FixedAdd(car_->position.y, MetresToFixed(0.1f));
    car_->UpdateCameraPoint(0.01f);
  }
  // Each step plans to be where the car will be a delay on (halved in view
  // 0): at a steady speed the point keeps up with the car at its speed.
  float y = FixedToMetres(car_->position.y);
  EXPECT_NEAR(car_->ease[1].value, y, 0.2f);
  EXPECT_NEAR(car_->ease[1].rate, 10.0f, 0.05f);
  Config.cameraDelay = 0.0f;
  car_->UpdateCameraPoint(0.01f);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_TRUE(std::isfinite(car_->ease[axis].value));
    EXPECT_EQ(car_->ease[axis].value, car_->ease[axis].target);
    EXPECT_EQ(car_->ease[axis].rate, 0.0f);
  }
  EXPECT_NEAR(car_->ease[1].value, y, 1e-4f);
}

TEST_F(CarProgressTest, StandAloneClockFallsAtMostATenthBehind) {
  FrameStepMs = 1000;   // a second's pause
  car_->stepCounter = 0;
  car_->StepToClock();
  EXPECT_EQ(car_->stepCounter, 10);
  FrameStepMs = 30;
  car_->StepToClock();
  EXPECT_EQ(car_->stepCounter, 13);
  FrameStepMs = 0;
}

TEST_F(CarProgressTest, FollowerWalksTheOvalAndBlendsTheNode) {
  // Half way from node 10 to 11, 2 m right of the path.
  const PathNode& a = Node(10);
  const PathNode& b = Node(11);
  car_->position = {(a.position.x + b.position.x) / 2 + MetresToFixed(2.0f), (a.position.y + b.position.y) / 2, 0};
  car_->velocity = {0.0f, 5.0f, 0.0f};
  car_->follower.node = 10;
  car_->UpdateTrackProgress(0.01f);
  EXPECT_EQ(car_->follower.node, 10);
  EXPECT_NEAR(car_->lateral, 2.0f, 1e-3f);
  EXPECT_EQ(car_->roadLane, 4);
  EXPECT_NEAR(car_->lapDistance, 0.5f * (a.distance + b.distance), 0.01f);
  // Past node 11: the follower moves on one node a step.
  car_->position.y = FixedAdd(b.position.y, MetresToFixed(1.0f));
  car_->UpdateTrackProgress(0.01f);
  EXPECT_EQ(car_->follower.node, 11);
}

TEST_F(CarProgressTest, CarTwentyMetresOutsideIsPutBack) {
  const PathNode& a = Node(10);
  car_->position = FixedVectorAdd(a.position, Metres(30.0f, 2.0f, 0.0f));
  car_->follower.node = 10;
  car_->UpdateTrackProgress(0.01f);
  float x = FixedToMetres(FixedSub(car_->position.x, a.position.x));
  EXPECT_LE(x, a.rightEdge - car_->halfWidth + 0.01f);
  EXPECT_GE(x, 0.0f);
  EXPECT_EQ(car_->speed, 0.0f);
  EXPECT_TRUE(car_->engine.running);
  // 19 m outside stays where it is.
  car_->position = FixedVectorAdd(a.position, Metres(9.0f + 19.0f, 2.0f, 0.0f));
  car_->follower.node = 10;
  FixedVector before = car_->position;
  car_->UpdateTrackProgress(0.01f);
  EXPECT_EQ(car_->position.x, before.x);
}

TEST_F(CarProgressTest, RubberGoesDownUnderSlidingWheels) {
  Config.rubberLay = 1.0f;
  for (int i = 0; i < car_->wheelCount; ++i) {
    car_->wheels[i].slipLimit = 1.0f;
    car_->wheels[i].slipRatio = 2.0f;
    car_->wheels[i].load = car_->mass * 9.81f;   // full load on each: the shares saturate
  }
  car_->follower.node = 10;
  car_->position = Node(10).position;
  PathNode& node = Node(10);
  car_->LayRubber();
  EXPECT_FLOAT_EQ(node.crossSection[0].rubber, 0.05f);
  EXPECT_FLOAT_EQ(node.crossSection[1].rubber, 0.1f);
  EXPECT_FLOAT_EQ(node.crossSection[2].rubber, 0.05f);
  EXPECT_EQ(car_->rubberFlag, 1);   // a closed path takes rubber every lap
}

}  // namespace
