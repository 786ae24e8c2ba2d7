// The guest's clock correction on a simulated clock pair, the step lag, the
// average lag and the emergency restart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "net/clocksync.h"
#include "net/tests/nettest.h"
#include "net/tests/sessiontest.h"

namespace {

class ClockSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession(0, 3, 1);
    MultiplayerActive = 0;
    ClockAdjust = 0;
    ResetMessageLines();
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
  }
  void TearDown() override {
    ClockAdjust = 0;
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    ResetMultiplayerState(1, 0);
    MultiplayerHostFlag = MultiplayerActive = 0;
  }
};

TEST_F(ClockSyncTest, FourCorrectionsAlikeMoveTheAdjustmentOneUnit) {
  for (int k = 0; k < 3; ++k) RecordCorrection(255);
  EXPECT_EQ(ClockAdjust, 0);
  RecordCorrection(255);
  EXPECT_EQ(ClockAdjust, 1);
  // The newest became 0: three more are not enough.
  for (int k = 0; k < 3; ++k) RecordCorrection(255);
  EXPECT_EQ(ClockAdjust, 1);
  for (int k = 0; k < 4; ++k) RecordCorrection(1);
  EXPECT_EQ(ClockAdjust, 0);
  ClockAdjust = 50;
  for (int k = 0; k < 4; ++k) RecordCorrection(255);
  EXPECT_EQ(ClockAdjust, 50);
}

// A guest whose clock starts 40 ms behind the host's and runs 0.05 % slow,
// over a link of 30 ms each way: its clock and rate follow the host's.
TEST_F(ClockSyncTest, AGuestBehindTheHostConverges) {
  const int delay = 30;
  TotalTimeMs = 100000;
  InitTime = (int32_t)TotalTimeMs;         // the guest's session clock starts here
  ClearClockCorrection();
  int64_t real = 0;                        // ms since the host's session clock was 40
  double guestClock = TotalTimeMs;         // the guest's TotalTimeMs, with its drift
  uint32_t adjustQuotient = 0;
  GameConnection& host = GameConnections[0];
  auto guestTime = [&](int64_t atReal) {   // the guest's MultiplayerTime at a real time
    double t = guestClock - (double)(real - atReal) * 0.9995;
    return (int32_t)((t - InitTime) / 10);
  };
  int maxAdjust = 0;
  double lastOffset = 0;
  for (int step = 0; step < 120000; ++step) {
    real += 10;
    guestClock += 10 * 0.9995;
    if (ClockAdjust) {
      uint32_t q = (uint32_t)real / (uint32_t)(5000 / std::abs(ClockAdjust));
      if (q != adjustQuotient) guestClock += ClockAdjust > 0 ? 1 : -1;
      adjustQuotient = q;
    }
    TotalTimeMs = (uint32_t)guestClock;
    int32_t hostStampAtSend = (int32_t)((real - delay + 40) / 10);
    int32_t guestStampAtSend = guestTime(real - delay);
    host.lateness = (int16_t)(guestTime(real) - hostStampAtSend);
    host.peerLateness = (int16_t)((real + 40) / 10 - guestStampAtSend);
    ApplyClockCorrection(&host);
    maxAdjust = std::max(maxAdjust, std::abs(ClockAdjust));
    lastOffset = (double)(real + 40) - ((double)TotalTimeMs - InitTime);
  }
  EXPECT_LE(maxAdjust, 50);
  EXPECT_GT(ClockAdjust, 0);   // the slow clock is sped up
  EXPECT_LT(std::fabs(lastOffset), 20.0) << lastOffset;
}

TEST_F(ClockSyncTest, StepLagFollowsStallsAndStaysInItsRange) {
  StartSession(1, 3, 0);
  MultiplayerActive = 1;
  IPClientCount = 0;
  struct Case {
    int stepLag, stalls, sent;   // sent: -1 nothing
  } cases[] = {{10, 30, 11}, {10, 2, 9}, {10, 10, -1}, {100, 30, -1}, {0, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stepLag * 1000 + c.stalls);
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    StepLag = c.stepLag;
    for (int k = 0; k < STEP_LAG_PERIOD; ++k) {
      StallCount = c.stalls;
      EmergencyRestartCheck();
    }
    if (c.sent < 0) {
      EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
    } else {
      ASSERT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES + 5);
      EXPECT_EQ(PacketBundle[BUNDLE_HEADER_BYTES + 1], 12);
      EXPECT_EQ(PacketBundle[BUNDLE_HEADER_BYTES + 2], c.sent);
    }
    EXPECT_EQ(StallCount, 0);
  }
}

TEST_F(ClockSyncTest, AverageLagGoesOutEvery800Frames) {
  AverageFrameLag = 300.0f;
  for (int k = 0; k < AVERAGE_LAG_PERIOD - 1; ++k) SendAverageLag();
  EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
  SendAverageLag();
  ASSERT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES + 5);
  EXPECT_EQ(PacketBundle[BUNDLE_HEADER_BYTES + 1], 13);
  EXPECT_EQ(PacketBundle[BUNDLE_HEADER_BYTES + 2], 255);
}

TEST_F(ClockSyncTest, AHostFarBehindRestartsTheSession) {
  StartSession(1, 3, 0);
  MultiplayerActive = 1;
  MultiplayerFrame = 1000;
  GameConnections[0].frameCount = 1000 + 4000;
  EmergencyRestartCheck();
  EXPECT_EQ(CountMessages("\x9b HOST^1 : Emergency Restart"), 0);
  GameConnections[0].frameCount = 1000 + 4001;
  EmergencyRestartCheck();
  EmergencyRestartCheck();
  EXPECT_EQ(CountMessages("\x9b HOST^1 : Emergency Restart"), 1);
  EXPECT_EQ(ConnectionCount, 3);
  EXPECT_EQ(SessionEndCode, 0);
  GameConnections[0].frameCount = 1000 + 4101;
  EmergencyRestartCheck();
  EXPECT_EQ(ConnectionCount, 1);
  EXPECT_EQ(SessionEndCode, 2);
}

// A guest (connection 1) whose program has run for weeks, linked to a host
// that is a connection the test accepted. The host's bundles say, sample
// after sample, that the guest's clock is far ahead of the host's (its
// timing word at its least), then that it is behind. The clock's start
// stays within the clock's range: the clock reads 0 while the start lies
// ahead, never leaps, and runs again by exactly the corrections once the
// host's bundles say it is behind.
TEST_F(NetTest, EndlessLateSamplesFromTheHostKeepTheGuestsClockInItsRange) {
  const struct {
    const char* name;
    uint32_t clock;       // the guest's TotalTimeMs, still while the samples come
    int late, early;      // corrections each way
    int32_t clockAfter;   // the session clock after them
  } cases[] = {
      {"the start passes the signed range", (uint32_t)INT32_MAX - 200000u, 2, 11, 464},
      {"the start reaches the end of the range", UINT32_MAX - 500000u, 3, 9, 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Init(0, nullptr));
    SysSocket listener = SysOpenTcpSocket();
    SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0), bound{};
    ASSERT_EQ(SysBindSocket(listener, &any), 0);
    ASSERT_EQ(SysListenSocket(listener, 1), 0);
    ASSERT_EQ(SysLocalAddress(listener, &bound), 0);
    SysSocket link = ConnectTestClient(bound.port);
    ASSERT_NE(link, SYS_NO_SOCKET);
    ASSERT_TRUE(TestAddPeer(link, 0));
    SysSocket host = SysAcceptSocket(listener, nullptr);
    ASSERT_NE(host, SYS_NO_SOCKET);
    TotalTimeMs = c.clock;
    ResetMultiplayerState(2, 1);   // the join: the session clock starts now
    FrameDelay = 50;
    MultiplayerActive = 1;
    MultiplayerHostFlag = 0;
    GameConnections[0].id = 10;
    GameConnections[1].id = 11;
    DebugMessages = 1;

    // One correction: five samples, then four bundles the correction waits.
    auto correction = [&](int stamp, int timing, const char* line) {
      ResetMessageLines();
      Bytes stream;
      for (int k = 0; k < 9; ++k) AppendFrame(&stream, BundleFrame(stamp, {}, timing));
      ASSERT_TRUE(SendAll(host, stream));
      for (int k = 0; k < 10000 && !CountMessages(line); ++k) {
        UpdateMultiplayerTime();
        MultiplayerPoll();
        SysSleep(1);
      }
      ASSERT_EQ(CountMessages(line), 1);
      ASSERT_FALSE(IPClientTable[0].fatalError);
      UpdateMultiplayerTime();
    };
    // The host's lateness of this guest's bundles at its least: 327.68 s
    // early each sample.
    for (int k = 0; k < c.late; ++k) {
      ASSERT_NO_FATAL_FAILURE(correction(0, -32768, "TCP ES : InitTime += 327680"));
      EXPECT_EQ(MultiplayerTime, 0) << k;
    }
    // The host's bundles stamped 60 s ahead of the guest's clock.
    for (int k = 0; k < c.early; ++k) {
      ASSERT_NO_FATAL_FAILURE(correction(6000, 0, "TCP ER : InitTime -= 60000"));
      if (k + 1 < c.early) EXPECT_EQ(MultiplayerTime, 0) << k;
    }
    EXPECT_EQ(MultiplayerTime, c.clockAfter);
    EXPECT_EQ(CountMessages("Lost connection to host"), 0);

    DebugMessages = 0;
    ShutdownNetwork();
    SysCloseSocket(host);
    SysCloseSocket(listener);
    ResetMultiplayerState(1, 0);
    MultiplayerActive = 0;
  }
}

}  // namespace
