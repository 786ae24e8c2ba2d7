// Remote cars: the position records that drive them, their correction and
// re-simulation, staleness and freezing, the records dropped as damaged; and
// the car's network helpers: the race-state record, the travel report, the
// wrong-way warnings and the parameter checksum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/config.h"
#include "core/crc.h"
#include "core/messages.h"
#include "net/bans.h"
#include "net/framing.h"
#include "net/hostcommands.h"
#include "platform/sockets.h"
#include "race/pospacket.h"
#include "race/raceview.h"
#include "tools/testing/posrecord.h"
#include "tools/testing/testoval.h"
#include "tools/testing/testutil.h"
#include "vehicle/tests/packetcapture.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace remotecar_tests {

using posrecord::Record;

namespace {

class RemoteCarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_ = new DrivingRig(true);
    AddTestOval(rig_->world());
    local_ = rig_->AddCar(0);
    remote_ = rig_->AddCar(0);
    ASSERT_TRUE(local_ && remote_);
    PlaceOnOval(local_, 30);
    PlaceOnOval(remote_, 10);
    remote_->Freeze();
    remote_->remoteState = 0;
    remote_->placedFlag = 1;
    remote_->stepCounter = 1000;
    Config.mpSpeedupOpt = 0;
    BuildCrcTable();
  }
  void TearDown() override {
    delete rig_;
    Resimulating = 0;
  }
  // Settles the remote car on the ground, simulated here, so that records
  // of its state describe a car at rest.
  void Settle(Car* car, int steps) {
    for (int i = 0; i < steps; ++i) {
      car->CollideWithTrack(0.01f);
      car->Step(0.01f, 0);
      car->Integrate(0.01f, -9.81f);
    }
  }

  DrivingRig* rig_ = nullptr;
  Car* local_ = nullptr;
  Car* remote_ = nullptr;
};

TEST_F(RemoteCarTest, MatchingRecordChangesOnlyTheControls) {
  Record record(remote_);
  record.Move({0.05f, -0.05f, 0.06f});   // within 4096 (1/16 m) on every axis
  FixedVector before = remote_->position;
  ASSERT_EQ(remote_->ApplyPosPacket(record.b, 1000, 0), 1);
  EXPECT_EQ(remote_->position.x, before.x);
  EXPECT_EQ(remote_->position.y, before.y);
  EXPECT_EQ(remote_->position.z, before.z);
  EXPECT_EQ(remote_->controls[CONTROL_STEER], 40000);
  EXPECT_EQ(remote_->controls[CONTROL_THROTTLE], 0x8000);
  EXPECT_EQ(remote_->controls[CONTROL_BRAKE], 0x1000);
  EXPECT_EQ(remote_->controls[CONTROL_CLUTCH], 65535);
  EXPECT_EQ(remote_->lastRecordStep, 1000);
  EXPECT_EQ(remote_->lag, 0.0f);
  // A record further off moves the car to it.
  record.Move({0.1f, 0.0f, 0.0f});
  remote_->ApplyPosPacket(record.b, 1000, 0);
  EXPECT_NE(remote_->position.x, before.x);
}

// A remote car steps in one piece when it is far from the viewed car or not
// drawn in detail; in the layout editor every car gets the full step.
TEST_F(RemoteCarTest, SimplePhysicsFarFromTheViewedCarButNotInTheLayoutEditor) {
  RaceView view = {};
  view.ViewedCar = local_;
  CurrentRaceView = &view;
  const FixedVector home = local_->position;
  struct Case {
    float away;   // metres from the remote car to the viewed one
    int inRange, editor, simple;
  } cases[] = {
      {10.0f, 1, 0, 0}, {10.0f, 0, 0, 1}, {500.0f, 1, 0, 1}, {500.0f, 0, 1, 0}, {10.0f, 0, 1, 0},
  };
  for (const Case& c : cases) {
    local_->position = remote_->position;
    local_->position.x += MetresToFixed(c.away);
    remote_->inRange = (uint8_t)c.inRange;
    view.LayoutEditorOpen = (uint8_t)c.editor;
    Record record(remote_);
    ASSERT_EQ(remote_->ApplyPosPacket(record.b, remote_->stepCounter, 0), 1);
    EXPECT_EQ(remote_->simplePhysics, c.simple) << c.away << " " << c.inRange << " " << c.editor;
  }
  local_->position = home;
  CurrentRaceView = nullptr;
}

TEST_F(RemoteCarTest, ClutchAndHandbrakeInThirds) {
  Record record(remote_);
  struct Case {
    int bits;
    uint16_t word;
  } cases[] = {{0, 0}, {1, 21845}, {2, 43690}, {3, 65535}};
  for (const Case& c : cases) {
    record.b[10] = (uint8_t)(0x04 | (c.bits << 4) | (c.bits << 6));
    remote_->ApplyPosPacket(record.b, 1000, 0);
    EXPECT_EQ(remote_->controls[CONTROL_CLUTCH], c.word) << c.bits;
    EXPECT_EQ(remote_->controls[CONTROL_HANDBRAKE], c.word) << c.bits;
  }
}

TEST_F(RemoteCarTest, DamagedRecordsAreDropped) {
  Record good(remote_);
  good.Move({1.0f, 0.0f, 0.0f});
  FixedVector before = remote_->position;
  Record gear = good;
  gear.b[8] = 15;   // past the car's gear positions
  Record nan = good;
  PutFloat(nan.b + 36, std::numeric_limits<float>::quiet_NaN());
  Record spin = good;
  PutFloat(spin.b + 44, std::numeric_limits<float>::infinity());
  Record parallel = good;
  memcpy(parallel.b + 30, parallel.b + 24, 6);   // forward along the side axis
  for (Record* r : {&gear, &nan, &spin, &parallel}) {
    EXPECT_EQ(remote_->ApplyPosPacket(r->b, 1000, 0), 0);
    EXPECT_EQ(remote_->position.x, before.x);
    EXPECT_EQ(remote_->controls[CONTROL_STEER], 32768);
  }
  EXPECT_EQ(remote_->ApplyPosPacket(good.b, 1000, 0), 1);
}

TEST_F(RemoteCarTest, OldRecordIsResimulatedExactlyItsAgeInSteps) {
  PacketCapture capture;
  Settle(remote_, 50);
  remote_->velocity = {0.0f, 3.0f, 0.0f};
  remote_->speed = 3.0f;
  Record record(remote_);
  record.Move({0.0f, 0.5f, 0.0f});
  record.Speed({0.0f, 3.0f, 0.0f});
  for (int i = 0; i < remote_->wheelCount; ++i) remote_->wheels[i].markStrip = -2;

  // The reference: the record's state stepped by hand.
  Car* reference = rig_->AddCar(0);
  PlaceOnOval(reference, 10);
  reference->Freeze();
  reference->stepCounter = 1000;
  Settle(reference, 50);
  reference->placedFlag = 1;
  reference->remoteState = 0;
  ASSERT_EQ(reference->ApplyPosPacket(record.b, 1000, 0), 1);   // age 0: taken, not re-simulated
  Resimulating = 1;
  for (int i = 0; i < 3; ++i) {
    reference->CollideWithTrack(0.01f);
    reference->Step(0.01f, 0);
    reference->Integrate(0.01f, -9.81f);
  }
  Resimulating = 0;

  capture.Clear();
  ASSERT_EQ(remote_->ApplyPosPacket(record.b, 997, 0), 1);
  EXPECT_EQ(Resimulating, 0);
  EXPECT_EQ(remote_->lag, 0.03f);
  EXPECT_EQ(remote_->position.x, reference->position.x);
  EXPECT_EQ(remote_->position.y, reference->position.y);
  EXPECT_EQ(remote_->position.z, reference->position.z);
  EXPECT_EQ(memcmp(&remote_->velocity, &reference->velocity, sizeof(Vec3)), 0);
  // 3 steps of 3 m/s on from the record.
  EXPECT_NEAR(FixedToMetres(FixedSub(remote_->position.y, (Fixed)(record.b[16] | record.b[17] << 8 |
                                                                    record.b[18] << 16 | record.b[19] << 24))),
              0.09f, 0.02f);
  for (int i = 0; i < remote_->wheelCount; ++i) EXPECT_EQ(remote_->wheels[i].markStrip, -2);
  EXPECT_TRUE(capture.Packets().empty());
}

TEST_F(RemoteCarTest, StaleRecordsFreezeAndSilenceStops) {
  Record record(remote_);
  record.Move({2.0f, 0.0f, 0.0f});
  remote_->ApplyPosPacket(record.b, 899, 0);   // 101 steps old
  EXPECT_EQ(remote_->remoteState, 1);
  EXPECT_EQ(remote_->awake, 0);
  EXPECT_NEAR(remote_->lag, 1.01f, 1e-5f);

  remote_->ApplyPosPacket(record.b, 1000, 0);
  EXPECT_EQ(remote_->remoteState, 0);
  remote_->velocity = {0.0f, 10.0f, 0.0f};
  remote_->stepCounter = 1150;   // 150 steps without a record: still moves on
  FixedVector before = remote_->position;
  remote_->ExtrapolateRemote();
  EXPECT_EQ(FixedSub(remote_->position.y, before.y), 6554);
  remote_->stepCounter = 1151;
  before = remote_->position;
  remote_->ExtrapolateRemote();
  EXPECT_EQ(remote_->remoteState, 1);
  EXPECT_EQ(remote_->awake, 0);
  EXPECT_EQ(remote_->position.y, before.y);
}

TEST_F(RemoteCarTest, UnplacedRemoteCarIsNotStepped) {
  remote_->remoteState = -1;
  FixedVector before = remote_->position;
  remote_->velocity = {0.0f, 10.0f, 0.0f};
  remote_->Integrate(0.01f, -9.81f);
  EXPECT_EQ(remote_->position.y, before.y);
  // Asleep, it moves on by its velocity.
  remote_->remoteState = 0;
  remote_->awake = 0;
  remote_->lastRecordStep = remote_->stepCounter;
  remote_->Integrate(0.01f, -9.81f);
  EXPECT_EQ(FixedSub(remote_->position.y, before.y), 6554);
}

TEST_F(RemoteCarTest, RaceStateRecordRoundTrip) {
  const uint8_t bytes[16] = {1, 4, 2, 0, 0x34, 0x12, 7, 255, 0x10, 0x27, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  local_->ApplyControlRecord(bytes);
  EXPECT_EQ(local_->raceFinished, 1);
  EXPECT_EQ(local_->penaltyState, 4);
  EXPECT_EQ(local_->pitStops, 2);
  EXPECT_EQ(local_->lapsConfirmed, 0x1234);
  EXPECT_EQ(local_->driverChange[0], 7);
  EXPECT_EQ(local_->driverChange[1], 255);
  EXPECT_EQ(local_->bestLap, 10000);
  EXPECT_EQ(local_->resultTime, -1);
  uint8_t out[16];
  local_->PackControlRecord(out);
  EXPECT_EQ(memcmp(out, bytes, 16), 0);
}

TEST_F(RemoteCarTest, PenaltySecondsAddHundredths) {
  local_->penaltyTime = 150;
  local_->AddPenaltySeconds(2);
  EXPECT_EQ(local_->penaltyTime, 350);
}

// A guest's peer whose socket takes nothing: what is sent to it waits in its
// queue, where the test reads it.
struct QueuedPeer {
  QueuedPeer() {
    WinsockUse(WU_MULTIPLAYER);
    IPClientCount = 1;
    ClearPeerRecord(&IPClientTable[0]);
    IPClientTable[0].connIndex = 1;
    IPClientTable[0].trafficFlag = 1;
    ConnectionCount = 2;
    memset(&GameConnections[1], 0, sizeof GameConnections[1]);
    strcpy(GameConnections[1].userName, "wrongway");
  }
  ~QueuedPeer() {
    FreeSendQueue(&IPClientTable[0]);
    ClosePeerSocket(&IPClientTable[0]);
    ClearPeerRecord(&IPClientTable[0]);
    IPClientCount = 0;
    ConnectionCount = 0;
    WinsockRelease(WU_MULTIPLAYER);
  }
  // Opens a fresh unconnected socket so the next send is queued.
  void Arm() {
    ClosePeerSocket(&IPClientTable[0]);
    IPClientTable[0].socket = SysOpenTcpSocket();
    SysLimitSocketSends(IPClientTable[0].socket, 0);   // would block: frames wait in the queue
    IPClientTable[0].fatalError = 0;
    IPClientTable[0].trafficFlag = 1;
  }
  std::vector<std::vector<uint8_t>> Frames() {
    std::vector<std::vector<uint8_t>> out;
    for (SendQueueNode* n = IPClientTable[0].sendQueue; n; n = n->next)
      out.emplace_back(n->frame + 1, n->frame + n->size);
    return out;
  }
};

TEST_F(RemoteCarTest, TravelFlushOfNothingMuchSendsNothing) {
  QueuedPeer host;
  IPClientTable[0].connIndex = 0;   // the host, as a guest sees it
  MultiplayerActive = 1;
  MultiplayerHostFlag = 0;
  host.Arm();
  DriverSlot* slot = local_->FindDriverSlot();
  local_->distanceAccumulator = 3 << 16;
  local_->fuelAccumulator = 0xFFFF;
  local_->FlushTravelPacket(slot);
  EXPECT_EQ(local_->distanceAccumulator, 0);
  EXPECT_EQ(local_->fuelAccumulator, 0);
  EXPECT_TRUE(host.Frames().empty());
  // What is left goes to the host; 2048 units and more are sent as 65534.
  local_->distanceAccumulator = 4 << 16;
  local_->FlushTravelPacket(slot);
  local_->distanceAccumulator = (2100 << 16) + 5;
  local_->fuelAccumulator = 7 << 16;
  local_->FlushTravelPacket(slot);
  EXPECT_EQ(host.Frames(), std::vector<std::vector<uint8_t>>({{1, 48, 0, 4, 0}, {1, 48, 7, 0xFE, 0xFF}}));
  MultiplayerActive = 0;
  MultiplayerHostFlag = 1;
}

TEST_F(RemoteCarTest, WrongWayWarningsByLevel) {
  QueuedPeer peer;
  DriverSlot* slot = local_->FindDriverSlot();
  slot->info.connectionIndex = 1;
  Config.autoKick = 2;
  uint8_t id = slot->info.playerId;

  peer.Arm();
  local_->gear = 1;   // neutral: +1
  local_->wrongWayCount = 14;
  local_->CountWrongWay();
  EXPECT_EQ(local_->wrongWayCount, 15);
  EXPECT_EQ(local_->wrongWayLevel, 1);
  std::vector<std::vector<uint8_t>> frames = peer.Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], std::vector<uint8_t>({1, 68, id, 0, 0}));

  FreeSendQueue(&IPClientTable[0]);
  peer.Arm();
  local_->gear = 3;
  local_->controls[CONTROL_THROTTLE] = 65535;   // +6
  local_->wrongWayCount = 40;
  local_->CountWrongWay();
  EXPECT_EQ(local_->wrongWayCount, 46);
  EXPECT_EQ(local_->wrongWayLevel, 2);
  frames = peer.Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], std::vector<uint8_t>({1, 68, id, 2, 0}));

  // No level crossed: nothing.
  FreeSendQueue(&IPClientTable[0]);
  peer.Arm();
  local_->CountWrongWay();
  EXPECT_TRUE(peer.Frames().empty());

  // Level 3 with the race-control action: to everyone and packet 17.
  PacketCapture capture;
  MultiplayerHostFlag = 0;
  IPClientCount = 1;
  FreeSendQueue(&IPClientTable[0]);
  peer.Arm();
  ASSERT_EQ(ExecuteHostCommand("/autokick spectate", 0), HOST_COMMAND_DONE);
  local_->wrongWayCount = 55;
  local_->CountWrongWay();
  EXPECT_EQ(local_->wrongWayLevel, 3);
  std::vector<std::vector<uint8_t>> packets = capture.Packets();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0], std::vector<uint8_t>({17, 9, id, 0}));
  EXPECT_EQ(peer.Frames(), std::vector<std::vector<uint8_t>>({{1, 68, id, 3, 0}}));
  EXPECT_EQ(GameConnections[1].kick, 0);
  // Level 3 otherwise kicks the guest, which the host tells so before it
  // goes (end code 1: no "lost host" on its screen); the action 2 also bans
  // its user name for 0 days (12 hours), and a guest without a user name
  // bans nobody.
  {
    TempFolder folder;
    MultiplayerHostFlag = 1;
    strcpy(GameConnections[1].name, "Wrong");
    std::vector<uint8_t> told(69, 0);
    told[0] = 1;
    told[1] = 43;
    told[2] = 1;
    memcpy(told.data() + 5, "kick : Wrong", 12);
    for (const char* user : {"wrongway", ""}) {
      strcpy(GameConnections[1].userName, user);
      for (int action : {1, 2}) {
        SCOPED_TRACE(std::string(user) + " " + std::to_string(action));
        ClearBans();
        capture.Clear();
        FreeSendQueue(&IPClientTable[0]);
        peer.Arm();
        GameConnections[1].kick = 0;
        ASSERT_EQ(ExecuteHostCommand(action == 2 ? "/autokick ban" : "/autokick yes", 0), HOST_COMMAND_DONE);
        local_->wrongWayCount = 55;
        local_->CountWrongWay();
        EXPECT_EQ(peer.Frames(), std::vector<std::vector<uint8_t>>({{1, 68, id, (uint8_t)action, 0}, told}));
        EXPECT_TRUE(capture.Packets().empty());
        EXPECT_EQ(GameConnections[1].kick, 1);
        ASSERT_EQ(BanTables.nameCount, action == 2 && user[0] ? 1 : 0);
        if (BanTables.nameCount) {
          EXPECT_STREQ(BanTables.nameBans[0].name, "wrongway");
          EXPECT_EQ(BanTables.nameBans[0].hours, 12u);
        }
      }
    }
    ClearBans();
    GameConnections[1].kick = 0;
    MultiplayerHostFlag = 0;
  }
  // With a protected guest nothing is sent.
  FreeSendQueue(&IPClientTable[0]);
  peer.Arm();
  GameConnections[1].voteProtected = 1;
  local_->wrongWayCount = 14;
  local_->gear = 1;
  local_->CountWrongWay();
  EXPECT_TRUE(peer.Frames().empty());
  Config.autoKick = 0;
}

TEST_F(RemoteCarTest, ParameterChecksumFollowsTheCarAndItsClass) {
  auto sums = [](const Car* car) {
    uint32_t s[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    car->ParamChecksum(&s[0], &s[1], &s[2], &s[3]);
    return std::vector<uint32_t>(s, s + 4);
  };
  std::vector<uint32_t> first = sums(local_);
  Car* again = rig_->AddCar(0);
  EXPECT_EQ(sums(again), first);
  CarClass saved = CarClassTable[local_->carClass];
  CarClassTable[local_->carClass].Power *= 1.1f;
  Car* edited = rig_->AddCar(0);
  std::vector<uint32_t> changed = sums(edited);
  CarClassTable[local_->carClass] = saved;
  EXPECT_EQ(changed[0], first[0]);
  EXPECT_NE(changed[2], first[2]);
  // The race-finished byte goes into the fourth sum.
  again->raceFinished = 1;
  EXPECT_NE(sums(again)[3], first[3]);
}

TEST_F(RemoteCarTest, FirstRecordPlacesTheCar) {
  remote_->ResetRaceState();
  EXPECT_EQ(remote_->remoteState, -1);
  remote_->placedFlag = 0;
  remote_->stepCounter = 1000;
  remote_->follower.node = 7;
  Record record(remote_);
  record.Move({0.0f, 10.0f, 0.0f});
  record.Speed({0.0f, 4.0f, 0.0f});
  record.b[8] |= 0x40 | 0x80;   // placed-state request, in a pit stop
  ASSERT_EQ(remote_->ApplyPosPacket(record.b, 1000, 0), 1);
  EXPECT_EQ(remote_->remoteState, 0);
  EXPECT_EQ(remote_->placedFlag, 1);
  EXPECT_EQ(remote_->follower.node, -1);
  EXPECT_EQ(remote_->placedState, 1);
  EXPECT_EQ(remote_->remotePitStop, 1);
  EXPECT_FLOAT_EQ(remote_->ease[1].value, FixedToMetres(remote_->position.y));
  EXPECT_NEAR(remote_->ease[1].rate, 4.0f, 0.01f);
  EXPECT_NEAR(remote_->ease[2].value, FixedToMetres(remote_->position.z) + remote_->dryCentreOfMass.z, 1e-4f);
}

}  // namespace

namespace {

// A record built from a moving, spinning car gives the remote car the same
// velocity and angular velocity (to the record's packing), whatever their
// masses: the record carries the angular velocity, not the momentum.
TEST_F(RemoteCarTest, ARecordOfALocalCarGivesTheRemoteCarItsMotion) {
  local_->orientation = AxisAngleMatrix(Vec3{0.3f, 0.2f, 0.93f} * (1.0f / Length(Vec3{0.3f, 0.2f, 0.93f})), 0.8f);
  local_->velocity = {12.0f, -7.5f, 0.4f};
  local_->angularMomentum = MatMul(local_->orientation, MatMul(local_->inertia, MatMulTransposed(local_->orientation,
                                                                                                {0.2f, -0.5f, 1.4f})));
  PosPacket p;
  FillPosPacket(local_, 1, 0, &p);
  uint8_t bytes[68];
  WritePosPacket(p, bytes);
  ASSERT_EQ(remote_->ApplyPosPacket(bytes, 1000, 0), 1);
  const Vec3 w = remote_->AngularVelocity(), expected = local_->AngularVelocity();
  EXPECT_NEAR(w.x, expected.x, 0.01f);
  EXPECT_NEAR(w.y, expected.y, 0.01f);
  EXPECT_NEAR(w.z, expected.z, 0.01f);
  EXPECT_NEAR(remote_->velocity.x, 12.0f, 0.05f);
  EXPECT_NEAR(remote_->velocity.y, -7.5f, 0.05f);
  // An angular speed whose momentum does not fit a float is dropped whole.
  PutFloat(bytes + 44, 3e38f);
  EXPECT_EQ(remote_->ApplyPosPacket(bytes, 1001, 0), 0);
}

}  // namespace

}  // namespace remotecar_tests
