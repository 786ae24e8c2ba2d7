// Kick and ban votes, race votes, the refusals of race actions and the
// starting order, on one machine's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "audio/sound.h"
#include "net/bans.h"
#include "net/hostcommands.h"
#include "net/hostrequests.h"
#include "net/raceactions.h"
#include "net/tests/dispatchtest.h"
#include "net/tests/nettest.h"
#include "net/tests/sessiontest.h"
#include "net/votes.h"
#include "core/profile.h"
#include "core/config.h"
#include "core/texts.h"
#include "state/gamestate.h"

namespace {

// The packets the bundle holds, each without its length byte.
std::vector<Bytes> BundledPackets() {
  std::vector<Bytes> packets;
  // PacketBundle[0] counts the whole bundle, header included, so a bundle holding only its header
  // gives no packets. Both tests are needed: the second ends the walk at a packet whose length
  // byte would reach past the end.
  for (int at = BUNDLE_HEADER_BYTES; at < PacketBundle[0] && at + 1 + PacketBundle[at] <= PacketBundle[0];
       at += 1 + PacketBundle[at])
    packets.emplace_back(PacketBundle + at + 1, PacketBundle + at + 1 + PacketBundle[at]);
  return packets;
}

// Puts this machine in the host's place with five connections, user0 to user4. Votes, bans and
// message lines are globals, so they are cleared before each test, and a count of messages covers
// only the test's own lines.
class VotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession(1, 5, 0);
    MultiplayerActive = 0;   // no peers: what would go out stays in the bundle
    ActiveHostFlags = 0x1;
    for (int c = 0; c < 5; ++c) snprintf(GameConnections[c].userName, 24, "user%d", c);
    ClearBans();
    ClearKickBanVote();
    ClearVotes();
    ResetMessageLines();
    InstallSessionMessageHooks();
  }
  void TearDown() override {
    ClearKickBanVote();
    ClearVotes();
    ClearBans();
    ActiveHostFlags = 0;
    LastRaceVoteTime = 0;
    ResetMultiplayerState(1, 0);
    MultiplayerHostFlag = MultiplayerActive = 0;
  }
  TempFolder folder;
  // Hands packet 21 to the receive path as if connection `sender` had sent it. The voter is known
  // only from that argument; the packet itself names just the kind and the target.
  void Vote(int sender, int kind, int target) {
    const uint8_t packet[8] = {21, (uint8_t)kind, (uint8_t)target, 0, 0, 0, 0, 0};
    HandleReceivedPacket(packet, 8, sender);
  }
};

// The votes needed are half of the connections plus one, (5 + 1) / 2 = 3, which is the 3 in
// "[1/3]".
TEST_F(VotesTest, FiveConnectionsNeedThreeGuestVotes) {
  Vote(1, VOTE_KICK, 4);
  EXPECT_EQ(CountMessages("P1^8 voted to disconnect P4^8 (user4^8) [1/3] (press 1)"), 1);
  Vote(1, VOTE_KICK, 4);   // the same guest again counts nothing
  Vote(2, VOTE_BAN, 4);    // another kind while one runs
  Vote(2, VOTE_KICK, 3);   // another target
  // None of the three votes above may replace the running vote or add to it.
  EXPECT_EQ(CurrentKickBanVote.kind, VOTE_KICK);
  EXPECT_EQ(CurrentKickBanVote.target, 4);
  // Connection 2's two refused votes did not use up its say: this one still counts, as the second
  // of three.
  Vote(2, VOTE_KICK, 4);
  EXPECT_EQ(CountMessages("P2^8 voted to disconnect P4^8 (user4^8) [2/3] (press 1)"), 1);
  EXPECT_EQ(GameConnections[4].kick, 0);
  Vote(3, VOTE_KICK, 4);
  EXPECT_EQ(GameConnections[4].kick, 1);
  EXPECT_EQ(CountMessages("kick : P4"), 1);
  EXPECT_EQ(CountMessages("P3^8 completed the vote"), 1);
  EXPECT_EQ(CurrentKickBanVote.kind, 0);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(GameConnections[c].kick, 0);
  // A completed kick only marks the connection; the user name goes on the ban list for VOTE_BAN
  // alone.
  EXPECT_FALSE(IsNameBanned("user4"));
}

TEST_F(VotesTest, TheHostsKeyCompletesAVoteAtOnce) {
  ResetTranslations();
  JoinKickBanVote();
  EXPECT_EQ(CountMessages("No vote in progress"), 1);
  // One guest vote of the three needed; the host's joining then completes the vote although only
  // two have voted.
  Vote(2, VOTE_BAN, 1);
  JoinKickBanVote();
  EXPECT_EQ(GameConnections[1].kick, 1);
  EXPECT_TRUE(IsNameBanned("user1"));
  EXPECT_EQ(CountMessages("12 hour ban imposed on user name"), 1);
  EXPECT_EQ(CountMessages("P0^8 completed the vote"), 1);
}

TEST_F(VotesTest, AProtectedGuestCannotBeVotedAgainst) {
  GameConnections[3].voteProtected = 1;
  Vote(1, VOTE_KICK, 3);
  EXPECT_EQ(CurrentKickBanVote.kind, 0);
  // The refused vote leaves the voter unmarked, so it can still vote against somebody else.
  EXPECT_EQ(GameConnections[1].kickBanVoteCast, 0);
}

TEST_F(VotesTest, ABanOfAGuestWithoutUserNameKicksOnlyTheTargetAndBansNothing) {
  // Three connections bring the need down to two votes, where the fixture's five would ask for
  // three.
  StartSession(1, 3, 0);
  ActiveHostFlags = 0x1;
  // Connections 1 and 2 now share the empty name, so a ban that picked its victims by comparing
  // names would kick connection 1 as well.
  GameConnections[1].userName[0] = GameConnections[2].userName[0] = 0;
  Vote(1, VOTE_BAN, 2);
  Vote(2, VOTE_BAN, 2);   // the target may vote too: (3 + 1) / 2 = 2
  EXPECT_EQ(GameConnections[2].kick, 1);
  EXPECT_EQ(GameConnections[1].kick, 0);
  EXPECT_FALSE(IsNameBanned(""));
  EXPECT_EQ(CountMessages("12 hour ban imposed on user name"), 0);
}

TEST_F(VotesTest, AVoteRunsOutAfterTwelveSeconds) {
  Vote(1, VOTE_KICK, 2);
  // Each call now counts down one full second: after eleven the vote has one second left, and the
  // twelfth call cancels it.
  FrameRealMs = 1000;
  for (int s = 0; s < 11; ++s) CountDownKickBanVote();
  EXPECT_EQ(CurrentKickBanVote.kind, VOTE_KICK);
  CountDownKickBanVote();
  EXPECT_EQ(CurrentKickBanVote.kind, 0);
  // Cancelling also clears the voters' marks; otherwise connection 1 could not take part in the
  // next vote.
  EXPECT_EQ(GameConnections[1].kickBanVoteCast, 0);
  EXPECT_EQ(CountMessages("Vote cancelled"), 1);
  // The countdown reads this global and TearDown does not restore it.
  FrameRealMs = 0;

  // A guest is told by packet 37.
  MultiplayerHostFlag = 0;
  OwnConnectionIndex = 3;
  // Packet 37 carries kind, target, votes so far, votes needed and the voter: here connection 1
  // wants 2 kicked, with 1 of 3 votes.
  const uint8_t state[8] = {37, VOTE_KICK, 2, 1, 3, 1, 0, 0};
  HandleReceivedPacket(state, 8, 0);
  EXPECT_EQ(CurrentKickBanVote.kind, VOTE_KICK);
  // Kind 0 means that no vote runs any more. Byte 2 then tells how it ended: 0 for cancelled, 1
  // for completed, with the completing voter in byte 5.
  const uint8_t cancel[8] = {37, 0, 0, 0, 0, 0, 0, 0};
  HandleReceivedPacket(cancel, 8, 0);
  EXPECT_EQ(CurrentKickBanVote.kind, 0);
  // Two, because the line from the time-out above is still counted.
  EXPECT_EQ(CountMessages("Vote cancelled"), 2);
  const uint8_t completed[8] = {37, 0, 1, 0, 0, 4, 0, 0};
  HandleReceivedPacket(completed, 8, 0);
  EXPECT_EQ(CountMessages("P4^8 completed the vote"), 1);
}

TEST_F(VotesTest, AGuestSeesTheVoteWithoutThePressHintForItsOwnVote) {
  MultiplayerHostFlag = 0;
  OwnConnectionIndex = 2;
  // Byte 5 names connection 2, which is this machine, so the line ends at "[1/3]" without the "
  // (press 1)" other guests get.
  const uint8_t own[8] = {37, VOTE_BAN, 3, 1, 3, 2, 0, 0};
  HandleReceivedPacket(own, 8, 0);
  EXPECT_EQ(CountMessages("P2^8 voted to ban P3^8 (user3^8) [1/3]"), 1);
  // Indices outside the list are ignored.
  const uint8_t bad[8] = {37, VOTE_BAN, 9, 1, 3, 2, 0, 0};
  // The vote shown above must go first, or the check after the bad packet could not tell whether
  // that packet started one.
  ClearKickBanVote();
  HandleReceivedPacket(bad, 8, 0);
  EXPECT_EQ(CurrentKickBanVote.kind, 0);
}

TEST_F(VotesTest, GuestConnectingCancelsBothKindsOfVote) {
  Vote(1, VOTE_KICK, 2);
  GameConnections[3].SetVote(RACE_VOTE_RESTART);
  EXPECT_TRUE(AnyRaceVote());
  CancelVotes();
  EXPECT_EQ(CurrentKickBanVote.kind, 0);
  EXPECT_FALSE(AnyRaceVote());
  // One line covers both cancelled votes, and the second CancelVotes, finding nothing to cancel,
  // adds none.
  EXPECT_EQ(CountMessages("Vote cancelled"), 1);
  CancelVotes();
  EXPECT_EQ(CountMessages("Vote cancelled"), 1);
}

TEST_F(VotesTest, DecidedVoteHoldsActionsInItsLastFrames) {
  EXPECT_TRUE(NoVoteActionPending());
  DecidedVoteKind = RACE_VOTE_RESTART;
  // At 300 a decided vote does not hold actions yet, at 200 it does; the limit lies between the
  // two.
  DecidedVoteCountdown = 300;
  EXPECT_TRUE(NoVoteActionPending());
  DecidedVoteCountdown = 200;
  EXPECT_FALSE(NoVoteActionPending());
  ClearVotes();
  EXPECT_TRUE(NoVoteActionPending());
}

// Runs as guest connection 1 in a race. Requests stay in the bundle, where BundledPackets reads
// them, so a bundle of header size proves that nothing was sent.
class RaceActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DispatchTest::StartSession(1, GAME_RACING, false);
    MultiplayerActive = 1;
    ResetMessageLines();
    LastRaceVoteTime = 0;
    // With the last vote at time 0 this puts 10000 ms behind it, so the 4000 ms spacing does not
    // swallow a test's first vote.
    TotalTimeMs = 10000;
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
  }
  void TearDown() override {
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    LastRaceVoteTime = 0;
    SessionBusy = 0;
    DispatchTest::EndSession();
  }
};

TEST_F(RaceActionsTest, AGuestVotesOncePerKindAndOncePerFourSeconds) {
  VoteEndRace();
  VoteEndRace();   // within 4000 ms: dropped
  ASSERT_EQ(BundledPackets().size(), 1u);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(BundledPackets()[0], (Bytes{17, 0, 0, 0}));
  // The vote is recorded at its frame; the same kind is never sent again.
  GameConnections[1].SetVote(RACE_VOTE_END);
  TotalTimeMs += 4000;
  VoteEndRace();
  EXPECT_EQ(BundledPackets().size(), 1u);
  // Exactly 4000 ms after the first vote is late enough. It also shows that the end vote just
  // dropped did not start the wait anew.
  VoteRestart();
  ASSERT_EQ(BundledPackets().size(), 2u);
  EXPECT_EQ(BundledPackets()[1], (Bytes{17, 1, 0, 0}));
}

TEST_F(RaceActionsTest, JoinLeaveAndSpectateOnAGuest) {
  // Join: no car chosen, then a player connecting; nothing goes out.
  SelectedCar[0] = 0;
  JoinRace();
  EXPECT_EQ(CountMessages("No car selected"), 1);
  // With a car chosen, the next JoinRace gets past the car check and reaches the one for a
  // connecting player.
  snprintf(SelectedCar, sizeof SelectedCar, "QRT");
  SessionBusy = 1;
  JoinRace();
  EXPECT_EQ(CountMessages("Can't join - a player is connecting"), 1);
  LeaveRace();
  EXPECT_EQ(CountMessages("Can't leave - a player is connecting"), 1);
  Spectate();
  EXPECT_EQ(CountMessages("Can't spectate - a player is connecting"), 1);
  EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
  // The refused LeaveRace must not set the code that silences a disconnection, as none is coming.
  EXPECT_EQ(LastSystemMessageCode, 0);
  SessionBusy = 0;
  // Spectating is a packet every machine applies; leaving is a request
  // whose coming disconnection shows nothing.
  Spectate();
  ASSERT_EQ(BundledPackets().size(), 1u);
  EXPECT_EQ(BundledPackets()[0], (Bytes{17, 7, 0, 0}));
  LeaveRace();
  EXPECT_EQ(LastSystemMessageCode, 1);
  LastSystemMessageCode = 0;
  SelectedCar[0] = 0;
}

TEST_F(RaceActionsTest, EachRefusalShowsOneLineAndPlaysTheRefusalSample) {
  // Each row holds the action, an optional state that provokes the refusal, and the exact line
  // expected. The lambdas capture nothing, which lets them convert to plain function pointers.
  struct Case {
    void (*act)();
    void (*setup)();
    const char* line;
  } cases[] = {
      {ShowWaitConnecting, nullptr, "Please wait - a player is connecting"},
      {[] { RefuseWhileConnecting("join", -1); }, nullptr, "Can't join - a player is connecting"},
      {[] { RefuseWhileTrackChanging("leave", 1); }, nullptr, "Can't leave - changing track"},
      {[] { RefuseWhileCarOut("swap side", 1); }, nullptr, "Can't swap side - car is on the track"},
      {[] { RefuseIfBusy("spectate"); }, [] { SessionBusy = 1; }, "Can't spectate - a player is connecting"},
      {[] { RefuseIfBusy("spectate"); }, [] { TrackChangeAnnounced = 1; }, "Can't spectate - changing track"},
      {VoteEndRace, [] { SessionBusy = 1; }, "Can't end race - a player is connecting"},
      {VoteQualify, [] { RaceLaps = 0; }, "Can't qualify - Practice session"},
      {VoteQualify, [] { RaceQualifyMinutes = 0; }, "Can't qualify - Not enabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetMessageLines();
    SessionBusy = 0;
    TrackChangeAnnounced = 0;
    // Five laps and ten qualifying minutes pass both VoteQualify checks, so a row's setup, zeroing
    // one of them, decides which reason is shown.
    RaceLaps = 5;
    RaceQualifyMinutes = 10;
    if (c.setup) c.setup();
    // Cleared to -1 so that a sample left by the row before cannot pass for this one's.
    LastPlayedSample.sample = -1;
    c.act();
    EXPECT_EQ(CountMessages(c.line), 1);
    EXPECT_EQ(LastPlayedSample.sample, REFUSAL_SAMPLE);
    EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
  }
  TrackChangeAnnounced = 0;
  // Another connection's refusal is not this machine's to show.
  ResetMessageLines();
  RefuseWhileCarOut("pit", 2);
  EXPECT_EQ(CountMessages("Can't pit - car is on the track"), 0);
  RefuseQualify("Autocross");
  EXPECT_EQ(CountMessages("Can't qualify - Autocross"), 1);
}

TEST_F(RaceActionsTest, APlayerChangeToAnotherPlayersNameChangesNothing) {
  LocalPlayerRecord saved = LocalPlayer;
  snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "P1");
  PlayerInfo old;
  old.MakeLocal();
  // "p2" differs from the other player's "P2" only in case, so the comparison of names must ignore
  // case.
  snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "p2");
  ApplyPlayerChange(nullptr, old);
  EXPECT_EQ(CountMessages("Can't have the same name as another player"), 1);
  EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
  // A free name goes out as packet 6, a new figure as packet 8.
  snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "Newname");
  // Changing the old record instead of LocalPlayer is enough, since what goes out depends on the
  // difference between the two.
  old.figure = (uint8_t)(old.figure + 1);
  ApplyPlayerChange(nullptr, old);
  std::vector<Bytes> sent = BundledPackets();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][0], 6);
  EXPECT_STREQ((const char*)sent[0].data() + 4, "Newname");
  EXPECT_EQ(sent[1][0], 8);
  EXPECT_EQ(sent[1][1], DispatchTest::PlayerId(1, 0));
  LocalPlayer = saved;
}

TEST_F(RaceActionsTest, ControlTagsFollowThePlayerFlags) {
  // The last row, 0x420, sets both 0x20 and 0x400 and expects "X": 0x20 takes precedence. No flag
  // at all gives "W".
  struct Case {
    uint16_t flags;
    const char* tag;
  } cases[] = {{0x20, "X"}, {0x400, "M"}, {0x800, "Kn"}, {0x1000, "Ks"}, {0, "W"}, {0x420, "X"}};
  RaceSession* s = CurrentRaceSession;
  for (const Case& c : cases) {
    // The function takes a slot index but writes the tag to the connection owning the slot: slot 2
    // belongs to connection 1.
    s->slots[2].info.flags = c.flags;
    SetConnectionControlTag(2);
    ASSERT_NE(GameConnections[1].controlTag, nullptr);
    EXPECT_STREQ(GameConnections[1].controlTag, c.tag);
  }
  // Starting from null makes a stray write visible: neither an AI slot nor an index beyond the
  // slots may set a tag.
  GameConnections[1].controlTag = nullptr;
  SetConnectionControlTag(3);   // an AI slot
  SetConnectionControlTag(40);
  EXPECT_EQ(GameConnections[1].controlTag, nullptr);
}

TEST_F(RaceActionsTest, TrackCodesOfPackets) {
  // A code is the first two letters of the track in capitals, X filling in for missing ones, then
  // the configuration number, then R when reversed.
  struct Case {
    const char* track;
    int config, reversed;
    const char* code;
  } cases[] = {{"Elmsworth", 2, 1, "EL2R"}, {"w", 1, 0, "WX1"}, {"", 3, 0, "XX3"}};
  for (const Case& c : cases) {
    uint8_t packet[36] = {10, (uint8_t)c.config, (uint8_t)c.reversed, 0};
    snprintf((char*)packet + 4, 32, "%s", c.track);
    char code[16];
    TrackConfigCodeOf(packet, code);
    EXPECT_STREQ(code, c.code);
  }
}

class GridOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DispatchTest::StartSession(0, GAME_MENUS, false);
    MultiplayerActive = 0;
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    QualifyingGridPending = 0;
  }
  void TearDown() override {
    Config.raceStart = 0;
    DispatchTest::EndSession();
  }
  // The ids of the order packet the last SendGridOrder filed, or none.
  std::vector<int> SentOrder() {
    std::vector<int> ids;
    // The bundle was completed: the own ring holds it.
    GameConnection& own = GameConnections[0];
    int held = RingBufferHeld(&own);
    std::vector<uint8_t> ring;
    // Masking wraps the position at the ring's end, which works because the ring size is a power
    // of two.
    for (int k = 0; k < held; ++k) ring.push_back(own.ring[(own.readPosition + k) & (RING_BUFFER_BYTES - 1)]);
    // Marks everything as read, so the next call sees only what is sent after this one.
    own.readPosition = own.writePosition;
    for (size_t at = 0; at < ring.size(); at += 1 + ring[at]) {
      size_t end = at + 1 + ring[at];
      // Walks the packets inside one bundle. An order packet has 28 bytes: type 15, the number of
      // players, two more bytes, then room for 28 - 4 = 24 ids.
      for (size_t p = at + 1; p < end && p + 1 + ring[p] <= end; p += 1 + ring[p])
        if (ring[p + 1] == 15 && ring[p] == 28)
          for (int k = 0; k < ring[p + 2]; ++k) ids.push_back(ring[p + 5 + k]);
    }
    return ids;
  }
};

TEST_F(GridOrderTest, RandomOrderListsEveryPlayerOnce) {
  Config.raceStart = 3;
  RaceSession* s = CurrentRaceSession;
  for (int count = 2; count <= 24; ++count) {
    s->slotCount = 0;
    for (int k = 0; k < count; ++k) {
      PlayerInfo info = {};
      snprintf(info.name, sizeof info.name, "R%d", k);
      info.playerId = (uint8_t)(100 + k);
      s->AddSlot(info);
    }
    ASSERT_EQ(s->slotCount, count);
    for (uint32_t seed = 0; seed < 40; ++seed) {
      // Gives 40 different starting values, from 0 to 39 * 977 = 38103, so each run is repeatable
      // and a failure names its count and seed.
      RollingRandom = seed * 977u & 0xFFFF;
      SendGridOrder();
      std::vector<int> ids = SentOrder();
      ASSERT_EQ((int)ids.size(), count) << count << " " << seed;
      std::set<int> unique(ids.begin(), ids.end());
      // As many different ids as players, the lowest 100 and the highest 100 + count - 1, leave no
      // room for a missing or foreign id.
      ASSERT_EQ((int)unique.size(), count);
      EXPECT_EQ(*unique.begin(), 100);
      EXPECT_EQ(*unique.rbegin(), 100 + count - 1);
    }
  }
}

TEST_F(GridOrderTest, ResultOrdersFollowAndReverseTheResults) {
  RaceSession* s = CurrentRaceSession;
  // Results: D01 first, then P2; the other slots have none.
  s->resultCount = 2;
  memset(s->results, 0, sizeof s->results);
  snprintf(s->results[0].name, 24, "D01");
  snprintf(s->results[1].name, 24, "P2");
  // Players with a result come first in result order, matched by name; the rest follow connection
  // by connection.
  std::vector<int> expected = {DispatchTest::PlayerId(0, 1), DispatchTest::PlayerId(2, 0), DispatchTest::PlayerId(0, 0),
                               DispatchTest::PlayerId(1, 0), DispatchTest::PlayerId(1, 1), DispatchTest::PlayerId(2, 1)};
  // The orders are the host's "Race Start" setting, as its command sets it.
  ASSERT_EQ(ExecuteHostCommand("/start finish", 0), HOST_COMMAND_DONE);
  SendGridOrder();
  EXPECT_EQ(SentOrder(), expected);
  ASSERT_EQ(ExecuteHostCommand("/start reverse", 0), HOST_COMMAND_DONE);
  SendGridOrder();
  // The whole list is turned round, not just the results: those without one start in front and the
  // winner starts last.
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(SentOrder(), expected);
  // Kind 0, or results orders without results, send nothing.
  ASSERT_EQ(ExecuteHostCommand("/start fixed", 0), HOST_COMMAND_DONE);
  SendGridOrder();
  EXPECT_TRUE(SentOrder().empty());
  // Sets a results order directly, so that the missing results are the only reason for sending
  // nothing.
  Config.raceStart = 1;
  s->resultCount = 0;
  SendGridOrder();
  EXPECT_TRUE(SentOrder().empty());
}

}  // namespace
