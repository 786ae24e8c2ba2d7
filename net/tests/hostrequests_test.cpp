// Requests to the host and messages from the host, on a host with two guests
// connected over loopback: what each guest receives, what the host shows,
// and that a guest's forged or short packets change nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "net/hostrequests.h"
#include "net/tests/dispatchtest.h"
#include "net/tests/nettest.h"
#include "net/tests/sessiontest.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/ringbuffer.h"
#include "net/synccheck.h"
#include "audio/sound.h"
#include "core/messages.h"
#include "core/texts.h"
#include "net/votes.h"
#include "net/raceactions.h"
#include "core/profile.h"
#include "core/config.h"
#include "state/gamestate.h"
#include "world/world.h"
#include "tools/testing/observers.h"

namespace {

using DispatchTest::EndSession;
using DispatchTest::PlayerId;
using DispatchTest::SessionFold;

class HostRequestsTest : public NetTest {
 protected:
  void SetUp() override {
    port = StartTestHost();
    ASSERT_GT(port, 0);
    guest[1] = AdmittedClient(port, 1);
    guest[2] = AdmittedClient(port, 2);
    ASSERT_NE(guest[1], SYS_NO_SOCKET);
    ASSERT_NE(guest[2], SYS_NO_SOCKET);
    DispatchTest::StartSession(0, GAME_MENUS, false);
    Config.carsPerGuest = 3;
    Config.carsPerHost = 3;
    Config.carsInRace = 24;
    ResetMessageLines();
  }
  void TearDown() override {
    delete CurrentWorld;
    CurrentWorld = nullptr;
    EndSession();
    ActiveHostFlags = 0;
    NetTest::TearDown();
  }
  // Every frame a guest has received since the last call.
  std::vector<Bytes> Frames(int g) {
    Bytes stream = ReadAvailable(guest[g], 40);
    std::vector<Bytes> frames = SplitFrames(stream);
    return frames;
  }
  // The texts of the system messages (packet 43) among them.
  std::vector<std::string> SystemTexts(int g) {
    std::vector<std::string> texts;
    for (const Bytes& f : Frames(g))
      if (f.size() == 69 && f[0] == 1 && f[1] == 43) texts.push_back(std::string((const char*)f.data() + 5));
    return texts;
  }
  void Handle(const Bytes& packet, int sender) {
    // Exactly the packet's bytes, so the sanitizer sees a read past them.
    uint8_t* exact = new uint8_t[packet.size()];
    memcpy(exact, packet.data(), packet.size());
    HandleReceivedPacket(exact, (int)packet.size(), sender);
    delete[] exact;
  }
  int port = 0;
  SysSocket guest[3] = {};
};

Bytes JoinRequest(const char* name, int connection) {
  Bytes p(68, 0);
  p[0] = 3;
  snprintf((char*)p.data() + 4, 24, "%s", name);
  p[4 + 32] = (uint8_t)connection;
  return p;
}

Bytes TrackRequest(const char* track, int config, int reversed) {
  Bytes p(36, 0);
  p[0] = 10;
  p[1] = (uint8_t)config;
  p[2] = (uint8_t)reversed;
  snprintf((char*)p.data() + 4, 32, "%s", track);
  return p;
}

// The game packets of the bundles among a guest's frames.
std::vector<Bytes> BundlePackets(const std::vector<Bytes>& frames) {
  std::vector<Bytes> packets;
  for (const Bytes& f : frames) {
    if (f.empty() || f[0] != 0) continue;
    for (size_t at = 5; at < f.size() && at + 1 + f[at] <= f.size(); at += 1 + f[at])
      packets.emplace_back(f.begin() + (long)at + 1, f.begin() + (long)at + 1 + f[at]);
  }
  return packets;
}

TEST_F(HostRequestsTest, GuestChatReachesTheOtherGuestWithItsSender) {
  Handle(ChatPacket("hello from one"), 1);
  std::vector<Bytes> toTwo = Frames(2);
  ASSERT_EQ(toTwo.size(), 1u);
  const Bytes& f = toTwo[0];
  ASSERT_EQ(f.size(), 71u);
  EXPECT_EQ(f[0], FT_FORWARD);
  EXPECT_EQ(f[1], GameConnections[1].id);
  EXPECT_EQ(f[2], FT_PACKET);
  EXPECT_EQ(std::string((const char*)f.data() + 7), "hello from one");
  EXPECT_TRUE(Frames(1).empty());

  // The host's own line goes to both.
  Handle(ChatPacket("from the host"), 0);
  EXPECT_EQ(Frames(1).size(), 1u);
  EXPECT_EQ(Frames(2).size(), 1u);

  // A full line without terminator is passed on terminated in its field.
  Bytes full(68, 'x');
  full[0] = 1;
  full[1] = full[2] = full[3] = 0;
  Handle(full, 1);
  toTwo = Frames(2);
  ASSERT_EQ(toTwo.size(), 1u);
  EXPECT_EQ(toTwo[0][70], 0);
  EXPECT_EQ(strlen((const char*)toTwo[0].data() + 7), 63u);
}

TEST_F(HostRequestsTest, GuestReceivesAForwardedChatWithTheSenderName) {
  // On a guest the relayed line is shown under the name of its connection.
  MultiplayerHostFlag = 0;
  OwnConnectionIndex = 2;
  InstallSessionMessageHooks();
  Bytes relay = Wrapped(FT_FORWARD, GameConnections[1].id, Bytes{FT_PACKET});
  Bytes chat = ChatPacket("hi two");
  relay.insert(relay.end(), chat.begin(), chat.end());
  Feed(0, relay);
  bool found = false;
  for (const MessageLine& line : CurrentLines)
    if (strstr(line.text, "P1") && strstr(line.text, "hi two")) found = true;
  EXPECT_TRUE(found);
}

TEST_F(HostRequestsTest, JoinRefusalsGoToThatGuestAloneAndChangeNothing) {
  CurrentWorld = new World();
  CurrentWorld->gridMarkerCount = 24;
  struct Case {
    const char* name;
    void (*setup)();
    std::string reply;
  } cases[] = {
      {"no mid-race join", [] { SessionType = 1; CurrentRaceSession->raceLengthCode = 5; }, "No mid-race join on this host"},
      {"guest cars", [] { Config.carsPerGuest = 2; }, "Max guest cars : 2"},
      {"race full", [] { Config.carsInRace = 6; }, "Race is full"},
      {"name used", nullptr, "Name is already used"},
      {"track loading", [] { TrackChangeAnnounced = 1; }, "Host is loading track"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionType = 0;
    Config.carsPerGuest = 3;
    Config.carsInRace = 24;
    TrackChangeAnnounced = 0;
    if (c.setup) c.setup();
    uint32_t before = SessionFold();
    Handle(JoinRequest(c.setup ? "Newcomer" : "P2", 1), 1);
    std::vector<std::string> texts = SystemTexts(1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], c.reply);
    EXPECT_TRUE(Frames(2).empty());
    EXPECT_EQ(SessionFold(), before);
    EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
  }
}

TEST_F(HostRequestsTest, AcceptedJoinTakesTheSendersConnectionAndAFreshId) {
  CurrentWorld = new World();
  CurrentWorld->gridMarkerCount = 24;
  // A forged connection index: the driver is still the sender's.
  Handle(JoinRequest("Newcomer", 2), 1);
  std::vector<Bytes> packets = BundlePackets(Frames(2));
  ASSERT_EQ(packets.size(), 1u);
  ASSERT_EQ(packets[0].size(), 68u);
  EXPECT_EQ(packets[0][0], 4);
  EXPECT_EQ(packets[0][4 + 32], 1);
  int id = packets[0][4 + 37];
  EXPECT_NE(id, 0);
  EXPECT_EQ(ConnectionById(id), nullptr);
  EXPECT_LT(CurrentRaceSession->SlotIndexByPlayerId(id), 0);
}

TEST_F(HostRequestsTest, HostsOwnJoinIntoAFullRaceIsShownHere) {
  CurrentWorld = new World();
  CurrentWorld->gridMarkerCount = 6;   // the six slots fill every start position
  Handle(JoinRequest("Host driver", 0), 0);
  EXPECT_EQ(CountMessages("Race is full"), 1);
  EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
  EXPECT_TRUE(Frames(1).empty());
}

// Offline (single player, or "join race" with the grid filled by AI
// drivers) the own join into a full grid is refused with the message, not
// in silence: full by the track's start positions or by the driver slots.
TEST_F(HostRequestsTest, AnOfflineJoinIntoAFullGridIsShownHere) {
  CurrentWorld = new World();
  const int savedLimit = SlotLimit, savedActive = MultiplayerActive;
  MultiplayerActive = 0;
  struct Case {
    const char* what;
    int startPositions, slotLimit;
  } cases[] = {{"every start position taken", 6, 12}, {"every driver slot taken", 24, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMessageLines();
    CurrentWorld->gridMarkerCount = c.startPositions;
    SlotLimit = c.slotLimit;
    const uint32_t before = SessionFold();
    Handle(JoinRequest("Walker", 0), 0);
    EXPECT_EQ(CountMessages("Race is full"), 1);
    EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
    EXPECT_EQ(SessionFold(), before);
  }
  SlotLimit = savedLimit;
  MultiplayerActive = savedActive;
}

TEST_F(HostRequestsTest, TrackRequestsFollowTheAllowedTrackFile) {
  ActiveHostFlags = 0x2;
  // Tracks this host has, so that only the file decides.
  snprintf(RaceTrackName, sizeof RaceTrackName, "Harrowdale");
  {
    std::ofstream file("tracks.txt");
    file << "HA\r\nHAX\nha2R\nBR1\nHA3\n";
  }
  // Not listed, another track than the host's: the first line of the same
  // two letters with a configuration digit stands in for it ("HA" and
  // "HAX" have none).
  Handle(TrackRequest("Harrowdale", 1, 0), 1);
  // The host's own track with an unlisted configuration is named as refused.
  std::vector<Bytes> packets = BundlePackets(Frames(2));
  ASSERT_EQ(packets.size(), 0u) << "Harrowdale is the host's own track";
  std::vector<std::string> texts = SystemTexts(1);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Harrowdale is not enabled on this host");

  snprintf(RaceTrackName, sizeof RaceTrackName, "Bramwell");
  Handle(TrackRequest("Harrowdale", 1, 0), 1);
  packets = BundlePackets(Frames(2));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0][0], 10);
  EXPECT_EQ(packets[0][1], 2);
  EXPECT_EQ(packets[0][2], 1);
  Frames(1);

  // No line of the track at all: refused with the code.
  Handle(TrackRequest("Tarnfield", 3, 0), 1);
  EXPECT_TRUE(BundlePackets(Frames(2)).empty());
  texts = SystemTexts(1);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "TA3 is not enabled on this host");

  // A listed code goes through unchanged.
  Handle(TrackRequest("Bramwell", 1, 0), 1);
  packets = BundlePackets(Frames(2));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0][1], 1);
}

// A sync request due when the host accepts a track change would go out
// behind the change packet and run inside the change, while every machine
// loads the track at its own pace: none goes out until the change has run.
TEST_F(HostRequestsTest, NoSyncRequestFollowsAnAcceptedTrackChangeBeforeItRuns) {
  MultiplayerFrame = 1000;
  OwnFramesSent = MultiplayerFrame + FrameDelay;
  const int32_t changeFrame = OwnFramesSent;
  NextSyncFrame = MultiplayerFrame;
  Frames(2);
  Handle(TrackRequest("Bramwell", 1, 0), 0);
  std::vector<Bytes> packets = BundlePackets(Frames(2));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0][0], 10);
  // Frames on, the change's own frame reached but not yet run.
  MultiplayerFrame = changeFrame;
  CompleteSend();
  EXPECT_TRUE(BundlePackets(Frames(2)).empty());
  for (int c = 0; c < ConnectionCount; ++c) EXPECT_EQ(GameConnections[c].syncReplyPending, 0) << c;
}

TEST_F(HostRequestsTest, HostileGuestPacketsChangeNothingAndKickNobody) {
  CurrentWorld = new World();
  CurrentWorld->gridMarkerCount = 24;
  std::vector<std::pair<const char*, Bytes>> cases;
  // Every kind a guest may send, one byte short.
  const int kinds[] = {1, 3, 10, 21, 23, 25, 41, 44, 48, 65};
  for (int kind : kinds) {
    Bytes p(GamePacket::SizeOf(kind) - 1, 0);
    p[0] = (uint8_t)kind;
    if (kind == 21 && p.size() > 2) p[1] = 1, p[2] = 2;
    cases.push_back({"short", p});
  }
  // What only the host sends.
  for (int kind : {34, 37, 43, 59, 68}) {
    Bytes p(GamePacket::SizeOf(kind), 0);
    p[0] = (uint8_t)kind;
    p[1] = 1;
    p[2] = 1;
    cases.push_back({"host's packet", p});
  }
  cases.push_back({"track without 0x2", TrackRequest("Norbury", 1, 0)});
  cases.push_back({"track with a path", TrackRequest("..\\x", 1, 0)});
  Bytes vote = {21, 1, 2, 0, 0, 0, 0, 0};
  cases.push_back({"vote while 0x1 is clear", vote});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " type " + std::to_string(c.second[0]));
    ActiveHostFlags = std::string(c.first) == "track with a path" ? 0x2 : 0;
    uint32_t before = SessionFold();
    Handle(c.second, 1);
    EXPECT_EQ(SessionFold(), before);
    EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
    EXPECT_EQ(CurrentKickBanVote.kind, 0);
    for (int g = 0; g < ConnectionCount; ++g) EXPECT_EQ(GameConnections[g].kick, 0);
    EXPECT_TRUE(Frames(2).empty());
    Frames(1);
  }
  // Votes at the host's connection or past the list.
  ActiveHostFlags = 0x1;
  for (int target : {0, 30}) {
    Handle(Bytes{21, 1, (uint8_t)target, 0, 0, 0, 0, 0}, 1);
    EXPECT_EQ(CurrentKickBanVote.kind, 0);
    EXPECT_TRUE(Frames(2).empty());
  }
}

TEST_F(HostRequestsTest, SkinNotFoundReachesItsOwnerOncePerInterval) {
  GameState = GAME_RACING;
  DriverSlot* slot = CurrentRaceSession->FindSlotByPlayerId(PlayerId(2, 0));
  ASSERT_NE(slot, nullptr);
  slot->car = new Car();
  snprintf(slot->setup.carName, sizeof slot->setup.carName, "QRT GT");
  snprintf(slot->setup.colours.name, sizeof slot->setup.colours.name, "blue");
  Bytes p(24, 0);
  p[0] = 65;
  memcpy(p.data() + 4, "QRT", 3);
  memcpy(p.data() + 8, "blue", 4);
  TotalTimeMs = 1000;
  Handle(p, 1);
  TotalTimeMs = 6999;
  Handle(p, 1);
  std::vector<Bytes> frames = Frames(2);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], [&] { Bytes f = {FT_PACKET}; f.insert(f.end(), p.begin(), p.end()); return f; }());
  TotalTimeMs = 7000;
  Handle(p, 1);
  EXPECT_EQ(Frames(2).size(), 1u);
  EXPECT_TRUE(Frames(1).empty());
}

TEST_F(HostRequestsTest, WindTrackLoadedAndTcpPositionRequests) {
  // 23 counts only with a world loaded.
  Handle(Bytes{23, 0, 0, 0}, 1);
  EXPECT_EQ(GameConnections[1].trackLoaded, 0);
  CurrentWorld = new World();
  Handle(Bytes{23, 0, 0, 0}, 1);
  EXPECT_EQ(GameConnections[1].trackLoaded, 1);
  EXPECT_EQ(GameConnections[2].trackLoaded, 0);

  // 41 while racing: the wind words go into the bundle with the next
  // rolling number, the resend is no longer awaited and the sync checks
  // wait for the change.
  Handle(Bytes{41, 0, 0, 0}, 1);
  EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
  GameState = GAME_RACING;
  CurrentWorld->SetWind(3.5f, -1.25f);
  WindResendFlag = 1;
  RollingRandom = 1000;
  MultiplayerFrame = 700;
  NextSyncFrame = 0;
  Handle(Bytes{41, 0, 0, 0}, 1);
  ASSERT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES + 13);
  const uint8_t* p = PacketBundle + BUNDLE_HEADER_BYTES + 1;
  EXPECT_EQ(p[0], 40);
  EXPECT_EQ(p[2] | p[3] << 8, 5001);
  float strength, direction;
  memcpy(&strength, p + 4, 4);
  memcpy(&direction, p + 8, 4);
  EXPECT_EQ(strength, 3.5f);
  EXPECT_EQ(direction, -1.25f);
  EXPECT_EQ(WindResendFlag, 0);
  EXPECT_EQ(NextSyncFrame, 900);
  PacketBundle[0] = BUNDLE_HEADER_BYTES;

  // 44: that guest's positions go over TCP from now on.
  Handle(Bytes{44, 0, 0, 0}, 2);
  int tcp[3] = {};
  for (int i = 0; i < IPClientCount; ++i)
    if (IPClientTable[i].connIndex >= 1 && IPClientTable[i].connIndex <= 2)
      tcp[IPClientTable[i].connIndex] = IPClientTable[i].tcpPositions;
  EXPECT_EQ(tcp[1], 0);
  EXPECT_EQ(tcp[2], 1);
  EXPECT_EQ(CountMessages("Using TCP packets to P2"), 1);
}

TEST_F(HostRequestsTest, TheHostsOwnJoinsAreCheckedHere) {
  CurrentWorld = new World();
  CurrentWorld->gridMarkerCount = 24;
  snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "Host driver");
  snprintf(SelectedCar, sizeof SelectedCar, "QRT");
  struct Case {
    int perHost, markers;
    const char* line;   // nullptr: accepted
  } cases[] = {{2, 24, "Max host cars : 2"}, {3, 6, "Race is full"}, {3, 24, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perHost * 100 + c.markers);
    ResetMessageLines();
    Config.carsPerHost = c.perHost;
    CurrentWorld->gridMarkerCount = c.markers;
    JoinRace();
    std::vector<Bytes> packets = BundlePackets(Frames(1));
    Frames(2);
    if (c.line) {
      EXPECT_EQ(CountMessages(c.line), 1);
      EXPECT_TRUE(packets.empty());
      continue;
    }
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0][0], 4);
    EXPECT_EQ(packets[0][4 + 32], 0);
    EXPECT_EQ(std::string((const char*)packets[0].data() + 4), "Host driver");
  }
  SelectedCar[0] = 0;
}

// What a guest shows of the host's messages, and that it takes them from
// the host alone.
class HostMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DispatchTest::StartSession(2, GAME_RACING, true);
    ResetMessageLines();
    DebugMessages = 1;
    LastSystemMessageCode = 0;
  }
  void TearDown() override {
    DebugMessages = 0;
    LastSystemMessageCode = 0;
    DispatchTest::EndSession();
  }
  void Handle(const Bytes& packet, int sender) { HandleReceivedPacket(packet.data(), (int)packet.size(), sender); }
};

TEST_F(HostMessagesTest, LeaveMessagesNameTheLeavingConnection) {
  struct Case {
    Bytes packet;
    const char* line;
    int leaving;
  } cases[] = {
      {{25, 11, 1, 0}, "P1^8 timed out", 1},
      {{25, 11, 2, 0}, "Lost connection to P1", 1},
      {{25, 11, 0, 0}, "Bye : P1", 1},
      {{25, 99, 0, 0}, "Can't say bye - Unknown!", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetMessageLines();
    GameConnections[1].leaving = 0;
    Handle(c.packet, 1);   // from a guest: not taken
    EXPECT_EQ(GameConnections[1].leaving, 0);
    Handle(c.packet, 0);
    EXPECT_EQ(CountMessages(c.line), 1);
    EXPECT_EQ(GameConnections[1].leaving, c.leaving);
  }
}

TEST_F(HostMessagesTest, SystemMessagesKeepTheirEndCode) {
  Bytes raw(68, 0);
  raw[0] = 43;
  raw[1] = 3;
  snprintf((char*)raw.data() + 4, 64, "%c P2^1 : OOS - RACE", 0x9B);
  Handle(raw, 0);
  EXPECT_EQ(LastSystemMessageCode, 3);
  EXPECT_EQ(CountMessages("\x9b P2^1 : OOS - RACE"), 1);
  Bytes known(68, 0);
  known[0] = 43;
  snprintf((char*)known.data() + 4, 64, "%s", "Race is full");
  Handle(known, 0);
  EXPECT_EQ(LastSystemMessageCode, 0);
  EXPECT_EQ(CountMessages(KnownMessageText(32)), 1);
  // A forged one from a guest changes nothing.
  known[1] = 2;
  Handle(known, 1);
  EXPECT_EQ(LastSystemMessageCode, 0);
}

TEST_F(HostMessagesTest, SkinReportsAndPlayerStateBlocksFromTheHost) {
  Bytes skin(24, 0);
  skin[0] = 65;
  memcpy(skin.data() + 4, "QRT", 3);
  memset(skin.data() + 8, 'b', 16);   // no terminator: the name ends inside its field
  Handle(skin, 0);
  EXPECT_EQ(CountMessages("Skin not found on skin server : QRT_bbbbbbbbbbbbbbb"), 1);
  memcpy(skin.data() + 4, "HEL", 3);
  Handle(skin, 0);
  EXPECT_EQ(CountMessages("Helmet skin not found on skin server : bbbbbbbbbbbbbbb"), 1);
  // A player state block names its number: the first slot / 8 + 1.
  Bytes block(132, 0);
  block[0] = 59;
  block[1] = 8;
  Handle(block, 0);
  EXPECT_EQ(CountMessages("Resync RES (2)"), 1);
  block[1] = 200;   // past the slots: not taken
  Handle(block, 0);
  EXPECT_EQ(CountMessages("Resync RES (26)"), 0);
}

TEST_F(HostMessagesTest, WrongWayWarnsTheOwnDriverAndNamesOthers) {
  const uint8_t own = (uint8_t)PlayerId(2, 0), other = (uint8_t)PlayerId(1, 0);
  Car* car = CurrentRaceSession->FindSlotByPlayerId(own)->car;
  LastPlayedSample.sample = -1;
  Handle(Bytes{68, own, 2, 0}, 0);
  EXPECT_EQ(Bytes(car->wrongWayRecord, car->wrongWayRecord + 4), (Bytes{68, own, 2, 0}));
  EXPECT_EQ(LastPlayedSample.sample, 15);
  EXPECT_EQ(CountMessages("P2^8 - WRONG WAY - BAN"), 0);
  const char* const words[4] = {nullptr, "KICK", "BAN", "SPECTATE"};
  for (int action = 0; action <= 4; ++action) {
    ResetMessageLines();
    Handle(Bytes{68, other, (uint8_t)action, 0}, 0);
    int shown = 0;
    for (const MessageLine& line : CurrentLines) shown += strstr(line.text, "WRONG WAY") != nullptr;
    EXPECT_EQ(shown, action >= 1 && action <= 3 ? 1 : 0) << action;
    if (action >= 1 && action <= 3) {
      EXPECT_EQ(CountMessages(std::string("P1^8 - WRONG WAY - ") + words[action]), 1) << action;
    }
  }
}

// A guest: the start time aligns each ring that holds bundles already.
class StartTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::StartSession(0, 3, 2);
    ResetMessageLines();
  }
  void TearDown() override { ResetMultiplayerState(1, 0); }
};

TEST_F(StartTimeTest, RingsAreAlignedForEitherSignOfTheDifference) {
  const int frame = 70000;   // low 16 bits 4464
  struct Case {
    int firstStamp, d;
  } cases[] = {{4470, 6}, {4461, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    ::StartSession(0, 3, 2);
    // Connection 1's first bundle was stamped firstStamp. With d > 0 its
    // first entry holds a packet; with d < 0 the packet comes with a second
    // bundle, after the first one's empty entries.
    GameConnection& conn = GameConnections[1];
    int packetStamp = c.firstStamp;
    if (c.d < 0) {
      Feed(1, BundleFrame(c.firstStamp, {}));
      packetStamp = conn.frameCount;
      Feed(1, BundleFrame(c.firstStamp + 1, {Bytes{30, 1, 0, 0}}));
    } else {
      Feed(1, BundleFrame(c.firstStamp, {Bytes{30, 1, 0, 0}}));
    }
    int heldBefore = RingBufferHeld(&conn);
    int countBefore = conn.frameCount;
    Bytes packet(12, 0);
    packet[0] = 34;
    memcpy(packet.data() + 4, &frame, 4);
    int raceStart = 69000;
    memcpy(packet.data() + 8, &raceStart, 4);
    HandleReceivedPacket(packet.data(), 12, 0);
    EXPECT_EQ(MultiplayerFrame, frame);
    EXPECT_EQ(RaceStartFrame, raceStart);
    EXPECT_EQ(RingBufferHeld(&conn), heldBefore + c.d);
    EXPECT_EQ(conn.frameCount, countBefore + (frame - c.firstStamp) + c.d);
    // The packet's entry now belongs to the host's frame numbers.
    int packetFrame = frame + (packetStamp - (frame & 0xFFFF));
    Executed().clear();
    ExecutedEntryObserver = RecordExecuted;
    for (int f = frame; f <= packetFrame; ++f) RingBufferTake(&conn, 1), ++MultiplayerFrame;
    ExecutedEntryObserver = nullptr;
    ASSERT_EQ(Executed().size(), 1u);
    EXPECT_EQ(Executed()[0].frame, packetFrame);
  }
}

TEST_F(StartTimeTest, AShiftThatDoesNotFitIsABadHostFrameAndChangesNothing) {
  // Dropping entries that hold packets cannot align the ring.
  Feed(1, BundleFrame(4461, {Bytes{30, 1, 0, 0}}));
  GameConnection before = GameConnections[1];
  const int frame = 70000;
  Bytes packet(12, 0);
  packet[0] = 34;
  memcpy(packet.data() + 4, &frame, 4);
  HandleReceivedPacket(packet.data(), 12, 0);
  EXPECT_EQ(MultiplayerFrame, 0);
  EXPECT_EQ(memcmp(&before, &GameConnections[1], sizeof before), 0);
}

TEST_F(StartTimeTest, StartTimeAfterTheFirstFrameIsIgnored) {
  MultiplayerFrame = 5;
  Bytes packet(12, 0);
  packet[0] = 34;
  packet[4] = 100;
  HandleReceivedPacket(packet.data(), 12, 0);
  EXPECT_EQ(MultiplayerFrame, 5);
}

}  // namespace
