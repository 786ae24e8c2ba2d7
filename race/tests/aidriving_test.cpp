// The AI driver's driving step with a kit car whose state the test sets:
// the stuck test and recovery, the throttle and brake moves, traffic bounds
// and passing lines, and the wait at the start lights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/app.h"
#include "core/messages.h"
#include "race/aidriver.h"
#include "state/gamestate.h"
#include "tools/testing/testoval.h"
#include "tools/testing/testutil.h"

namespace {

// Kit cars on the test oval, in a race session, with an AI driver for the
// first. Nothing is stepped unless a test steps it: the cars stand where
// the test puts them.
class AiDriving : public ::testing::Test {
 protected:
  TempFolder folder;
  DrivingRig rig{true};
  TrackPath* path = nullptr;
  AIDriver ai{2};

  AiDriving() {
    AddTestOval(rig.world());
    path = &rig.world()->configs[0].path;
    GameState = GAME_RACING;
    RollingRandom = 0;
  }
  ~AiDriving() override {
    for (int i = 0; i < rig.session().slotCount; ++i) rig.session().slots[i].ai = nullptr;
    GameState = GAME_MENUS;
  }

  // A car at rest on the near straight at the node, offset metres right.
  Car* AddCarAt(int node, float offset, float ahead = 0.0f) {
    Car* car = rig.AddCar(0, 0.0f, 0.0f, 0.0f, PLAYER_AI_FLAGS);
    if (!car) return nullptr;
    const PathNode& n = path->nodes[node];
    car->position = n.position;
    car->position.x += MetresToFixed(offset);
    car->position.y += MetresToFixed(ahead);
    car->ResetAtPosition(0.0f, 0, 0);
    car->follower.Reset();
    car->follower.Locate(car->position, 1);
    car->lateral = offset;
    car->engine.Start();
    return car;
  }

  // Gives the first car the driver, driving, in first gear.
  Car* Drive(int node, float offset) {
    Car* car = AddCarAt(node, offset);
    if (!car) return nullptr;
    rig.session().slots[0].ai = &ai;
    rig.session().slots[0].info.kind = PLAYER_LOCAL_AI;
    ai.car = car;
    ai.Reset(0);
    ai.mode = AI_MODE_DRIVE;
    car->gear = car->targetGear = 2;
    return car;
  }

  // Sets the clock and runs one driver step.
  void StepAt(uint32_t clock) {
    rig.session().stepClock = clock;
    AIDriver::Update(&ai, 0.01f);
  }
};

TEST_F(AiDriving, StandingStillForThreePeriodsStartsARecoveryOrOneReplaceRequest) {
  struct Case {
    const char* what;
    bool upsideDown;
    int carClass;   // -1 the car's own (ShiftRule 0)
    bool recovers;
  } cases[] = {
      {"upright", false, -1, true},
      {"upside down", true, -1, false},
      {"class with a shift rule", false, 0, false},
  };
  ASSERT_NE(ReadCarClass(0).ShiftRule, 0);
  Car* car = Drive(10, 0.0f);
  ASSERT_NE(car, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int ownClass = car->carClass;
    ai.Reset(0);
    ai.mode = AI_MODE_DRIVE;
    car->gear = car->targetGear = 2;
    car->orientation = FloatMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    if (c.upsideDown) car->orientation = FloatMatrix{{-1, 0, 0, 0, 1, 0, 0, 0, -1}};
    if (c.carClass >= 0) car->carClass = c.carClass;
    int requests = 0, verdictAt = -1, modeAfter = 0, endedAt = -1;
    float throttleAfter = -1.0f, brakeAfter = -1.0f;
    for (uint32_t clock = 0; clock <= 3 * 128 + 200; ++clock) {
      const int before = ai.mode;
      StepAt(clock);
      if (clock == 3 * 128 + 1) {
        modeAfter = ai.mode;
        throttleAfter = ai.targetThrottle;
        brakeAfter = ai.targetBrake;
      }
      if (before == AI_MODE_RECOVER && ai.mode == AI_MODE_DRIVE) endedAt = (int)clock;
      if (car->controls[CONTROL_REPLACE]) ++requests;
      if (verdictAt < 0 && (ai.mode == AI_MODE_RECOVER || car->controls[CONTROL_REPLACE])) {
        verdictAt = (int)clock;
        // The samples start again.
        for (int i = 0; i < 4; ++i) {
          EXPECT_EQ(ai.stuckSamples[i][0], 8192 * i);
          EXPECT_EQ(ai.stuckSamples[i][1], 0);
        }
      }
      car->gear = car->targetGear = c.recovers && ai.mode == AI_MODE_RECOVER ? 0 : 2;
    }
    EXPECT_EQ(verdictAt, 3 * 128);
    if (c.recovers) {
      EXPECT_EQ(requests, 0);
      // Backing out: half throttle in reverse, no brake; standing and
      // pointing along the path at the next period, the recovery ends.
      EXPECT_EQ(modeAfter, AI_MODE_RECOVER);
      EXPECT_FLOAT_EQ(throttleAfter, 0.5f);
      EXPECT_FLOAT_EQ(brakeAfter, 0.0f);
      EXPECT_EQ(endedAt, 4 * 128);
    } else {
      EXPECT_EQ(requests, 1);
      EXPECT_EQ(ai.mode, AI_MODE_DRIVE);
    }
    car->carClass = ownClass;
  }
}

TEST_F(AiDriving, ThrottleAndBrakeNeverRiseTogetherAndMoveAtMostTenPerSecond) {
  Car* car = Drive(10, 0.0f);
  ASSERT_NE(car, nullptr);
  car->engine.engineSpeed = 0.5f * car->engine.revLimit;
  struct Case {
    uint16_t throttle, brake;
    float targetThrottle, targetBrake;
    uint16_t endThrottle, endBrake;
  } cases[] = {
      {0, 0, 1.0f, 1.0f, 65535, 0},         // from both off only the throttle rises
      {32768, 0, 0.0f, 1.0f, 0, 65535},     // the throttle comes down, then the brake rises
      {0, 65535, 1.0f, 0.0f, 65535, 0},     // and the other way round
      {0, 65535, 1.0f, 0.5f, 0, 32768},     // a brake held keeps the throttle off
  };
  for (const Case& c : cases) {
    car->controls[CONTROL_THROTTLE] = c.throttle;
    car->controls[CONTROL_BRAKE] = c.brake;
    for (int step = 0; step < 40; ++step) {
      ai.targetThrottle = c.targetThrottle;
      ai.targetBrake = c.targetBrake;
      const int t0 = car->controls[CONTROL_THROTTLE], b0 = car->controls[CONTROL_BRAKE];
      ai.ApplyControls(0.01f);
      const int t1 = car->controls[CONTROL_THROTTLE], b1 = car->controls[CONTROL_BRAKE];
      EXPECT_FALSE(t1 > t0 && b1 > b0) << "step " << step;
      // A tenth of full scale, read as a 65536th and written as a 65535th.
      EXPECT_LE(abs(t1 - t0), 6556);
      EXPECT_LE(abs(b1 - b0), 6556);
    }
    EXPECT_EQ(car->controls[CONTROL_THROTTLE], c.endThrottle);
    EXPECT_EQ(car->controls[CONTROL_BRAKE], c.endBrake);
  }

  // A two-wheeled car gets at most half throttle.
  const int wheels = car->wheelCount;
  car->wheelCount = 2;
  car->controls[CONTROL_THROTTLE] = car->controls[CONTROL_BRAKE] = 0;
  for (int step = 0; step < 40; ++step) {
    ai.targetThrottle = 1.0f;
    ai.ApplyControls(0.01f);
  }
  car->wheelCount = wheels;
  EXPECT_EQ(car->controls[CONTROL_THROTTLE], 32768);

  // Past the rev limit the throttle closes.
  car->engine.engineSpeed = car->engine.revLimit + 1.0f;
  ai.targetThrottle = 1.0f;
  ai.ApplyControls(0.01f);
  EXPECT_FLOAT_EQ(ai.targetThrottle, 0.0f);
}

TEST_F(AiDriving, CarsAlongsideOnBothSidesTheLowerBoundWins) {
  Car* car = Drive(10, 0.0f);
  ASSERT_NE(car, nullptr);
  Car* left = AddCarAt(10, -1.0f);
  Car* right = AddCarAt(10, 1.0f);
  ASSERT_TRUE(left && right);
  const float clearance = (car->maxX + left->maxX) * 1.4f;
  StepAt(1);
  ASSERT_GE(ai.route.node, 0);
  // Both neighbours overlap this car: lower bound above 0, upper below 0.
  EXPECT_FLOAT_EQ(ai.targetOffset, -1.0f + clearance);
  EXPECT_EQ(ai.barrierAhead, 0);
  EXPECT_FLOAT_EQ(ai.speedCap, 200.0f);

  // With the outer limits closing in ahead the lower bound still wins and
  // the car may not move on.
  for (int i = 11; i < 30; ++i) path->nodes[i].leftLimit = -1.5f, path->nodes[i].rightLimit = 1.5f;
  StepAt(2);
  EXPECT_EQ(ai.barrierAhead, 1);
  EXPECT_EQ(ai.conflict, 1);
  EXPECT_FLOAT_EQ(ai.targetOffset, -1.0f + clearance);
  EXPECT_FLOAT_EQ(ai.speedCap, 0.0f);
}

TEST_F(AiDriving, PassingLinesOnOppositeSidesConflictAndCapTheSpeed) {
  Car* car = Drive(10, 0.0f);
  ASSERT_NE(car, nullptr);
  car->speed = 20.0f;
  car->velocity = {0.0f, 20.0f, 0.0f};
  // Two slower cars just ahead, one a little left and one a little right.
  Car* left = AddCarAt(11, -1.0f, 2.0f);
  Car* right = AddCarAt(12, 1.0f, 1.0f);
  ASSERT_TRUE(left && right);
  left->speed = 12.0f;
  right->speed = 10.0f;
  StepAt(1);
  EXPECT_EQ(ai.conflict, 1);
  EXPECT_FLOAT_EQ(ai.speedCap, 10.0f - AI_BEHIND_MARGIN);
  EXPECT_EQ(ai.traffic[1].passing, 1);
  EXPECT_EQ(ai.traffic[2].passing, 1);
  EXPECT_GT(ai.traffic[1].offset, 0.0f);
  EXPECT_LT(ai.traffic[2].offset, 0.0f);

  // One slower car alone is passed at full speed on its free side.
  right->position.y += MetresToFixed(300.0f);
  right->follower.node = 90;
  ai.traffic[1] = ai.traffic[2] = AiCarEntry{};
  StepAt(2);
  EXPECT_EQ(ai.conflict, 0);
  EXPECT_FLOAT_EQ(ai.speedCap, 200.0f);
  EXPECT_EQ(ai.traffic[1].passing, 1);
  EXPECT_FLOAT_EQ(ai.targetOffset, ai.traffic[1].offset);
}

// Close behind a car it is not faster than (touching it, or pushing it
// along) the driver keeps below that car's speed; farther back it does not.
TEST_F(AiDriving, CloseBehindACarItIsNotFasterThanTheDriverHoldsBack) {
  Car* car = Drive(10, 0.0f);
  ASSERT_NE(car, nullptr);
  car->speed = 10.0f;
  car->velocity = {0.0f, 10.0f, 0.0f};
  Car* ahead = AddCarAt(10, 0.0f, 4.5f);
  ASSERT_NE(ahead, nullptr);
  struct Case {
    float gap, speed, cap;
  } cases[] = {
      {4.5f, 10.0f, 10.0f - AI_BEHIND_MARGIN},   // nose to tail at the same speed
      {8.0f, 12.0f, 12.0f - AI_BEHIND_MARGIN},   // close, and it pulls away
      {15.0f, 10.0f, 200.0f},                    // beyond the gap kept
  };
  uint32_t clock = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    ahead->position = car->position;
    ahead->position.y += MetresToFixed(c.gap);
    ahead->follower.Reset();
    ahead->follower.Locate(ahead->position, 1);
    ahead->speed = c.speed;
    ahead->velocity = {0.0f, c.speed, 0.0f};
    ai.traffic[1] = AiCarEntry{};
    StepAt(clock++);
    EXPECT_EQ(ai.conflict, 0);
    EXPECT_FLOAT_EQ(ai.speedCap, c.cap);
    if (c.cap < car->speed) {
      EXPECT_EQ(ai.targetThrottle, 0.0f);
      EXPECT_GT(ai.targetBrake, 0.0f);
    }
  }
}

TEST_F(AiDriving, TheWaitAtTheLights) {
  Car* car = AddCarAt(10, 0.0f);
  ASSERT_NE(car, nullptr);
  ai.car = car;
  ai.Reset(0);
  CarEngine& e = car->engine;
  ASSERT_LT(e.maxTorqueSpeed, e.maxPowerSpeed);
  const float between = 0.5f * (e.maxTorqueSpeed + e.maxPowerSpeed);
  struct Case {
    int lights;
    float engineSpeed;
    bool revs;   // the random draw runs: the engine wants more
  } cases[] = {
      {0, 0.0f, false}, {1, 0.5f * e.maxTorqueSpeed, true}, {2, between, false}, {3, between, true}, {4, 0.0f, false},
  };
  RaceSession& session = rig.session();
  session.raceLengthCode = 3;   // a race started by the lights
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lights);
    rig.world()->startLightState = c.lights;
    ai.mode = AI_MODE_WAIT;
    ai.targetThrottle = 0.0f;
    e.engineSpeed = c.engineSpeed;
    const uint32_t before = RollingRandom;
    bool opened = false;
    for (int step = 0; step < 64 && ai.mode == AI_MODE_WAIT; ++step) {
      ai.WaitForStart();
      opened = opened || ai.targetThrottle == 1.0f;
      EXPECT_EQ(car->controls[CONTROL_HANDBRAKE], 65535);
    }
    EXPECT_EQ(RollingRandom != before, c.revs);
    EXPECT_EQ(opened, c.revs);
    EXPECT_EQ(ai.mode, c.lights == 4 ? AI_MODE_DRIVE : AI_MODE_WAIT);
  }

  // Without a lap count the lights are not used: the driver leaves at step 100.
  session.raceLengthCode = 0;
  rig.world()->startLightState = 0;
  ai.mode = AI_MODE_WAIT;
  session.stepClock = 99;
  ai.WaitForStart();
  EXPECT_EQ(ai.mode, AI_MODE_WAIT);
  session.stepClock = 100;
  ai.WaitForStart();
  EXPECT_EQ(ai.mode, AI_MODE_DRIVE);
}

TEST_F(AiDriving, WithoutAPathTheDriverStopsForGood) {
  Car* car = Drive(10, 0.0f);
  ASSERT_NE(car, nullptr);
  rig.world()->currentPath = nullptr;
  ClearMessageLines();
  StepAt(1);
  EXPECT_EQ(ai.mode, AI_MODE_STOP);
  EXPECT_EQ(ai.route.lost, 1);
  bool shown = false;
  for (const MessageLine& line : CurrentLines) shown = shown || strstr(line.text, "AI driver : No route");
  EXPECT_TRUE(shown);
}

TEST_F(AiDriving, ABentWheelSendsTheCarForARepair) {
  Car* car = Drive(10, 0.0f);
  ASSERT_NE(car, nullptr);
  StepAt(1);
  ClearMessageLines();
  car->wheels[0].suspensionBend = 0.03f * 0.2f * car->axleParts[car->wheels[0].axle == 1 ? 1 : 0].tyreRadius;
  StepAt(128);   // the first sample: not stuck
  EXPECT_EQ(ai.mode, AI_MODE_REPAIR);
  bool shown = false;
  for (const MessageLine& line : CurrentLines) shown = shown || strstr(line.text, "AI REPAIR");
  EXPECT_TRUE(shown);
  // Standing outside a pit stop: one re-place request, and on it drives.
  StepAt(129);
  EXPECT_EQ(car->controls[CONTROL_REPLACE], 1);
  EXPECT_EQ(ai.mode, AI_MODE_DRIVE);
  // The race step serves it: the car is mended, its engine runs, and the
  // driver does not ask again.
  rig.Step();
  EXPECT_EQ(car->controls[CONTROL_REPLACE], 0);
  EXPECT_EQ(car->wheels[0].suspensionBend, 0.0f);
  EXPECT_NE(car->engine.running, 0);
  ClearMessageLines();
  StepAt(256);
  EXPECT_EQ(ai.mode, AI_MODE_DRIVE);
  for (const MessageLine& line : CurrentLines) EXPECT_EQ(strstr(line.text, "AI REPAIR"), nullptr);
}

TEST_F(AiDriving, LineWalksEndAfterOnePassAndALockOfZeroNeverDivides) {
  Car* car = Drive(10, 0.0f);
  ASSERT_NE(car, nullptr);
  StepAt(1);
  ASSERT_EQ(ai.pathInfo.nodeCount, path->nodeCount);
  // Planned speeds so high that no budget runs out: one pass, then the
  // answer the budget would give.
  for (int i = 0; i < ai.pathInfo.nodeCount; ++i) ai.pathInfo.nodes[i].speed = 1e30f;
  EXPECT_EQ(ai.CheckPassingLine(10, 0.0f, 0.0f, 2.0f), 2);
  EXPECT_EQ(ai.LookAhead(10, 0.0f, 0.0f, 2.0f), 3);
  EXPECT_EQ(ai.LookAhead(10, 4.5f, 0.0f, 2.0f), 2);   // over the road edge, inside the limits
  EXPECT_EQ(ai.CheckPassingLine(10, 4.5f, 0.0f, 2.0f), 1);
  EXPECT_EQ(ai.LookAhead(10, 8.0f, 0.0f, 2.0f), 1);   // over the outer limit

  // A setup without steering lock: the steering stays a number in range.
  car->currentSetup->MaxLock = 0;
  car->velocity = {3.0f, 20.0f, 0.0f};
  car->speed = Length(car->velocity);
  for (uint32_t clock = 2; clock < 20; ++clock) {
    StepAt(clock);
    EXPECT_TRUE(std::isfinite(ai.targetSteering));
    EXPECT_LE(std::fabs(ai.targetSteering), 1.0f);
  }
}

TEST_F(AiDriving, BankingLearnedWhereTheRightSideIsHigherHelpsALeftBend) {
  Car* car = Drive(10, 0.0f);
  ASSERT_NE(car, nullptr);
  ASSERT_EQ(car->wheelCount, 4);
  StepAt(1);   // the line is built
  ASSERT_EQ(ai.pathInfo.nodeCount, path->nodeCount);
  const int bend = OVAL_STRAIGHT_NODES + OVAL_BEND_NODES / 2;   // the far bend turns left
  AiPathNode& node = ai.pathInfo.nodes[bend];
  ASSERT_GT(node.curvature, 0.0f);

  // Wheels rear left, rear right, front left, front right on a road whose
  // right side lies 0.3 m higher across the car's 1.5 m track.
  const float dx = node.direction[0], dy = node.direction[1];
  const float side[4] = {-0.75f, 0.75f, -0.75f, 0.75f}, along[4] = {-1.3f, -1.3f, 1.3f, 1.3f};
  for (int i = 0; i < 4; ++i)
    car->wheels[i].contactPoint = {side[i] * dy + along[i] * dx, -side[i] * dx + along[i] * dy,
                                   side[i] > 0.0f ? 0.3f : 0.0f};
  node.banking = 0.0f;
  ai.learningNode = bend;
  ai.gripCount = 1;
  ai.gripSum = 9.0f;
  car->follower.node = bend + 1;
  ai.LearnAtNode();
  EXPECT_GT(node.banking, 0.0f);

  // The road leaning into the bend lets the line through it faster.
  for (int i = 0; i < ai.pathInfo.nodeCount; ++i) {
    ai.pathInfo.nodes[i].grip = 8.0f;
    ai.pathInfo.nodes[i].longGrip = 4.0f;
  }
  const float banking = node.banking;
  node.banking = 0.0f;
  ai.pathInfo.ReprofileSpeeds(path, 2, 20.0f, 10.0f, 0.0f);
  const float flat = node.speed;
  node.banking = banking;
  ai.pathInfo.ReprofileSpeeds(path, 2, 20.0f, 10.0f, 0.0f);
  EXPECT_GT(node.speed, flat);
}

}  // namespace
