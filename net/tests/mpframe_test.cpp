// One machine's lock-step frame: bundles filed into ring buffers, frames
// stepped, and the host's forwarding to guests on loopback.
#include <gtest/gtest.h>

#include "net/hostrequests.h"
#include "net/tests/nettest.h"
#include "net/tests/sessiontest.h"
#include "core/cartables.h"
#include "platform/clock.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "vehicle/car.h"
#include "tools/testing/observers.h"

namespace {

using MpFrameTest = NetTest;

int Held(int c) { return RingBufferHeld(&GameConnections[c]); }

TEST_F(MpFrameTest, APacketThatDoesNotFitSendsTheBundleFirst) {
  StartSession(1, 1, 0);
  MultiplayerActive = 0;
  Bytes packet(60, 7);
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(SendGamePacket(packet.data(), 60));
  EXPECT_EQ(PacketBundle[0], 6 + 4 * 61);
  EXPECT_EQ(OwnFramesSent, 0);
  ASSERT_TRUE(SendGamePacket(packet.data(), 10));
  EXPECT_EQ(PacketBundle[0], 6 + 11);  // the next bundle starts with it
  EXPECT_EQ(OwnFramesSent, 50);        // the first went out: its entry and 49 empty ones
  EXPECT_EQ(Held(0), 1 + 4 * 61 + 49);

  // 0 bytes and more than fits an empty bundle are refused, nothing changes.
  EXPECT_FALSE(SendGamePacket(packet.data(), 0));
  Bytes big(247, 1);
  EXPECT_FALSE(SendGamePacket(big.data(), 247));
  EXPECT_TRUE(SendGamePacket(big.data(), 246));
  EXPECT_EQ(PacketBundle[0], 253);
  EXPECT_EQ(OwnFramesSent, 51);
}

TEST_F(MpFrameTest, AHostAloneFilesItsBundlesAndStepsItsFrames) {
  StartSession(1, 1, 0);
  SysUseFakeClock(true, 0);
  Executed().clear();
  ExecutedEntryObserver = RecordExecuted;
  const uint8_t packet[4] = {17, 1, 2, 3};
  for (int frame = 0; frame < 300; ++frame) {
    TotalTimeMs += 10;
    if (frame == 100) SendGamePacket(packet, 4);
    MultiplayerLobbyFrame();
  }
  ExecutedEntryObserver = nullptr;
  SysUseFakeClock(false);
  EXPECT_EQ(MultiplayerTime, 300);
  EXPECT_EQ(MultiplayerFrame, 300);
  EXPECT_EQ(StallCount, 0);
  // Bundles go out when the promised frames run out (times 1, 52, 103):
  // the packet sent at time 101 went with the third, filed at frame 102.
  ASSERT_EQ(Executed().size(), 1u);
  EXPECT_EQ(Executed()[0].frame, 102);
  EXPECT_EQ(Executed()[0].index, 0);
  EXPECT_EQ(Executed()[0].bytes, Bytes({4, 17, 1, 2, 3}));
}

TEST_F(MpFrameTest, BundlesFillTheFramesBetweenTheirStamps) {
  StartSession(1, 2, 0);
  Bytes p = {17, 0, 0, 0};
  Feed(1, BundleFrame(0, {p}));
  EXPECT_EQ(GameConnections[1].frameCount, 50);
  EXPECT_EQ(Held(1), 6 + 49);
  Feed(1, BundleFrame(30, {p, p}));  // stamped 30 after 0: 30 entries
  EXPECT_EQ(GameConnections[1].frameCount, 80);
  EXPECT_EQ(Held(1), 6 + 49 + 11 + 29);

  // A second bundle of the same stamp adds its one entry only.
  Feed(1, BundleFrame(30, {p}));
  EXPECT_EQ(GameConnections[1].frameCount, 81);
  EXPECT_EQ(Held(1), 6 + 49 + 11 + 29 + 6);

  // Stamps wrap at 16 bits: 65530 then 4 is 10 frames on.
  StartSession(1, 2, 0);
  MultiplayerFrame = 1;
  GameConnections[1].frameCount = 65580;
  Feed(1, BundleFrame(4, {}));
  EXPECT_EQ(GameConnections[1].frameCount, 65580 + 4 + 65536 - 65530);
}

TEST_F(MpFrameTest, AnEntryForAnExecutedFrameIsCountedButNotStored) {
  StartSession(1, 2, 0);
  MultiplayerFrame = 100;
  GameConnections[1].frameCount = 90;
  const uint8_t bytes[3] = {2, 17, 0};
  EXPECT_TRUE(RingBufferPut(&GameConnections[1], bytes, 3));
  EXPECT_EQ(GameConnections[1].frameCount, 91);
  EXPECT_EQ(Held(1), 0);
  GameConnections[1].frameCount = 100;
  EXPECT_TRUE(RingBufferPut(&GameConnections[1], bytes, 3));
  EXPECT_EQ(Held(1), 4);
}

TEST_F(MpFrameTest, AConnectionWithoutAnEntryStopsTheStepLoop) {
  StartSession(1, 2, 0);
  TotalTimeMs = 10;
  UpdateMultiplayerTime();
  CompleteSend();
  Feed(1, BundleFrame(0));
  TotalTimeMs = 1000;  // time 100, but connection 1 promised only up to 49
  UpdateMultiplayerTime();
  RunDueFrames(nullptr);
  EXPECT_EQ(MultiplayerFrame, 50);
  EXPECT_EQ(StallCount, 1);
  GameConnections[1].leaving = 1;  // a leaving connection holds nothing up
  RunDueFrames(nullptr);
  EXPECT_EQ(MultiplayerFrame, 51);  // the own ring runs out at 51
  EXPECT_EQ(StallCount, 2);
}

TEST_F(MpFrameTest, FramesOfTheGuestBeingAdmittedNeverReachARing) {
  StartSession(1, 2, 0);
  Feed(2, BundleFrame(0, {{17, 0, 0, 0}}));
  for (int c = 0; c < MAX_CONNECTIONS; ++c) {
    EXPECT_EQ(Held(c), 0);
    EXPECT_EQ(GameConnections[c].frameCount, 0);
  }
  Feed(3, BundleFrame(0));
  EXPECT_EQ(CountMessages("Player number out of bounds"), 1);
  Feed(-1, BundleFrame(0));
  EXPECT_EQ(CountMessages("Player number out of bounds"), 2);
}

// A host on loopback with guests 1..n as raw sockets.
class HostTest : public NetTest {
 protected:
  void StartHost(int guests) {
    int port = StartTestHost();
    ASSERT_GT(port, 0);
    for (int c = 1; c <= guests; ++c) {
      SysSocket s = AdmittedClient(port, c);
      ASSERT_NE(s, SYS_NO_SOCKET);
      sockets.push_back(s);
    }
    StartSession(1, guests + 1, 0);
  }
  // The frames guest c received (its socket is sockets[c - 1]).
  std::vector<Bytes> FramesOf(int c) {
    Bytes stream = ReadAvailable(sockets[(size_t)c - 1], 100);
    std::vector<Bytes> frames;
    for (const std::vector<uint8_t>& f : SplitFrames(stream)) frames.push_back(f);
    return frames;
  }
  std::vector<SysSocket> sockets;
};

TEST_F(HostTest, ABundleGoesToTheFirstNumToFowardPeersButNeverBack) {
  StartHost(3);
  GameConnections[2].NumToFoward = 2;  // guest 3 joined after it
  Bytes bundle = BundleFrame(0, {{17, 5, 5, 5}});
  Feed(2, bundle);
  EXPECT_EQ(FramesOf(1), std::vector<Bytes>({Wrapped(2, 12, bundle)}));
  EXPECT_TRUE(FramesOf(2).empty());
  EXPECT_TRUE(FramesOf(3).empty());
  Bytes full = BundleFrame(1, {Bytes(246, 17)});  // 252 bytes, the most a bundle holds
  Feed(2, full);
  EXPECT_EQ(FramesOf(1), std::vector<Bytes>({Wrapped(2, 12, full)}));
  EXPECT_FALSE(IPClientTable[1].fatalError);

  GameConnections[2].NumToFoward = 9;  // more than there are peers
  DebugMessages = 1;
  Feed(2, bundle);
  EXPECT_EQ(GameConnections[2].NumToFoward, 3);
  EXPECT_EQ(CountMessages("Corrected 2's NumToFoward"), 1);
  EXPECT_EQ(FramesOf(1).size(), 1u);
  EXPECT_EQ(FramesOf(3), std::vector<Bytes>({Wrapped(2, 12, bundle)}));
  DebugMessages = 0;
}

TEST_F(HostTest, AForwardToALeavingConnectionTellsTheSenderAgain) {
  StartHost(3);
  GameConnections[3].leaving = 1;
  GameConnections[1].frameCount = 50;  // its bundle stamped 0 came
  Bytes bundle = BundleFrame(0);
  // Addressed to the leaving guest (id 13) through the host.
  Feed(1, Wrapped(2, 13, bundle));
  EXPECT_EQ(FramesOf(1), std::vector<Bytes>({{1, 25, 13, 0, 0}}));
  EXPECT_TRUE(FramesOf(3).empty());
  // Its bundle forwarded to everyone: the leaving guest is skipped, the
  // sender told once more.
  GameConnections[1].NumToFoward = 3;
  Feed(1, bundle);
  EXPECT_EQ(FramesOf(1), std::vector<Bytes>({{1, 25, 13, 0, 0}}));
  EXPECT_EQ(FramesOf(2), std::vector<Bytes>({Wrapped(2, 11, bundle)}));
  EXPECT_TRUE(FramesOf(3).empty());
  // An addressed bundle to a guest that is there and does not have the
  // sender's frames yet goes on, and from then on it has them: a second
  // greeting changes nothing there, nor drops its sender. To nobody, a word.
  GameConnections[1].NumToFoward = 1;
  Feed(1, Wrapped(2, 12, bundle));
  EXPECT_EQ(FramesOf(2), std::vector<Bytes>({Wrapped(2, 11, bundle)}));
  EXPECT_EQ(GameConnections[1].NumToFoward, 3);
  Feed(1, Wrapped(2, 12, bundle));
  EXPECT_TRUE(FramesOf(2).empty());
  EXPECT_FALSE(IPClientTable[0].fatalError);
  Feed(1, Wrapped(2, 99, bundle));
  EXPECT_EQ(CountMessages("No guest with UCID 99"), 1);
}

// Hostile frames from a guest: the host files and forwards nothing of it,
// and the sender alone goes, from every machine at one frame.
TEST_F(HostTest, AMalformedFrameFromAGuestRemovesThatGuestOnly) {
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"bundle under 5 bytes", {0, 0, 0, 0}},
      {"packet lengths run past the end", {0, 0, 0, 0, 0, 4, 17, 0, 0}},
      {"packet lengths stop short of the end", {0, 0, 0, 0, 0, 2, 17, 0, 9}},
      {"a packet length of 0", {0, 0, 0, 0, 0, 0, 2, 17, 0}},
      {"forwarded frame under 3 bytes", {2, 12}},
      {"packet frame under 2 bytes", {1}},
      {"stamp far ahead", BundleFrame(30000, {{17, 0, 0, 0}})},
      {"bundle longer than a bundle can be", BundleFrame(0, {Bytes(249, 17)})},
      {"addressed cut bundle", Wrapped(2, 12, {0, 0, 0, 0, 0, 3, 17})},
      {"addressed malformed packet frame", Wrapped(2, 12, {1})},
      // Its frames end at 1 here: an empty bundle stamped 1 - 50 fits.
      {"addressed bundle stamped ahead of its own", Wrapped(2, 12, BundleFrame(30000))},
      {"addressed bundle stamped more than a delay behind its own", Wrapped(2, 12, BundleFrame(65536 - 102))},
      {"addressed bundle with a packet", Wrapped(2, 12, BundleFrame(65536 - 49, {{17, 0, 0, 0}}))},
      {"bundle addressed to its sender", Wrapped(2, 11, BundleFrame(65536 - 49))},
  };
  for (const auto& [name, frame] : cases) {
    SCOPED_TRACE(name);
    StartHost(3);
    GameConnections[1].NumToFoward = 3;
    GameConnections[1].frameCount = 1;  // not its first bundle
    Feed(1, frame);
    EXPECT_EQ(Held(1), 0);
    EXPECT_EQ(GameConnections[1].frameCount, 1);
    EXPECT_TRUE(IPClientTable[0].fatalError);
    EXPECT_FALSE(IPClientTable[1].fatalError);
    CompleteSend();  // the upkeep after it finds the closed peer
    EXPECT_TRUE(GameConnections[1].leaving);
    EXPECT_FALSE(GameConnections[2].leaving);
    EXPECT_GE(CountMessages("Lost connection to P1"), 1);
    CompleteSend();
    // Every other guest hears it and gets a bundle with the remove packet.
    for (int c = 2; c <= 3; ++c) {
      std::vector<Bytes> frames = FramesOf(c);
      ASSERT_EQ(frames.size(), 3u) << c;
      EXPECT_EQ(frames[0], BundleFrame(0));
      EXPECT_EQ(frames[1], Bytes({1, 25, 11, 2, 0}));
      EXPECT_EQ(frames[2], BundleFrame(0, {{63, 11, 0, 0}}));
    }
    // The remove packet's frame takes connection 1 out.
    TotalTimeMs = 200000;
    UpdateMultiplayerTime();
    GameConnections[2].leaving = GameConnections[3].leaving = 1;  // nothing from them in this test
    while (MultiplayerFrame < 60 && AllConnectionsPastFrame()) MultiplayerFrameStep();
    EXPECT_EQ(ConnectionCount, 3);
    EXPECT_EQ(GameConnections[1].id, 13);  // the last moved into its place
    EXPECT_EQ(IPClientCount, 2);
    ShutdownNetwork();
    for (SysSocket s : sockets) SysCloseSocket(s);
    sockets.clear();
    clients.clear();
  }
}

TEST_F(HostTest, OnlyBundlesAreAddressedThroughTheHostAndChatIsRelayedAsTheSenders) {
  StartHost(3);
  ReceivedPackets().clear();
  ReceivedPacketObserver = RecordReceivedPacket;
  // A guest's chat packet addressed to another guest: dropped.
  Bytes chat = ChatPacket("hello");
  Bytes chatFrame = {1};
  chatFrame.insert(chatFrame.end(), chat.begin(), chat.end());
  Feed(1, Wrapped(2, 12, chatFrame));
  EXPECT_TRUE(FramesOf(2).empty());
  EXPECT_FALSE(IPClientTable[0].fatalError);
  // Chat to the host: shown, and relayed to the others with the sender's id.
  Feed(1, chatFrame);
  ASSERT_EQ(ReceivedPackets().size(), 1u);
  EXPECT_EQ(ReceivedPackets()[0].sender, 1);
  Bytes relayed = Wrapped(2, 11, chatFrame);
  EXPECT_TRUE(FramesOf(1).empty());
  EXPECT_EQ(FramesOf(2), std::vector<Bytes>({relayed}));
  EXPECT_EQ(FramesOf(3), std::vector<Bytes>({relayed}));
  // The host's own chat goes to every guest with the host's id.
  SendToHost(chat.data(), 68);
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(FramesOf(c), std::vector<Bytes>({Wrapped(2, 10, chatFrame)})) << c;
  ReceivedPacketObserver = nullptr;
}

// A guest of three connections (host 0, itself 1, another guest 2) whose
// host is a peer without a socket.
class GuestTest : public NetTest {
 protected:
  void SetUp() override {
    IPClientCount = 1;
    ClearPeerRecord(&IPClientTable[0]);
    IPClientTable[0].connIndex = 0;
    StartSession(0, 3, 1);
    ReceivedPackets().clear();
    ReceivedPacketObserver = RecordReceivedPacket;
  }
  void TearDown() override {
    ReceivedPacketObserver = nullptr;
    IPClientCount = 0;
    NetTest::TearDown();
  }
  bool Ended() {
    CompleteSend();
    return SessionEndCode == 1 && ConnectionCount == 1;
  }
};

TEST_F(GuestTest, AMalformedFrameFromTheHostEndsTheSession) {
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"bundle under 5 bytes", {0, 0}},
      {"packet lengths run past the end", {0, 0, 0, 0, 0, 9, 17}},
      {"a packet length of 0", {0, 0, 0, 0, 0, 0}},
      {"forwarded frame under 3 bytes", {2, 12}},
      {"packet frame under 2 bytes", {1}},
      {"stamp far ahead", BundleFrame(20000)},
      {"bundle longer than a bundle can be", BundleFrame(0, {Bytes(248, 17)})},
      {"forwarded cut bundle", Wrapped(2, 12, {0, 0, 0})},
      {"forwarded bundle with a bad length", Wrapped(2, 12, {0, 0, 0, 0, 0, 5, 1})},
  };
  for (const auto& [name, frame] : cases) {
    SCOPED_TRACE(name);
    SetUp();
    GameConnections[0].frameCount = GameConnections[2].frameCount = 1;  // not their first bundles
    Feed(0, frame);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Held(c), 0);
    EXPECT_TRUE(Ended());
    EXPECT_GE(CountMessages("Lost connection to host"), 1);
  }
}

TEST_F(GuestTest, ForwardedFramesBringOnlyBundlesAndChat) {
  Bytes chat = ChatPacket("hi all");
  Bytes chatFrame = {1};
  chatFrame.insert(chatFrame.end(), chat.begin(), chat.end());
  // Chat relayed by the host, from the host and from the other guest.
  Feed(0, Wrapped(2, 10, chatFrame));
  Feed(0, Wrapped(2, 12, chatFrame));
  ASSERT_EQ(ReceivedPackets().size(), 2u);
  EXPECT_EQ(ReceivedPackets()[0].sender, 0);
  EXPECT_EQ(ReceivedPackets()[1].sender, 2);
  EXPECT_EQ(ReceivedPackets()[1].bytes, chat);

  // Host-only packets through a forward, a nested forward, another guest's
  // bundle posing as the host's or as this machine's: all dropped.
  Bytes message(68, 0);
  message[0] = 43;
  message[1] = 3;
  Bytes messageFrame = {1};
  messageFrame.insert(messageFrame.end(), message.begin(), message.end());
  Bytes leave = {1, 25, 12, 2, 0};
  Feed(0, Wrapped(2, 12, messageFrame));
  Feed(0, Wrapped(2, 12, leave));
  Feed(0, Wrapped(2, 12, Wrapped(2, 10, BundleFrame(0, {{63, 12, 0, 0}}))));
  Feed(0, Wrapped(2, 10, BundleFrame(0, {{63, 12, 0, 0}})));
  Feed(0, Wrapped(2, 11, BundleFrame(0, {{63, 12, 0, 0}})));
  EXPECT_EQ(ReceivedPackets().size(), 2u);
  EXPECT_FALSE(GameConnections[2].leaving);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Held(c), 0);
  Feed(0, Wrapped(2, 77, BundleFrame(0)));
  EXPECT_EQ(CountMessages("Packet for unknown connection"), 1);

  // A forwarded bundle of the other guest is filed as its own.
  Feed(0, Wrapped(2, 12, BundleFrame(0, {{17, 0, 0, 0}})));
  EXPECT_EQ(GameConnections[2].frameCount, 50);
  EXPECT_EQ(Held(2), 6 + 49);
  EXPECT_FALSE(Ended());
  EXPECT_EQ(SessionEndCode, 0);
}

TEST_F(GuestTest, TheLostHostEndsTheSessionWithTheTextItsLastMessageChose) {
  const std::vector<std::pair<int, const char*>> cases = {
      {0, "Lost connection to host"},
      {2, "Initial synchronisation failed"},
      {3, "Lost synchronisation with host"},
  };
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(text);
    SetUp();
    RejoinCount = RejoinRequest = 0;
    Bytes message(69, 0);
    message[0] = 1;
    message[1] = 43;
    message[2] = (uint8_t)code;
    Feed(0, message);
    IPClientTable[0].fatalError = 1;
    EXPECT_TRUE(Ended());
    EXPECT_GE(CountMessages(text), 1);
    EXPECT_EQ(RejoinRequest, code == 2 ? 1 : 0);
  }
}

// A guest's own bundle holding a remove packet for another guest changes
// nothing on any machine; the host's takes that guest out at its frame.
TEST_F(MpFrameTest, OnlyTheHostsRemovePacketTakesAConnectionOut) {
  StartSession(1, 3, 0);
  TotalTimeMs = 10;
  UpdateMultiplayerTime();
  Feed(1, BundleFrame(0, {{63, 12, 0, 0}}));
  Feed(2, BundleFrame(0, {{63, 11, 0, 0}}));
  SendGamePacket(Bytes({63, 11, 0, 0}).data(), 4);
  CompleteSend();  // own entries up to 50, the remove packet at frame 0
  while (MultiplayerFrame < 50 && AllConnectionsPastFrame()) MultiplayerFrameStep();
  EXPECT_EQ(MultiplayerFrame, 50);
  ASSERT_EQ(ConnectionCount, 2);
  EXPECT_EQ(GameConnections[1].id, 12);  // connection 1 went, not 2
}

TEST_F(GuestTest, TheHostsLeavePacketMarksThatGuestAndTheRemovePacketTakesItAtItsFrame) {
  Feed(0, {1, 25, 12, 2, 0});
  EXPECT_TRUE(GameConnections[2].leaving);
  EXPECT_EQ(CountMessages("Lost connection to P2"), 1);
  TotalTimeMs = 10;
  UpdateMultiplayerTime();
  CompleteSend();  // own entries up to 50
  Feed(0, BundleFrame(0));
  Feed(0, BundleFrame(20, {{63, 12, 0, 0}}));  // at frame 50
  TotalTimeMs = 2000;
  UpdateMultiplayerTime();
  GameConnections[1].frameCount = 100;  // as if this guest had sent more
  GameConnections[1].writePosition = (GameConnections[1].writePosition + 49) & 8191;
  int removedAt = -1;
  while (MultiplayerFrame < 100 && AllConnectionsPastFrame()) {
    MultiplayerFrameStep();
    if (ConnectionCount == 2 && removedAt < 0) removedAt = MultiplayerFrame;
  }
  EXPECT_EQ(removedAt, 51);
  EXPECT_EQ(CountMessages("P2^8 disconnected"), 1);
}

}  // namespace

namespace {

TEST_F(MpFrameTest, TheFrameStepDropsSlotsOfMissingConnectionsAndAnnouncesTheFastestLap) {
  StartSession(1, 2, 0);
  RaceSession* session = new RaceSession();
  CurrentRaceSession = session;
  session->slotCount = 2;
  snprintf(session->slots[0].info.name, 24, "Ann");
  session->slots[0].info.playerId = 5;
  Car car;
  car.bestLap = 12345;
  session->slots[0].car = &car;
  snprintf(session->slots[0].setup.carName, 32, "%s", CarNames[0]);
  snprintf(session->slots[1].info.name, 24, "Ghost");
  session->slots[1].info.connectionIndex = 2;   // no such connection
  GameConnections[1].leaving = 1;
  CompleteSend();
  ArmFastestLap(5);
  for (int frame = 0; frame < 399; ++frame) MultiplayerFrameStep();
  EXPECT_EQ(session->slotCount, 1);
  EXPECT_EQ(CountMessages("removed Ghost^8 (bad connection)"), 1);
  std::string fastest = std::string("Fastest lap : 2:03.45 by Ann^8 (") + CarNames[0] + ")";
  EXPECT_EQ(CountMessages(fastest), 0);
  MultiplayerFrameStep();
  EXPECT_EQ(CountMessages(fastest), 1);
  session->slots[0].car = nullptr;
  delete session;
  CurrentRaceSession = nullptr;
}

}  // namespace
