// The position record's bytes and send rule, and the OutSim record's bytes.
#include <cmath>
#include <functional>
#include <cstring>
#include <vector>

#include "core/detmath.h"
#include "net/mpframe.h"
#include "net/positions.h"
#include "net/transport.h"
#include "net/votes.h"
#include "platform/sockets.h"
#include "race/mpreplay.h"
#include "race/pospacket.h"
#include "race/tests/racetest.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace pospacket_tests {

namespace {

typedef std::vector<uint8_t> Bytes;

int32_t S32(const uint8_t* p) { return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24); }
float F32(const uint8_t* p) {
  uint32_t u = (uint32_t)S32(p);
  float f;
  memcpy(&f, &u, 4);
  return f;
}

// A car of the given state with four wheels and a unit inverse inertia (its
// angular velocity is its angular momentum).
Car* BareCar() {
  Car* car = new Car();
  car->wheelCount = 4;
  car->wheels = new Wheel[4];
  car->inverseInertia = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  return car;
}

TEST(PosPacketRecord, BytesOfAKnownCarState) {
  Car* car = BareCar();
  car->controls[CONTROL_STEER] = 40000;
  car->controls[CONTROL_THROTTLE] = 0xC000;      // the pedal: not sent while the limiter works
  car->pitLimiter = 80;
  car->engine.throttle = 0.5f;                    // the limiter's throttle: 127.5 -> 128
  car->controls[CONTROL_BRAKE] = 0x3456;
  car->gear = 3;
  car->indicatorBits = 2;
  car->lapsDone = 0;                              // lap-zero bit
  car->pitWorkStage = 2;                          // pit bit: work under way
  car->pitLaneState = 1;
  car->controls[CONTROL_LOOK] = 5;
  car->headlightState = 1;
  car->engine.running = 1;
  car->controls[CONTROL_CLUTCH] = 0;              // taken as 65535: a shift is requested
  car->controls[CONTROL_SHIFT_UP] = 1;
  car->ApplyPlayerOptions(0x200);
  car->handbrake = 0.5f;                          // 32768: top bits 2
  car->position = {0x12345, -0x20000, 0x8000};
  car->orientation = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};  // facing -x
  car->velocity = {0, 0, 0};                      // speed 0.01, direction 0
  car->angularMomentum = {0, 0, 2.0f};
  car->engine.engineSpeed = 4000.0f;              // beyond 30,000 rpm: the top of the scale
  car->engine.turboSpeed = 7853.98f;
  const float spins[4] = {-100.0f, 10000.0f, 0.0f, 50.0f};   // backwards; beyond the scale
  const float compressions[4][2] = {{0.05f, 0.1f}, {0.3f, 0.0f}, {0.2f, 0.1f}, {0.0f, 0.1f}};
  for (int i = 0; i < 4; ++i) {
    car->wheels[i].angularVelocity = spins[i];
    car->wheels[i].compression = compressions[i][0];
    car->wheels[i].maxCompression = compressions[i][1];
  }
  PosPacket p;
  FillPosPacket(car, 7, 0x1234, &p);
  uint8_t bytes[68];
  WritePosPacket(p, bytes);
  const uint8_t expected[68] = {
      0x34, 0x12, 0x07, 0x00, 0x40, 0x9c, 0x80, 0x34, 0xe3, 0x05, 0xb6, 0x00, 0x45, 0x23, 0x01, 0x00, 0x00,
      0x00, 0xfe, 0xff, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0xff, 0x7f, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00,
      0x00, 0x00, 0x0a, 0xd7, 0x23, 0x3c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0xfc, 0x07, 0x00,
      0x00, 0xff, 0xff, 0xff, 0x7f, 0xed, 0xfb, 0xff, 0x7f, 0x00, 0x00, 0x0a, 0x02, 0x80, 0x00, 0xff, 0x00};
  EXPECT_EQ(Bytes(bytes, bytes + 68), Bytes(expected, expected + 68));

  // Without the limiter the pedal goes; with no shift requested, the clutch word.
  car->pitLimiter = 0;
  car->controls[CONTROL_SHIFT_UP] = 0;
  car->controls[CONTROL_CLUTCH] = 0x4000;
  car->lapsDone = 1;
  car->pitLaneState = 4;                          // the stop is done
  FillPosPacket(car, 7, 0x1234, &p);
  EXPECT_EQ(p.throttle, 0xC0);
  EXPECT_EQ(p.flags8, 0x23);
  EXPECT_EQ(p.flags10 & 0x30, 0x10);
  // A shift without the option keeps the clutch word.
  car->controls[CONTROL_SHIFT_DOWN] = 1;
  car->ApplyPlayerOptions(0);
  FillPosPacket(car, 7, 0x1234, &p);
  EXPECT_EQ(p.flags10 & 0x30, 0x10);
  delete car;
}

TEST(PosPacketRecord, PackedDirectionsUnpackWithinOneStep) {
  // The receiver's reading: the field in the top bits of a signed word,
  // times L / (511 x 2^22).
  auto unpack = [](uint32_t w, float length, int shift) {
    int32_t top = (int32_t)(((w >> shift) & 1023u) << 22);
    return (double)top * length / 2143289344.0;
  };
  const struct {
    Vec3 v;
  } cases[] = {
      {{1, 0, 0}},   {{0, -1, 0}},      {{0, 0, 1}},        {{0.6f, -0.8f, 0}}, {{-0.577f, 0.577f, -0.577f}},
      {{3, 4, 12}},  {{-20, 0.1f, 5}},  {{0.005f, 0, 0}},   {{0, 0.002f, -0.003f}}, {{1e-7f, -1e-7f, 0}},
  };
  for (const auto& c : cases) {
    float length = Length(c.v);
    float stored = length >= 0.01f ? length : 0.01f;
    uint32_t w = PackDirection(c.v, stored);
    EXPECT_EQ(w & 3u, 0u);
    const float components[3] = {c.v.x, c.v.y, c.v.z};
    const int shifts[3] = {22, 12, 2};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(unpack(w, stored, shifts[k]), components[k], stored / 511.0 + 1e-6)
          << c.v.x << " " << c.v.y << " " << c.v.z << " component " << k;
    }
  }
  EXPECT_EQ(PackDirection({0, 0, 0}, 0.01f), 0u);
  EXPECT_EQ(PackDirection({1, 0, 0}, 1.0f) >> 22, 511u);
  EXPECT_EQ(PackDirection({-1, 0, 0}, 1.0f) >> 22, 513u);   // -511 in ten bits
}

// The OutSim record of a tilted, turning, moving car.
TEST(OutSimRecord, BytesOfAFixedCarState) {
  Car* car = BareCar();
  // Heading 0.3, pitch 0.1, roll 0.2 (heading about z, then pitch about x,
  // then roll about y), to float precision.
  const double h = 0.3, p = 0.1, r = 0.2;
  const double ch = DetCos(h), sh = DetSin(h), cp = DetCos(p), sp = DetSin(p), cr = DetCos(r), sr = DetSin(r);
  const double z[9] = {ch, -sh, 0, sh, ch, 0, 0, 0, 1};
  const double x[9] = {1, 0, 0, 0, cp, -sp, 0, sp, cp};
  const double y[9] = {cr, 0, sr, 0, 1, 0, -sr, 0, cr};
  double zx[9], m[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      zx[i * 3 + j] = 0;
      for (int k = 0; k < 3; ++k) zx[i * 3 + j] += z[i * 3 + k] * x[k * 3 + j];
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      m[i * 3 + j] = 0;
      for (int k = 0; k < 3; ++k) m[i * 3 + j] += zx[i * 3 + k] * y[k * 3 + j];
    }
  for (int i = 0; i < 9; ++i) car->orientation.m[i] = (float)m[i];
  car->angularMomentum = {0.1f, -0.2f, 0.7f};     // world: turning left
  car->velocity = {-5.5f, 18.25f, 0.75f};
  car->accelerationFilter = {1.5f, -2.25f, 9.5f};
  car->position = {0x00123456, -0x00054321, 0x00031000};
  OutSimPack pack;
  FillOutSimPack(car, 4321, &pack);
  uint8_t b[64];
  WriteOutSimPack(pack, b);

  // Decoded by the record's offsets.
  EXPECT_EQ((uint32_t)S32(b), 43210u);
  const float* o = car->orientation.m;
  const float world[3] = {0.1f, -0.2f, 0.7f};
  for (int a = 0; a < 3; ++a) {
    float local = o[a] * world[0] + o[3 + a] * world[1] + o[6 + a] * world[2];   // column a . w
    EXPECT_NEAR(F32(b + 4 + 4 * a), local, 1e-6) << a;
  }
  EXPECT_NEAR(F32(b + 16), h, 1e-5);
  EXPECT_NEAR(F32(b + 20), p, 1e-5);
  EXPECT_NEAR(F32(b + 24), r, 1e-5);
  const float accel[3] = {1.5f, -2.25f, 9.5f}, velocity[3] = {-5.5f, 18.25f, 0.75f};
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(F32(b + 28 + 4 * a), accel[a]);
    EXPECT_EQ(F32(b + 40 + 4 * a), velocity[a]);
  }
  EXPECT_EQ(S32(b + 52), 0x00123456);
  EXPECT_EQ(S32(b + 56), -0x00054321);
  EXPECT_EQ(S32(b + 60), 0x00031000);
  // The whole record, bit for bit, in every build.
  const uint8_t expected[64] = {
      0xca, 0xa8, 0x00, 0x00, 0xf4, 0x3a, 0xdb, 0xbd, 0x97, 0x39, 0x19, 0xbe, 0x1e, 0x21, 0x36, 0x3f,
      0x9a, 0x99, 0x99, 0x3e, 0xcc, 0xcc, 0xcc, 0x3d, 0xcd, 0xcc, 0x4c, 0x3e, 0x00, 0x00, 0xc0, 0x3f,
      0x00, 0x00, 0x10, 0xc0, 0x00, 0x00, 0x18, 0x41, 0x00, 0x00, 0xb0, 0xc0, 0x00, 0x00, 0x92, 0x41,
      0x00, 0x00, 0x40, 0x3f, 0x56, 0x34, 0x12, 0x00, 0xdf, 0xbc, 0xfa, 0xff, 0x00, 0x10, 0x03, 0x00};
  EXPECT_EQ(Bytes(b, b + 64), Bytes(expected, expected + 64));
  delete car;
}

TEST(OutSimRecord, DegenerateOrientationsGiveZeroAngles) {
  const struct {
    float m[9];
  } cases[] = {
      {{1, 0, 0, 0, 1, 0, 0, 0, 1}},                 // upright, facing +y
      {{1, 0, 0, 0, 0, -1, 0, 1, 0}},                // the y axis straight up
      {{1, 0, 0, 0, 0.0005f, -1, 0, 1, 0.0005f}},    // nearly so: within the dead band
  };
  for (const auto& c : cases) {
    float heading = 1, pitch = 1, roll = 1;
    OutSimAngles(c.m, &heading, &pitch, &roll);
    EXPECT_EQ(heading, 0.0f);
    EXPECT_EQ(pitch, 0.0f);
    EXPECT_EQ(roll, 0.0f);
  }
}

// A guest whose UDP game socket goes to a socket of the test: every record
// it sends is read back here.
class PosPacketSendTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ASSERT_TRUE(WinsockUse(WU_MULTIPLAYER));
    receiver_ = SysOpenUdpSocket();
    SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0), bound;
    ASSERT_EQ(SysBindSocket(receiver_, &any), 0);
    ASSERT_EQ(SysLocalAddress(receiver_, &bound), 0);
    ASSERT_EQ(SysEventSelect(receiver_, NETEV_READ), 0);
    char port[8];
    snprintf(port, sizeof port, "%d", bound.port);
    ASSERT_EQ(UDPConnect("127.0.0.1", port), 1);
    ResetMultiplayerState(2, 1);
    MultiplayerActive = 1;
    MultiplayerHostFlag = 0;
    GameState = GAME_RACING;
    PacketsPerSecond = 6;
    session_ = new RaceSession();
    CurrentRaceSession = session_;
  }
  void TearDown() override {
    session_->ReleaseCars();
    delete session_;
    CurrentRaceSession = nullptr;
    SysCloseSocket(receiver_);
    ShutdownNetwork();
    RaceTest::TearDown();
  }
  Car* AddCar(int connection, int id) {
    // A machine has at most three slots in a session; the rule is shown for
    // any number.
    MultiplayerActive = 0;
    DriverSlot* slot = session_->AddSlot(Info("D", connection, PLAYER_LOCAL_HUMAN, id));
    MultiplayerActive = 1;
    slot->car = BareCar();
    slot->car->lapsDone = 1;
    return slot->car;
  }
  // One frame of one step: the cars' step lowers their budgets, then the
  // frame's records go; the datagram received, if any.
  Bytes Frame() {
    ++session_->stepClock;
    for (int i = 0; i < session_->slotCount; ++i)
      if (session_->slots[i].car && session_->slots[i].info.connectionIndex == 1)
        session_->slots[i].car->UpdateControlBudget();
    SendPositionPackets(session_);
    bool sent = false;
    for (int i = 0; i < session_->slotCount; ++i)
      sent = sent || (session_->slots[i].car && session_->slots[i].car->lastPosSendClock == (int)session_->stepClock);
    uint8_t bytes[512];
    SysWaitSocket(receiver_, 0, sent ? 2000 : 0);
    int n = SysReceive(receiver_, bytes, sizeof bytes);
    return n > 0 ? Bytes(bytes, bytes + n) : Bytes();
  }
  // The race clocks of the sends from clock `from` to `to`.
  std::vector<int> SendsUpTo(int to, const std::function<void(int)>& each = nullptr) {
    std::vector<int> clocks;
    while ((int)session_->stepClock < to) {
      if (each) each((int)session_->stepClock + 1);
      if (!Frame().empty()) clocks.push_back((int)session_->stepClock);
    }
    return clocks;
  }
  SysSocket receiver_ = SYS_NO_SOCKET;
  RaceSession* session_ = nullptr;
};

TEST_F(PosPacketSendTest, AStationaryCarRepeatsEveryOneAndAQuarterSecondsFromClockOneHundred) {
  AddCar(0, 5);   // another machine's car: never sent from here
  AddCar(1, 6);
  session_->stepClock = 0;
  EXPECT_EQ(SendsUpTo(700), (std::vector<int>{100, 228, 356, 484, 612}));
}

TEST_F(PosPacketSendTest, SwitchingTheHeadlightsOnMakesTheRecordDueAtTheSessionRate) {
  Car* car = AddCar(1, 6);
  session_->stepClock = 99;
  EXPECT_EQ(SendsUpTo(140, [car](int clock) { car->headlightState = clock >= 105; }),
            (std::vector<int>{100, 116}));
}

TEST_F(PosPacketSendTest, FourLocalCarsSendThreeRecordsAFrame) {
  for (int id = 1; id <= 4; ++id) AddCar(1, id);
  session_->stepClock = 99;
  Bytes first = Frame(), second = Frame();
  ASSERT_EQ(first.size(), 204u);
  EXPECT_EQ(first[2], 1);
  EXPECT_EQ(first[68 + 2], 2);
  EXPECT_EQ(first[136 + 2], 3);
  ASSERT_EQ(second.size(), 68u);
  EXPECT_EQ(second[2], 4);
  EXPECT_TRUE(Frame().empty());
}

TEST_F(PosPacketSendTest, AfterPlacementTheFirstRecordGoesAtClockOneHundred) {
  Car* car = AddCar(1, 6);
  session_->stepClock = 99;
  EXPECT_EQ(SendsUpTo(150).size(), 1u);
  EXPECT_EQ(car->lastPosSendClock, 100);
  car->ResetAtPosition(0.0f, 1, 0);   // a restart places the car again
  EXPECT_EQ(car->lastPosSendClock, 0);
  EXPECT_EQ(car->controlBudget, 0);
  EXPECT_EQ(Bytes(car->lastSentPosPacket, car->lastSentPosPacket + 68), Bytes(68, 0));
  session_->stepClock = 0;
  EXPECT_EQ(SendsUpTo(120), (std::vector<int>{100}));
}

TEST_F(PosPacketSendTest, MovingTheSteeringLowersTheIntervalTowardsTheSessionRate) {
  Car* car = AddCar(1, 6);
  session_->stepClock = 99;
  std::vector<int> clocks = SendsUpTo(600, [car](int clock) {
    car->controls[CONTROL_STEER] = (uint16_t)(32768 + ((clock * 1500) % 20000) - 10000);
  });
  ASSERT_GE(clocks.size(), 6u);
  for (size_t k = 1; k < clocks.size(); ++k) {
    EXPECT_GE(clocks[k] - clocks[k - 1], 16);
    EXPECT_LT(clocks[k] - clocks[k - 1], 128);
  }
  EXPECT_EQ(clocks.back() - clocks[clocks.size() - 2], 16);
}

TEST_F(PosPacketSendTest, NothingIsSentBeforeClockOneHundredOrOutsideARace) {
  AddCar(1, 6);
  session_->stepClock = 0;
  EXPECT_TRUE(SendsUpTo(99).empty());
  GameState = GAME_REPLAY;
  EXPECT_TRUE(SendsUpTo(200).empty());
  GameState = GAME_RACING;
  MultiplayerReplayPlaying = 1;
  EXPECT_TRUE(SendsUpTo(300).empty());
  MultiplayerReplayPlaying = 0;
  // A decided vote in the last frames of its countdown: the records a
  // restart or an end would overtake stay here.
  DecidedVoteKind = RACE_VOTE_RESTART;
  DecidedVoteCountdown = 200;
  EXPECT_TRUE(SendsUpTo(400).empty());
  DecidedVoteCountdown = 201;   // earlier in the countdown they still go
  EXPECT_FALSE(SendsUpTo(440).empty());
  DecidedVoteKind = 0;
  DecidedVoteCountdown = 0;
  EXPECT_FALSE(SendsUpTo(580).empty());
}

TEST_F(PosPacketSendTest, ASessionRateOutsideOneToSixIsTakenAtItsNearestEnd) {
  AddCar(1, 6);
  PacketsPerSecond = 0;   // would divide by zero
  session_->stepClock = 99;
  EXPECT_EQ(SendsUpTo(300).size(), 2u);   // 100 and 228
}

}  // namespace

}  // namespace pospacket_tests
