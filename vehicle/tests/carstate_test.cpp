// A car's state: the 52-byte wheel-state record both ways, the race-state
// reset and repair, and the placement of a car at rest on the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/messages.h"
#include "net/session.h"
#include "tools/testing/testoval.h"
#include "vehicle/carsetup.h"
#include "vehicle/tests/carfixture.h"

namespace {

// Packs the wheels of one car into bytes and unpacks them into a second car of the same kind, so
// any agreement can only have come through the record. The fixture builds a fresh rig with both
// cars for each test. Damage picks values lying exactly on the record's steps, which lets a round
// trip be compared byte for byte; other tests choose values off the scale or a step apart. The
// placement test swaps the global CurrentWorld and puts the saved one back before the rig is
// deleted.
constexpr float PI = 3.14159265f;

// A plane rising along x: z = slope x. Answers probes of any direction.
class SlopedGround : public TrackObject {
 public:
  explicit SlopedGround(float slopeValue) : slope(slopeValue) {
    memset(&surface, 0, sizeof surface);
    minX = minY = MetresToFixed(-100.0f);
    maxX = maxY = MetresToFixed(100.0f);
  }
  int IsSurface() override { return 1; }
  int PointTest(Fixed, Fixed, Fixed) override { return 1; }
  // Treats the ray as ending at the origin P and coming from P - D, so P must lie under the plane
  // and the hit is found by walking back. On the flat part at x = 0, P.z = -0.5 and D.z = -2 give
  // f = -0.5, g = -2 and t = 0.25, which puts the hit at z = 0.
  int Probe(const FixedVector& origin, const FixedVector& ray, ProbeRay* probe, int32_t*, int32_t*, int32_t*) override {
    Vec3 P = {FixedToMetres(origin.x), FixedToMetres(origin.y), FixedToMetres(origin.z)};
    Vec3 D = {FixedToMetres(ray.x), FixedToMetres(ray.y), FixedToMetres(ray.z)};
    float f = P.z - slope * P.x;             // below the plane: negative
    float g = D.z - slope * D.x;
    // A ray parallel to the plane has g = 0 and would divide by zero. The negated comparison also
    // turns away a NaN.
    if (!(f < 0.0f) || g == 0.0f) return 0;
    float t = f / g;                          // P - t D lies on the plane
    if (!(t > 0.0f && t < 1.0f)) return 0;
    Fixed fraction = MetresToFixed(t);
    // The largest fraction wins, meaning the surface met first on the way to the origin. A hit no
    // further back than the recorded one must leave the probe untouched.
    if (fraction <= probe->hitFraction) return 0;
    probe->hitPoint = ToFixed(P - D * t);
    // Scales (-slope, 0, 1) to unit length; a slope of 0.2 gives about (-0.196, 0, 0.981).
    float l = sqrtf(1.0f + slope * slope);
    probe->hitNormal = {-slope / l, 0.0f, 1.0f / l};
    probe->hitSurface = &surface;
    probe->hitObject = nullptr;
    probe->hitFraction = fraction;
    return 1;
  }
  float slope;
  TrackTexture surface;
};

class CarStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_ = new DrivingRig(true);
    car_ = rig_->AddCar(0);
    other_ = rig_->AddCar(0);
    // A fatal failure here keeps the test body from running, so the tests may use both cars and
    // wheels 0 to 3 unchecked.
    ASSERT_TRUE(car_ && other_);
    ASSERT_EQ(car_->wheelCount, 4);
  }
  void TearDown() override { delete rig_; }
  // Damage, temperatures, wear and dirt that the record can carry exactly.
  void Damage(Car* car) {
    // 0.6 and 0.4 are 153/255 and 102/255, so neither is rounded when scaled to a byte.
    car->engine.health = 0.6f;
    car->fuel = car->fuelCapacity * 0.4f;
    for (int i = 0; i < 4; ++i) {
      Wheel& w = car->wheels[i];
      const AxlePart& axle = car->axleParts[w.axle == 1 ? 1 : 0];
      w.suspensionState = i == 3 ? DAMAGE_BROKEN : 1;
      // Full scale is 0.03 of the tyre radius, so wheels 0 to 3 get bends worth 40, 50, 60 and 70.
      // Wheel 3 is also broken, and its 70 must not show in the record.
      w.suspensionBend = 0.03f * axle.tyreRadius * (40.0f + 10.0f * i) / 255.0f;
      w.secondArmState = i == 1 ? 1 : 0;
      // The second arm's bend is measured against the first arm's length, here 100 steps of 255.
      w.secondArmBend = i == 1 ? 0.333f * axle.firstArmLength * 100.0f / 255.0f : 0.0f;
      w.firstArmState = i == 2 ? DAMAGE_BROKEN : 0;
      w.toeState = i == 0 ? 1 : 0;
      // Toe is signed, with 127 steps to an eighth of pi: -20 steps is about -3.5 degrees.
      w.toeAngle = i == 0 ? (PI / 8.0f) * -20.0f / 127.0f : w.toeAngle;
      // The codes run from 10 to 43, inside the six bits a zone has in the record.
      for (int k = 0; k < 7; ++k) w.temperatureBytes[k] = (uint8_t)(10 + 5 * k + i);
      w.wearBytes[0] = (uint8_t)(7 - i);
      w.wearBytes[1] = 3;
      w.wearBytes[2] = (uint8_t)i;
      w.dirtByte = (uint8_t)(i + 2);
      w.punctured = i == 2;
    }
  }

  DrivingRig* rig_ = nullptr;
  Car* car_ = nullptr;
  Car* other_ = nullptr;
};

TEST_F(CarStateTest, WheelStateRoundTrip) {
  Damage(car_);
  uint8_t record[52];
  car_->PackWheelState(record, 9);
  EXPECT_EQ(record[0], 2);
  EXPECT_EQ(record[1], 9);
  EXPECT_EQ(record[2], 153);   // 0.6 x 255
  // Four header bytes come first, then twelve for each wheel: 4 + 4 x 12 = 52. Within a wheel's
  // block, bytes 0 to 3 hold the suspension, second arm, first arm and toe.
  EXPECT_EQ(record[4 + 0], 40);
  EXPECT_EQ(record[4 + 12 * 3], 255);   // broken
  EXPECT_EQ(record[4 + 12 * 1 + 1], 100);
  EXPECT_EQ(record[4 + 12 * 2 + 2], 255);
  EXPECT_EQ((int8_t)record[4 + 3], -20);
  other_->UnpackWheelState(record);
  uint8_t again[52];
  // Packing the second car again must give the same bytes, so passing a state on repeatedly does
  // not make it drift.
  other_->PackWheelState(again, 9);
  EXPECT_EQ(memcmp(record, again, 52), 0);
  struct Case {
    int wheel;
    uint8_t suspension, secondArm, firstArm, toe, punctured;
  } cases[] = {{0, 1, 0, 0, 1, 0}, {1, 1, 1, 0, 0, 0}, {2, 1, 0, DAMAGE_BROKEN, 0, 1}, {3, DAMAGE_BROKEN, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    const Wheel& w = other_->wheels[c.wheel];
    EXPECT_EQ(w.suspensionState, c.suspension) << c.wheel;
    EXPECT_EQ(w.secondArmState, c.secondArm) << c.wheel;
    EXPECT_EQ(w.firstArmState, c.firstArm) << c.wheel;
    EXPECT_EQ(w.toeState, c.toe) << c.wheel;
    EXPECT_EQ(w.punctured, c.punctured) << c.wheel;
    EXPECT_EQ(memcmp(w.temperatureBytes, car_->wheels[c.wheel].temperatureBytes, 7), 0) << c.wheel;
    EXPECT_EQ(memcmp(w.wearBytes, car_->wheels[c.wheel].wearBytes, 3), 0) << c.wheel;
    EXPECT_EQ(w.dirtByte, car_->wheels[c.wheel].dirtByte) << c.wheel;
  }
  EXPECT_EQ(other_->wheels[3].springRate, 0.0f);   // broken: no spring
  EXPECT_NEAR(other_->engine.health, 0.6f, 0.002f);
  // Fuel is only as fine as one step in 255 of the tank.
  EXPECT_NEAR(other_->fuel, car_->fuel, other_->fuelCapacity / 255.0f);
}

TEST_F(CarStateTest, AllZeroRecordClearsTheDamage) {
  Damage(other_);
  // Damage writes wheel 3's state field alone. Breaking it through its own method as well lets the
  // checks below ask for the spring and dampers back from the setup.
  other_->wheels[3].BreakSuspension();
  // Health is full at 255, and the initialiser zeroes every byte not listed, so each wheel block
  // reads as undamaged.
  uint8_t record[52] = {2, 1, 255, 0};
  other_->UnpackWheelState(record);
  const AxleSetup& rear = other_->currentSetup->Axle[0];
  const AxleSetup& front = other_->currentSetup->Axle[1];
  for (int i = 0; i < 4; ++i) {
    const Wheel& w = other_->wheels[i];
    EXPECT_EQ(w.suspensionState + w.secondArmState + w.firstArmState + w.toeState, 0) << i;
    EXPECT_EQ(w.suspensionBend + w.secondArmBend + w.firstArmBend, 0.0f) << i;
    EXPECT_EQ(w.punctured, 0) << i;
  }
  const Wheel& broken = other_->wheels[3];
  const AxleSetup& block = broken.axle == 1 ? front : rear;
  EXPECT_EQ(broken.springRate, block.Stiffness);
  EXPECT_EQ(broken.bumpDamping, block.BumpDamping);
  EXPECT_EQ(broken.reboundDamping, block.ReboundDamping);
  const AxleSetup& toeBlock = other_->wheels[0].axle == 1 ? front : rear;
  // Wheel 0 is the one whose toe Damage changed. A setting of 9 is straight ahead and each step is
  // 0.1 degree, so 12 would give 0.3 degrees.
  EXPECT_FLOAT_EQ(other_->wheels[0].toeAngle, ((float)toeBlock.ToeIn - 9.0f) * (PI / 200.0f) / 9.0f);
}

TEST_F(CarStateTest, TemperatureCodeMovesOnlyTwoAway) {
  uint8_t record[52];
  car_->PackWheelState(record, 1);
  Wheel& w = car_->wheels[0];
  uint8_t code = w.temperatureBytes[0];
  float heat = w.sections[0].bulkHeat[0];
  // Joins bytes 4 to 7 of wheel 0's block, lowest first. The last byte is widened before its shift
  // so that its top bit cannot land in a sign bit.
  uint32_t word = record[8] | record[9] << 8 | record[10] << 16 | (uint32_t)record[11] << 24;
  auto withZone0 = [&](int c) {
    // Zone 0 sits in bits 18 to 23. Starting from the saved word each time leaves the other zones
    // as packed; a code above 63 would spill into bit 24.
    uint32_t v = (word & ~(63u << 18)) | ((uint32_t)c << 18);
    for (int k = 0; k < 4; ++k) record[8 + k] = (uint8_t)(v >> (8 * k));
  };
  withZone0(code + 1);
  car_->UnpackWheelState(record);
  // One code of difference is within rounding, so the finer heat the car already holds is kept.
  EXPECT_EQ(w.temperatureBytes[0], code);
  EXPECT_EQ(w.sections[0].bulkHeat[0], heat);
  withZone0(code + 2);
  car_->UnpackWheelState(record);
  EXPECT_EQ(w.temperatureBytes[0], code + 2);
  const AxlePart& axle = car_->axleParts[w.axle == 1 ? 1 : 0];
  // Codes 0 to 63 span 293.15 to 473.15, about 2.86 a step. The stored heat must be rebuilt from
  // this temperature, not just the byte changed.
  float T = 293.15f + 180.0f * (float)(code + 2) / 63.0f;
  EXPECT_FLOAT_EQ(w.sections[0].bulkHeat[0], axle.zoneArea * 2000.0f * 910.0f * w.sections[0].depth[0] * T);
}

TEST_F(CarStateTest, LargeBendSaturates) {
  Wheel& w = car_->wheels[1];
  const AxlePart& axle = car_->axleParts[w.axle == 1 ? 1 : 0];
  w.suspensionState = 1;
  w.suspensionBend = 0.03f * axle.tyreRadius * 3.0f;   // three times the byte's range
  w.secondArmState = 1;
  w.secondArmBend = 0.333f * axle.secondArmLength;     // beyond the first arm's scale
  w.firstArmState = 2;
  w.firstArmBend = 1e-6f;                              // tiny, yet damaged
  uint8_t record[52];
  car_->PackWheelState(record, 1);
  // 255 is kept for broken, so a bent part stops at 254 however far it is bent.
  EXPECT_EQ(record[4 + 12 + 0], 254);
  // The exact code depends on the ratio of the two arm lengths, so only the range for a bent part
  // is checked.
  EXPECT_LE(record[4 + 12 + 1], 254);
  EXPECT_GE(record[4 + 12 + 1], 1);
  // Rounded to 0, the bend would read as undamaged, so any damage is written as at least 1.
  EXPECT_EQ(record[4 + 12 + 2], 1);
  other_->UnpackWheelState(record);
  EXPECT_EQ(other_->wheels[1].suspensionState, 1);   // bent, not broken
  // State 2 comes back as 1: the byte carries the size of the bend, not the state's number.
  EXPECT_EQ(other_->wheels[1].firstArmState, 1);
}

TEST_F(CarStateTest, ResetRaceStateAndRepair) {
  Damage(car_);
  car_->impactCount = 5;
  car_->lapsDone = 3;
  car_->bestLap = 1000;
  car_->penaltyState = 4;
  car_->pitLaneState = 2;
  car_->finished = 1;
  car_->fuelLaps = 2;
  car_->ResetRaceState();
  EXPECT_EQ(car_->bestLap, -1);
  EXPECT_EQ(car_->nextTimingPoint, 1);
  EXPECT_EQ(car_->lapsDone, 0);
  EXPECT_EQ(car_->penaltyState, 0);
  EXPECT_EQ(car_->pitLaneState, 0);
  EXPECT_EQ(car_->finished, 0);
  EXPECT_EQ(car_->fuel, 0.0f);
  EXPECT_EQ(car_->fuelLaps, 0);
  EXPECT_EQ(car_->impactCount, 0);
  EXPECT_EQ(car_->remoteState, 0);
  EXPECT_EQ(car_->engine.health, 1.0f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(car_->wheels[i].suspensionState, 0);
    EXPECT_EQ(car_->wheels[i].wearBytes[0], 7) << i;   // new tyres
  }
  other_->Freeze();
  other_->ResetRaceState();
  // A frozen car stays frozen through the reset, while the car above that was not frozen ends at
  // 0.
  EXPECT_EQ(other_->remoteState, -1);
  EXPECT_EQ(other_->startState[0], 0);
  // "Repaired Mesh" only with the debug messages, and only for impacts.
  ClearMessageLines();
  car_->impactCount = 2;
  car_->Repair(50);
  EXPECT_FALSE(KitCarTest::HasMessageLine("Repaired Mesh"));
  DebugMessages = 1;
  // Repair clears the count, so it has to be set again or the second call would have no impacts to
  // report.
  car_->impactCount = 2;
  car_->Repair(50);
  // The flag is global and is cleared at once, so later tests do not inherit it.
  DebugMessages = 0;
  EXPECT_TRUE(KitCarTest::HasMessageLine("Repaired Mesh"));
  EXPECT_EQ(car_->impactCount, 0);
}

TEST_F(CarStateTest, PlacedAtRestOnNothingAndOnASlope) {
  float clearance = 0.0f;
  for (int i = 0; i < car_->wheelCount; ++i) {
    const AxlePart& axle = car_->axleParts[car_->wheels[i].axle == 1 ? 1 : 0];
    // The wheel reaching lowest decides the height: a radius of 0.3 with an offset of -0.2 needs
    // 0.5 m.
    clearance = fmaxf(clearance, axle.tyreRadius - car_->wheels[i].heightOffset);
  }
  World* saved = CurrentWorld;
  CurrentWorld = nullptr;   // nothing under the car
  car_->position = Metres(3.0f, 4.0f, 7.0f);
  car_->velocity = {1, 2, 3};
  car_->controls[CONTROL_THROTTLE] = 999;
  car_->ResetAtPosition(0.5f, 1, 0);
  // With no world the ground counts as z = 0, so the starting height of 7 m is dropped while x is
  // kept.
  EXPECT_EQ(car_->position.z, MetresToFixed(clearance + 0.05f));
  EXPECT_EQ(car_->position.x, MetresToFixed(3.0f));
  EXPECT_EQ(car_->velocity.x, 0.0f);
  EXPECT_EQ(car_->controls[CONTROL_THROTTLE], 0);
  // The steering control rests at the middle of its range, unlike the throttle, which rests at 0.
  EXPECT_EQ(car_->controls[CONTROL_STEER], 0x8000);
  EXPECT_EQ(car_->gear, 1);
  EXPECT_EQ(car_->slowFlag, 1);
  EXPECT_NEAR(car_->Heading(), 0.5f, 1e-5f);
  CurrentWorld = saved;

  // On a slope rising along x.
  TrackObject* slope = new SlopedGround(0.2f);
  World* world = MakeWorld(100.0f, 1, &slope);
  world->BuildMapSquares();
  CurrentWorld = world;
  car_->position = Metres(0.0f, 0.0f, 5.0f);
  car_->ResetAtPosition(0.3f, 1, 1);
  float l = sqrtf(1.0f + 0.04f);
  // The matrix is stored by rows and the car's axes are its columns: forward is elements 1, 4, 7
  // and up is 2, 5, 8.
  const float* o = car_->orientation.m;
  EXPECT_NEAR(o[2], -0.2f / l, 1e-4f);   // the up axis along the normal
  EXPECT_NEAR(o[5], 0.0f, 1e-4f);
  EXPECT_NEAR(o[8], 1.0f / l, 1e-4f);
  // The heading kept: the new forward axis is the old one tilted onto the
  // slope, in the plane of the old forward axis and the normal.
  Vec3 forward = {o[1], o[4], o[7]};
  // Heading 0 looks along y, and a positive heading turns towards negative x.
  Vec3 old = {-(float)DetSin(0.3), (float)DetCos(0.3), 0.0f};
  Vec3 normal = {-0.2f / l, 0.0f, 1.0f / l};
  EXPECT_NEAR(Dot(forward, normal), 0.0f, 1e-5f);
  // A zero triple product puts the three vectors in one plane. A forward axis pointing backwards
  // would pass this too, which is why the next check is needed.
  EXPECT_NEAR(Dot(Cross(old, normal), forward), 0.0f, 1e-5f);
  EXPECT_GT(Dot(forward, old), 0.99f);
  // Tilting onto the slope shifts the heading seen from above, here from 0.3 to about 0.289, hence
  // the wide tolerance.
  EXPECT_NEAR((float)DetAtan2(-o[1], o[4]), 0.3f, 0.02f);
  CurrentWorld = saved;
  delete world;
}

TEST_F(CarStateTest, SmallResets) {
  car_->speed = 1.9f;
  car_->pitWorkStage = 0;
  EXPECT_EQ(car_->CanBeReplaced(), 1);
  // The speed is unchanged, so the pit work stage alone makes the answer change.
  car_->pitWorkStage = 3;
  EXPECT_EQ(car_->CanBeReplaced(), 0);
  car_->steeringAngle = car_->steeringRate = car_->interpolatedSteeringTarget = 0.3f;
  car_->ResetSteering();
  EXPECT_EQ(car_->steeringAngle + car_->steeringRate + car_->interpolatedSteeringTarget, 0.0f);
  car_->indicatorBits = 3;
  car_->brakeLightState = 1;
  car_->AllLampsOff();
  EXPECT_EQ(car_->indicatorBits, 0);
  EXPECT_EQ(car_->brakeLightState, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(car_->lights[i].on, 0);
}

}  // namespace
