// Race control and the race votes: thresholds, countdowns, expiry, the
// host's restart refusals and the sub-codes only the host may send.
#include <gtest/gtest.h>

#include <string>

#include "net/tests/dispatchtest.h"
#include "net/tests/nettest.h"
#include "net/packetbundle.h"
#include "net/raceactions.h"
#include "net/votes.h"
#include "race/racecontrol.h"
#include "tools/testing/testutil.h"
#include "vehicle/tests/packetcapture.h"
#include "world/trees.h"

namespace {

using namespace DispatchTest;

const uint8_t* Control(int code, int a = 0, int b = 0) {
  static uint8_t packet[4];
  packet[0] = 17, packet[1] = (uint8_t)code, packet[2] = (uint8_t)a, packet[3] = (uint8_t)b;
  return packet;
}

class RaceVotes : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMessageLines();
    ClearVotes();
    GamePaused = 0;
    SessionBusy = 0;
  }
  void TearDown() override {
    ClearVotes();
    GamePaused = 0;
    EndSession();
    ResetMessageLines();
  }
  // Three connections with two slots each, seen from `own`.
  void Online(int own) { StartSession(own, GAME_RACING, true); }
  // This machine alone, offline, with one driver.
  void Offline() {
    StartSession(0, GAME_RACING, true);
    MultiplayerActive = 0;
    ConnectionCount = 1;
    for (int i = CurrentRaceSession->slotCount - 1; i >= 1; --i) {
      RemoveRaceCarForTest(i);
    }
  }
  void RemoveRaceCarForTest(int i) {
    delete CurrentRaceSession->slots[i].car;
    CurrentRaceSession->slots[i].car = nullptr;
    CurrentRaceSession->RemoveSlot(i);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) CountRaceVotes(nullptr);
  }
  TempFolder folder_;
};

TEST_F(RaceVotes, HalfTheVotersRoundedUpDecide) {
  // Three voters: one vote is not enough, two are.
  Online(0);
  HandleRaceControl(nullptr, 1, Control(RC_VOTE_END));
  Frames(1);
  EXPECT_EQ(DecidedVoteKind, 0);
  HandleRaceControl(nullptr, 2, Control(RC_VOTE_END));
  Frames(1);
  EXPECT_EQ(DecidedVoteKind, RACE_VOTE_END);
  EXPECT_EQ(DecidedVoteCountdown, 300);
  EXPECT_EQ(CountMessages("P1^8 voted to END RACE"), 1);

  // Four voters: two votes decide too; the highest kind wins a tie.
  ClearVotes();
  ConnectionCount = 4;
  snprintf(GameConnections[3].name, sizeof GameConnections[3].name, "P3");
  PlayerInfo info = {};
  snprintf(info.name, sizeof info.name, "P3");
  info.connectionIndex = 3;
  info.playerId = 40;
  CurrentRaceSession->AddSlot(info);
  HandleRaceControl(nullptr, 1, Control(RC_VOTE_QUALIFY));
  Frames(1);
  EXPECT_EQ(DecidedVoteKind, 0);
  HandleRaceControl(nullptr, 3, Control(RC_VOTE_QUALIFY));
  HandleRaceControl(nullptr, 2, Control(RC_VOTE_END));
  Frames(1);
  EXPECT_EQ(DecidedVoteKind, RACE_VOTE_QUALIFY);
}

TEST_F(RaceVotes, OfflineEndRaceIsAtOnceRestartAndQualifyWaitAHundredFrames) {
  Offline();
  HandleRaceControl(nullptr, 0, Control(RC_VOTE_END));
  EXPECT_EQ(DecidedVoteKind, RACE_VOTE_END);
  Frames(1);
  EXPECT_EQ(GameState, GAME_MENUS);
  EXPECT_EQ(SessionType, 0);
  EXPECT_EQ(DecidedVoteKind, 0);

  struct Case {
    int code, sessionType;
  } cases[] = {{RC_VOTE_RESTART, 1}, {RC_VOTE_QUALIFY, 2}};
  for (const Case& c : cases) {
    GameState = GAME_RACING;
    SessionType = 1;
    CurrentRaceSession->started = 0;
    // The wind has swayed the trees during the race.
    BuildTreeCrownTable();
    TreeCrownTable[30].currentPoint.x += 4000;
    TreeCrownTable[30].velocity[1] = 0.5f;
    HandleRaceControl(nullptr, 0, Control(c.code));
    Frames(99);
    EXPECT_EQ(CurrentRaceSession->started, 0) << c.code;
    Frames(1);
    EXPECT_EQ(SessionType, c.sessionType) << c.code;
    EXPECT_EQ(CurrentRaceSession->started, 1) << c.code;
    EXPECT_EQ(DecidedVoteKind, 0) << c.code;
    // A restart stands them still again.
    EXPECT_EQ(TreeCrownTable[30].currentPoint.x, TreeCrownTable[30].restPoint.x) << c.code;
    EXPECT_EQ(TreeCrownTable[30].velocity[1], 0.0f) << c.code;
  }
}

// A race ended by vote reports the last stretch each local driver drove
// since the last 2048 m report: the travel accumulators are emptied into a
// report when the race ends, not before.
TEST_F(RaceVotes, ARaceEndedByVoteReportsTheLastStretch) {
  Online(1);
  RaceSession* s = CurrentRaceSession;
  Car* own = s->slots[s->SlotIndexByPlayerId(PlayerId(1, 0))].car;
  ASSERT_NE(own, nullptr);
  ASSERT_FALSE(own->remote);
  own->distanceAccumulator = 1500 << 16;   // 1500 m, under a report's 2048
  own->fuelAccumulator = 90 << 16;
  HandleRaceControl(nullptr, 0, Control(RC_VOTE_END));
  ASSERT_EQ(DecidedVoteKind, RACE_VOTE_END);
  Frames(299);
  EXPECT_EQ(own->distanceAccumulator, 1500 << 16);
  Frames(1);
  EXPECT_EQ(GameState, GAME_MENUS);
  EXPECT_EQ(own->distanceAccumulator, 0);
  EXPECT_EQ(own->fuelAccumulator, 0);
}

TEST_F(RaceVotes, OfflineEndRaceGoesThroughTheBundleAndClearsTheReadyFlag) {
  // The player pressed GO, raced, and chose "end race": back at the setup
  // screen the player is no longer ready.
  Offline();
  GameConnections[0].lobbyReady = 1;
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  VoteEndRace();
  ASSERT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES + 5);
  const Bytes sent(PacketBundle + BUNDLE_HEADER_BYTES, PacketBundle + BUNDLE_HEADER_BYTES + 5);
  EXPECT_EQ(sent, (Bytes{4, 17, RC_VOTE_END, 0, 0}));
  EXPECT_EQ(GameState, GAME_RACING);   // nothing ends before the packet's frame
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  DispatchPackets(0, {{17, RC_VOTE_END, 0, 0}});
  Frames(1);
  EXPECT_EQ(GameState, GAME_MENUS);
  EXPECT_EQ(SessionType, 0);
  EXPECT_EQ(GameConnections[0].lobbyReady, 0);
}

TEST_F(RaceVotes, AGuestsVoteExpiresAfterTwoThousandFrames) {
  Online(1);
  HandleRaceControl(nullptr, 2, Control(RC_VOTE_RESTART));
  EXPECT_EQ(CountMessages("P2^8 voted to RESTART"), 1);
  Frames(1999);
  EXPECT_EQ(GameConnections[2].voteKind, RACE_VOTE_RESTART);
  EXPECT_EQ(CountMessages("P2^8's vote expired"), 0);
  Frames(1);
  EXPECT_EQ(GameConnections[2].voteKind, 0);
  EXPECT_EQ(CountMessages("P2^8's vote expired"), 1);
  EXPECT_EQ(DecidedVoteKind, 0);
}

TEST_F(RaceVotes, TheHostRefusesAnEarlyRestartForEverybody) {
  Online(0);
  PacketCapture capture;
  HostRestartMinimum = 10;
  HostRestartEnd = 20;
  CurrentRaceSession->stepClock = 600 + 500;   // 5 s after the start
  EXPECT_EQ(RestartVoteRefusal(1), KNOWN_TOO_EARLY);
  EXPECT_EQ(RestartVoteRefusal(0), 0);   // the host's own vote stands
  HandleRaceControl(nullptr, 1, Control(RC_VOTE_RESTART));
  bool cancelled = false;
  for (const auto& p : capture.Packets()) cancelled = cancelled || p == std::vector<uint8_t>{17, 8, 0, 0};
  EXPECT_TRUE(cancelled);
  uint8_t message[68];
  BuildKnownMessagePacket(message, KNOWN_TOO_EARLY);
  EXPECT_EQ(message[0], 43);
  EXPECT_STREQ((const char*)message + 4, "Too early to restart race");
  // The cancel arrives at every machine: the vote is gone.
  HandleRaceControl(nullptr, 0, Control(RC_VOTE_CANCELLED));
  EXPECT_EQ(GameConnections[1].voteKind, 0);
  EXPECT_EQ(CountMessages("Vote cancelled"), 1);

  CurrentRaceSession->stepClock = 600 + 1000;   // rstmin passed
  EXPECT_EQ(RestartVoteRefusal(1), 0);

  // With results: before rstend after the winner it is too early; after it
  // the race may restart unless two cars still race.
  CurrentRaceSession->resultCount = 1;
  CurrentRaceSession->results[0].totalTime = 5000;
  CurrentRaceSession->stepClock = 5000 + 600 + 1999;
  EXPECT_EQ(RestartVoteRefusal(1), KNOWN_TOO_EARLY);
  CurrentRaceSession->stepClock = 5000 + 600 + 2000;
  EXPECT_EQ(RestartVoteRefusal(1), 0);
  for (int i = 0; i < 2; ++i) CurrentRaceSession->slots[i].car->speed = 30.0f;
  EXPECT_EQ(CarsStillRacing(), 2);
  EXPECT_EQ(RestartVoteRefusal(1), KNOWN_PEOPLE_RACING);
  BuildKnownMessagePacket(message, KNOWN_PEOPLE_RACING);
  EXPECT_STREQ((const char*)message + 4, "Some people are still racing");
}

TEST_F(RaceVotes, OnlyTheHostPausesOrRemovesDrivers) {
  Online(2);
  int slots = CurrentRaceSession->slotCount;
  int victim = PlayerId(0, 0);
  // A guest's forged race-wide sub-codes change nothing.
  for (int code : {RC_PAUSE, RC_DID_NOT_FINISH, RC_VOTE_CANCELLED, RC_CLEAR_LAG})
    HandleRaceControl(nullptr, 1, Control(code, victim, 1));
  EXPECT_EQ(GamePaused, 0);
  EXPECT_EQ(CurrentRaceSession->slotCount, slots);
  EXPECT_EQ(CountMessages("P0^8 did not finish"), 0);

  HandleRaceControl(nullptr, 0, Control(RC_PAUSE));
  EXPECT_EQ(GamePaused, 1);
  HandleRaceControl(nullptr, 0, Control(RC_DID_NOT_FINISH, victim, 1));
  EXPECT_EQ(CurrentRaceSession->slotCount, slots - 1);
  EXPECT_EQ(CurrentRaceSession->SlotIndexByPlayerId(victim), -1);
  EXPECT_EQ(CountMessages("P0^8 did not finish"), 1);

  // A guest's drivers may join the spectators, its own only.
  HandleRaceControl(nullptr, 1, Control(RC_SPECTATE));
  EXPECT_EQ(CurrentRaceSession->slotCount, slots - 2);
  EXPECT_EQ(CurrentRaceSession->SlotIndexByPlayerId(PlayerId(1, 0)), -1);
  EXPECT_GE(CurrentRaceSession->SlotIndexByPlayerId(PlayerId(1, 1)), 0);   // an AI slot stays
  EXPECT_EQ(CountMessages("P1^8 joined the spectators"), 1);
}

// On a host with two guests over loopback: the refused guest alone is told
// why, in its own packet 43.
class RaceVotesOnline : public NetTest {
 protected:
  void SetUp() override {
    port_ = StartTestHost();
    ASSERT_GT(port_, 0);
    guest_[1] = AdmittedClient(port_, 1);
    guest_[2] = AdmittedClient(port_, 2);
    ASSERT_NE(guest_[1], SYS_NO_SOCKET);
    ASSERT_NE(guest_[2], SYS_NO_SOCKET);
    StartSession(0, GAME_RACING, true);
    ClearVotes();
    ResetMessageLines();
  }
  void TearDown() override {
    ClearVotes();
    EndSession();
    NetTest::TearDown();
  }
  // The texts of the system messages (packet 43) a guest received.
  std::vector<std::string> SystemTexts(int g) {
    std::vector<std::string> texts;
    for (const Bytes& f : SplitFrames(ReadAvailable(guest_[g], 40)))
      if (f.size() == 69 && f[0] == 1 && f[1] == 43) texts.push_back(std::string((const char*)f.data() + 5));
    return texts;
  }
  int port_ = 0;
  SysSocket guest_[3] = {};
};

TEST_F(RaceVotesOnline, OnlyTheRefusedGuestHearsWhy) {
  HostRestartMinimum = 10;
  CurrentRaceSession->stepClock = 600 + 500;
  HandleRaceControl(nullptr, 1, Control(RC_VOTE_RESTART));
  EXPECT_EQ(SystemTexts(1), std::vector<std::string>{"Too early to restart race"});
  EXPECT_TRUE(SystemTexts(2).empty());

  CurrentRaceSession->stepClock = 600 + 1000;
  HandleRaceControl(nullptr, 2, Control(RC_VOTE_RESTART));
  EXPECT_TRUE(SystemTexts(2).empty());
  EXPECT_EQ(GameConnections[2].voteKind, RACE_VOTE_RESTART);
}

}  // namespace
