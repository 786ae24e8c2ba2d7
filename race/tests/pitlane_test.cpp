// The pit lane of the test oval: entering and leaving it, speeding
// penalties by weight, pit stops with their work items and refuelling,
// stop-go penalties and the pit packets.
#include <gtest/gtest.h>

#include <cstring>

#include "core/config.h"
#include "net/sessionhelpers.h"
#include "state/gamestate.h"
#include "tools/testing/testoval.h"
#include "vehicle/carsetup.h"
#include "vehicle/tests/carfixture.h"
#include "vehicle/tests/packetcapture.h"

namespace {

using Packet = std::vector<uint8_t>;

class PitLaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_ = new DrivingRig(true);
    AddTestOval(rig_->world());
    car_ = rig_->AddCar(0);
    ASSERT_TRUE(car_);
    slot_ = car_->FindDriverSlot();
    ASSERT_TRUE(slot_);
    slot_->info.pitOptions[1] = 10;     // the car has more than that
    slot_->info.pitOptions[2] = 90;   // new tyres are not worn to that
    car_->stepCounter = 3000;
    car_->slowFlag = 0;
    ClearMessageLines();
    SessionType = 0;
    LessonState = 0;
  }
  void TearDown() override {
    delete rig_;
    SessionType = 0;
    LessonState = 0;
  }
  void AtPit(Vec3 offset = {0, 0, 0}) { car_->position = FixedVectorAdd(OvalPitStop(), ToFixed(offset)); }
  void Outside() { car_->position = Metres(OVAL_RADIUS, 40.0f, 0.0f); }
  // One step of the pit code at the speed; the slow flag follows it.
  void Step(float speed) {
    car_->speed = speed;
    ++car_->stepCounter;
    int change = car_->UpdateSlowFlag();
    car_->UpdatePitLane(slot_, 0.01f, change);
  }
  uint8_t Id() const { return slot_->info.playerId; }

  DrivingRig* rig_ = nullptr;
  Car* car_ = nullptr;
  DriverSlot* slot_ = nullptr;
};

TEST_F(PitLaneTest, EnteringAndLeavingAreAnnounced) {
  struct Case {
    int penalty;
    int state;
    const char* line;
  } cases[] = {{0, 1, "ENTERED pit lane"},
               {1, 3, "ENTERED pit lane for no purpose"},
               {3, 3, "ENTERED pit lane for no purpose"},
               {2, 3, "ENTERED pit lane for drive-through penalty"},
               {4, 3, "ENTERED pit lane for stop-go penalty"},
               {5, 1, "ENTERED pit lane"}};
  for (const Case& c : cases) {
    ClearMessageLines();
    car_->penaltyState = (uint8_t)c.penalty;
    car_->pitLaneState = 0;
    AtPit({0, 20, 0});
    Step(10.0f);
    EXPECT_EQ(car_->pitLaneState, c.state) << c.penalty;
    EXPECT_EQ(KitCarTest::LastMessage(), c.line) << c.penalty;
    EXPECT_EQ(CurrentLines[0].colour, &ColourPaleBlue);
    Outside();
    Step(10.0f);
    EXPECT_EQ(car_->pitLaneState, 0);
    EXPECT_EQ(KitCarTest::LastMessage(), "LEFT pit lane");
  }
  ClearMessageLines();
  LessonState = 2;   // a lesson shows none of them
  car_->penaltyState = 0;
  AtPit();
  Step(10.0f);
  Outside();
  Step(10.0f);
  EXPECT_EQ(KitCarTest::LastMessage(), "");
}

TEST_F(PitLaneTest, LeavingServesADriveThrough) {
  PacketCapture capture;
  car_->penaltyState = 2;
  AtPit({0, 20, 0});
  Step(10.0f);
  Outside();
  Step(10.0f);
  EXPECT_EQ(capture.Packets(), std::vector<Packet>({{66, Id(), 0, 0}}));
}

TEST_F(PitLaneTest, SpeedingPenaltiesByWeight) {
  PacketCapture capture;
  const float limit = OVAL_PIT_LIMIT / 3.6f;
  struct Case {
    float over;          // km/h
    int lapsDone;        // of a 10-lap race
    int requested;       // what was asked before
    int penalty;         // as agreed
    int sent;            // -1 nothing
  } cases[] = {
      {10, 0, 0, 0, 1},  {25, 0, 0, 0, 3},  {10, 7, 0, 0, 5},  {25, 7, 0, 0, 6}, {10, 6, 0, 0, 1},
      {10, 0, 1, 1, -1}, {25, 0, 1, 1, 3},  {10, 0, 3, 3, -1}, {25, 0, 3, 3, -1}, {10, 0, 0, 4, 3},
      {25, 7, 0, 2, 3},  {25, 7, 0, 6, -1}, {10, 7, 0, 2, 1},  {0, 0, 0, 0, -1},
  };
  rig_->session().raceLengthCode = 10;
  SessionType = 1;
  for (const Case& c : cases) {
    capture.Clear();
    car_->pitLaneState = 1;
    car_->lapsDone = (uint16_t)c.lapsDone;
    car_->penaltyRequested = (uint8_t)c.requested;
    car_->penaltyState = (uint8_t)c.penalty;
    AtPit({0, 20, 0});
    Step(limit + c.over / 3.6f - (c.over == 0 ? 0.5f : 0.0f));
    std::vector<Packet> sent = capture.Packets();
    if (c.sent < 0) {
      EXPECT_TRUE(sent.empty()) << c.over << " " << c.lapsDone << " " << c.penalty;
      EXPECT_EQ(car_->penaltyRequested, c.requested);
    } else {
      EXPECT_EQ(sent, std::vector<Packet>({{66, Id(), (uint8_t)c.sent, 0}})) << c.over << " " << c.lapsDone;
      EXPECT_EQ(car_->penaltyRequested, c.sent);
    }
  }
}

TEST_F(PitLaneTest, NoPitStopAtTheStart) {
  AtPit({0, 1.0f, 0});
  car_->pitLaneState = 1;
  car_->stepCounter = 1500;
  Step(0.0f);
  EXPECT_EQ(car_->pitWorkStage, 0);
  Step(5.0f);
  car_->stepCounter = 2000;
  Step(0.0f);   // step 2001
  EXPECT_EQ(car_->pitWorkStage, 1);
  // Away from the pit-stop place no stop starts.
  Step(5.0f);
  AtPit({0, 2.6f, 0});
  car_->pitLaneState = 1;
  Step(0.0f);
  EXPECT_EQ(car_->pitWorkStage, 0);
}

TEST_F(PitLaneTest, StopWithNothingToDoEndsAfterOneSecond) {
  AtPit();
  car_->pitLaneState = 1;
  Step(0.0f);
  EXPECT_EQ(car_->pitWorkStage, 1);
  EXPECT_EQ(car_->workMask, 1 << 1);
  EXPECT_EQ(car_->pitLaneState, 2);
  EXPECT_EQ(car_->offlinePitStops, 1);
  EXPECT_TRUE(car_->inPitStop);
  for (int i = 0; i < 99; ++i) Step(0.0f);
  EXPECT_NE(car_->pitLaneState, 4);
  Step(0.0f);
  EXPECT_EQ(car_->pitLaneState, 4);
  EXPECT_EQ(KitCarTest::LastMessage(), "Finished pit stop");
  EXPECT_FALSE(car_->inPitStop);
  Step(3.0f);   // moving off ends the stop
  EXPECT_EQ(car_->pitWorkStage, 0);
  EXPECT_EQ(car_->pitStopDuration, 101);
}

TEST_F(PitLaneTest, WorkItemsThenRefuelling) {
  slot_->info.pitOptions[2] = 0;   // every tyre renewed: four tyre items
  slot_->info.pitOptions[1] = 80;
  car_->fuel = car_->fuelCapacity * 0.5f;
  const float target = car_->fuelCapacity * 0.8f;
  const float rate = CarClassTable[car_->carClass].RefuelRate;
  ASSERT_GT(rate, 0.0f);
  AtPit();
  car_->pitLaneState = 1;
  Step(0.0f);
  EXPECT_TRUE(car_->workMask & (1 << 17));
  int items = 0;
  for (int b = 2; b <= 16; ++b) items += (car_->workMask >> b) & 1;
  EXPECT_EQ(items, car_->wheelCount);
  int steps = 1;
  while (car_->pitLaneState != 4 && steps < 100000) {
    Step(0.0f);
    ++steps;
  }
  float refuelSteps = (target - car_->fuelCapacity * 0.5f) / rate * 100.0f;
  EXPECT_NEAR((float)steps, 100.0f + 300.0f * items + refuelSteps, 2.0f);
  EXPECT_EQ(car_->fuel, target);
  char line[64];
  snprintf(line, sizeof line, "Finished refuelling : %.1f litres", target);
  EXPECT_EQ(KitCarTest::LastMessage(), line);
}

TEST_F(PitLaneTest, StopGoShorterThanTenSecondsIsGivenAgain) {
  PacketCapture capture;
  for (int held : {999, 1000}) {
    capture.Clear();
    car_->penaltyState = 4;
    car_->pitLaneState = 3;
    AtPit();
    Step(0.0f);
    EXPECT_EQ(car_->pitLaneState, 4);   // no work for a penalty
    for (int i = 0; i < held - 1; ++i) Step(0.0f);
    Step(3.0f);
    int expected = held < 1000 ? 3 : 0;
    EXPECT_EQ(car_->penaltyRequested, expected) << held;
    EXPECT_EQ(capture.Packets(), std::vector<Packet>({{66, Id(), (uint8_t)expected, 0}})) << held;
    car_->pitLaneState = 0;
  }
}

// While a stop's work stage runs the brake is held on; the clutch stays out
// only until the work is done, so a finished stop and a stop-go hold the
// car on its brake with the clutch free, until it moves off.
TEST_F(PitLaneTest, ServiceHoldsTheBrakeAndTheClutchUntilTheWorkIsDone) {
  car_->gear = car_->targetGear = 1;   // neutral: only the service restarts the clutch
  struct Hold {
    bool brake, clutch;
    bool operator==(const Hold&) const = default;
  };
  auto held = [&]() {
    car_->controls[CONTROL_BRAKE] = 0;
    car_->brake = 0.0f;
    car_->shiftRemaining[TIMER_CLUTCH] = 0.0f;
    car_->UpdateThrottleAndBrake(0.01f);
    return Hold{car_->brake >= 0.125f, car_->shiftRemaining[TIMER_CLUTCH] > 0.0f};
  };
  // A stop with nothing to do: clutch and brake, then the brake alone.
  AtPit();
  car_->pitLaneState = 1;
  Step(0.0f);
  ASSERT_EQ(car_->pitLaneState, 2);
  EXPECT_EQ(held(), (Hold{true, true}));
  while (car_->pitLaneState != 4) Step(0.0f);
  EXPECT_EQ(KitCarTest::LastMessage(), "Finished pit stop");
  EXPECT_EQ(held(), (Hold{true, false}));
  Step(3.0f);
  EXPECT_EQ(held(), (Hold{false, false}));

  // A stop-go: no work, the brake held from the stop to moving off.
  car_->pitLaneState = 3;
  car_->penaltyState = 4;
  Step(0.0f);
  ASSERT_EQ(car_->pitLaneState, 4);
  EXPECT_EQ(held(), (Hold{true, false}));
  for (int i = 0; i < 500; ++i) Step(0.0f);
  EXPECT_EQ(held(), (Hold{true, false}));
  Step(3.0f);
  EXPECT_EQ(held(), (Hold{false, false}));
}

TEST_F(PitLaneTest, PitPacketsByteForByte) {
  PacketCapture capture;
  // The pit instructions and live settings a second after their change.
  Config.fuelStart = 40;
  Config.fuelPit = 55;
  Config.tyreLimit = 20;
  Config.strategy = 3;
  car_->pitInstructionsCountdown = 2;
  car_->liveSettingsCountdown = 1;
  const uint8_t live[12] = {1, 2, 3, 4, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40};
  memcpy(car_->liveSettings, live, 12);
  Outside();
  Step(10.0f);
  Step(10.0f);
  Packet expected69 = {69, Id(), 0, 0};
  expected69.insert(expected69.end(), live, live + 12);
  EXPECT_EQ(capture.Packets(), std::vector<Packet>({expected69, {56, Id(), 0, 0, 40, 55, 20, 3}}));

  // A stop online with a new setup: 60 and 67.
  capture.Clear();
  CarSetup changed = *car_->currentSetup;
  changed.RearWing = (uint8_t)(changed.RearWing + 1);
  car_->pitSetup = &changed;
  AtPit();
  car_->pitLaneState = 1;
  Step(0.0f);
  EXPECT_EQ(car_->pitRequest, 1);
  EXPECT_TRUE(car_->workMask & (1 << 16));
  std::vector<Packet> packets = capture.Packets();
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0], Packet({60, Id(), 0, 0}));
  Packet expected67 = {67, Id(), 0, 0};
  expected67.insert(expected67.end(), (const uint8_t*)&changed, (const uint8_t*)&changed + 120);
  EXPECT_EQ(packets[1], expected67);

  // A driver change being arranged: 71 when the car moves off.
  capture.Clear();
  car_->driverChange[0] = 3;
  Step(3.0f);
  EXPECT_EQ(capture.Packets(), std::vector<Packet>({{71, 0, 0, 0}}));

  // The same setup: 60 says unchanged.
  capture.Clear();
  car_->pitSetup = nullptr;
  car_->driverChange[0] = 255;
  car_->pitLaneState = 1;
  Step(0.0f);
  EXPECT_EQ(capture.Packets(), std::vector<Packet>({{60, Id(), 1, 0}}));
  car_->pitSetup = nullptr;
}

TEST_F(PitLaneTest, FuelTargetAndPenaltyValidation) {
  slot_->info.pitOptions[1] = 25;
  EXPECT_FLOAT_EQ(car_->FuelTarget(slot_), car_->fuelCapacity * 0.25f);
  EXPECT_FLOAT_EQ(car_->FuelTarget(nullptr), car_->fuelCapacity);
  const int before[7] = {0, 1, 2, 3, 4, 5, 6}, after[7] = {0, 2, 2, 4, 4, 5, 6};
  for (int i = 0; i < 7; ++i) {
    car_->penaltyState = (uint8_t)before[i];
    car_->ValidatePenalty();
    EXPECT_EQ(car_->penaltyState, after[i]);
  }
}

}  // namespace
