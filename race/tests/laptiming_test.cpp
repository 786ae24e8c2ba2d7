// A car's lap timing on the test oval: laps, splits and the race finish, the
// timing packets, the timing display, hot laps, fuel per lap and qualifying,
// the timing lines of the path and of a layout, and wrong-way driving
// counted for the host's warnings.
#include <gtest/gtest.h>

#include <cmath>

#include "core/app.h"
#include "core/config.h"
#include "net/hostcommands.h"
#include "race/raceservices.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "world/layout.h"
#include "tools/testing/testoval.h"
#include "vehicle/tests/ovalcarfixture.h"
#include "vehicle/tests/packetcapture.h"

namespace {

class LapTimingTest : public OvalCarTest {
 protected:
  int PassAt(int step, int point) {
    car_->stepCounter = step;
    return car_->PassTimingPoint(point);
  }
  PathNode& Node(int i) { return rig_->world()->configs[0].path.nodes[i]; }
};

TEST_F(LapTimingTest, PracticeLapWithTwoSplits) {
  EXPECT_EQ(PassAt(100, 1), 0);  // the first crossing starts lap 1
  EXPECT_EQ(car_->lapStartStep, 100);
  EXPECT_EQ(car_->nextTimingPoint, 2);
  EXPECT_EQ(PassAt(4100, 3), 0);  // out of order
  EXPECT_EQ(PassAt(4100, 2), 1);
  EXPECT_EQ(PassAt(8100, 2), 0);  // already passed
  EXPECT_EQ(PassAt(8100, 1), 0);  // a checkpoint missing: no lap
  EXPECT_EQ(PassAt(8100, 3), 1);
  EXPECT_EQ(PassAt(12445, 1), 1);
  EXPECT_EQ(car_->splits[0], 4000);
  EXPECT_EQ(car_->splits[1], 8000);
  EXPECT_EQ(car_->splits[2], 12345);
  EXPECT_EQ(car_->lastSector, 4345);
  EXPECT_EQ(car_->lapsDone, 1);
  EXPECT_EQ(car_->lapsConfirmed, 1);
  EXPECT_EQ(car_->bestLap, 12345);
  EXPECT_EQ(car_->nextTimingPoint, 2);
  EXPECT_EQ(car_->timingShown, 1);
  EXPECT_EQ(rig_->world()->lapDone, 1);
}

TEST_F(LapTimingTest, LapsThatEndTheRaceFinishTheCar) {
  RaceSession& session = rig_->session();
  session.raceLengthCode = 2;
  SessionType = 1;
  session.stepClock = 50;
  car_->SyncToRaceStart();
  EXPECT_EQ(car_->stepCounter, 50);
  EXPECT_EQ(car_->nextTimingPoint, 2);
  EXPECT_EQ(PassAt(60, 1), 0);  // the run-up from the grid
  for (int lap = 1; lap <= 2; ++lap) {
    EXPECT_EQ(PassAt(lap * 3000 - 2000, 2), 1);
    EXPECT_EQ(PassAt(lap * 3000 - 1000, 3), 1);
    EXPECT_EQ(PassAt(lap * 3000, 1), 1);
    EXPECT_EQ(car_->finished, lap == 2);
  }
  EXPECT_STREQ(car_->statusText, "FINISHED");
  EXPECT_EQ(car_->raceTime, 6000);
  ASSERT_EQ(session.resultCount, 1);
  EXPECT_EQ(session.results[0].totalTime, 6000);
  EXPECT_EQ(session.results[0].laps, 2);
  // A finished car only counts its crossings of the line.
  CarPassesCheckpoint(1, car_, 0);
  EXPECT_EQ(car_->finishCrossings, 1);
  EXPECT_EQ(car_->lapsDone, 2);
}

TEST_F(LapTimingTest, SplitAndLapPacketsByteForByte) {
  PacketCapture capture;
  car_->raceTime = 0;
  PassAt(100, 1);
  EXPECT_TRUE(capture.Packets().empty());
  PassAt(4100, 2);
  PassAt(8100, 3);
  PassAt(12445, 1);
  std::vector<std::vector<uint8_t>> packets = capture.Packets();
  ASSERT_EQ(packets.size(), 3u);
  uint8_t id = rig_->session().slots[0].info.playerId;
  EXPECT_EQ(packets[0], std::vector<uint8_t>({38, id, 3, 0, 0xA0, 0x0F, 0, 0}));
  EXPECT_EQ(packets[1], std::vector<uint8_t>({38, id, 4, 0, 0x40, 0x1F, 0, 0}));
  EXPECT_EQ(packets[2], std::vector<uint8_t>({39, id, 1, 0, 0x39, 0x30, 0, 0, 0x39, 0x30, 0, 0}));
  // Online the confirmed laps come back from the host.
  EXPECT_EQ(car_->lapsConfirmed, 0);
}

TEST_F(LapTimingTest, CarDrivenElsewhereIsTimedByItsOwner) {
  PacketCapture capture;
  car_->Freeze();
  const int all = rig_->world()->CheckpointCount() + 1;
  car_->raceStartStep = 100;
  car_->nextTimingPoint = 2;
  car_->stepCounter = 500;
  CarPassesCheckpoint(2, car_, 0);
  EXPECT_EQ(car_->lastTimingTime, 400);   // stamped with its race time here
  car_->stepCounter = 700;
  CarPassesCheckpoint(2, car_, 0);        // already passed: no stamp
  car_->nextTimingPoint = all;
  CarPassesCheckpoint(1, car_, 0);
  EXPECT_TRUE(capture.Packets().empty());
  EXPECT_EQ(car_->lapsDone, 0);
  EXPECT_EQ(car_->nextTimingPoint, all);
  EXPECT_EQ(car_->countdown, 0);
  EXPECT_EQ(car_->lastTimingTime, 400);
  // A flagged finish line after the last checkpoint counts its lap.
  CarPassesCheckpoint(1, car_, 1);
  EXPECT_EQ(car_->lapsDone, 1);
  EXPECT_EQ(car_->lastTimingTime, 600);
  car_->nextTimingPoint = 2;
  car_->stepCounter = 900;
  CarPassesCheckpoint(1, car_, 1);
  EXPECT_EQ(car_->lapsDone, 1);
  EXPECT_EQ(car_->lastTimingTime, 600);
  // Finished (its owner's lap packet said so), its laps end as its owner's.
  car_->finished = 1;
  car_->nextTimingPoint = all;
  CarPassesCheckpoint(1, car_, 1);
  EXPECT_EQ(car_->lapsDone, 1);
  EXPECT_EQ(car_->finishCrossings, 1);
  EXPECT_TRUE(capture.Packets().empty());
}

// A car driven elsewhere on an autocross course: its lap counts where it
// crosses the layout's finish, a marker line or a stop box, as at the
// track's own finish.
TEST_F(LapTimingTest, CarDrivenElsewhereCountsItsLapAtTheLayoutsFinish) {
  const PathNode& n = Node(20);
  for (int stopBox = 0; stopBox <= 1; ++stopBox) {
    LayoutState = LayoutStatus{};
    LayoutState.timingLineCount = 2;   // the finish and one checkpoint
    LayoutState.stopBoxFinish = stopBox;
    LayoutMarkerEntry& finish = LayoutState.markers[0];
    finish.position = n.position;
    finish.normal = {0, 65536, 0};
    finish.tangent = {65536, 0, 0};
    finish.size = stopBox ? 0 : MetresToFixed(5.0f);
    car_->Freeze();
    car_->lapsDone = 0;
    car_->raceStartStep = 0;
    car_->nextTimingPoint = 3;   // the checkpoint passed: the finish is next
    car_->stepCounter = 1234;
    car_->follower.node = 19;
    car_->velocity = {0.0f, 5.0f, 0.0f};
    car_->slowFlag = 0;
    car_->timingArmed = 1;
    car_->position = FixedVectorAdd(n.position, Metres(1.0f, -1.0f, 0.0f));
    car_->UpdateTrackProgress(0.01f);
    EXPECT_EQ(car_->lapsDone, 0) << stopBox;
    if (stopBox) car_->slowFlag = 1;   // it stops in the box
    else car_->position = FixedVectorAdd(n.position, Metres(1.0f, 0.5f, 0.0f));
    car_->UpdateTrackProgress(0.01f);
    EXPECT_EQ(car_->lapsDone, 1) << stopBox;
    EXPECT_EQ(car_->nextTimingPoint, 2) << stopBox;
    EXPECT_EQ(car_->lastTimingTime, 1234) << stopBox;
  }
  LayoutState = LayoutStatus{};
}

TEST_F(LapTimingTest, TimingDisplayShowsTwelveSecondsAfterASplit) {
  car_->lapStartStep = 0;
  car_->lapsDone = 0;
  car_->lastTime = 4000;
  struct Case {
    int step, active;
  } cases[] = {{500, 0}, {4000, 0}, {4001, 1}, {5199, 1}, {5200, 0}};
  for (const Case& c : cases) {
    car_->stepCounter = c.step;
    EXPECT_EQ(car_->TimingDisplayActive(), c.active) << c.step;
  }
  car_->lapsDone = 1;   // the last lap for its first 12 s
  car_->stepCounter = 1199;
  EXPECT_TRUE(car_->TimingDisplayActive());
  CarPassesCheckpoint(1, car_, 0);
  EXPECT_EQ(car_->countdown, 0);   // not handled: no display
  car_->stepCounter = 100;
  car_->nextTimingPoint = 2;
  Config.checkpointText = 0;   // the times are not shown
  CarPassesCheckpoint(2, car_, 0);
  EXPECT_EQ(car_->countdown, 0);
  car_->nextTimingPoint = 2;
  Config.checkpointText = 1;
  CarPassesCheckpoint(2, car_, 0);
  EXPECT_EQ(car_->countdown, 4000);
}

TEST_F(LapTimingTest, CrossingNodeZeroOfTheClosedPathPassesTheFinish) {
  // Across node 0 of the closed path the finish line is passed.
  car_->velocity = {0.0f, 5.0f, 0.0f};
  car_->follower.node = OVAL_NODES - 1;
  car_->position = FixedVectorAdd(Node(0).position, Metres(0.0f, 0.5f, 0.0f));
  car_->nextTimingPoint = 1;
  car_->stepCounter = 321;
  car_->UpdateTrackProgress(0.01f);
  EXPECT_EQ(car_->follower.node, 0);
  EXPECT_EQ(car_->lapStartStep, 321);
  EXPECT_EQ(car_->nextTimingPoint, 2);
}

TEST_F(LapTimingTest, WrongWayIsCountedWhileTheHostsAutoKickIsArmed) {
  // The host's autokick command arms the count while a race runs.
  const int gameState = GameState;
  MultiplayerActive = 1;
  GameState = GAME_RACING;
  ASSERT_EQ(ExecuteHostCommand("/autokick yes", 0), HOST_COMMAND_DONE);
  MultiplayerActive = 0;
  ASSERT_EQ(AutoKickArmed, 1);
  const PathNode& n = Node(20);
  car_->position = FixedVectorAdd(n.position, Metres(0.0f, -1.0f, 0.0f));  // behind node 20
  car_->ResetAtPosition(3.14159265f, 1, 0);   // facing back down the straight
  car_->follower.path = &rig_->world()->configs[0].path;
  car_->follower.node = 20;
  car_->velocity = {0.0f, -8.0f, 0.0f};
  car_->gear = 1;
  car_->UpdateTrackProgress(0.01f);
  EXPECT_EQ(car_->wrongWaySteps, 1);
  EXPECT_EQ(car_->wrongWayCount, 1);   // one node stepped back over, in neutral
  EXPECT_EQ(car_->follower.node, 19);
  // Turned round, the count is cleared.
  car_->velocity = {0.0f, 8.0f, 0.0f};
  car_->UpdateTrackProgress(0.01f);
  EXPECT_EQ(car_->wrongWaySteps, 0);
  EXPECT_EQ(car_->wrongWayCount, 0);
  // Disarmed, the same step back over a node counts nothing.
  MultiplayerActive = 1;
  ASSERT_EQ(ExecuteHostCommand("/autokick no", 0), HOST_COMMAND_DONE);
  MultiplayerActive = 0;
  GameState = gameState;
  car_->position = FixedVectorAdd(n.position, Metres(0.0f, -1.0f, 0.0f));
  car_->follower.node = 20;
  car_->velocity = {0.0f, -8.0f, 0.0f};
  car_->UpdateTrackProgress(0.01f);
  EXPECT_EQ(car_->follower.node, 19);
  EXPECT_EQ(car_->wrongWayCount, 0);
}

TEST_F(LapTimingTest, HotLapsFuelPerLapAndQualifying) {
  RaceSession& session = rig_->session();
  session.timesHotLaps = 1;
  session.pendingHotLapValidity = HOT_LAP_VALID;
  car_->fuel = 30.0f;
  PassAt(100, 1);
  EXPECT_EQ(session.hotLapValidity, HOT_LAP_VALID);   // the lap starts valid
  EXPECT_EQ(car_->fuelAtLapStart, 30.0f);
  auto offTrack = [&](int kind) {
    for (int i = 0; i < 3; ++i) car_->wheels[i].surfaceKind = kind;
  };
  PassAt(1100, 2);
  PassAt(2100, 3);   // the last checkpoint judges the lap: on the road
  EXPECT_EQ(session.pendingHotLapValidity, HOT_LAP_VALID);
  car_->fuel = 28.5f;
  PassAt(3100, 1);
  EXPECT_EQ(session.hotLapSplits, 3);
  EXPECT_EQ(session.hotLapNumber, 1);
  EXPECT_EQ(session.hotLapTimes[2], 3000);
  EXPECT_EQ(car_->fuelLaps, 1);
  EXPECT_FLOAT_EQ(car_->fuelUsedOverLaps, 1.5f);
  // A slower lap leaves the record; three wheels off the track at its last
  // checkpoint make the next lap invalid, however fast.
  PassAt(4100, 2);
  offTrack(3);
  PassAt(5100, 3);
  EXPECT_EQ(session.pendingHotLapValidity, HOT_LAP_INVALID);
  offTrack(0);
  PassAt(6200, 1);
  EXPECT_EQ(session.hotLapTimes[2], 3000);
  PassAt(7000, 2);
  PassAt(8000, 3);
  PassAt(8800, 1);   // 2600, but invalid
  EXPECT_EQ(session.hotLapTimes[2], 3000);
  PassAt(9600, 2);
  PassAt(10600, 3);
  PassAt(11600, 1);   // 2800 and valid
  EXPECT_EQ(session.hotLapTimes[2], 2800);
  EXPECT_EQ(session.hotLapNumber, 4);
  EXPECT_EQ(car_->bestLap, 2600);

  // Qualifying past its minutes: the lap ends the car's qualifying.
  SessionType = 2;
  session.qualifyMinutes = 1;
  session.stepClock = 6000 + 601;
  PassAt(12600, 2);
  PassAt(13600, 3);
  PassAt(14600, 1);
  EXPECT_EQ(car_->finished, 1);
  EXPECT_STREQ(car_->statusText, "QUALIFYING OVER");
  ASSERT_EQ(session.resultCount, 1);
  EXPECT_EQ(session.results[0].bestLap, 3000);
  EXPECT_EQ(PassAt(15600, 2), 0);   // a finished car is timed only in races
}

TEST_F(LapTimingTest, LayoutMarkersAreLinesToCross) {
  LayoutState = LayoutStatus{};
  LayoutState.timingLineCount = 2;   // the finish and one checkpoint
  const PathNode& n = Node(20);
  LayoutMarkerEntry& checkpoint = LayoutState.markers[1];
  checkpoint.position = n.position;
  checkpoint.normal = {0, 65536, 0};
  checkpoint.tangent = {65536, 0, 0};
  checkpoint.size = MetresToFixed(5.0f);
  car_->nextTimingPoint = 2;
  car_->lapStartStep = 0;
  car_->stepCounter = 500;
  car_->follower.node = 19;
  car_->velocity = {0.0f, 5.0f, 0.0f};
  car_->position = FixedVectorAdd(n.position, Metres(1.0f, -1.0f, 0.0f));
  car_->UpdateTrackProgress(0.01f);
  EXPECT_EQ(car_->timingArmed, 1);
  EXPECT_EQ(car_->nextTimingPoint, 2);
  car_->speed = 5.0f;
  car_->position = FixedVectorAdd(n.position, Metres(1.0f, 0.5f, 0.0f));
  car_->UpdateTrackProgress(0.01f);
  EXPECT_EQ(car_->nextTimingPoint, 3);
  EXPECT_EQ(car_->splits[0], 500);
  EXPECT_EQ(car_->layoutCheckpointSpeed, 5.0f);
  // The finish is a stop box: a slow car passes it.
  LayoutState.stopBoxFinish = 1;
  car_->slowFlag = 1;
  car_->stepCounter = 900;
  car_->UpdateTrackProgress(0.01f);
  EXPECT_EQ(car_->lapsDone, 1);
  EXPECT_EQ(car_->lastTime, 900);
  LayoutState = LayoutStatus{};
}

}  // namespace
