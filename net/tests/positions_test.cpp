// Position records over UDP: the host's checks and relay, the guest's
// reading, the TCP fallback and the keep-alive, over loopback with plain
// sockets of the test standing in for the other machines.
#include <gtest/gtest.h>

#include "net/admission.h"
#include "net/positions.h"
#include "net/tests/dispatchtest.h"
#include "net/tests/nettest.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using DispatchTest::PlayerId;

// Large enough that the ages used here, up to 101 steps, give positive stamps: an age of 101
// becomes 899.
const int NOW = 1000;   // MultiplayerTime of every test

// A record of a driver stamped d steps ago by this machine's clock.
Bytes Record(int playerId, int age, uint8_t mark = 0) {
  // A record is 68 bytes: the stamp in bytes 0 and 1, low byte first, and the player id in byte 2.
  // Bytes that are not set stay zero, so two calls with the same arguments compare equal.
  Bytes r(68, 0);
  // A negative age puts the stamp ahead of the clock: -3 gives 1003, stored as EB 03.
  const uint16_t stamp = (uint16_t)(NOW - age);
  r[0] = (uint8_t)stamp;
  r[1] = (uint8_t)(stamp >> 8);
  r[2] = (uint8_t)playerId;
  // The mark tells apart records of one driver when a test must know which of them came through.
  r[4] = mark;
  return r;
}

// Records lie back to back with no count or header, so a reader has only the length to go by:
// three records make 204 bytes.
Bytes Join(const std::vector<Bytes>& records) {
  Bytes out;
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// Port 0 lets the system pick a free port, which LocalOf reads back afterwards. The caller closes
// the socket.
SysSocket UdpSocketAt(uint32_t address) {
  SysSocket s = SysOpenUdpSocket();
  SysSocketAddress a = SysMakeAddress(address, 0);
  if (s == SYS_NO_SOCKET || SysBindSocket(s, &a) != 0) return SYS_NO_SOCKET;
  return s;
}

SysSocketAddress LocalOf(SysSocket s) {
  SysSocketAddress a = {};
  SysLocalAddress(s, &a);
  return a;
}

// Every datagram that reaches the socket within a short wait.
std::vector<Bytes> Datagrams(SysSocket s, int waitMs = 100) {
  std::vector<Bytes> out;
  uint8_t bytes[1024];
  // The full wait applies only to the first datagram. After each one the wait drops to 20 ms, so
  // the loop ends at the first quiet spell.
  while (SysWaitSocket(s, 0, waitMs) == 1) {
    int n = SysReceive(s, bytes, sizeof bytes);
    // A length of 0 is a real, empty datagram and is kept as an empty entry; the keep-alive test
    // depends on that.
    if (n < 0) break;
    out.emplace_back(bytes, bytes + n);
    waitMs = 20;
  }
  return out;
}

// The lookup goes through CurrentRaceSession on every call, so it also serves tests that start a
// session again.
const DriverSlot* Slot(int playerId) { return CurrentRaceSession->FindSlotByPlayerId(playerId); }

// The host with two admitted guests (connections 1 and 2), each guest's UDP
// path a plain socket of the test, racing at NOW.
class HostPositionsTest : public NetTest {
 protected:
  void SetUp() override {
    port_ = StartTestHost();
    ASSERT_GT(port_, 0);
    for (int c = 1; c <= 2; ++c) {
      tcp_[c] = AdmittedClient(port_, c);
      ASSERT_NE(tcp_[c], SYS_NO_SOCKET);
      udp_[c] = UdpSocketAt(SYS_ADDRESS_LOOPBACK);
      ASSERT_NE(udp_[c], SYS_NO_SOCKET);
      // Connection c sits at index c - 1 of the table. Writing the address here directly spares
      // the tests the hello exchange by which a guest's UDP address is otherwise learned.
      IPClientTable[c - 1].udpAddress = LocalOf(udp_[c]);
    }
    DispatchTest::StartSession(0, GAME_RACING, true);
    CurrentRaceSession->stepClock = 500;
    MultiplayerTime = NOW;
    hostAddress_ = SysMakeAddress(SYS_ADDRESS_LOOPBACK, port_);
  }
  void TearDown() override {
    // Entry 0 is never opened, since connection 0 is the host itself, and a SetUp that stopped
    // early leaves further entries unset.
    for (SysSocket s : udp_)
      if (s != SYS_NO_SOCKET) SysCloseSocket(s);
    DispatchTest::EndSession();
    NetTest::TearDown();
  }
  void SendFrom(SysSocket s, const Bytes& datagram) {
    SysSendTo(s, datagram.data(), (int)datagram.size(), &hostAddress_);
  }
  // Lets the datagrams arrive, then the host's poll.
  void Poll() {
    SysWaitSocket(UdpSocket, 0, 100);
    // The wait returns as soon as one datagram is there; the short sleep gives others sent with it
    // time to arrive, so that one poll sees them all.
    SysSleep(20);
    PollUdpPositions();
  }
  int port_ = 0;
  SysSocket tcp_[3] = {SYS_NO_SOCKET, SYS_NO_SOCKET, SYS_NO_SOCKET};
  SysSocket udp_[3] = {SYS_NO_SOCKET, SYS_NO_SOCKET, SYS_NO_SOCKET};
  SysSocketAddress hostAddress_ = {};
};

TEST_F(HostPositionsTest, AGuestGetsEveryOtherDriversRecordButNeverItsOwn) {
  SendFrom(udp_[1], Join({Record(PlayerId(1, 0), 3), Record(PlayerId(1, 1), 3)}));
  SendFrom(udp_[2], Record(PlayerId(2, 0), 2));
  Poll();
  EXPECT_EQ(Slot(PlayerId(1, 0))->positionFrame, NOW - 3);
  EXPECT_EQ(Slot(PlayerId(2, 0))->positionFrame, NOW - 2);
  std::vector<Bytes> toFirst = Datagrams(udp_[1]), toSecond = Datagrams(udp_[2]);
  ASSERT_EQ(toFirst.size(), 1u);
  EXPECT_EQ(toFirst[0], Record(PlayerId(2, 0), 2));
  ASSERT_EQ(toSecond.size(), 1u);
  // Both records of the first guest come on in a single datagram, byte for byte as they were sent.
  EXPECT_EQ(toSecond[0], Join({Record(PlayerId(1, 0), 3), Record(PlayerId(1, 1), 3)}));
  // The list is emptied by the poll: nothing goes again.
  Poll();
  EXPECT_TRUE(Datagrams(udp_[1], 50).empty());
}

TEST_F(HostPositionsTest, OnlyTheNewerOfTwoRecordsOfADriverIsRelayed) {
  // The stamps are 992, 996 and 994, all read in one poll. 996 replaces 992, and 994 arrives last
  // but is refused, so only mark 2 goes out.
  SendFrom(udp_[1], Record(PlayerId(1, 0), 8, 1));
  SendFrom(udp_[1], Record(PlayerId(1, 0), 4, 2));
  SendFrom(udp_[1], Record(PlayerId(1, 0), 6, 3));   // older than the one taken
  Poll();
  std::vector<Bytes> got = Datagrams(udp_[2]);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], Record(PlayerId(1, 0), 4, 2));
}

TEST_F(HostPositionsTest, MoreThanThreeRecordsGoInSeveralDatagrams) {
  // Four drivers of connection 1 (the second slot of each connection is
  // moved over to it).
  for (int c = 0; c < 3; ++c)
    const_cast<DriverSlot*>(Slot(PlayerId(c, 1)))->info.connectionIndex = 1;
  // The second slots of the three connections are at indices 1, 3 and 5. Their cars are marked
  // remote to match the connection they now belong to.
  for (int c = 0; c < 3; ++c) CurrentRaceSession->slots[2 * c + 1].car->remote = 1;
  SendFrom(udp_[1], Join({Record(PlayerId(1, 0), 1), Record(PlayerId(0, 1), 1), Record(PlayerId(1, 1), 1)}));
  SendFrom(udp_[1], Record(PlayerId(2, 1), 1));
  Poll();
  std::vector<Bytes> got = Datagrams(udp_[2]);
  // Four records are waiting and a datagram carries at most three, hence 3 * 68 = 204 bytes and
  // then 68.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].size(), 204u);
  EXPECT_EQ(got[1].size(), 68u);
}

TEST_F(HostPositionsTest, StaleForgedAndMisshapenDatagramsAreIgnored) {
  const struct {
    const char* what;
    Bytes datagram;
  } ignored[] = {
      {"51 steps old", Record(PlayerId(1, 0), 51)},
      {"50 steps old", Record(PlayerId(1, 0), 50)},
      {"100 bytes", Bytes(100, 0)},
      {"a record of 69 bytes", [] { Bytes b = Record(PlayerId(1, 0), 1); b.push_back(0); return b; }()},
      {"another connection's driver", Record(PlayerId(2, 0), 1)},
      {"the host's own driver", Record(PlayerId(0, 0), 1)},
      {"an unknown player id", Record(99, 1)},
  };
  // Each case gets its own poll, so a record that slips through is reported under its own
  // description.
  for (const auto& c : ignored) {
    SendFrom(udp_[1], c.datagram);
    Poll();
    EXPECT_TRUE(Datagrams(udp_[2], 30).empty()) << c.what;
  }
  // An empty relay alone would not show that the host itself left the record unused; an untouched
  // positionFrame does.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Slot(PlayerId(c, 0))->positionFrame, 0) << c;
  // A socket the host does not know, sending a good record.
  SysSocket stranger = UdpSocketAt(SYS_ADDRESS_LOOPBACK);
  // The stranger shares the loopback address with the guests and differs only by port, so the port
  // must count when the sender is matched.
  SendFrom(stranger, Record(PlayerId(1, 0), 1));
  Poll();
  EXPECT_EQ(Slot(PlayerId(1, 0))->positionFrame, 0);
  SysCloseSocket(stranger);
  // 49 steps old is taken; a record slightly ahead of the host's clock too.
  SendFrom(udp_[1], Record(PlayerId(1, 0), 49));
  // An age of -3 gives the stamp 1003, three steps past NOW.
  SendFrom(udp_[1], Record(PlayerId(1, 1), -3));
  Poll();
  EXPECT_EQ(Slot(PlayerId(1, 0))->positionFrame, NOW - 49);
  EXPECT_EQ(Slot(PlayerId(1, 1))->positionFrame, NOW + 3);
}

TEST_F(HostPositionsTest, NothingIsTakenOutsideARace) {
  // Session, peers and addresses stay as they were; only the game state differs from the tests
  // where such a record is relayed.
  GameState = GAME_MENUS;
  SendFrom(udp_[1], Record(PlayerId(1, 0), 1));
  Poll();
  EXPECT_TRUE(Datagrams(udp_[2], 50).empty());
}

TEST_F(HostPositionsTest, APeerAskingForTcpGetsTheRecordsAsTypeThreeFrames) {
  IPClientTable[1].tcpPositions = 1;   // connection 2
  SendFrom(udp_[1], Record(PlayerId(1, 0), 2));
  Poll();
  EXPECT_TRUE(Datagrams(udp_[2], 50).empty());
  std::vector<std::vector<uint8_t>> frames = SplitFrames(ReadAvailable(tcp_[2], 200));
  ASSERT_EQ(frames.size(), 1u);
  // The frame is the type byte followed by the unchanged record, 69 bytes together.
  Bytes expected = {FT_POSITIONS};
  Bytes record = Record(PlayerId(1, 0), 2);
  expected.insert(expected.end(), record.begin(), record.end());
  EXPECT_EQ(frames[0], expected);
}

TEST_F(HostPositionsTest, AHelloFromAnotherAddressThanTheGuestBeingAdmittedIsIgnored) {
  // Connection 2's machine is the guest being admitted: it waits in the
  // joiner table for its hello.
  IPClientInfo& guest = JoinerTable[0];
  guest = IPClientTable[1];
  JoinerCount = 1;
  // The count drops to 1 so that connection 2 is no longer among the peers while its copy waits in
  // the joiner table.
  IPClientCount = 1;
  guest.udpAddress = {};
  guest.udpStage = 1;
  JoinerState = JS_WAIT_UDP;
  const Bytes hello = {'Z', 'V', 'R', 0};
  // A second loopback address makes this sender differ from the guest by address and not merely by
  // port.
  SysSocket elsewhere = UdpSocketAt(0x7F000002);   // 127.0.0.2
  ASSERT_NE(elsewhere, SYS_NO_SOCKET);
  SendFrom(elsewhere, hello);
  Poll();
  EXPECT_EQ(guest.udpAddress.family, 0);
  EXPECT_EQ(guest.udpStage, 1);
  EXPECT_TRUE(Datagrams(elsewhere, 50).empty());
  SysCloseSocket(elsewhere);

  SendFrom(udp_[2], hello);
  Poll();
  EXPECT_EQ(guest.udpStage, 2);
  // The port is learned from the datagram's source, as the record's address was cleared above.
  EXPECT_EQ(guest.udpAddress.port, LocalOf(udp_[2]).port);
  std::vector<Bytes> answer = Datagrams(udp_[2]);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0], hello);
  JoinerState = JS_NONE;
  // Back among the peers, for the fixture to close.
  IPClientTable[1] = guest;
  IPClientCount = 2;
  // Cleared only after the copy back, so that the connection is not left recorded in both tables.
  ClearPeerRecord(&guest);
  JoinerCount = 0;
}

// A guest (connection 1) whose UDP path goes to a plain socket of the test
// standing in for the host, and whose TCP link is a connection the test
// accepted.
class GuestPositionsTest : public NetTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Init(0, nullptr));
    host_ = UdpSocketAt(SYS_ADDRESS_LOOPBACK);
    ASSERT_NE(host_, SYS_NO_SOCKET);
    char port[8];
    snprintf(port, sizeof port, "%d", LocalOf(host_).port);
    // The host's socket must be bound before this call, because its system-chosen port is passed
    // on as text.
    ASSERT_EQ(UDPConnect("127.0.0.1", port), 1);
    listener_ = SysOpenTcpSocket();
    SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0);
    ASSERT_EQ(SysBindSocket(listener_, &any), 0);
    ASSERT_EQ(SysListenSocket(listener_, 1), 0);
    // One thread can play both ends: the system completes the connection into the listener's
    // backlog, and the accept below picks it up.
    SysSocket link = ConnectTestClient(LocalOf(listener_).port);
    ASSERT_NE(link, SYS_NO_SOCKET);
    // The guest's end is registered as connection 0, the host; the test keeps the accepted end to
    // read what the guest sends.
    ASSERT_TRUE(TestAddPeer(link, 0));
    hostTcp_ = SysAcceptSocket(listener_, nullptr);
    ASSERT_NE(hostTcp_, SYS_NO_SOCKET);
    DispatchTest::StartSession(1, GAME_RACING, true);
    CurrentRaceSession->stepClock = 500;
    MultiplayerTime = NOW;
  }
  void TearDown() override {
    SysCloseSocket(host_);
    SysCloseSocket(hostTcp_);
    SysCloseSocket(listener_);
    DispatchTest::EndSession();
    NetTest::TearDown();
  }
  // A datagram from the host to the guest, and the guest's poll.
  void HostSends(const Bytes& datagram) {
    SysSocketAddress guest = LocalOf(UdpSocket);
    SysSendTo(host_, datagram.data(), (int)datagram.size(), &guest);
    SysWaitSocket(UdpSocket, 0, 200);
    PollUdpPositions();
  }
  SysSocket host_ = SYS_NO_SOCKET, listener_ = SYS_NO_SOCKET, hostTcp_ = SYS_NO_SOCKET;
};

TEST_F(GuestPositionsTest, RecordsOfOtherDriversAreTakenAndItsOwnNever) {
  // The guest's own record travels with two good ones, which shows that refusal is per record and
  // does not discard the datagram.
  HostSends(Join({Record(PlayerId(0, 0), 5), Record(PlayerId(2, 1), 7), Record(PlayerId(1, 0), 1)}));
  EXPECT_EQ(Slot(PlayerId(0, 0))->positionFrame, NOW - 5);
  EXPECT_EQ(Slot(PlayerId(2, 1))->positionFrame, NOW - 7);
  EXPECT_EQ(Slot(PlayerId(1, 0))->positionFrame, 0);
}

TEST_F(GuestPositionsTest, StalenessOverUdpAndOverTcp) {
  const struct {
    int age;
    bool udp, tcp;
  } cases[] = {{99, true, true}, {100, false, false}, {101, false, false}, {0, true, true}, {-4, true, false}};
  for (const auto& c : cases) {
    // A fresh session for each case sets positionFrame back to 0; otherwise the record taken at
    // age 99 would hide the refusals after it.
    DispatchTest::StartSession(1, GAME_RACING, true);
    CurrentRaceSession->stepClock = 500;
    MultiplayerTime = NOW;
    HostSends(Record(PlayerId(0, 0), c.age));
    // The TCP path uses another driver than the UDP path, so each result can be read separately.
    // They differ at age -4: a stamp ahead of the clock passes over UDP but not over TCP.
    PositionFrameReceived(0, Record(PlayerId(2, 0), c.age).data(), 68);
    EXPECT_EQ(Slot(PlayerId(0, 0))->positionFrame != 0, c.udp) << c.age;
    EXPECT_EQ(Slot(PlayerId(2, 0))->positionFrame != 0, c.tcp) << c.age;
  }
}

TEST_F(GuestPositionsTest, PositionFramesAreTakenOnlyAsWholeRecordsFromTheHost) {
  Bytes two = Join({Record(PlayerId(0, 0), 1), Record(PlayerId(2, 0), 1)});
  // 135 bytes, one short of two records; the whole frame is refused, including its intact first
  // record.
  Bytes cut(two.begin(), two.end() - 1);
  PositionFrameReceived(0, cut.data(), (int)cut.size());
  // The same bytes are refused when they come from connection 2, which is not the host.
  PositionFrameReceived(2, two.data(), (int)two.size());
  // Four whole records, 272 bytes, are also refused: one more than the three a datagram holds.
  Bytes four = Join({two, two});
  PositionFrameReceived(0, four.data(), (int)four.size());
  EXPECT_EQ(Slot(PlayerId(0, 0))->positionFrame, 0);
  EXPECT_EQ(Slot(PlayerId(2, 0))->positionFrame, 0);
  PositionFrameReceived(0, two.data(), (int)two.size());
  EXPECT_EQ(Slot(PlayerId(0, 0))->positionFrame, NOW - 1);
  EXPECT_EQ(Slot(PlayerId(2, 0))->positionFrame, NOW - 1);
}

TEST_F(GuestPositionsTest, TheHelloIsAnsweredAndTheKeepAliveLeavesAfterTwoSeconds) {
  EXPECT_EQ(UdpHelloAnswered, 0);
  HostSends({'Z', 'V', 'R', 0});
  EXPECT_EQ(UdpHelloAnswered, 1);
  TotalTimeMs = 50000;
  // This send at 50000 starts the interval. At 52000 exactly 2000 ms have passed and nothing
  // leaves yet; at 52001 the keep-alive goes.
  SendUdpToHost(Record(PlayerId(1, 0), 0).data(), 68);
  EXPECT_EQ(Datagrams(host_).size(), 1u);
  TotalTimeMs = 52000;
  PollUdpPositions();
  EXPECT_TRUE(Datagrams(host_, 50).empty());
  TotalTimeMs = 52001;
  PollUdpPositions();
  std::vector<Bytes> got = Datagrams(host_);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].empty());
  PollUdpPositions();   // the keep-alive counts as a send
  EXPECT_TRUE(Datagrams(host_, 50).empty());
}

TEST_F(GuestPositionsTest, RequestingTcpPositionsSendsPacket44) {
  // Set by hand, so that the reset to 0 by the request can be seen.
  UdpHelloAnswered = 1;
  RequestTcpPositions();
  EXPECT_EQ(UdpHelloAnswered, 0);
  const MessageLine* line = FindMessage("Requested TCP packets for position updates");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->colour, &ColourLightGrey);
  std::vector<std::vector<uint8_t>> frames = SplitFrames(ReadAvailable(hostTcp_, 200));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], (std::vector<uint8_t>{FT_PACKET, 44, 0, 0, 0}));
  // No keep-alive without an answered hello.
  TotalTimeMs += 10000;
  // Ten seconds are well past the two-second interval, so only the cleared hello flag can hold the
  // keep-alive back.
  PollUdpPositions();
  EXPECT_TRUE(Datagrams(host_, 50).empty());
}

}  // namespace
