// The transport over loopback sockets: a host, raw clients playing guests,
// the joiner table, framed traffic both ways, send queues and socket errors.
#include "net/transport.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/socket.h>

#include "core/app.h"
#include "net/admission.h"
#include "net/connection.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/tests/nettest.h"

namespace {

using TransportTest = NetTest;

// Start-up is made to fail first, while the library has no user, and only then allowed. After that
// two users take it, and it must outlive the first release and stop at the second.
TEST_F(TransportTest, SocketLibraryRunsWhileAnyUserNeedsIt) {
  SysFailSocketStartup(true);
  EXPECT_EQ(WinsockUse(WU_INSIM), 0);
  EXPECT_EQ(WinsockUsersActive[WU_INSIM], 0);
  EXPECT_EQ(Init(1, nullptr), 0);
  EXPECT_EQ(CountMessages("Init : WSAStartup failed"), 1);
  EXPECT_EQ(TransportInitialised, 0);
  SysFailSocketStartup(false);

  EXPECT_EQ(WinsockUse(WU_INSIM), 1);
  EXPECT_EQ(WinsockUse(WU_OUTSIM), 1);
  EXPECT_EQ(WinsockUse(WU_OUTSIM), 1);  // a user counts once
  WinsockRelease(WU_INSIM);
  // One of the two users has let go and one is left, so opening a socket must still work.
  SysSocket s = SysOpenUdpSocket();
  ASSERT_NE(s, SYS_NO_SOCKET);
  SysCloseSocket(s);
  // WU_OUTSIM was taken twice above, yet this single release is enough to stop the library,
  // because a user is a flag and not a tally. The open that follows then fails with
  // SOCKERR_NOTINITIALISED.
  WinsockRelease(WU_OUTSIM);
  EXPECT_EQ(SysOpenUdpSocket(), SYS_NO_SOCKET);
  EXPECT_EQ(SysSocketError(), SOCKERR_NOTINITIALISED);
}

TEST_F(TransportTest, HostListensOnTheGamePortForTcpAndUdp) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  EXPECT_EQ(MultiplayerHostFlag, 1);
  SysSocketAddress udp;
  // The address is read back from the socket itself, so the test sees what was really bound and
  // not what the settings asked for.
  ASSERT_EQ(SysLocalAddress(UdpSocket, &udp), 0);
  EXPECT_EQ(udp.port, port);
  EXPECT_EQ(udp.address, SYS_ADDRESS_LOOPBACK);

  // A guest's UDP socket reaches it.
  char portText[8];
  snprintf(portText, sizeof portText, "%d", port);
  // UDPConnect leaves its socket in the global UdpSocket. The host's socket is put aside and
  // restored afterwards, so that one process can hold both ends without losing either handle.
  SysSocket host = UdpSocket;
  UdpSocket = SYS_NO_SOCKET;
  ASSERT_EQ(UDPConnect("127.0.0.1", portText), 1);
  SysSocket guest = UdpSocket;
  UdpSocket = host;
  // Four bytes are the three letters and the closing zero, which lets the received buffer be
  // compared as a string.
  ASSERT_EQ(SysSend(guest, "ZVR", 4), 4);
  ASSERT_EQ(SysWaitSocket(host, 0, 5000), 1);
  char hello[8] = {};
  EXPECT_EQ(SysReceiveFrom(host, hello, sizeof hello, nullptr), 4);
  EXPECT_STREQ(hello, "ZVR");
  SysCloseSocket(guest);
}

TEST_F(TransportTest, MultiplayerPollServesOnlyALiveSession) {
  ASSERT_EQ(Init(0, nullptr), 1);  // a guest opens nothing yet
  EXPECT_EQ(MultiplayerHostFlag, 0);
  EXPECT_EQ(ListenSocket, SYS_NO_SOCKET);
  // Init(0) cleared the host flag; shutting down has to set it to 1 again even though no socket
  // was opened.
  ShutdownNetwork();
  EXPECT_EQ(MultiplayerHostFlag, 1);

  int port = StartTestHost();
  ASSERT_GT(port, 0);
  ASSERT_NE(Client(port), SYS_NO_SOCKET);
  // The client is already connected at the socket level, but while a replay plays the poll must
  // not take it in. Fifty polls a millisecond apart give a wrong accept time to show.
  MultiplayerReplayPlaying = 1;
  for (int n = 0; n < 50; ++n) {
    MultiplayerPoll();
    SysSleep(1);
  }
  EXPECT_EQ(JoinerCount, 0);
  MultiplayerReplayPlaying = 0;
  // With the flag cleared the same waiting client is accepted. The bound on the loop makes a
  // failure end in the assertion below and not in a hang.
  for (int n = 0; n < 5000 && JoinerCount == 0; ++n) {
    MultiplayerPoll();
    SysSleep(1);
  }
  ASSERT_EQ(JoinerCount, 1);
  // Frames of a peer go to the session's frame handler with its connection index.
  ASSERT_EQ(TestAdmitJoiner(0, 5), 1);
  std::vector<uint8_t> frame;
  AppendFrame(&frame, {1, 2});
  ASSERT_TRUE(SendAll(clients[0], frame));
  // No handler is passed to MultiplayerPoll, so this message is the evidence that the frame
  // travelled from the socket to the session's own handler.
  for (int n = 0; n < 5000 && !FindMessage("Player number out of bounds"); ++n) {
    MultiplayerPoll();
    SysSleep(1);
  }
  EXPECT_NE(FindMessage("Player number out of bounds"), nullptr);
}

TEST_F(TransportTest, UdpConnectFailuresShowInGrey) {
  ASSERT_GT(StartTestHost(), 0);
  // The global has to be empty before the call, so that the check after it shows that a failed
  // connect leaves no socket behind. The host's socket is kept here and put back at the end.
  SysSocket host = UdpSocket;
  UdpSocket = SYS_NO_SOCKET;
  EXPECT_EQ(UDPConnect("not an address", "29999"), 0);
  EXPECT_EQ(UdpSocket, SYS_NO_SOCKET);
  const MessageLine* line = FindMessage("UDPConnect : connect failed");
  ASSERT_NE(line, nullptr);
  // Colours are compared by address: a message line points at a shared colour object.
  EXPECT_EQ(line->colour, &ColourGrey);
  UdpSocket = host;
}

TEST_F(TransportTest, ARestartedHostGetsItsPortBackAtOnce) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysSocket guest = AdmittedClient(port, 1);
  ASSERT_NE(guest, SYS_NO_SOCKET);
  uint8_t hello[] = {'h', 'i'};
  // Two bytes of packet count as four on the wire, since a length byte and a type byte go in
  // front.
  ASSERT_EQ(SendToConnection(0, hello, 2), 4);
  ASSERT_EQ(ReadAvailable(guest, 5000, 4).size(), 4u);
  // The host closes first, so its side of the connection lingers.
  ShutdownNetwork();
  // The same port number is asked for while the system may still keep the old connection in its
  // closing state. A plain TCP bind can be refused then, so this Init succeeds only if the host
  // binds with address reuse.
  SetGamePort(port);
  EXPECT_EQ(Init(1, nullptr), 1) << (CurrentLines[0].text);
}

// A port held here for UDP whose TCP side is free: the port a UDP socket gets
// may be in use for TCP by another test running beside this one, so ports
// are tried until one's TCP side can be bound as the host binds it. 0 when
// none is found.
int HoldUdpOnlyPort(SysSocket* udp) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    // Port 0 lets the system pick a free UDP port; SysLocalAddress then tells which one it was.
    SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0), taken;
    *udp = SysOpenUdpSocket();
    if (*udp == SYS_NO_SOCKET) return 0;
    if (SysBindSocket(*udp, &any) == 0 && SysLocalAddress(*udp, &taken) == 0) {
      SysSocket probe = SysOpenTcpSocket();
      SysSocketAddress same = SysMakeAddress(SYS_ADDRESS_LOOPBACK, taken.port);
      // Address reuse only has an effect when set before the bind. It makes the probe bind under
      // the same terms as the host.
      SysSetReuseAddress(probe, 1);
      bool free = probe != SYS_NO_SOCKET && SysBindSocket(probe, &same) == 0;
      // The probe is closed whether or not it could bind, so on success only the UDP side stays
      // held. The caller owns that socket and has to close it.
      SysCloseSocket(probe);
      if (free) return taken.port;
    }
    // The TCP side of this port was taken, so the UDP socket is given up and the next round gets
    // another port.
    SysCloseSocket(*udp);
  }
  *udp = SYS_NO_SOCKET;
  return 0;
}

// Init can fail at the TCP bind or, with the listening socket already open, at the UDP bind. In
// both cases it must return 0 and leave both global sockets empty.
TEST_F(TransportTest, SetUpFailuresLeaveNoSocketOpen) {
  // Hold a port for TCP only and another for UDP only.
  ASSERT_EQ(WinsockUse(WU_OUTSIM), 1);
  // The library user taken above is the test's own, so its sockets can be opened before any Init
  // and do not depend on what a failed Init does with the library.
  SysSocket tcp = SysOpenTcpSocket();
  SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0), tcpTaken;
  ASSERT_EQ(SysBindSocket(tcp, &any), 0);
  ASSERT_EQ(SysListenSocket(tcp, 1), 0);
  SysLocalAddress(tcp, &tcpTaken);

  // The four cases are a port taken for TCP, a port taken for UDP only, an address with five
  // parts, and a port number beyond 65535, the largest that 16 bits hold.
  struct Case {
    const char* ip;
    int port;  // -1: a port held for UDP alone
    const char* message;
  } cases[] = {
      {"127.0.0.1", tcpTaken.port, "SetupServerSocket : bind failed"},
      {"127.0.0.1", -1, "SetupUDPSocket : bind failed"},
      {"127.0.0.1.5", 0, "SetupServerSocket : bind failed"},
      {"127.0.0.1", 70000, "SetupServerSocket : bind failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SysSocket udp = SYS_NO_SOCKET;
    int port = c.port;
    // The UDP port is picked only when its case runs, which keeps the time short in which another
    // program could take its TCP side.
    if (port < 0) {
      port = HoldUdpOnlyPort(&udp);
      ASSERT_GT(port, 0);
    }
    // The whole field is cleared first, so nothing of "127.0.0.1.5" stays behind the shorter
    // address of the next case.
    memset(Config.gameIp, 0, sizeof Config.gameIp);
    strcpy(Config.gameIp, c.ip);
    SetGamePort(port);
    // Three of the four cases share one text, so the check is that the count grows by one, not
    // that it equals one.
    int before = CountMessages(c.message);
    EXPECT_EQ(Init(1, nullptr), 0);
    EXPECT_EQ(CountMessages(c.message), before + 1);
    EXPECT_EQ(ListenSocket, SYS_NO_SOCKET);
    EXPECT_EQ(UdpSocket, SYS_NO_SOCKET);
    EXPECT_EQ(TransportInitialised, 0);
    if (udp != SYS_NO_SOCKET) SysCloseSocket(udp);
  }
  SysCloseSocket(tcp);
}

TEST_F(TransportTest, ASeventhPendingConnectionIsClosedAtOnce) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  DebugMessages = 1;
  for (int n = 0; n < MAX_JOINERS; ++n) ASSERT_NE(Client(port), SYS_NO_SOCKET);
  ASSERT_TRUE(PollUntil([] { return JoinerCount == MAX_JOINERS; }));
  // The connect itself succeeds, because the system completes it before the host looks at it.
  // Being turned away shows only afterwards, as the message and the close.
  SysSocket seventh = Client(port);
  ASSERT_NE(seventh, SYS_NO_SOCKET);
  ASSERT_TRUE(PollUntil([] { return CountMessages("Too many joiners") == 1; }));
  EXPECT_EQ(JoinerCount, MAX_JOINERS);
  bool closed = false;
  ReadAvailable(seventh, 5000, 1, &closed);
  EXPECT_TRUE(closed);
  // Turning the extra client away must not disturb those already waiting: each keeps its first
  // stage, its address and its buffer, and has no connection yet.
  for (int j = 0; j < JoinerCount; ++j) {
    EXPECT_EQ(JoinerTable[j].connIndex, -1);
    EXPECT_EQ(JoinerTable[j].admissionStage, AS_NEW_GUEST);
    EXPECT_STREQ(JoinerTable[j].addressText, "127.0.0.1");
    EXPECT_NE(JoinerTable[j].receiveBuffer, nullptr);
  }
}

TEST_F(TransportTest, JoinersTimeOutByStage) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  struct Case {
    int stage;
    uint32_t limit;
    const char* message;  // null: closed silently
  } cases[] = {
      {AS_CONNECTING, 6000, "Connecting guest timed out"},
      {AS_NEW_GUEST, 6000, "New guest timed out"},
      {AS_REFUSED, 2000, nullptr},
      {AS_TRACK_SENT, 12000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    SysSocket guest = Client(port);
    ASSERT_TRUE(PollUntil([] { return JoinerCount == 1; }));
    // Stage and timestamp are written directly, so each limit is tested alone without playing the
    // admission through to that stage.
    JoinerTable[0].admissionStage = (uint8_t)c.stage;
    JoinerTable[0].timestamp = TotalTimeMs;
    int linesBefore = 0;
    // Shown lines are counted before and after, as a stage without a message must add no line at
    // all.
    for (const MessageLine& l : CurrentLines) linesBefore += l.text[0] != 0;
    // The clock is moved by hand. A joiner is still kept when its age equals the limit and goes
    // one millisecond later: a refused one stays at 2000 and is closed at 2001.
    TotalTimeMs += c.limit;
    TransportPoll(CollectFrame, IgnoreFrame);
    EXPECT_EQ(JoinerCount, 1);
    // Bytes that are no admission step do not hold the place.
    uint8_t chatter[] = {1, 99};
    ASSERT_EQ(SysSend(guest, chatter, 2), 2);
    // A short real wait lets the two bytes arrive, so the next poll has them at hand when it
    // judges the age.
    SysSleep(20);
    TotalTimeMs += 1;
    TransportPoll(CollectFrame, IgnoreFrame);
    EXPECT_EQ(JoinerCount, 0);
    int linesAfter = 0;
    for (const MessageLine& l : CurrentLines) linesAfter += l.text[0] != 0;
    if (c.message) {
      const MessageLine* line = FindMessage(c.message);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->colour, &ColourPaleRed);
    } else {
      EXPECT_EQ(linesAfter, linesBefore);
    }
    bool closed = false;
    // The count is far larger than anything sent, so the read goes on until it sees the close or
    // runs out of time.
    ReadAvailable(guest, 5000, 1 << 20, &closed);
    EXPECT_TRUE(closed);
  }
}

TEST_F(TransportTest, ARefusalArrivesBeforeTheConnectionCloses) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysSocket guest = Client(port);
  ASSERT_TRUE(PollUntil([] { return JoinerCount == 1; }));
  // The refusal has a fixed size: a length byte of 32 and a 32-byte text field, 33 in all.
  EXPECT_EQ(SendRefusal(&JoinerTable[0], "Host is full"), 33);
  EXPECT_EQ(JoinerTable[0].admissionStage, AS_REFUSED);
  // One millisecond past the 2000 a refused joiner is kept. The host closes the connection, and
  // the text must still be readable by the guest afterwards.
  TotalTimeMs += 2001;
  TransportPoll(CollectFrame, IgnoreFrame);
  EXPECT_EQ(JoinerCount, 0);
  bool closed = false;
  std::vector<uint8_t> stream = ReadAvailable(guest, 5000, 1 << 20, &closed);
  EXPECT_TRUE(closed);
  ASSERT_EQ(stream.size(), 33u);
  EXPECT_EQ(stream[0], 32);
  EXPECT_STREQ((const char*)&stream[1], "Host is full");
  // The text fills bytes 1 to 12, so bytes 13 to 32 must be zero and carry no leftover memory to
  // the guest.
  for (size_t k = 1 + strlen("Host is full"); k < 33; ++k) EXPECT_EQ(stream[k], 0);
}

TEST_F(TransportTest, AJoinerThatHangsUpIsFreedAtOnceAndTheLastTakesItsPlace) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysSocket first = Client(port);
  ASSERT_TRUE(PollUntil([] { return JoinerCount == 1; }));
  Client(port);
  Client(port);
  ASSERT_TRUE(PollUntil([] { return JoinerCount == 3; }));
  SysSocket lastSocket = JoinerTable[2].socket;
  SysCloseSocket(first);
  // The socket just closed leaves the list, since the system may give its number to another
  // socket.
  clients.erase(clients.begin());
  ASSERT_TRUE(PollUntil([] { return JoinerCount == 2; }));
  // The gap is filled from the end: of places 0, 1 and 2, the joiner at 2 moves to 0 and place 2
  // is emptied. The order of joiners is therefore not kept, unlike that of peers.
  EXPECT_EQ(JoinerTable[0].socket, lastSocket);
  EXPECT_EQ(JoinerTable[2].socket, SYS_NO_SOCKET);
}

// Admission moves a joiner into the peer table from inside the poll, at the
// frame that completes it; the joiner that takes its place is still served.
void AdmitAtFirstFrame(int joinerIndex, int length, const uint8_t* frame) {
  // The frame arrives without its length byte, so its first byte is the guest's number: guest 2
  // becomes connection 22. The joiner table has changed by the time this returns to the poll.
  TestAdmitJoiner(joinerIndex, 20 + frame[0]);
}

TEST_F(TransportTest, JoinersAdmittedInsideThePollKeepTheirOwnSockets) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysSocket guests[3];
  for (SysSocket& g : guests) ASSERT_NE(g = Client(port), SYS_NO_SOCKET);
  ASSERT_TRUE(PollUntil([] { return JoinerCount == 3; }));
  // First the last one in the table completes its admission, then the first
  // one; the middle one says nothing and keeps its place.
  for (int g : {2, 0}) {
    // A length byte of 1, then the guest's number as the whole frame.
    uint8_t hello[] = {1, (uint8_t)g};
    ASSERT_TRUE(SendAll(guests[g], std::vector<uint8_t>(hello, hello + 2)));
    int admitted = IPClientCount + 1;
    ASSERT_TRUE(PollUntil([admitted] { return IPClientCount == admitted; }, CollectFrame, AdmitAtFirstFrame)) << g;
    EXPECT_EQ(JoinerCount, g == 2 ? 2 : 1) << g;
    // Admitting the joiner at place 0 moves another one into that place. Each joiner still in the
    // table must have kept a socket and a buffer through the move.
    for (int j = 0; j < JoinerCount; ++j) {
      EXPECT_NE(JoinerTable[j].socket, SYS_NO_SOCKET) << g << " " << j;
      EXPECT_NE(JoinerTable[j].receiveBuffer, nullptr) << g << " " << j;
    }
  }
  // Each admitted peer answers on its own guest's connection.
  for (int g : {0, 2}) {
    int i = FindConnectionIndex(20 + g);
    ASSERT_GE(i, 0) << g;
    uint8_t packet[] = {(uint8_t)(50 + g)};
    ASSERT_EQ(SendToConnection(i, packet, 1), 3) << g;
    auto frames = SplitFrames(ReadAvailable(guests[g], 500));
    ASSERT_EQ(frames.size(), 1u) << g;
    EXPECT_EQ(frames[0], (std::vector<uint8_t>{FT_PACKET, (uint8_t)(50 + g)})) << g;
  }
  // The one left waiting is still the middle guest's.
  ASSERT_EQ(JoinerCount, 1);
  uint8_t frame[] = {1, 2};
  // A raw frame gets only the length byte in front, so two bytes become three; SendToConnection
  // would add a type byte as well.
  ASSERT_EQ(SendRawToRecord(&JoinerTable[0], frame, 2), 3);
  EXPECT_EQ(SplitFrames(ReadAvailable(guests[1], 500)).size(), 1u);
}

TEST_F(TransportTest, AnAdmittedGuestThatMakesNoStepIsDropped) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  ASSERT_NE(AdmittedClient(port, 1), SYS_NO_SOCKET);
  SysSocket joiner = AdmittedClient(port, 2);
  ASSERT_NE(joiner, SYS_NO_SOCKET);
  ConnectionCount = 2;  // the new guest's peer is the one past the connections
  // The age of the new guest's peer is counted from here. At exactly 12000 it is still kept, and
  // at 12001 it is dropped together with the joining state.
  IPClientTable[1].timestamp = TotalTimeMs;
  JoinerState = JS_CONNECTING;
  // Two peers are in the table, but the one still joining does not count as live.
  EXPECT_EQ(LiveConnectionCount(), 1);
  TotalTimeMs += 12000;
  TransportPoll(CollectFrame, IgnoreFrame);
  EXPECT_EQ(IPClientCount, 2);
  TotalTimeMs += 1;
  TransportPoll(CollectFrame, IgnoreFrame);
  EXPECT_EQ(IPClientCount, 1);
  EXPECT_EQ(IPClientTable[0].connIndex, 1);
  EXPECT_EQ(JoinerState, JS_NONE);
  bool closed = false;
  ReadAvailable(joiner, 5000, 1 << 20, &closed);
  EXPECT_TRUE(closed);
}

// The guests' frames of every length, sent in pieces of changing sizes.
std::vector<uint8_t> GuestStream(int guest) {
  std::vector<uint8_t> stream;
  // 255 is the most a one-byte length can say, and 0 is left out because a zero length is an
  // error. With the length bytes a stream has 32640 + 255 = 32895 bytes.
  for (int length = 1; length <= 255; ++length) AppendFrame(&stream, PatternFrame(guest, length, length));
  return stream;
}

bool SendInPieces(SysSocket s, const std::vector<uint8_t>& stream, int seed) {
  size_t at = 0;
  for (int k = 0; at < stream.size(); ++k) {
    // Pieces are 1 to 509 bytes long and follow from the seed, so a failing run can be repeated.
    // Seed 1 starts with 38, then 139. Such pieces cut frames at odd places and also join several
    // in one send.
    size_t piece = std::min(stream.size() - at, (size_t)(1 + (seed * 37 + k * 101) % 509));
    if (!SendAll(s, std::vector<uint8_t>(stream.begin() + (long)at, stream.begin() + (long)(at + piece))))
      return false;
    at += piece;
  }
  return true;
}

TEST_F(TransportTest, HostAndTwoGuestsExchangeFramesOfEveryLength) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysSocket guests[2] = {AdmittedClient(port, 1), AdmittedClient(port, 2)};
  ASSERT_NE(guests[0], SYS_NO_SOCKET);
  ASSERT_NE(guests[1], SYS_NO_SOCKET);

  Received().clear();
  ASSERT_TRUE(SendInPieces(guests[0], GuestStream(1), 1));
  ASSERT_TRUE(SendInPieces(guests[1], GuestStream(2), 2));
  // Two guests send 255 frames each.
  ASSERT_TRUE(PollUntil([] { return Received().size() == 510; }));
  // The next length expected from each connection; place 0 is unused. Frames of the two guests may
  // mix, so order is checked for each guest separately.
  int next[3] = {0, 1, 1};
  for (const ReceivedFrame& f : Received()) {
    ASSERT_TRUE(f.index == 1 || f.index == 2);
    int length = next[f.index]++;
    ASSERT_EQ(f.bytes, PatternFrame(f.index, length, length));
  }

  // And back: packets (type 1) and raw frames of every length to each guest.
  for (int g = 0; g < 2; ++g) {
    for (int length = 1; length <= 255; ++length) {
      std::vector<uint8_t> frame = PatternFrame(10 + g, length, length);
      // The type byte counts towards the length, so 254 bytes is the longest packet. The 255-byte
      // frame has to go raw, and costs 256 bytes with its length.
      int sent = length < 255 ? SendToConnection(g, frame.data(), length) : SendRawFrame(g, frame.data(), length);
      ASSERT_EQ(sent, length < 255 ? length + 2 : 256);
    }
  }
  for (int g = 0; g < 2; ++g) {
    std::vector<uint8_t> stream = ReadAvailable(guests[g], 500);
    std::vector<uint8_t> rest;
    auto frames = SplitFrames(stream, &rest);
    ASSERT_EQ(frames.size(), 255u);
    EXPECT_TRUE(rest.empty());
    for (int length = 1; length < 255; ++length) {
      std::vector<uint8_t> expected = {FT_PACKET};
      std::vector<uint8_t> packet = PatternFrame(10 + g, length, length);
      expected.insert(expected.end(), packet.begin(), packet.end());
      // Lengths start at 1 and frames at 0, so the packet of length n is frame n - 1, with its
      // type byte in front.
      ASSERT_EQ(frames[(size_t)length - 1], expected);
    }
    // The last frame was sent raw, so it comes back without a type byte added.
    EXPECT_EQ(frames[254], PatternFrame(10 + g, 255, 255));
  }
}

TEST_F(TransportTest, AZeroLengthClosesAndFlagsOnlyItsSender) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysSocket bad = AdmittedClient(port, 1);
  SysSocket good = AdmittedClient(port, 2);
  ASSERT_NE(bad, SYS_NO_SOCKET);
  ASSERT_NE(good, SYS_NO_SOCKET);
  std::vector<uint8_t> badStream, goodStream;
  AppendFrame(&badStream, PatternFrame(1, 0, 3));
  // The zero stands between two good frames. The first must still be delivered, while the one
  // after it must be lost with the connection.
  badStream.push_back(0);
  AppendFrame(&badStream, PatternFrame(1, 1, 3));
  AppendFrame(&goodStream, PatternFrame(2, 0, 3));
  Received().clear();
  ASSERT_TRUE(SendAll(bad, badStream));
  ASSERT_TRUE(SendAll(good, goodStream));
  // Two frames in all, one from each guest. A third would mean that reading went on past the zero
  // length.
  ASSERT_TRUE(PollUntil([] { return IPClientTable[0].fatalError && Received().size() == 2; }));
  for (const ReceivedFrame& f : Received()) EXPECT_EQ(f.bytes, PatternFrame(f.index, 0, 3));
  EXPECT_EQ(IPClientTable[0].socket, SYS_NO_SOCKET);
  EXPECT_EQ(IPClientTable[0].receiveBuffer, nullptr);
  EXPECT_EQ(IPClientTable[0].trafficFlag, 0);
  EXPECT_EQ(IPClientTable[1].fatalError, 0);
  EXPECT_NE(IPClientTable[1].socket, SYS_NO_SOCKET);
  // Nothing more goes to the failed peer; it stays until every machine
  // removes its connection at one frame.
  uint8_t packet[] = {5};
  EXPECT_EQ(SendToConnection(0, packet, 1), 0);
  EXPECT_EQ(IPClientCount, 2);
  ConnectionCount = 3;
  GameConnections[1].id = 11;
  GameConnections[2].id = 12;
  // Upkeep only marks the failed peer's connection as leaving. The peer count falls from 2 to 1 in
  // the frame step, once the remove packet is carried out.
  ConnectionUpkeep();
  EXPECT_EQ(IPClientCount, 2);
  EXPECT_TRUE(GameConnections[1].leaving);
  CompleteSend();           // the remove packet goes into this frame
  MultiplayerFrameStep();
  ASSERT_EQ(IPClientCount, 1);
  EXPECT_EQ(ConnectionCount, 2);
  EXPECT_EQ(IPClientTable[0].connIndex, 1);   // connection 2 moved into place 1
  // Place 0 refused this packet while it held the failed peer; it now belongs to the good one and
  // sends again.
  EXPECT_EQ(SendToConnection(0, packet, 1), 3);
  bool closed = false;
  ReadAvailable(bad, 5000, 1 << 20, &closed);
  EXPECT_TRUE(closed);
}

TEST_F(TransportTest, APeersLastFramesCountBeforeItsClose) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysSocket guest = AdmittedClient(port, 1);
  ASSERT_NE(guest, SYS_NO_SOCKET);
  std::vector<uint8_t> stream;
  // Forty frames of 201 bytes each, 8040 in all.
  for (int n = 0; n < 40; ++n) AppendFrame(&stream, PatternFrame(1, n, 200));
  Received().clear();
  ASSERT_TRUE(SendAll(guest, stream));
  // The guest closes before the host polls again, so the data and the end of the connection can be
  // waiting together. The host must deliver the data before it acts on the end.
  SysCloseSocket(guest);
  clients.clear();
  ASSERT_TRUE(PollUntil([] { return IPClientTable[0].fatalError != 0; }));
  ASSERT_EQ(Received().size(), 40u);
  for (int n = 0; n < 40; ++n) EXPECT_EQ(Received()[(size_t)n].bytes, PatternFrame(1, n, 200));
}

// Closes the peer of the connection whose frame it gets, at its first frame.
void CloseSenderAtFirstFrame(int index, int length, const uint8_t* frame) {
  // The frame is recorded before the close, because closing the peer takes its receive buffer
  // away.
  CollectFrame(index, length, frame);
  int i = FindConnectionIndex(index);
  if (i >= 0) ClosePeer(&IPClientTable[i], 0);
}

TEST_F(TransportTest, AHandlerClosingItsOwnPeerStopsCleanly) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysSocket guest = AdmittedClient(port, 1);
  ASSERT_NE(guest, SYS_NO_SOCKET);
  std::vector<uint8_t> stream;
  for (int n = 0; n < 5; ++n) AppendFrame(&stream, PatternFrame(1, n, 50));
  Received().clear();
  ASSERT_TRUE(SendAll(guest, stream));
  ASSERT_TRUE(PollUntil([] { return IPClientTable[0].socket == SYS_NO_SOCKET; }, CloseSenderAtFirstFrame));
  // Five frames were sent, but the handler closed the peer during the first. The poll has to
  // notice this on return and leave the other four undelivered.
  EXPECT_EQ(Received().size(), 1u);
  EXPECT_EQ(CountMessages("OK : Avoiding buffer crash"), 1);
  EXPECT_EQ(IPClientTable[0].receiveBuffer, nullptr);
  EXPECT_EQ(CurrentReceiveBuffer, nullptr);
}

TEST_F(TransportTest, AWouldBlockQueuesInOrderAndAPartialFrameIsNeverCut) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysSocket guest = AdmittedClient(port, 1);
  ASSERT_NE(guest, SYS_NO_SOCKET);
  IPClientInfo* record = &IPClientTable[0];

  // The socket takes one frame and part of the next, then nothing.
  SysLimitSocketSends(record->socket, 256 + 40);
  std::vector<std::vector<uint8_t>> sent;
  for (int n = 0; n < 6; ++n) sent.push_back(PatternFrame(1, n, 254));
  EXPECT_EQ(SendToConnection(0, sent[0].data(), 254), 256);
  // The return value counts only what the socket took. The other 216 bytes wait as one queue
  // entry.
  EXPECT_EQ(SendToConnection(0, sent[1].data(), 254), 40);
  EXPECT_EQ(SendQueueLength(record), 1);
  EXPECT_EQ(CountMessages("NETWORK ERROR : WOULDBLOCK"), 0);  // taking part is no error

  // A position frame finds the queue stuck: it is dropped, never queued.
  uint8_t position[68] = {};
  EXPECT_EQ(SendToConnectionType3(0, position, sizeof position), 0);
  EXPECT_EQ(SendQueueLength(record), 1);
  // Three more packets join the cut one, which makes four entries. They may not pass it, or their
  // bytes would land inside its frame.
  for (int n = 2; n < 5; ++n) EXPECT_EQ(SendToConnection(0, sent[(size_t)n].data(), 254), 0);
  EXPECT_EQ(SendQueueLength(record), 4);
  // The error is named once for the peer, however often it comes.
  EXPECT_EQ(CountMessages("NETWORK ERROR : WOULDBLOCK"), 1);
  EXPECT_EQ(record->fatalError, 0);

  // Room again: the queue goes first, whole and in order, then the new frame.
  SysLimitSocketSends(record->socket, -1);
  // The result is 256 for the new frame alone, although the waiting bytes went out before it in
  // the same call.
  EXPECT_EQ(SendToConnection(0, sent[5].data(), 254), 256);
  EXPECT_EQ(SendQueueLength(record), 0);
  const MessageLine* cleared = FindMessage("Cleared emergency packets");
  ASSERT_NE(cleared, nullptr);
  EXPECT_EQ(cleared->colour, &BlinkColourGreen);

  std::vector<uint8_t> rest;
  auto frames = SplitFrames(ReadAvailable(guest, 500), &rest);
  EXPECT_TRUE(rest.empty());
  // Six frames and no more: the position frame that met the stuck queue never reached the guest.
  ASSERT_EQ(frames.size(), sent.size());
  for (size_t k = 0; k < frames.size(); ++k) {
    EXPECT_EQ(frames[k][0], FT_PACKET) << k;
    EXPECT_EQ(std::vector<uint8_t>(frames[k].begin() + 1, frames[k].end()), sent[k]) << k;
  }
}

TEST_F(TransportTest, APositionFrameCutBySendIsFinishedFirst) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysSocket guest = AdmittedClient(port, 1);
  ASSERT_NE(guest, SYS_NO_SOCKET);
  SysSocket peer = IPClientTable[0].socket;
  uint8_t positions[204];
  for (int k = 0; k < 204; ++k) positions[k] = (uint8_t)k;
  SysLimitSocketSends(peer, 100);
  // The frame is 206 bytes long and 100 of them are gone. A position frame may be dropped before
  // it starts, but once begun its rest must be queued, or the guest would take the next frame's
  // bytes for its end.
  EXPECT_EQ(SendToConnectionType3(0, positions, 204), 100);
  EXPECT_EQ(SendQueueLength(&IPClientTable[0]), 1);
  SysLimitSocketSends(peer, -1);
  uint8_t packet[] = {7, 7};
  EXPECT_EQ(SendToConnection(0, packet, 2), 4);
  auto frames = SplitFrames(ReadAvailable(guest, 500));
  ASSERT_EQ(frames.size(), 2u);
  // 204 bytes and the type byte; the last byte is therefore at 204 and holds 203.
  EXPECT_EQ(frames[0].size(), 205u);
  EXPECT_EQ(frames[0][0], FT_POSITIONS);
  EXPECT_EQ(frames[0][204], 203);
  EXPECT_EQ(frames[1], (std::vector<uint8_t>{FT_PACKET, 7, 7}));
}

TEST_F(TransportTest, APeerThatStopsReadingIsClosedWhenItsQueueIsFull) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysSocket guest = AdmittedClient(port, 1, 2048);
  ASSERT_NE(guest, SYS_NO_SOCKET);
  IPClientInfo* record = &IPClientTable[0];
  // A small buffer on the host's side makes the sends block after fewer frames.
  SysSetSocketBuffers(record->socket, 4096, 0);

  int sentFrames = 0;
  int queueMax = 0;
  for (int n = 0; n < 100000 && !record->fatalError; ++n) {
    std::vector<uint8_t> packet = PatternFrame(1, n, 250);
    // The packet's number goes into its first two bytes, low byte first: 258 is stored as 2, 1.
    // The guest's side can then check the order.
    packet[0] = (uint8_t)n;
    packet[1] = (uint8_t)(n >> 8);
    SendToConnection(0, packet.data(), 250);
    queueMax = std::max(queueMax, SendQueueLength(record));
    ++sentFrames;
  }
  ASSERT_EQ(record->fatalError, 1);
  EXPECT_EQ(record->socket, SYS_NO_SOCKET);
  EXPECT_EQ(record->trafficFlag, 0);
  // The 65th waiting frame closed it; the queue stays until the peer is removed.
  EXPECT_EQ(SendQueueLength(record), SEND_QUEUE_LIMIT + 1);
  EXPECT_EQ(CountMessages("NETWORK ERROR : WOULDBLOCK"), 1);

  // What reached the guest is whole frames in order (the connection may end
  // inside the frame it was closed in).
  std::vector<uint8_t> rest;
  bool closed = false;
  auto frames = SplitFrames(ReadAvailable(guest, 5000, 1 << 24, &closed), &rest);
  EXPECT_TRUE(closed);
  // A whole frame here is 252 bytes, so what is left over must be less than one.
  EXPECT_LT(rest.size(), 252u);
  ASSERT_GT(frames.size(), 0u);
  // Frames still queued at the close cannot have arrived whole. If 100 were sent, at most 36 may
  // be found.
  EXPECT_LE((int)frames.size(), sentFrames - SEND_QUEUE_LIMIT);
  for (size_t k = 0; k < frames.size(); ++k) {
    ASSERT_EQ(frames[k].size(), 251u);
    ASSERT_EQ(frames[k][0], FT_PACKET);
    // The number sits behind the type byte. Only 16 bits of it were sent, so the index is cut to
    // the same width.
    ASSERT_EQ(frames[k][1] | (frames[k][2] << 8), (int)(k & 0xFFFF));
  }
  RemovePeer(0);
  EXPECT_EQ(IPClientCount, 0);
}

TEST_F(TransportTest, ADeadPeerIsAFatalErrorNotAQueue) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysSocket guest = AdmittedClient(port, 1);
  ASSERT_NE(guest, SYS_NO_SOCKET);
  // The guest drops the connection hard (a reset, not a goodbye).
  struct linger hard = {1, 0};
  // Linger switched on with a time of zero makes the close send a reset. It has to be set before
  // the close.
  setsockopt(guest, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  SysCloseSocket(guest);
  clients.clear();
  uint8_t packet[] = {1, 2, 3};
  // The first sends may still succeed until the host's system has seen the reset, so sending is
  // repeated until the error shows.
  for (int n = 0; n < 1000 && !IPClientTable[0].fatalError; ++n) {
    SendToConnection(0, packet, 3);
    SysSleep(1);
  }
  EXPECT_EQ(IPClientTable[0].fatalError, 1);
  EXPECT_EQ(SendQueueLength(&IPClientTable[0]), 1);
  EXPECT_EQ(CountMessages("NETWORK FATAL : CONNRESET"), 1);
  EXPECT_EQ(FindMessage("NETWORK FATAL : CONNRESET")->colour, &ColourPaleRed);
}

TEST(SocketErrors, ErrnoValuesGetTheirNamesAndWeight) {
  // Several errno values can share a name: EPIPE counts as CONNRESET and EBADF as NOTSOCK. Those
  // without a name here, such as ECONNREFUSED, give UNKNOWN and are not fatal.
  struct Case {
    int errnoValue;
    const char* name;
    int fatal;
  } cases[] = {
      {EAGAIN, "WOULDBLOCK", 0},   {EWOULDBLOCK, "WOULDBLOCK", 0}, {ENOBUFS, "NOBUFS", 0},
      {EINTR, "INTR", 0},          {EINPROGRESS, "INPROGRESS", 0}, {EHOSTUNREACH, "HOSTUNREACH", 0},
      {ECONNRESET, "CONNRESET", 1}, {EPIPE, "CONNRESET", 1},        {ECONNABORTED, "CONNABORTED", 1},
      {ENOTCONN, "NOTCONN", 1},    {ETIMEDOUT, "TIMEDOUT", 1},     {ENETDOWN, "NETDOWN", 1},
      {ENETRESET, "NETRESET", 1},  {EBADF, "NOTSOCK", 1},          {ENOTSOCK, "NOTSOCK", 1},
      {EMSGSIZE, "MSGSIZE", 1},    {EINVAL, "INVAL", 1},           {EFAULT, "FAULT", 1},
      {EACCES, "ACCES", 1},        {EOPNOTSUPP, "OPNOTSUPP", 1},   {ESHUTDOWN, "SHUTDOWN", 1},
      {ECONNREFUSED, "UNKNOWN", 0}, {ENOENT, "UNKNOWN", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errnoValue);
    int code = SysSocketErrorFromErrno(c.errnoValue);
    EXPECT_STREQ(SocketErrorName(code), c.name);
    EXPECT_EQ(SocketErrorIsFatal(code), c.fatal);
  }
  // The codes are the Winsock numbers, whatever errno values the platform uses.
  EXPECT_EQ(SysSocketErrorFromErrno(EAGAIN), 10035);
  EXPECT_EQ(SysSocketErrorFromErrno(ECONNRESET), 10054);
  EXPECT_EQ(SysSocketErrorFromErrno(ENOBUFS), 10055);
}

TEST(SocketErrors, ReportsNameEachNewErrorOncePerPeer) {
  TempFolder folder;
  // The last error shown is remembered here between the calls, one such slot for each peer. Only
  // the latest is kept, so WOULDBLOCK is shown again after NOBUFS has come between.
  int slot = 0;
  // The steps share the slot and must run in this order. With quiet set, CONNRESET is worded as an
  // ERROR and returns 0, but a send of no bytes still returns 1 and only loses its "FATAL ERROR"
  // wording and its blinking colour.
  struct Step {
    int result;
    int code;
    int quiet;
    int fatal;
    const char* line;  // null: nothing shown
    const Colour* colour;
  } steps[] = {
      {-1, SOCKERR_WOULDBLOCK, 0, 0, "NETWORK ERROR : WOULDBLOCK", &ColourPaleRed},
      {-1, SOCKERR_WOULDBLOCK, 0, 0, nullptr, nullptr},
      {-1, SOCKERR_NOBUFS, 0, 0, "NETWORK ERROR : NOBUFS", &ColourPaleRed},
      {-1, SOCKERR_WOULDBLOCK, 0, 0, "NETWORK ERROR : WOULDBLOCK", &ColourPaleRed},
      {-1, 12345, 0, 0, "NETWORK ERROR : UNKNOWN", &ColourPaleRed},
      {-1, SOCKERR_CONNRESET, 0, 1, "NETWORK FATAL : CONNRESET", &ColourPaleRed},
      {-1, SOCKERR_CONNRESET, 1, 0, "NETWORK ERROR : CONNRESET", &ColourPaleRed},
      {0, SOCKERR_NONE, 0, 1, "FATAL ERROR : NO BYTES SENT", &BlinkColourRed},
      {0, SOCKERR_NONE, 1, 1, "NO BYTES SENT", &ColourPaleRed},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.code);
    int before = 0;
    for (const MessageLine& l : CurrentLines) before += l.text[0] != 0;
    // ReportSocketError is not given the code; it takes the socket error set last, so this has to
    // come first.
    SysSetSocketError(s.code);
    EXPECT_EQ(ReportSocketError(s.result, &slot, s.quiet), s.fatal);
    int after = 0;
    for (const MessageLine& l : CurrentLines) after += l.text[0] != 0;
    if (!s.line) {
      EXPECT_EQ(after, before);
      continue;
    }
    ASSERT_EQ(after, before + 1);
    // Lines fill from the front, so with three shown the newest is at index 2.
    EXPECT_STREQ(CurrentLines[after - 1].text, s.line);
    EXPECT_EQ(CurrentLines[after - 1].colour, s.colour);
  }
}

TEST_F(TransportTest, PeersAreFoundByConnectionAndRemovedInOrder) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  for (int c = 1; c <= 3; ++c) ASSERT_NE(AdmittedClient(port, c), SYS_NO_SOCKET);
  // Connections 1, 2 and 3 were admitted in turn, so connection 2 has the peer at index 1. An
  // unknown connection gives -1 and a message.
  EXPECT_EQ(FindConnectionIndex(2), 1);
  EXPECT_EQ(FindConnectionIndex(9), -1);
  const MessageLine* line = FindMessage("Could not find connection 9's client info");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->colour, &ColourPaleRed);

  // The peers behind the gap move down and keep their order: connection 3 goes from place 2 to
  // place 1, and place 2 is emptied.
  RemovePeerOfConnection(2);
  ASSERT_EQ(IPClientCount, 2);
  EXPECT_EQ(IPClientTable[0].connIndex, 1);
  EXPECT_EQ(IPClientTable[1].connIndex, 3);
  EXPECT_EQ(IPClientTable[2].socket, SYS_NO_SOCKET);
  // The number of peers left is written to the whole array of connections, not only to those in
  // use.
  for (const GameConnection& c : GameConnections) EXPECT_EQ(c.NumToFoward, 2);
  // The moved peer still works.
  uint8_t packet[] = {42};
  // Index 1 now leads to connection 3, whose socket must have moved along with its record.
  EXPECT_EQ(SendToConnection(1, packet, 1), 3);
  EXPECT_EQ(LiveConnectionCount(), 2);
}

TEST_F(TransportTest, ShutdownClosesPeersAndJoinersAlike) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysSocket peer = AdmittedClient(port, 1);
  SysSocket joiner = Client(port);
  ASSERT_TRUE(PollUntil([] { return JoinerCount == 1; }));
  // The state is set by hand so that the shutdown has something to put back.
  JoinerState = JS_WAIT_UDP;
  ShutdownNetwork();
  EXPECT_EQ(TransportInitialised, 0);
  EXPECT_EQ(ListenSocket, SYS_NO_SOCKET);
  EXPECT_EQ(UdpSocket, SYS_NO_SOCKET);
  EXPECT_EQ(JoinerCount, 0);
  EXPECT_EQ(JoinerState, JS_NONE);
  EXPECT_EQ(IPClientTable[0].receiveBuffer, nullptr);
  // Both guests must see the end of their connection, the admitted one and the one still waiting.
  for (SysSocket s : {peer, joiner}) {
    bool closed = false;
    ReadAvailable(s, 5000, 1 << 20, &closed);
    EXPECT_TRUE(closed);
  }
}

}  // namespace
