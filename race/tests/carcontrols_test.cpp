// The car's controls, gearbox, lights, driving aids and the pieces of the
// driving step, on kit cars of the test rig.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/sound.h"
#include "core/messages.h"
#include "graphics/containers.h"
#include "scene/particles.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "tools/testing/drivingrig.h"
#include "world/path.h"
#include "world/speedlimitzone.h"
#include "world/tracktexture.h"
#include "world/world.h"

namespace {

constexpr int SALOON = 0;    // class 2, shift rule 0
constexpr int FORMULA = 11;  // class 4, shift rule 1
constexpr int SMALL_FORMULA = 7;

bool HasMessageLineForTest(const char* text) {
  for (const MessageLine& line : CurrentLines)
    if (strstr(line.text, text)) return true;
  return false;
}

// Presses a button for one step and releases it in the next.
void Press(Car* car, int word) {
  car->controls[word] = 1;
  car->SelectGear();
  car->controls[word] = 0;
  car->SelectGear();
}

// A car in neutral whose gear cannot engage: clutch in, engine turning,
// wheels still.
void HoldInNeutral(Car* car) {
  car->gear = car->targetGear = 1;
  car->engine.clutchEngagement = 1.0f;
  car->engine.engineSpeed = 500.0f;
  for (int i = 0; i < car->wheelCount; ++i) car->wheels[i].angularVelocity = 0.0f;
}

TEST(CarControlsTest, ShiftRuleZeroCountsFromTheTarget) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  ASSERT_EQ(ReadCarClass(car->carClass).ShiftRule, 0);
  HoldInNeutral(car);
  for (int i = 0; i < 3; ++i) Press(car, CONTROL_SHIFT_UP);
  EXPECT_EQ(car->targetGear, 4);
  EXPECT_EQ(car->gear, 1);
  car->targetGear = car->gearCount - 2;
  for (int i = 0; i < 3; ++i) Press(car, CONTROL_SHIFT_UP);
  EXPECT_EQ(car->targetGear, car->gearCount - 1);
  // A held button acts once.
  HoldInNeutral(car);
  car->controls[CONTROL_SHIFT_UP] = 1;
  for (int i = 0; i < 3; ++i) car->SelectGear();
  EXPECT_EQ(car->targetGear, 2);
}

TEST(CarControlsTest, ShiftRuleOneKeepsNeutralBelowSecond) {
  DrivingRig rig;
  Car* car = rig.AddCar(SMALL_FORMULA);
  ASSERT_TRUE(car);
  ASSERT_EQ(ReadCarClass(car->carClass).ShiftRule, 1);
  struct Case {
    float speed;
    int target;
  } cases[] = {{1.9f, 1}, {2.0f, 3}};
  for (const Case& c : cases) {
    car->gear = car->targetGear = 2;
    car->speed = c.speed;
    car->engine.clutchTorque = car->engine.clutchTorqueLimit;   // the gear stays in
    car->controls[CONTROL_SHIFT_UP] = 1;
    car->SelectGear();
    car->controls[CONTROL_SHIFT_UP] = 0;
    car->SelectGear();
    EXPECT_EQ(car->targetGear, c.target) << c.speed;
  }
  HoldInNeutral(car);
  Press(car, CONTROL_SHIFT_UP);
  EXPECT_EQ(car->targetGear, 1);
  Press(car, CONTROL_SHIFT_DOWN);
  EXPECT_EQ(car->targetGear, 2);
}

TEST(CarControlsTest, BothButtonsCancel) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  car->gear = 3;
  car->targetGear = 4;
  car->engine.clutchTorque = car->engine.clutchTorqueLimit;
  car->controls[CONTROL_SHIFT_UP] = car->controls[CONTROL_SHIFT_DOWN] = 1;
  car->SelectGear();
  EXPECT_EQ(car->targetGear, 3);
  EXPECT_EQ(car->gear, 3);
}

TEST(CarControlsTest, ThirdToFourthPassesNeutralWithASpeedMatch) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  car->autoClutch = 0;
  car->gear = 4;
  car->targetGear = 5;
  car->engine.clutchEngagement = 1.0f;
  const float limit = car->engine.clutchTorqueLimit;
  car->engine.clutchTorque = 0.11f * limit;
  car->SelectGear();
  EXPECT_EQ(car->gear, 4);
  car->engine.clutchTorque = 0.09f * limit;
  car->SelectGear();
  EXPECT_EQ(car->gear, 1);

  // In neutral: the driven wheels' speed against the engine's in fourth.
  car->engine.engineSpeed = 600.0f;
  auto setWheels = [&](float mismatch) {
    float share = 0.0f;
    for (int i = 0; i < car->wheelCount; ++i)
      if (car->wheels[i].driven) share += car->driveFactors[car->wheels[i].axle == 1 ? 1 : 0];
    float wheel = 600.0f * (1.0f + mismatch) * car->drivenWheelCount /
                  (car->gearRatios[5] * car->finalDrive * share);
    for (int i = 0; i < car->wheelCount; ++i) car->wheels[i].angularVelocity = wheel;
  };
  setWheels(0.03f);
  car->SelectGear();
  EXPECT_EQ(car->gear, 1);
  setWheels(0.015f);
  car->SelectGear();
  EXPECT_EQ(car->gear, 5);
}

TEST(CarControlsTest, DirectSelectionPastTheGearsIsIgnored) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  HoldInNeutral(car);
  car->controls[CONTROL_GEAR] = (uint16_t)car->gearCount;
  car->SelectGear();
  EXPECT_EQ(car->targetGear, 1);
  car->controls[CONTROL_GEAR] = 3;
  car->SelectGear();
  EXPECT_EQ(car->targetGear, 3);
}

TEST(CarControlsTest, PitLimiterCutsTheThrottleNearTheLimit) {
  DrivingRig rig;
  Car* car = rig.AddCar(FORMULA);
  ASSERT_TRUE(car);
  struct Case {
    float speed, throttle;
  } cases[] = {{19.4f, 1.0f}, {22.2f, 0.0f}};
  for (const Case& c : cases) {
    car->pitLimiter = 80;
    car->speed = c.speed;
    car->engine.running = 1;
    car->engine.engineSpeed = 800.0f;
    car->engine.throttle = 0.5f;
    car->controls[CONTROL_THROTTLE] = 65535;
    car->UpdateThrottleAndBrake(0.1f);   // a rate limit of 1.0 in one call
    EXPECT_NEAR(car->engine.throttle, c.throttle, 0.01f) << c.speed;
  }
}

TEST(CarControlsTest, PitLimiterToggle) {
  DrivingRig rig;
  Car* saloon = rig.AddCar(SALOON);
  Car* formula = rig.AddCar(FORMULA, 10.0f);
  ASSERT_TRUE(saloon && formula);
  ClearMessageLines();
  saloon->controls[CONTROL_PIT_LIMITER] = 1;
  saloon->UpdateSwitches(0.01f);
  EXPECT_EQ(saloon->pitLimiter, 0);
  EXPECT_EQ(saloon->controls[CONTROL_PIT_LIMITER], 0);
  EXPECT_TRUE(HasMessageLineForTest("This car does not have a pit lane speed limiter"));
  EXPECT_EQ(LastPlayedSample.sample, 14);
  EXPECT_FLOAT_EQ(LastPlayedSample.left, 0.5f);
  EXPECT_FLOAT_EQ(LastPlayedSample.right, 0.5f);
  formula->controls[CONTROL_PIT_LIMITER] = 1;
  formula->UpdateSwitches(0.01f);
  EXPECT_EQ(formula->pitLimiter, 0);
  EXPECT_TRUE(HasMessageLineForTest("There is no speed limit zone on this track"));
  rig.world()->speedLimitZoneCount = 2;
  rig.world()->lowestSpeedLimit = 60;
  formula->controls[CONTROL_PIT_LIMITER] = 1;
  formula->UpdateSwitches(0.01f);
  EXPECT_EQ(formula->pitLimiter, 60);
  formula->controls[CONTROL_PIT_LIMITER] = 1;
  formula->UpdateSwitches(0.01f);
  EXPECT_EQ(formula->pitLimiter, 0);
}

TEST(CarControlsTest, SteeringWordsGiveTheLock) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  float lock = (float)car->currentSetup->MaxLock * 3.14159265f / 180.0f;
  EXPECT_FLOAT_EQ(car->SteeringTarget(0), lock);
  EXPECT_FLOAT_EQ(car->SteeringTarget(65535), -lock * 32767.0f / 32768.0f);
  EXPECT_FLOAT_EQ(car->SteeringTarget(32768), 0.0f);
}

// The spring and damper stop at the lock with the rate zeroed; the turning
// side and radius follow the angle; a class-0 car above 2 m/s steers into
// its lean instead.
TEST(CarControlsTest, SteeringStopsAtTheLockAndBalancesClassZero) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  const float lock = (float)car->currentSetup->MaxLock * 3.14159265f * 0.0055555557f;
  struct Case {
    float target;
    int direction;
    float angle;
  } cases[] = {{10.0f, 1, 1.0f}, {-10.0f, 2, -1.0f}};
  for (const Case& c : cases) {
    car->steeringAngle = car->steeringRate = car->steeringTargetRate = car->steeringTorque = 0.0f;
    car->interpolatedSteeringTarget = c.target * lock;
    for (int i = 0; i < 2000; ++i) car->UpdateSteering(0.0005f);
    EXPECT_FLOAT_EQ(car->steeringAngle, c.angle * lock) << c.target;
    EXPECT_EQ(car->steeringRate, 0.0f) << c.target;
    EXPECT_EQ(car->turningDirection, c.direction) << c.target;
    EXPECT_NEAR(car->turningRadius, car->wheelbase / tanf(lock), 1e-3f * car->turningRadius) << c.target;
  }
  // Straight ahead: no side, the radius kept.
  const float radius = car->turningRadius;
  car->interpolatedSteeringTarget = 0.0f;
  car->SetSteeringToTarget();
  EXPECT_EQ(car->turningDirection, 0);
  EXPECT_EQ(car->turningRadius, radius);

  // Class 0 leaning 0.1 with no roll: the angle moves by lean x g x 0.01 / v.
  const float s = -0.1f, co = sqrtf(1.0f - s * s);
  car->carClass = 0;
  car->orientation = {{co, 0, s, 0, 1, 0, -s, 0, co}};
  car->angularMomentum = {0, 0, 0};
  car->previousRollRate = 0.0f;
  car->steeringTarget = car->interpolatedSteeringTarget = 0.0f;
  struct Lean {
    float speed, angle;
  } leans[] = {{10.0f, 0.1f * (2.5f / sqrtf(10.0f)) * 0.01f / 10.0f}, {2.0f, 0.0f}};
  for (const Lean& l : leans) {
    car->steeringAngle = car->steeringRate = 0.0f;
    car->speed = l.speed;
    car->UpdateSteering(0.0005f);
    EXPECT_NEAR(car->steeringAngle, l.angle, 1e-7f) << l.speed;
  }
}

TEST(CarControlsTest, IndicatorsBlink) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  ColourSlot word = {};
  car->lights[LIGHT_INDICATOR_FIRST].materials[0] = &word;
  car->lights[LIGHT_INDICATOR_FIRST].onColour = {200, 150, 0, 255};
  car->lights[LIGHT_INDICATOR_FIRST].offColour = {20, 15, 0, 255};
  car->controls[CONTROL_INDICATORS] = 4;
  auto step = [&] {
    car->UpdateIndicatorsAndRatio();
    car->UpdateSwitches(0.01f);
  };
  step();
  EXPECT_TRUE(car->lights[LIGHT_INDICATOR_FIRST].on && car->lights[LIGHT_INDICATOR_SECOND].on);
  EXPECT_EQ(word.colour.r, 200);
  for (int ms = 10; ms < 500; ms += 10) step();
  EXPECT_TRUE(car->lights[LIGHT_INDICATOR_FIRST].on);
  step();   // 500 ms
  EXPECT_FALSE(car->lights[LIGHT_INDICATOR_FIRST].on || car->lights[LIGHT_INDICATOR_SECOND].on);
  EXPECT_EQ(word.colour.r, car->lights[LIGHT_INDICATOR_FIRST].offColour.r);
  for (int ms = 510; ms < 1000; ms += 10) step();
  EXPECT_FALSE(car->lights[LIGHT_INDICATOR_FIRST].on);
  step();   // 1000 ms
  EXPECT_TRUE(car->lights[LIGHT_INDICATOR_FIRST].on && car->lights[LIGHT_INDICATOR_SECOND].on);
  car->controls[CONTROL_INDICATORS] = 1;
  step();
  EXPECT_FALSE(car->lights[LIGHT_INDICATOR_FIRST].on || car->lights[LIGHT_INDICATOR_SECOND].on);
}

TEST(CarControlsTest, AutomaticClutchWithoutIdleSpeed) {
  DrivingRig rig;
  Car* car = rig.AddCar(FORMULA);
  ASSERT_TRUE(car);
  ASSERT_EQ(car->engine.idleSpeed, 0.0f);
  car->gear = car->targetGear = 2;
  car->clutchTarget = 1.0f;
  car->engine.engineSpeed = 300.0f;
  car->controls[CONTROL_THROTTLE] = 0;
  car->UpdateThrottleAndBrake(0.01f);
  EXPECT_EQ(car->clutchTarget, 1.0f);
  car->engine.engineSpeed = 0.0f;
  car->UpdateThrottleAndBrake(0.01f);
  EXPECT_EQ(car->clutchTarget, 0.0f);
}

// Puts every wheel on the ground with its slip against its limit.
void SetSlip(Car* car, float ratio, float longitudinal, int touching = 1) {
  for (int i = 0; i < car->wheelCount; ++i) {
    Wheel& w = car->wheels[i];
    w.tyreTouching = (uint8_t)touching;
    w.slipLimit = 0.1f;
    w.slip = ratio * 0.1f;
    w.longitudinalSlip = longitudinal;
  }
}

TEST(DrivingAidsTest, NoAutomaticUpShiftWhileADrivenWheelSlipsOrFlies) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  car->gear = car->targetGear = 3;
  car->engine.clutchEngagement = 1.0f;
  SetSlip(car, 0.5f, 0.0f);
  // A speed above the power peak where the next gear gives more power.
  const CarEngine& e = car->engine;
  auto power = [&](float x) { return (e.TorqueCurve(x) + e.FrictionTorque(x)) * x; };
  float w = e.maxPowerSpeed + 1.0f;
  while (w < 2.0f * e.revLimit && !(power(w * car->gearRatios[4] / car->gearRatios[3]) > power(w))) w += 1.0f;
  car->engine.engineSpeed = w;
  EXPECT_EQ(AutoShiftDecision(car), 2);
  Wheel* driven = nullptr;
  for (int i = 0; i < car->wheelCount && !driven; ++i)
    if (car->wheels[i].driven) driven = &car->wheels[i];
  ASSERT_TRUE(driven);
  driven->slip = 0.11f;
  EXPECT_EQ(AutoShiftDecision(car), 0);
  driven->slip = 0.05f;
  driven->tyreTouching = 0;
  EXPECT_EQ(AutoShiftDecision(car), 0);
  driven->tyreTouching = 1;
  car->ApplyAutoShift();
  EXPECT_EQ(car->targetGear, 4);
  EXPECT_FLOAT_EQ(car->upShiftHold, 1.0f);
}

// The saloon's next gear gives more power only past its rev limit: the box
// stays in gear below the limit and changes up on it, where the engine
// makes nothing, unless a driven wheel slips.
TEST(DrivingAidsTest, AutomaticUpShiftOnTheRevLimiter) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  const CarEngine& e = car->engine;
  auto power = [&](float x) { return (e.TorqueCurve(x) + e.FrictionTorque(x)) * x; };
  car->gear = car->targetGear = 2;
  car->engine.clutchEngagement = 1.0f;
  SetSlip(car, 0.5f, 0.0f);
  const float below = e.revLimit - 1.0f;
  ASSERT_GT(below, e.maxPowerSpeed);
  ASSERT_LT(power(below * car->gearRatios[3] / car->gearRatios[2]), power(below));
  car->engine.engineSpeed = below;
  EXPECT_EQ(AutoShiftDecision(car), 0);
  car->engine.engineSpeed = e.revLimit;
  EXPECT_EQ(AutoShiftDecision(car), 2);
  SetSlip(car, 1.5f, 0.1f);
  EXPECT_EQ(AutoShiftDecision(car), 0);
}

TEST(DrivingAidsTest, PartThrottleDownShiftNeedsTwoGearsDownToGiveMore) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  const CarEngine& e = car->engine;
  auto power = [&](float x) { return (e.TorqueCurve(x) + e.FrictionTorque(x)) * x; };
  car->gear = car->targetGear = 5;   // fourth
  car->engine.clutchEngagement = 1.0f;
  car->engine.throttle = 0.5f;
  SetSlip(car, 0.5f, 0.0f);
  const float r = car->gearRatios[5];
  bool sawDown = false, sawStay = false;
  for (float w = 0.2f * e.revLimit; w < e.maxPowerSpeed; w += 2.0f) {
    float w1 = w * car->gearRatios[4] / r, w2 = w * car->gearRatios[3] / r;
    if (!(power(w1) > power(w) && w1 < 0.9f * e.revLimit)) continue;
    car->engine.engineSpeed = w;
    int d = AutoShiftDecision(car);
    if (power(w2) > power(w1)) {
      EXPECT_EQ(d, 1) << w;
      sawDown = true;
    } else {
      EXPECT_EQ(d, 0) << w;
      sawStay = true;
    }
  }
  EXPECT_TRUE(sawDown && sawStay);
}

// A standing car with automatic gears pulls away in first with the throttle
// held: from neutral, where a car put back on the track or at a course's
// start stands, and from the gear it stopped in (at part throttle, where
// the power rules alone would pull away in that gear). Reverse, a light
// foot off the throttle, and manual gears keep the gear they have.
TEST(DrivingAidsTest, AStandingCarWithAutomaticGearsPullsAwayInFirst) {
  struct Case {
    const char* name;
    int type, gear;
    uint16_t throttle;
    uint32_t options;
    int gearAfter;
    bool moves;
    bool shiftDown = false;   // the driver taps shift down at the start
  };
  const Case cases[] = {
      {"neutral, throttle held", SALOON, 1, 65535, 0x020E, 2, true},
      {"neutral, formula (first a gear down)", FORMULA, 1, 65535, 0x020E, 2, true},
      {"fourth, part throttle", SALOON, 5, 26000, 0x020E, 2, true},
      {"neutral, no throttle", SALOON, 1, 0, 0x020E, 1, false},
      {"reverse, throttle held", SALOON, 0, 65535, 0x020E, 0, true},
      {"neutral, manual gears", SALOON, 1, 65535, 0x0200, 1, false},
      {"first, shifted down into neutral, throttle held", SALOON, 2, 65535, 0x020E, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrivingRig rig;
    Car* car = rig.AddCar(c.type, 0.0f, 0.0f, 0.0f, c.options);
    ASSERT_TRUE(car);
    for (int i = 0; i < 100; ++i) rig.Step();   // settled on its wheels
    ASSERT_LT(car->speed, 0.1f);
    car->gear = car->targetGear = c.gear;
    int firstSeen = 0;
    for (int i = 0; i < 300; ++i) {
      car->controls[CONTROL_THROTTLE] = c.throttle;
      car->controls[CONTROL_SHIFT_DOWN] = c.shiftDown && i < 5;
      rig.Step();
      if (car->gear == 2 && car->speed < 1.0f) firstSeen = 1;
    }
    EXPECT_EQ(car->gear, c.gearAfter);
    EXPECT_EQ(car->speed > 2.0f, c.moves) << car->speed;
    // Into first before it moved off: it pulled away in first.
    if (c.gearAfter == 2) EXPECT_TRUE(firstSeen);
  }
}

// The brake aid eases the brakes of an axle part whose braked wheel slides
// past its tyre's peak, by a fifth a step, and lets them back in by a
// twentieth a step once none does; a wheel driven past the ground, and any
// slide at or below 5 m/s, leave them whole. The pedal itself is left as
// the driver holds it.
TEST(DrivingAidsTest, BrakeAidEasesTheSlidingAxlesBrakes) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  float b = 1.0f, t = 0.0f;
  car->speed = 10.0f;
  SetSlip(car, 1.5f, -0.2f);
  car->ApplyDrivingAids(2.0f, &b, &t, 1, 0);
  EXPECT_FLOAT_EQ(car->brakeAidShare[0], 0.8f);
  EXPECT_FLOAT_EQ(car->brakeAidShare[1], 0.8f);
  EXPECT_EQ(b, 1.0f);
  car->ApplyDrivingAids(2.0f, &b, &t, 1, 0);
  EXPECT_FLOAT_EQ(car->brakeAidShare[0], 0.64f);
  // Below the peak again: back in.
  SetSlip(car, 0.9f, -0.05f);
  car->ApplyDrivingAids(2.0f, &b, &t, 1, 0);
  EXPECT_FLOAT_EQ(car->brakeAidShare[0], 0.69f);
  struct Case {
    float speed, ratio, longitudinal;
    int aid;
  } whole[] = {{5.0f, 3.0f, -0.2f, 1}, {10.0f, 3.0f, 0.2f, 1}, {10.0f, 3.0f, -0.2f, 0}};
  for (const Case& c : whole) {
    car->brakeAidShare[0] = car->brakeAidShare[1] = 1.0f;
    car->speed = c.speed;
    SetSlip(car, c.ratio, c.longitudinal);
    car->ApplyDrivingAids(2.0f, &b, &t, c.aid, 1);
    EXPECT_EQ(car->brakeAidShare[0], 1.0f) << c.speed << " " << c.longitudinal << " " << c.aid;
  }
  // Turned off, the aid gives the brakes back whole at once.
  car->brakeAidShare[0] = car->brakeAidShare[1] = 0.5f;
  car->brakeAid = 0;
  car->UpdateThrottleAndBrake(0.01f);
  EXPECT_EQ(car->brakeAidShare[0], 1.0f);
  EXPECT_EQ(car->brakeAidShare[1], 1.0f);
}

// The traction aid cuts the throttle while a driven axle slips past the
// factor of its limits, in first gear and above whatever the engine's
// speed, wheels braked or spinning; never in neutral, nor on a grip.
TEST(DrivingAidsTest, TractionAidNeverActsInNeutral) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  struct Case {
    int gear;
    float ratio, longitudinal, throttle;
  } cases[] = {{1, 3.0f, 0.2f, 1.0f}, {2, 3.0f, 0.2f, 0.0f}, {3, 3.0f, -0.2f, 0.0f},
               {3, 3.0f, 0.2f, 0.0f}, {4, 1.5f, 0.2f, 1.0f}};
  for (const Case& c : cases) {
    car->gear = c.gear;
    car->engine.engineSpeed = 0.5f * car->engine.maxPowerSpeed;
    SetSlip(car, c.ratio, c.longitudinal);
    float b = 0.0f, t = 1.0f;
    car->ApplyDrivingAids(2.0f, &b, &t, 0, 1);
    EXPECT_EQ(t, c.throttle) << c.gear << " " << c.ratio << " " << c.longitudinal;
  }
}

TEST(DrivingAidsTest, LimitWheelSlipLeavesTheBrakeAtWalkingSpeeds) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  SetSlip(car, 3.0f, 0.0f);
  const Vec3 ahead = {0, 1, 0};
  struct Case {
    float speed;
    Vec3 velocity;
    float brake;
  } cases[] = {{5.0f, {0, 5, 0}, 1.0f}, {6.0f, {0, 6, 0}, 0.5f}, {6.0f, {6, 0, 0}, 1.0f}};
  for (const Case& c : cases) {
    car->speed = c.speed;
    car->velocity = c.velocity;
    float b = 1.0f, t = 0.0f;
    LimitWheelSlip(car, 2.0f, &b, &t, ahead);
    EXPECT_FLOAT_EQ(b, c.brake) << c.speed << " " << c.velocity.x;
  }
  SetSlip(car, 0.5f, 0.0f);
  car->speed = 20.0f;
  float b = 1.0f, t = 0.0f;
  LimitWheelSlip(car, 2.0f, &b, &t, ahead);
  EXPECT_FLOAT_EQ(b, 1.0f);
}

TEST(CarStepTest, ImpactsKeepTheStrongest) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  ASSERT_GE(car->pointCount, 17);
  for (int i = 0; i < MAX_IMPACTS; ++i)
    EXPECT_EQ(car->AddImpact({(uint8_t)i, (uint8_t)(i == 3 || i == 9 ? 10 : 20 + i), {0, 0}}), 1);
  EXPECT_EQ(car->impactCount, 16);
  EXPECT_EQ(car->AddImpact({16, 10, {0, 0}}), 0);
  EXPECT_EQ(car->AddImpact({16, 11, {0, 0}}), 1);
  EXPECT_EQ(car->impactCount, 16);
  EXPECT_EQ(car->impacts[3].point, 4);     // the later ones moved down
  EXPECT_EQ(car->impacts[8].point, 9);     // the second weakest stays
  EXPECT_EQ(car->impacts[15].point, 16);
  EXPECT_EQ(car->impacts[15].strength, 11);
  // A point the car does not have is refused.
  car->impactCount = 0;
  EXPECT_EQ(car->AddImpact({(uint8_t)car->pointCount, 50, {0, 0}}), 0);
}

// A car dropped on its roof dents it: each impact names a body point,
// has a strength, and packs the ground's normal in the car's axes (down
// the car's z axis for a car on its roof) as five signed bits each.
TEST(CarStepTest, ALandingOnTheRoofRecordsImpacts) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  car->engine.Stop();
  car->orientation = {{1, 0, 0, 0, -1, 0, 0, 0, -1}};   // rolled over about x
  car->position = Metres(0.0f, 0.0f, 3.0f);
  car->velocity = {0.0f, 0.0f, -12.0f};
  car->angularMomentum = {0, 0, 0};
  for (int i = 0; i < 100 && car->impactCount == 0; ++i) rig.Step();
  ASSERT_GT(car->impactCount, 0);
  for (int i = 0; i < car->impactCount; ++i) {
    const CarImpact& impact = car->impacts[i];
    EXPECT_LT(impact.point, car->pointCount);
    EXPECT_GT(impact.strength, 0);
    uint16_t word = (uint16_t)(impact.direction[0] | impact.direction[1] << 8);
    auto component = [&](int shift) {
      int v = (word >> shift) & 31;
      return v >= 16 ? v - 32 : v;
    };
    EXPECT_EQ(word & 1, 0);
    // The ground's normal (world z) in the car's axes is the orientation's
    // third row; the car has pitched a little as it lands.
    const float* m = car->orientation.m;
    const int shifts[3] = {11, 6, 1};
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(component(shifts[k]), floorf(m[6 + k] * 30720.0f / 2048.0f), 1.0f) << i << " " << k;
    EXPECT_LE(component(1), -13) << i;   // about -1 x 30720 >> 11 = -15
  }
}

TEST(CarStepTest, TravelReportsAreCapped) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  car->stepDisplacement = {0, 0, 0};
  car->fuelUsed = 0.0f;
  struct Case {
    Fixed distance, fuel, distanceLeft, fuelLeft;
  } cases[] = {
      {0x9000000, 0, 0x1000000, 0},             // 2304 m: 2048 sent
      {0x7000000, 0xD00000, 0x0000000, 0x100000},  // the fuel triggers; all the distance goes
      {0x10000000, 0, 0, 0},                    // twice the trigger: reset, nothing left
      {0x100000, 0x1800000, 0x0, 0},            // fuel at twice its trigger
  };
  for (const Case& c : cases) {
    car->distanceAccumulator = c.distance;
    car->fuelAccumulator = c.fuel;
    car->ApplyDisplacement();
    EXPECT_EQ(car->distanceAccumulator, c.distanceLeft) << std::hex << c.distance;
    EXPECT_EQ(car->fuelAccumulator, c.fuelLeft) << std::hex << c.fuel;
  }
}

TEST(CarStepTest, StillAirGivesNoForceAndNoWake) {
  DrivingRig rig(true);
  Car* ahead = rig.AddCar(SALOON, 0.0f, 10.0f);
  Car* behind = rig.AddCar(SALOON, 0.0f, 0.0f);
  ASSERT_TRUE(ahead && behind);
  ahead->engine.Stop();
  behind->engine.Stop();
  for (int i = 0; i < 100; ++i) rig.Step();
  ahead->velocity = behind->velocity = {0, 0, 0};
  rig.Step();
  EXPECT_EQ(ahead->airSpeed, 0.0f);
  for (const AeroElement& e : ahead->aero) {
    EXPECT_EQ(Length(e.force[0]), 0.0f);
    EXPECT_EQ(Length(e.force[1]), 0.0f);
  }
  EXPECT_EQ(ahead->wakeHalfWidth, 0.0f);
  EXPECT_EQ(ahead->wakeForwardLength, 0.0f);
  EXPECT_EQ(behind->wakeWeight, 0.0f);
}

TEST(CarStepTest, SimplePhysicsBurnsNoFuelAndFiltersFaster) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  for (int i = 0; i < 50; ++i) rig.Step();
  car->simplePhysics = 1;
  car->controls[CONTROL_THROTTLE] = 65535;
  float fuel = car->fuel;
  Vec3 before = car->filteredForce;
  car->filteredAngularVelocity = {0.5f, -0.25f, 1.0f};   // far from what the step gives
  Vec3 spinBefore = car->filteredAngularVelocity;
  rig.Step();
  EXPECT_EQ(car->fuel, fuel);
  EXPECT_EQ(car->fuelUsed, 0.0f);
  Vec3 expected = car->forceSum * 0.1f + before * 0.9f;
  EXPECT_NEAR(car->filteredForce.z, expected.z, 1e-3f * fabsf(expected.z) + 1e-3f);
  Vec3 spin = car->lastAngularVelocity * 0.1f + spinBefore * 0.9f;
  EXPECT_NEAR(Length(car->filteredAngularVelocity - spin), 0.0f, 1e-4f * Length(spin) + 1e-6f);
  // The full step burns fuel with the engine running.
  car->simplePhysics = 0;
  rig.Step();
  EXPECT_LT(car->fuel, fuel);
}

// Tyres whose tread surface is past twice their best temperature smoke:
// each particle rises at D and grows by D over its lifetime, D from the
// car's and the wheel's speed.
TEST(CarStepTest, HotTyresSmokeAndTheSmokeGrowsOverItsLifetime) {
  DrivingRig rig;
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  for (int i = 0; i < 50; ++i) rig.Step();
  // Rolling at 20 m/s.
  Vec3 forward = {car->orientation.m[1], car->orientation.m[4], car->orientation.m[7]};
  car->velocity = forward * 20.0f;
  for (int i = 0; i < car->wheelCount; ++i) {
    Wheel& w = car->wheels[i];
    const AxlePart& a = car->axleParts[w.axle == 1 ? 1 : 0];
    w.angularVelocity = 20.0f / a.tyreRadius;
    float optimum = TyreTypeTable[a.tyreType].optimumTemperature;
    float heat = (3.0f * optimum + 273.15f) * a.zoneArea * 2000.0f * 910.0f * a.tyreRadius * 0.001f;
    for (TreadSection& section : w.sections)
      for (float& z : section.surfaceHeat) z = heat;
  }
  ClearParticles();
  // One particle every n = round(4 / "Smoke LOD") smoking steps.
  for (int i = 0; i < 4; ++i) rig.Step();
  ASSERT_GT(ParticlePool.count, 0);
  for (int i = 0; i < ParticlePool.count; ++i) {
    const Particle& p = ParticlePool.particles[i];
    EXPECT_EQ(p.startSize, 0x199A);
    EXPECT_EQ(p.colour.r, 255);
    // White smoke moves with a tenth of the car's velocity, which is level.
    float D = (float)p.velocity.z / 65536.0f;
    EXPECT_GT(D, 0.5f);
    EXPECT_NEAR((float)(p.endSize - p.startSize), (float)p.lifetime * D * 65.536f, 0.02f * D * p.lifetime * 65.536f);
  }
}

// Wheels spinning on soft ground raise dust in the ground's own colour (the
// colour its texture is drawn in, doubled as particles are); on firm ground
// they raise none.
TEST(CarStepTest, SpinningWheelsRaiseDustInTheSoftGroundsColour) {
  const struct {
    int flags;
    Colour lit;
  } grounds[] = {{SURFACE_SOFT, {40, 70, 20, 0}}, {SURFACE_SOFT, {100, 90, 200, 0}}, {0, {40, 70, 20, 0}}};
  for (const auto& ground : grounds) {
    DrivingRig rig;
    TrackTexture& surface = static_cast<FlatGround*>(CurrentWorld->objects[0])->surface;
    surface.surface[1] = (uint8_t)ground.flags;
    surface.litColour = ground.lit;
    Car* car = rig.AddCar(SALOON);
    ASSERT_TRUE(car);
    for (int i = 0; i < 50; ++i) rig.Step();
    ClearParticles();
    // Standing, every wheel turning as at 20 m/s: the tyres slip fully.
    for (int step = 0; step < 8; ++step) {
      for (int i = 0; i < car->wheelCount; ++i) {
        Wheel& w = car->wheels[i];
        w.angularVelocity = 20.0f / car->axleParts[w.axle == 1 ? 1 : 0].tyreRadius;
      }
      rig.Step();
    }
    if (!(ground.flags & SURFACE_SOFT)) {
      EXPECT_EQ(ParticlePool.count, 0);
      continue;
    }
    ASSERT_GT(ParticlePool.count, 0) << (int)ground.lit.r;
    for (int i = 0; i < ParticlePool.count; ++i) {
      const Colour& c = ParticlePool.particles[i].colour;
      EXPECT_EQ(c.r, std::min(255, 2 * ground.lit.r));
      EXPECT_EQ(c.g, std::min(255, 2 * ground.lit.g));
      EXPECT_EQ(c.b, std::min(255, 2 * ground.lit.b));
      EXPECT_EQ(c.flags, 255);
    }
  }
}

TEST(CarStepTest, BlueFlagAfterFiveChecks) {
  DrivingRig rig(true);
  Car* leader = rig.AddCar(SALOON);
  Car* lapper = rig.AddCar(SALOON, 0.0f, -20.0f);
  ASSERT_TRUE(leader && lapper);
  // A straight path of 100 nodes 4 m apart.
  TrackPath path;   // owns its nodes
  path.nodeCount = 100;
  path.nodes = new PathNode[100];
  PathNode* nodes = path.nodes;
  for (int i = 0; i < 100; ++i) {
    nodes[i].position = Metres(0.0f, 4.0f * (float)i, 0.0f);
    nodes[i].segmentLength = 20;
    nodes[i].leftLimit = -10.0f;
    nodes[i].rightLimit = 10.0f;
  }
  leader->follower.path = lapper->follower.path = &path;
  leader->follower.node = 10;
  lapper->follower.node = 7;
  leader->speed = lapper->speed = 20.0f;
  rig.session().started = 1;
  rig.session().slots[1].car->lapsDone = 1;
  DriverSlot* slot = &rig.session().slots[0];
  // The world has a speed zone (a pit lane) away from the cars: outside it
  // the flags work as on a track without one.
  SpeedLimitZone pitLane(MetresToFixed(300.0f), MetresToFixed(40.0f));
  pitLane.halfLength = 30.0f;
  pitLane.speedLimit = 80;
  pitLane.Setup();
  World* world = rig.world();
  world->zones[0] = &pitLane;
  world->speedLimitZoneCount = 1;
  world->zoneCentreX = pitLane.x;
  world->zoneCentreY = pitLane.y;
  world->zoneRadiusSquared = 100.0f * 100.0f;
  ASSERT_EQ(world->FindSpeedLimitZone(leader->position.x, leader->position.y), nullptr);
  ASSERT_EQ(world->FindSpeedLimitZone(pitLane.x, pitLane.y), &pitLane);
  // Each check: the counter after it, and the flag packet it sends and
  // completes (type, player, on, kind 1), if any.
  MultiplayerTime = FrameDelay = 0;
  auto check = [&](int counter, int flag) {
    memset(PacketBundle, 0, sizeof PacketBundle);
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    int sent = OwnFramesSent;
    leader->stepCounter += 32;
    leader->UpdateFlagWarnings(slot);
    EXPECT_EQ(leader->blueCounter, counter);
    const uint8_t* p = PacketBundle + BUNDLE_HEADER_BYTES;
    if (flag < 0) {
      EXPECT_EQ(OwnFramesSent, sent) << counter;
      EXPECT_EQ(p[0], 0) << counter;
    } else {
      EXPECT_EQ(OwnFramesSent, sent + 1) << counter;   // completed at once
      const uint8_t expected[5] = {4, 70, slot->info.playerId, (uint8_t)flag, 1};
      EXPECT_EQ(memcmp(p, expected, 5), 0) << counter;
    }
  };
  leader->stepCounter = 0;
  for (int i = 1; i <= 7; ++i) check(i, i == 5 ? 1 : -1);
  check(7, -1);   // held at 7
  rig.session().slots[1].car->lapsDone = 0;
  for (int i = 6; i >= 2; --i) check(i, i == 2 ? 0 : -1);
  // Steps between the checks leave the counter alone.
  ++leader->stepCounter;
  leader->UpdateFlagWarnings(slot);
  EXPECT_EQ(leader->blueCounter, 2);
  // Too far behind: 9 nodes.
  rig.session().slots[1].car->lapsDone = 1;
  leader->blueCounter = 0;
  lapper->follower.node = 1;
  leader->stepCounter = leader->stepCounter / 32 * 32;
  check(0, -1);
  // Qualifying: a car on a timed lap up to 12 nodes behind one that is not.
  const int savedType = SessionType;
  SessionType = 2;
  rig.session().slots[1].car->lapsDone = 0;
  struct QualifyingCase { int lapperNode, lapperTimed, leaderTimed, counter; };
  const QualifyingCase cases[] = {
      {1, 1, 0, 1},    // 9 nodes behind: closer than 12 counts here
      {98, 1, 0, 1},   // 12 behind, across the path's end
      {97, 1, 0, 0},   // 13 behind
      {7, 0, 0, 0},    // the car behind is not on a timed lap
      {7, 1, 1, 0},    // both on timed laps
  };
  for (const QualifyingCase& q : cases) {
    leader->blueCounter = 0;
    lapper->follower.node = q.lapperNode;
    lapper->raceStarted = q.lapperTimed;
    leader->raceStarted = q.leaderTimed;
    lapper->finished = leader->finished = 0;
    check(q.counter, -1);
  }
  SessionType = savedType;
  // Inside the zone the car is never flagged: the counter falls.
  lapper->follower.node = 7;
  rig.session().slots[1].car->lapsDone = 1;
  leader->blueCounter = 0;
  check(1, -1);
  const FixedVector outside = leader->position;
  leader->position.x = pitLane.x;
  leader->position.y = pitLane.y;
  check(0, -1);
  leader->position = outside;
  check(1, -1);
  world->speedLimitZoneCount = 0;
  world->zones[0] = nullptr;
  leader->follower.path = lapper->follower.path = nullptr;
}

// The yellow flag: a car on the track is dangerous unless it runs along
// the path at speed; one off the track is dangerous when it is fast and
// heads back over the nearer limit.
TEST(CarStepTest, YellowFlagForCarsStoppedOnOrComingBackToTheTrack) {
  DrivingRig rig(true);
  Car* car = rig.AddCar(SALOON);
  ASSERT_TRUE(car);
  TrackPath path;   // straight along +y, limits 10 m either side
  path.nodeCount = 20;
  path.nodes = new PathNode[20];
  for (int i = 0; i < 20; ++i) {
    path.nodes[i].position = Metres(0.0f, 4.0f * (float)i, 0.0f);
    path.nodes[i].segmentLength = 20;
    path.nodes[i].leftLimit = -10.0f;
    path.nodes[i].rightLimit = 10.0f;
  }
  car->follower.path = &path;
  car->follower.node = 10;
  car->orientation = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};   // facing along the path
  car->accelerationFilter = {0, 0, 0};
  ASSERT_FLOAT_EQ(car->SlowSpeedThreshold(), 10.0f);
  struct Case {
    float lateral, vx, vy;
    bool dangerous;
  } cases[] = {
      {0.0f, 0.0f, 20.0f, false},    // on the track, running along it
      {0.0f, 0.0f, 0.0f, true},      // stopped on the track
      {12.0f, -15.0f, 0.0f, true},   // off to the right, coming back across
      {12.0f, 15.0f, 0.0f, false},   // off to the right, going away
      {-12.0f, 15.0f, 0.0f, true},   // off to the left, coming back across
      {-12.0f, -15.0f, 0.0f, false}, // off to the left, going away
      {12.0f, -5.0f, 0.0f, false},   // off the track and slow
  };
  DriverSlot* slot = &rig.session().slots[0];
  for (const Case& c : cases) {
    car->lateral = c.lateral;
    car->velocity = {c.vx, c.vy, 0.0f};
    car->speed = Length(car->velocity);
    car->yellowCounter = 2;
    car->stepCounter = 1808;   // 16 modulo 32, past the first 1800 steps
    car->UpdateFlagWarnings(slot);
    EXPECT_EQ(car->yellowCounter, c.dangerous ? 3 : 1) << c.lateral << " " << c.vx << " " << c.vy;
  }
  // A track off the path's line, both limits to the right of it: a car
  // just left of the track is judged against the left limit.
  path.nodes[10].leftLimit = 2.0f;
  path.nodes[10].rightLimit = 20.0f;
  for (float vx : {15.0f, -15.0f}) {
    car->lateral = 1.0f;
    car->velocity = {vx, 0.0f, 0.0f};
    car->speed = 15.0f;
    car->yellowCounter = 2;
    car->stepCounter = 1808;
    car->UpdateFlagWarnings(slot);
    EXPECT_EQ(car->yellowCounter, vx > 0.0f ? 3 : 1) << vx;
  }
  // Not in the first 1800 steps.
  car->lateral = 0.0f;
  car->velocity = {0, 0, 0};
  car->speed = 0.0f;
  car->yellowCounter = 2;
  car->stepCounter = 1776;
  car->UpdateFlagWarnings(slot);
  EXPECT_EQ(car->yellowCounter, 2);
  car->follower.path = nullptr;
}

TEST(CarStepTest, ClassZeroIsPushedUprightOnlyWhenSlow) {
  // Just inside the 30 degrees (sine 0.5) the righting torque stops at.
  struct Case {
    float speed;
    bool rights;
  } cases[] = {{0.0f, true}, {4.0f, false}};
  for (const Case& c : cases) {
    float lean[2];
    for (int cls = 0; cls < 2; ++cls) {
      DrivingRig rig;
      Car* car = rig.AddCar(SMALL_FORMULA);
      ASSERT_TRUE(car);
      car->carClass = cls == 0 ? 0 : 11;
      car->engine.Stop();
      // High above the ground, leaning about the forward axis.
      double a = 29.9 * 3.14159265358979 / 180.0;
      float s = (float)DetSin(a), co = (float)DetCos(a);
      car->orientation = {{co, 0, s, 0, 1, 0, -s, 0, co}};
      car->position = Metres(0.0f, 0.0f, 50.0f);
      car->angularMomentum = {0, 0, 0};
      for (int i = 0; i < 10; ++i) {
        car->velocity = {0, c.speed, 0};
        car->speed = c.speed;
        rig.Step();
      }
      lean[cls] = fabsf(car->orientation.m[6]);
    }
    if (c.rights) EXPECT_LT(lean[0], lean[1] - 1e-3f) << c.speed;
    else EXPECT_NEAR(lean[0], lean[1], 1e-5f) << c.speed;
  }
}

}  // namespace
