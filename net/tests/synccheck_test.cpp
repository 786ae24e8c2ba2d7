// The synchronisation check on one machine's state: the record, the names
// of what differs, the host's verdicts, and when requests go out.
#include <gtest/gtest.h>

#include <functional>

#include "core/response.h"
#include "net/packetbundle.h"
#include "net/synccheck.h"
#include "net/tests/dispatchtest.h"
#include "net/tests/nettest.h"
#include "net/session.h"
#include "net/votes.h"
#include "race/trackchoice.h"
#include "state/gamestate.h"
#include "vehicle/griptables.h"

namespace {

class SyncCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildResponseTables();
    InitGripTable();
    DispatchTest::StartSession(0, GAME_RACING, true);
    CurrentWorld = new World();
    WorldRandom = 1234;
    MultiplayerFrame = 5000;
    RaceStartFrame = 3000;
    MultiplayerActive = 0;   // no peers: what would go out stays in the bundle
    ResetMessageLines();
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
  }
  void TearDown() override {
    delete CurrentWorld;
    CurrentWorld = nullptr;
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    DispatchTest::EndSession();
  }
  // The host's record, and a guest's after a change.
  void Records(const std::function<void()>& change, uint8_t own[SYNC_RECORD_BYTES], uint8_t other[SYNC_RECORD_BYTES]) {
    BuildSyncRecord(77, own);
    change();
    BuildSyncRecord(77, other);
  }
  Car* FirstCar() { return CurrentRaceSession->slots[0].car; }
};

TEST_F(SyncCheckTest, RecordBytesOfAFixedStateArePinned) {
  uint8_t record[SYNC_RECORD_BYTES];
  BuildSyncRecord(0x12345678u, record);
  char hex[2 * SYNC_RECORD_BYTES + 1];
  for (int k = 0; k < SYNC_RECORD_BYTES; ++k) snprintf(hex + 2 * k, 3, "%02x", record[k]);
  EXPECT_STREQ(hex, "2f06b65e0000c7c400000000a15c0000fe000000a077f866");
}

TEST_F(SyncCheckTest, OneChangedFieldNamesItsComponent) {
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  std::vector<Case> cases = {
      {" COUNT", [] { RaceStartFrame += 1; }},
      {" MPSYS", [] { RaceWind = 2; }},
      {" CONNS", [] { GameConnections[1].name[0] = 'Q'; }},
      {" VOTE", [] { GameConnections[1].SetVote(RACE_VOTE_END); }},
      {" READY", [] { GameConnections[1].lobbyReady = 1; }},
      {" RACE", [] { CurrentWorld->configCount += 1; }},
      {" PLY", [] { CurrentRaceSession->slots[1].info.figure += 1; }},
      {" COL", [] { CurrentRaceSession->slots[1].setup.colours.name[0] = 'z'; }},
      {" SET", [] { reinterpret_cast<uint8_t*>(&CurrentRaceSession->slots[1].setup.setup)[0] ^= 1; }},
      {" WIND", [] { CurrentWorld->meanWindDirection += 0.5f; }},
      {" OBJS", [] { CurrentWorld->layoutObjectCount += 1; }},
      {" CAR", [this] { FirstCar()->dryMass += 1.0f; }},
      {" WHL", [this] { FirstCar()->axleParts[0].tyreWidth += 0.01f; }},
      {" ENG", [this] { FirstCar()->engine.peakTorque += 1.0f; }},
      {" RES", [this] { FirstCar()->raceFinished ^= 1; }},
      {" R1", [this] { FirstCar()->bestLap = 6543; }},
      {" R2", [this] { FirstCar()->resultTime = 7777; }},
      {" R3", [this] { FirstCar()->lapsConfirmed += 1; }},
      {" R4", [this] { FirstCar()->pitStops += 1; }},
  };
  ASSERT_EQ(cases.size(), (size_t)SYNC_COMPONENTS);
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    uint8_t own[SYNC_RECORD_BYTES], other[SYNC_RECORD_BYTES];
    Records(c.change, own, other);
    char list[160];
    int hard = 0;
    SyncMismatches(own, other, list, sizeof list, &hard);
    EXPECT_STREQ(list, c.name);
    EXPECT_EQ(hard, k < SYNC_HARD_COMPONENTS);
    // A synchronised guest with that reply leaves with OOS.
    memcpy(SyncRecord, own, sizeof own);
    SyncRecordValid = 1;
    GameConnections[2].synchronised = 1;
    GameConnections[2].syncReplyPending = 1;
    SyncReplyReceived(2, other, SYNC_RECORD_BYTES);
    EXPECT_EQ(GameConnections[2].kick, 1);
    EXPECT_EQ(CountMessages(std::string("\x9b P2^1 : OOS -") + c.name), 1);
    EXPECT_EQ(GameConnections[1].kick, 0);
    ++k;
  }
}

// The world steps by the race clock, which runs ahead of the executed frames
// by a margin each machine keeps for itself: two machines in step may have
// stepped it a different number of times when one frame's check is made.
TEST_F(SyncCheckTest, TheWorldsOwnStepsDoNotEnterTheRecord) {
  CurrentWorld->SetWind(4.0f, 1.0f);
  uint8_t own[SYNC_RECORD_BYTES], other[SYNC_RECORD_BYTES];
  Records(
      [] {
        for (int i = 0; i < 3; ++i) CurrentWorld->Step();
      },
      own, other);
  EXPECT_NE(WorldRandom, 1234u);   // the gusts and the generator did move
  char list[160];
  int hard = 0;
  SyncMismatches(own, other, list, sizeof list, &hard);
  EXPECT_STREQ(list, "");
  EXPECT_EQ(memcmp(own, other, SYNC_RECORD_BYTES), 0);
}

// A car's owner counts a lap and its race time when the car crosses the
// line; the other machines hear of it at the lap packet's frame. Only what
// the packet brings enters the record.
TEST_F(SyncCheckTest, ALapEntersTheRecordAtItsPacketNotAtTheCrossing) {
  uint8_t own[SYNC_RECORD_BYTES], other[SYNC_RECORD_BYTES];
  Records(
      [this] {
        FirstCar()->lapsDone += 1;
        FirstCar()->raceTime = 16000;
      },
      own, other);
  EXPECT_EQ(memcmp(own, other, SYNC_RECORD_BYTES), 0);
}

// A track change runs on every machine from its packet to the closing one;
// only the host marks it announced and keeps its stage.
TEST_F(SyncCheckTest, OnlyTheTrackChangeEveryMachineRunsEntersTheRecord) {
  uint8_t own[SYNC_RECORD_BYTES], other[SYNC_RECORD_BYTES];
  Records(
      [] {
        TrackChangeAnnounced = 1;
        TrackChangeStage = 1;
      },
      own, other);
  EXPECT_EQ(memcmp(own, other, SYNC_RECORD_BYTES), 0);
  Records([] { TrackChangeRunning = 1; }, own, other);
  char list[160];
  int hard = 0;
  SyncMismatches(own, other, list, sizeof list, &hard);
  EXPECT_STREQ(list, " MPSYS");
  TrackChangeAnnounced = TrackChangeRunning = 0;
  TrackChangeStage = 0;
}

TEST_F(SyncCheckTest, AMatchingReplyMarksTheGuestSynchronised) {
  SyncCheck(99);
  EXPECT_TRUE(SyncRecordValid);
  ASSERT_EQ(PacketBundle[BUNDLE_HEADER_BYTES], SYNC_RECORD_BYTES);   // the reply went out
  GameConnections[1].syncReplyPending = 1;
  SyncReplyReceived(1, SyncRecord, SYNC_RECORD_BYTES);
  EXPECT_EQ(GameConnections[1].synchronised, 1);
  EXPECT_EQ(GameConnections[1].kick, 0);
  // Not asked for.
  SyncReplyReceived(1, SyncRecord, SYNC_RECORD_BYTES);
  EXPECT_EQ(CountMessages("P1^8 - Unexpected Sync Reply"), 1);
}

TEST_F(SyncCheckTest, AJoiningGuestWithOnlyResultDifferencesIsResynchronisedFiveTimes) {
  uint8_t own[SYNC_RECORD_BYTES], other[SYNC_RECORD_BYTES];
  Records([this] { FirstCar()->bestLap = 4321; }, own, other);
  memcpy(SyncRecord, own, sizeof own);
  SyncRecordValid = 1;
  for (int n = 1; n <= 5; ++n) {
    GameConnections[1].syncReplyPending = 1;
    SyncReplyReceived(1, other, SYNC_RECORD_BYTES);
    EXPECT_EQ(GameConnections[1].kick, 0) << n;
    EXPECT_EQ(GameConnections[1].resyncCount, n);
  }
  GameConnections[1].syncReplyPending = 1;
  SyncReplyReceived(1, other, SYNC_RECORD_BYTES);
  EXPECT_EQ(GameConnections[1].kick, 1);
  EXPECT_EQ(CountMessages("\x9b P1^1 : JOOS - R1"), 1);
}

TEST_F(SyncCheckTest, ChecksAreHeldAfterARemovalAndDuringAWindResend) {
  uint8_t own[SYNC_RECORD_BYTES], other[SYNC_RECORD_BYTES];
  Records([] { RaceWind = 1; }, own, other);
  memcpy(SyncRecord, own, sizeof own);
  SyncRecordValid = 1;
  HoldSyncChecks(SYNC_HOLD_FRAMES);
  GameConnections[1].syncReplyPending = 1;
  SyncReplyReceived(1, other, SYNC_RECORD_BYTES);
  EXPECT_EQ(GameConnections[1].kick, 0);
  EXPECT_EQ(GameConnections[1].syncReplyPending, 0);
  MultiplayerFrame += SYNC_HOLD_FRAMES + 1;
  WindResendFlag = 1;
  GameConnections[1].syncReplyPending = 1;
  SyncReplyReceived(1, other, SYNC_RECORD_BYTES);
  EXPECT_EQ(GameConnections[1].kick, 0);
  WindResendFlag = 0;
}

TEST_F(SyncCheckTest, RequestsGoOutOnlyWhenDueAndTheBundleHasRoom) {
  NextSyncFrame = MultiplayerFrame;
  // A bundle of 64 bytes or more takes no request.
  uint8_t filler[60] = {2};
  SendGamePacket(filler, 60);
  SyncRequestStep();
  EXPECT_EQ(GameConnections[1].syncReplyPending, 0);
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  // Busy: the timer is armed again.
  SessionBusy = 1;
  SyncRequestStep();
  EXPECT_EQ(NextSyncFrame, MultiplayerFrame + SYNC_ARM_FRAMES);
  SessionBusy = 0;
  // So while the track changes: each machine loads it at its own pace.
  struct Change {
    const char* name;
    std::function<void(int)> set;
  };
  const Change changes[] = {{"running", [](int on) { TrackChangeRunning = on; }},
                            {"announced", [](int on) { TrackChangeAnnounced = on; }},
                            {"waiting for the guests", [](int on) { TrackChangeStage = (uint8_t)on; }},
                            {"sending the layout", [](int on) { TrackChangeStage = (uint8_t)(on ? 2 : 0); }}};
  for (const Change& change : changes) {
    change.set(1);
    NextSyncFrame = MultiplayerFrame;
    SyncRequestStep();
    EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES) << change.name;
    EXPECT_EQ(NextSyncFrame, MultiplayerFrame + SYNC_ARM_FRAMES) << change.name;
    change.set(0);
  }
  NextSyncFrame = MultiplayerFrame;
  RollingRandom = 1;
  SyncRequestStep();
  ASSERT_EQ(PacketBundle[BUNDLE_HEADER_BYTES], 8);
  // Two steps of x = 5x + 1 from 1: 31, in both halves.
  const uint8_t request[8] = {36, 0, 0, 0, 31, 0, 31, 0};
  EXPECT_EQ(memcmp(PacketBundle + BUNDLE_HEADER_BYTES + 1, request, 8), 0);
  EXPECT_EQ(NextSyncFrame, MultiplayerFrame + SYNC_INTERVAL_FRAMES);
  for (int c = 0; c < ConnectionCount; ++c) EXPECT_EQ(GameConnections[c].syncReplyPending, 1);
}

// A session that ended in the middle of a track change leaves no stage to
// the next: the new session's requests go out when due.
TEST_F(SyncCheckTest, AChangeCutOffWithTheLastSessionHoldsNoRequestOfTheNext) {
  TrackChangeStage = 2;   // sending the layout when the session ended
  DispatchTest::StartSession(0, GAME_RACING, true);
  MultiplayerFrame = 5000;
  MultiplayerActive = 0;
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  NextSyncFrame = MultiplayerFrame;
  SyncRequestStep();
  EXPECT_EQ(PacketBundle[BUNDLE_HEADER_BYTES], 8);   // the request went out
  EXPECT_EQ(NextSyncFrame, MultiplayerFrame + SYNC_INTERVAL_FRAMES);
}

TEST_F(SyncCheckTest, LateRepliesNameTheLateMachine) {
  LastSyncRequestFrame = MultiplayerFrame;
  for (int c = 0; c < ConnectionCount; ++c) GameConnections[c].syncReplyPending = 1;
  GameConnections[1].syncReplyPending = 0;
  // Not late yet: the check waits.
  MultiplayerFrame += SYNC_LATE_FRAMES;
  NextSyncFrame = MultiplayerFrame;
  SyncRequestStep();
  EXPECT_EQ(GameConnections[2].kick, 0);
  EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
  MultiplayerFrame += 1;
  NextSyncFrame = MultiplayerFrame;
  SyncRequestStep();
  EXPECT_EQ(CountMessages("No HOST Sync Reply"), 1);
  EXPECT_EQ(GameConnections[0].kick, 0);
  EXPECT_EQ(GameConnections[2].kick, 1);
  EXPECT_EQ(CountMessages("\x9b P2^1 : Sync Late"), 1);
}

}  // namespace
