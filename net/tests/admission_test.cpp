// Guest admission over loopback: a test guest writes and reads the frames by
// byte offsets with its own code, against a host running the transport.
#include "net/admission.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/messages.h"
#include "core/texts.h"
#include "net/bans.h"
#include "net/connection.h"
#include "net/mpframe.h"
#include "net/newguest.h"
#include "net/packetbundle.h"
#include "net/passwordhash.h"
#include "net/positions.h"
#include "net/session.h"
#include "net/tests/dispatchtest.h"
#include "net/tests/nettest.h"
#include "net/transport.h"
#include "platform/sockets.h"
#include "state/gamestate.h"
#include "state/racesettings.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void Put16(Bytes* b, uint16_t v) {
  b->push_back((uint8_t)v);
  b->push_back((uint8_t)(v >> 8));
}
void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back((uint8_t)(v >> (8 * i)));
}
uint32_t U32(const Bytes& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
Bytes Text(const char* text, size_t size) {
  Bytes b(size, 0);
  memcpy(b.data(), text, strlen(text));
  return b;
}

// A handshake as a guest writes it: 12 bytes, 20 with the account fields,
// 52 with a user name, seed and hash.
Bytes Handshake(int kind, uint32_t value, int length, uint32_t userId = 0, const char* name = "Guest") {
  Bytes h = {2, 5, 'P', 5, 29, (uint8_t)kind};
  Put16(&h, 20014);
  Put32(&h, value);
  if (length == 20) {
    Put32(&h, userId);
    Put16(&h, 7);
    Put16(&h, 9);
  } else if (length == 52) {
    Bytes n = Text(name, 24);
    h.insert(h.end(), n.begin(), n.end());
    h.resize(46, 0);
    Put16(&h, 0x1234);
    Put32(&h, 0);
  }
  return h;
}

// The guest's own data check: the CRC-32 of a copy of each of the first
// three built-in blocks with the proof value in its first four bytes.
Bytes DataCheck(uint32_t proof) {
  Bytes reply;
  for (int type = 0; type < 3; ++type) {
    const uint8_t* block = nullptr;
    uint32_t size = 0;
    GetCarDefinitionBlock(type, &block, &size);
    Bytes copy(block, block + size);
    for (int b = 0; b < 4; ++b) copy[(size_t)b] = (uint8_t)(proof >> (8 * b));
    Put32(&reply, Crc32(copy.data(), (int)size));
  }
  Put32(&reply, 0);
  return reply;
}

struct Guest {
  SysSocket tcp = SYS_NO_SOCKET;
  SysSocket udp = SYS_NO_SOCKET;
  Bytes in;
  bool closed = false;
};

class AdmissionTest : public NetTest {
 protected:
  void SetUp() override {
    ResetMessageLines();
    DispatchTest::StartSession(0, GAME_RACING, true);
    ClearBans();
    ClearMasterAuthorisations();
    Config.maxConns = 8;
    Config.connToMaster = 0;
    Config.mpRules = 0x7;
    Config.mpFlags = 0x21;
    memset(Config.gamePass, 0, sizeof Config.gamePass);
    memset(Config.gameAdmin, 0, sizeof Config.gameAdmin);
    memset(Config.gameName, 0, sizeof Config.gameName);
    strcpy(Config.gameName, "Loopback host");
    port = StartTestHost();
    ASSERT_NE(port, 0);
  }
  void TearDown() override {
    for (SysSocket s : udps) SysCloseSocket(s);
    NetTest::TearDown();
    DispatchTest::EndSession();
    ClearBans();
  }

  void Poll() {
    TransportPoll(FrameReceived, JoinerFrameReceived);
    PollUdpPositions();
  }
  // Polls until the condition holds, for a while.
  bool PollFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000; ++i) {
      Poll();
      if (condition()) return true;
      SysSleep(1);
    }
    return false;
  }

  // A guest connected from an address of the loopback net, accepted by the host.
  Guest Connect(uint32_t from = SYS_ADDRESS_LOOPBACK) {
    Guest g;
    g.tcp = SysOpenTcpSocket();
    SysSocketAddress local = SysMakeAddress(from, 0);
    SysSocketAddress host = SysMakeAddress(SYS_ADDRESS_LOOPBACK, port);
    EXPECT_EQ(SysBindSocket(g.tcp, &local), 0);
    EXPECT_EQ(SysConnectSocket(g.tcp, &host), 0);
    clients.push_back(g.tcp);
    int before = JoinerCount;
    for (int i = 0; i < 5000 && JoinerCount == before; ++i) {
      Poll();
      SysSleep(1);
    }
    EXPECT_EQ(JoinerCount, before + 1);
    return g;
  }
  void Send(Guest& g, const Bytes& frame) {
    Bytes framed = {(uint8_t)frame.size()};
    framed.insert(framed.end(), frame.begin(), frame.end());
    ASSERT_TRUE(SendAll(g.tcp, framed));
  }
  // Reads what arrived; false once the host closed the connection.
  bool Read(Guest& g) {
    if (g.closed) return false;
    while (SysWaitSocket(g.tcp, 0, 0) == 1) {
      uint8_t buffer[4096];
      int n = SysReceive(g.tcp, buffer, sizeof buffer);
      if (n <= 0) {
        g.closed = true;
        return false;
      }
      g.in.insert(g.in.end(), buffer, buffer + n);
    }
    return true;
  }
  // The next whole frame from the host, polling it meanwhile; empty when
  // none comes or the connection closed first.
  Bytes Next(Guest& g, int tries = 3000) {
    for (int i = 0; i < tries; ++i) {
      if (!g.in.empty() && g.in.size() >= 1u + g.in[0]) {
        Bytes frame(g.in.begin() + 1, g.in.begin() + 1 + g.in[0]);
        g.in.erase(g.in.begin(), g.in.begin() + 1 + frame.size());
        return frame;
      }
      Poll();
      if (!Read(g)) return {};
      SysSleep(1);
    }
    return {};
  }
  // Polls until the host closed the connection (true), for a while.
  bool ClosedByHost(Guest& g, int tries = 1000) {
    for (int i = 0; i < tries; ++i) {
      Poll();
      if (!Read(g)) return true;
      SysSleep(1);
    }
    return false;
  }
  std::string Refusal(Guest& g) {
    Bytes f = Next(g);
    if (f.size() != 32 || f[31] != 0) return "";
    return std::string((const char*)f.data());
  }
  // The refusal came; the connection stays 2000 ms (of the host's clock)
  // and closes after.
  void ExpectCloseAfterRefusal(Guest& g) {
    TotalTimeMs += 1500;
    EXPECT_FALSE(ClosedByHost(g, 50));
    TotalTimeMs += 600;
    EXPECT_TRUE(ClosedByHost(g));
  }
  // The guest's UDP socket, on an address of the loopback net.
  SysSocket Udp(uint32_t from = SYS_ADDRESS_LOOPBACK) {
    SysSocket s = SysOpenUdpSocket();
    SysSocketAddress local = SysMakeAddress(from, 0);
    EXPECT_EQ(SysBindSocket(s, &local), 0);
    udps.push_back(s);
    return s;
  }
  void UdpHello(SysSocket s) {
    const uint8_t hello[4] = {'Z', 'V', 'R', 0};
    SysSocketAddress host = SysMakeAddress(SYS_ADDRESS_LOOPBACK, port);
    ASSERT_EQ(SysSendTo(s, hello, 4, &host), 4);
  }
  Bytes UdpReply(SysSocket s) {
    for (int i = 0; i < 2000; ++i) {
      Poll();
      if (SysWaitSocket(s, 0, 1) == 1) {
        uint8_t bytes[64];
        SysSocketAddress from;
        int n = SysReceiveFrom(s, bytes, sizeof bytes, &from);
        return Bytes(bytes, bytes + (n > 0 ? n : 0));
      }
    }
    return {};
  }
  // Kind 3 without a password up to the join OK.
  void ToJoinOk(Guest& g) {
    Send(g, Handshake(3, 0, 20));
    ASSERT_EQ(Next(g).size(), 44u);
    Send(g, Handshake(0, 0, 20));
    ASSERT_EQ(Next(g), Bytes({0, 0}));
  }
  // The whole admission into the peer table.
  void Admit(Guest& g) {
    ToJoinOk(g);
    g.udp = Udp();
    UdpHello(g.udp);
    Bytes scrutineering = Next(g);
    ASSERT_EQ(scrutineering.size(), 16u);
    ASSERT_EQ(UdpReply(g.udp), Bytes({'Z', 'V', 'R', 0}));
    Send(g, DataCheck(U32(scrutineering, 12)));
    ASSERT_TRUE(PollFor([] { return JoinerState == JS_CONNECTING; }));
  }
  // The packets of the host's bundle so far.
  std::vector<Bytes> BundlePackets() {
    std::vector<Bytes> packets;
    for (int at = BUNDLE_HEADER_BYTES; at < PacketBundle[0]; at += 1 + PacketBundle[at])
      packets.emplace_back(PacketBundle + at + 1, PacketBundle + at + 1 + PacketBundle[at]);
    return packets;
  }
  // The host applies its own bundle at its frame, as every machine does.
  void ApplyBundle() {
    int n = PacketBundle[0] - BUNDLE_HEADER_BYTES;
    Bytes entry(PacketBundle + BUNDLE_HEADER_BYTES, PacketBundle + BUNDLE_HEADER_BYTES + n);
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    DispatchTest::Dispatch(0, entry);
  }
  int port = 0;
  std::vector<SysSocket> udps;
};

// Kind 3 through the password request, the answer, the track info, the OK,
// the UDP hello, the scrutineering and the data check into the peer table.
TEST_F(AdmissionTest, AGuestWithThePasswordReachesThePeerTable) {
  CurrentWorld = new World();
  strcpy(Config.gamePass, "letmein");
  TotalTimeMs = 0x12345;
  Guest g = Connect();
  Send(g, Handshake(3, 0, 20));
  Bytes request = Next(g);
  ASSERT_EQ(request.size(), 4u);
  uint32_t value = U32(request, 0);
  EXPECT_EQ(value & 1, 1u);                // a game password is needed
  EXPECT_EQ(value & 0xFFFE, 0x2344u);      // the host's clock, bit 0 clear
  EXPECT_EQ(JoinerTable[0].passwordStage, 1);

  Send(g, Handshake(3, PasswordHash(value, 4, "letmein"), 20));
  Bytes track = Next(g);
  ASSERT_EQ(track.size(), 44u);
  Bytes expected = {0, 1, 0, 0};
  Put32(&expected, 0);
  Put32(&expected, 0);
  Bytes name = Text("Elmsworth", 32);
  expected.insert(expected.end(), name.begin(), name.end());
  EXPECT_EQ(track, expected);
  EXPECT_EQ(JoinerTable[0].administrator, 0);

  Send(g, Handshake(0, 0, 20));
  EXPECT_EQ(Next(g), Bytes({0, 0}));
  EXPECT_EQ(JoinerState, JS_WAIT_UDP);

  g.udp = Udp();
  UdpHello(g.udp);
  Bytes scrutineering = Next(g);
  ASSERT_EQ(scrutineering.size(), 16u);
  EXPECT_EQ(U32(scrutineering, 0), 0x7u);
  EXPECT_EQ(U32(scrutineering, 4), 0x21u);
  EXPECT_EQ(U32(scrutineering, 8), 0u);
  EXPECT_EQ(U32(scrutineering, 12) & 0xFFFF, 0x2345u);
  EXPECT_EQ(UdpReply(g.udp), Bytes({'Z', 'V', 'R', 0}));

  Send(g, DataCheck(U32(scrutineering, 12)));
  EXPECT_EQ(UdpReply(g.udp), Bytes({'Z', 'V', 'R', 0}));
  ASSERT_EQ(IPClientCount, 1);
  EXPECT_EQ(JoinerCount, 0);
  EXPECT_EQ(JoinerState, JS_CONNECTING);
  EXPECT_EQ(IPClientTable[0].connIndex, ConnectionCount);
  EXPECT_EQ(IPClientTable[0].udpAddress.address, SYS_ADDRESS_LOOPBACK);
  EXPECT_EQ(BundlePackets(), std::vector<Bytes>({Bytes{32, 0, 0, 0, 0, 0, 0, 0}}));
  EXPECT_FALSE(ClosedByHost(g, 50));
  delete CurrentWorld;
  CurrentWorld = nullptr;
}

TEST_F(AdmissionTest, PasswordsDecideWhoPassesAndWhoLeads) {
  struct Case {
    const char* admin;
    const char* game;
    const char* answer;     // null: the answer is 0 after the request
    const char* refusal;    // null: the track info comes
    int administrator;
  } cases[] = {
      {"boss", "pw", "pw", nullptr, 0},
      {"boss", "pw", "boss", nullptr, 1},   // the administrator passes whatever the game password
      {"boss", "pw", "nope", "Wrong password", 0},
      {"boss", "", "nope", nullptr, 0},     // no game password: a guest, not an administrator
      {"boss", "", "", nullptr, 0},         // nor one who gave no password at all (its answer is 0)
      {"", "pw", "pw", nullptr, 0},         // an empty administrator password makes nobody one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.admin) + "/" + c.game + "/" + c.answer);
    strcpy(Config.gameAdmin, c.admin);
    strcpy(Config.gamePass, c.game);
    Guest g = Connect();
    Send(g, Handshake(3, 0, 20));
    Bytes request = Next(g);
    ASSERT_EQ(request.size(), 4u);
    EXPECT_EQ(request[0] & 1, c.game[0] ? 1 : 0);
    Send(g, Handshake(3, PasswordHash(U32(request, 0), 4, c.answer), 20));
    if (c.refusal) {
      EXPECT_EQ(Refusal(g), c.refusal);
      ExpectCloseAfterRefusal(g);
    } else {
      EXPECT_EQ(Next(g).size(), 44u);
      ASSERT_EQ(JoinerCount, 1);
      EXPECT_EQ(JoinerTable[0].administrator, c.administrator);
      SysCloseSocket(g.tcp);
      ASSERT_TRUE(PollUntil([] { return JoinerCount == 0; }, FrameReceived, JoinerFrameReceived));
    }
  }
}

TEST_F(AdmissionTest, PasswordStagesCloseAnswersOutOfTurn) {
  // Neither password: the track info follows the handshake at once.
  Guest open = Connect();
  Send(open, Handshake(3, 0, 20));
  EXPECT_EQ(Next(open).size(), 44u);

  strcpy(Config.gamePass, "pw");
  // An answer to a request never made, as one a listener could replay.
  Guest replay = Connect();
  Send(replay, Handshake(3, PasswordHash(0, 4, "pw"), 20));
  EXPECT_TRUE(ClosedByHost(replay));
  // A second request (answer 0 after the first) and a join before the track.
  Guest again = Connect();
  Send(again, Handshake(3, 0, 20));
  ASSERT_EQ(Next(again).size(), 4u);
  Send(again, Handshake(3, 0, 20));
  EXPECT_TRUE(ClosedByHost(again));
  Guest early = Connect();
  Send(early, Handshake(0, 0, 20));
  EXPECT_TRUE(ClosedByHost(early));
  EXPECT_EQ(IPClientCount, 0);
  EXPECT_EQ(JoinerState, JS_NONE);
}

// Each hostile handshake or frame gets its refusal, or a close without a
// word; a refusal comes 2000 ms before the close and the host is unchanged.
TEST_F(AdmissionTest, HostileJoinersAreRefusedOrClosed) {
  struct Row {
    const char* what;
    Bytes frame;
    const char* refusal;  // null: closed without a reply
    uint32_t from = SYS_ADDRESS_LOOPBACK;
  };
  auto changed = [](Bytes b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  Bytes join = Handshake(3, 0, 20);
  Bytes unterminated = Handshake(5, 0, 52, 0, "");
  memset(unterminated.data() + 12, 'A', 24);
  std::vector<Row> rows = {
      {"game byte", changed(join, 0, 3), "Host is a different version"},
      {"second byte", changed(join, 1, 4), "Host is a different version"},
      {"byte 4", changed(join, 4, 28), "Host is ZVR K2 0.5P5"},
      {"game code 20013", changed(join, 6, 0x2D), nullptr},
      {"12-byte join", Handshake(0, 0, 12), "Host is ZVR K2 0.5P5"},
      {"name without terminator", unterminated, nullptr},
      {"log-in from a public address", Handshake(5, 0, 52), nullptr, 0x7F000002},
      {"unknown length", Bytes(13, 2), nullptr},
      {"data check before the UDP stage", DataCheck(0), nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Guest g = Connect(row.from);
    Send(g, row.frame);
    if (row.refusal) {
      EXPECT_EQ(Refusal(g), row.refusal);
      ExpectCloseAfterRefusal(g);
    } else {
      EXPECT_TRUE(ClosedByHost(g));
      EXPECT_TRUE(g.in.empty());
    }
    EXPECT_EQ(IPClientCount, 0);
    EXPECT_EQ(JoinerState, JS_NONE);
    EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
    ClearBans();
    for (int i = 0; i < 100 && JoinerCount; ++i) Poll();
    EXPECT_EQ(JoinerCount, 0);
  }
  // The version word itself is only kept.
  Guest g = Connect();
  Send(g, changed(changed(join, 2, 'Q'), 3, 6));
  EXPECT_EQ(Next(g).size(), 44u);
  EXPECT_EQ(JoinerTable[0].versionWord, 'Q' | 6 << 8);
  // An address in the ban editor's table is no bar to joining: only names
  // are checked.
  {
    BanAddress(SYS_ADDRESS_LOOPBACK, 0);
    Guest banned = Connect();
    Send(banned, join);
    EXPECT_EQ(Next(banned).size(), 44u);
    ClearBans();
  }
}

TEST_F(AdmissionTest, OneGuestAtATimeAndRoomForIt) {
  Guest first = Connect();
  ToJoinOk(first);
  Guest second = Connect();
  Send(second, Handshake(3, 0, 20));
  EXPECT_EQ(Refusal(second), "A player is already connecting");
  ExpectCloseAfterRefusal(second);
  EXPECT_EQ(JoinerState, JS_WAIT_UDP);

  // Host is full: one peer is all "Max Conns " 2 leaves room for.
  SysCloseSocket(first.tcp);
  ASSERT_TRUE(PollUntil([] { return JoinerCount == 0; }, FrameReceived, JoinerFrameReceived));
  EXPECT_EQ(JoinerState, JS_NONE);
  Config.maxConns = 2;
  ASSERT_NE(AdmittedClient(port, 1), SYS_NO_SOCKET);
  for (int k = 0; k < 2; ++k) {
    Guest late = Connect();
    Send(late, Handshake(3, 0, 20));
    EXPECT_EQ(Refusal(late), "Host is full");
  }
}

// "Still alive" keeps a place only for a guest loading the track it was
// sent, and nobody keeps one past the admission limit, whatever it sends.
// A full table is said once.
TEST_F(AdmissionTest, StillAliveHoldsAPlaceOnlyWhileTheTrackLoadsAndNeverPastTheLimit) {
  const Bytes alive = Handshake(4, 0, 12);
  Guest early = Connect();
  for (uint32_t t = 0; t <= JOINER_CONNECTING_TIMEOUT_MS; t += 2000) {
    Send(early, alive);
    TotalTimeMs += 2000;
    for (int i = 0; i < 20; ++i) Poll();
  }
  EXPECT_TRUE(ClosedByHost(early));
  EXPECT_EQ(CountMessages("New guest timed out"), 1);

  Guest loading = Connect();
  const uint32_t accepted = TotalTimeMs;
  Send(loading, Handshake(3, 0, 20));
  ASSERT_EQ(Next(loading).size(), 44u);   // the track info: it loads the track
  while (TotalTimeMs - accepted + 5000 <= JOINER_ADMISSION_LIMIT_MS) {
    TotalTimeMs += 5000;
    Send(loading, alive);
    EXPECT_FALSE(ClosedByHost(loading, 20)) << TotalTimeMs - accepted;
  }
  TotalTimeMs = accepted + JOINER_ADMISSION_LIMIT_MS + 1;
  EXPECT_TRUE(ClosedByHost(loading));
  EXPECT_EQ(CountMessages("Joining guest took too long"), 1);
  for (int i = 0; i < 100 && JoinerCount; ++i) Poll();
  EXPECT_EQ(JoinerCount, 0);

  std::vector<Guest> waiting;
  for (int i = 0; i < MAX_JOINERS; ++i) waiting.push_back(Connect());
  for (int k = 0; k < 2; ++k) {
    SysSocket late = SysOpenTcpSocket();
    clients.push_back(late);
    SysSocketAddress host = SysMakeAddress(SYS_ADDRESS_LOOPBACK, port);
    ASSERT_EQ(SysConnectSocket(late, &host), 0);
    Guest g;
    g.tcp = late;
    EXPECT_TRUE(ClosedByHost(g));
  }
  EXPECT_EQ(JoinerCount, MAX_JOINERS);
  EXPECT_EQ(CountMessages("Too many joiners"), 1);
}

TEST_F(AdmissionTest, TheSessionsStateCanHoldAGuestBack) {
  struct Row {
    const char* refusal;
    std::function<void(bool)> set;
  } rows[] = {
      {"A player is already connecting", [](bool on) { SessionBusy = on; }},
      {"A player is disconnecting", [](bool on) { GameConnections[2].leaving = on; }},
      {"A player is disconnecting", [](bool on) { GameConnections[1].kick = on; }},
      {"Host is loading track", [](bool on) { TrackChangeRunning = on; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.refusal);
    row.set(true);
    Guest g = Connect();
    Send(g, Handshake(3, 0, 20));
    EXPECT_EQ(Refusal(g), row.refusal);
    row.set(false);
    ExpectCloseAfterRefusal(g);
  }
  // An online host takes one log-in per user name.
  Config.connToMaster = 1;
  snprintf(GameConnections[1].userName, sizeof GameConnections[1].userName, "Twice");
  Guest twice = Connect();
  Send(twice, Handshake(5, 0, 52, 0, "TWICE"));
  EXPECT_EQ(Refusal(twice), "No double join to internet host");
}

TEST_F(AdmissionTest, TheMastersApprovalLeadsToThePasswordStage) {
  Config.connToMaster = 1;
  strcpy(Config.gamePass, "pw");
  Guest g = Connect();
  JoinerTable[0].masterRequestId = 9;
  const uint8_t approval[8] = {9, 0, 0, 0, 0x21, 0x43, 0, 0};
  MasterAuthorisationReply(approval);
  EXPECT_EQ(JoinerTable[0].userId, 0x4321u);
  Bytes request = Next(g);
  ASSERT_EQ(request.size(), 4u);
  Send(g, Handshake(3, PasswordHash(U32(request, 0), 4, "pw"), 20));
  EXPECT_EQ(Next(g).size(), 44u);
}

// The master's refusals reach the guest in English, whatever the host's
// language: the guest translates them.
TEST_F(AdmissionTest, TheMastersRefusalsTravelInEnglish) {
  Config.connToMaster = 1;
  struct Row {
    int result;
    TextNumber text;
    const char* refusal;
  } rows[] = {
      {1, TX_3A_USERONLI, "User name is already online"},
      {2, TX_3A_PWNOMTCH, "GAME password does not match"},
      {3, TX_3A_USERNOFD, "Your user name was not found"},
      {9, TX_3A_UNKNWERR, "Unknown error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.refusal);
    Texts[row.text] = "(translated)";
    Guest g = Connect();
    JoinerTable[JoinerCount - 1].masterRequestId = 5;
    const uint8_t reply[8] = {5, (uint8_t)row.result, 0, 0, 0, 0, 0, 0};
    MasterAuthorisationReply(reply);
    EXPECT_EQ(Refusal(g), row.refusal);
    ExpectCloseAfterRefusal(g);
  }
  ResetTranslations();
}

TEST_F(AdmissionTest, AnOnlineHostWantsAnnouncedUsers) {
  Config.connToMaster = 1;
  MasterGuestEntry known = {"Known", 901, {7, 9}};
  ASSERT_EQ(AuthoriseGuest(&known), 0);
  Guest stranger = Connect();
  Send(stranger, Handshake(3, 0, 20, 902));
  EXPECT_EQ(Refusal(stranger), "Unauthorised connection");
  ExpectCloseAfterRefusal(stranger);

  Guest guest = Connect();
  Send(guest, Handshake(3, 0, 20, 901));
  EXPECT_EQ(Next(guest).size(), 44u);
  EXPECT_STREQ(JoinerTable[0].userName, "Known");
  Send(guest, Handshake(0, 0, 20, 901));
  EXPECT_EQ(Next(guest), Bytes({1, 0}));  // the OK carries "Conn To Master "

  // A log-in with the link closed.
  Guest login = Connect();
  Send(login, Handshake(5, 0, 52, 0, "Player"));
  EXPECT_EQ(Refusal(login), "Host has lost master connection");
}

TEST_F(AdmissionTest, TheDataCheckAndTheUdpHelloAreTheGuestsOwn) {
  Guest g = Connect();
  ToJoinOk(g);
  // A hello from another machine is not taken as the guest's.
  SysSocket stranger = Udp(0x7F000002);
  UdpHello(stranger);
  EXPECT_TRUE(Next(g, 300).empty());
  EXPECT_EQ(JoinerTable[0].udpStage, 1);
  g.udp = Udp();
  UdpHello(g.udp);
  Bytes scrutineering = Next(g);
  ASSERT_EQ(scrutineering.size(), 16u);
  // Cars that differ from the host's.
  Bytes words = DataCheck(U32(scrutineering, 12) ^ 1);
  Send(g, words);
  EXPECT_EQ(Refusal(g), "Cars don't match host cars");
  EXPECT_EQ(IPClientCount, 0);
  ExpectCloseAfterRefusal(g);
  EXPECT_EQ(JoinerState, JS_NONE);
}

// A host whose track was refused has none: its track frame names no track,
// and the guest says so (instead of waiting for player info in vain).
TEST_F(AdmissionTest, AHostWithoutATrackSendsAnEmptyTrackName) {
  ASSERT_EQ(CurrentWorld, nullptr);
  Guest g = Connect();
  Send(g, Handshake(3, 0, 20));
  Bytes track = Next(g);
  ASSERT_EQ(track.size(), 44u);
  EXPECT_EQ(Bytes(track.begin() + 12, track.end()), Bytes(32, 0));
}

// After admission: packet 32 brings the guest list, the start info follows
// request by request, and the new-user request makes packet 20.
TEST_F(AdmissionTest, TheNewGuestBecomesAConnectionAtPacketTwenty) {
  CurrentWorld = new World();
  Guest g = Connect();
  Admit(g);
  ApplyBundle();  // packet 32
  EXPECT_EQ(SessionBusy, 1);
  Bytes list = Next(g);
  ASSERT_EQ(list.size(), 68u);
  EXPECT_EQ(Bytes(list.begin(), list.begin() + 32), Text("Loopback host", 32));
  EXPECT_EQ(Bytes(list.begin() + 32, list.begin() + 36), Bytes({2, 1, 0, 0}));
  EXPECT_EQ(Bytes(list.begin() + 36, list.end()), Text("Elmsworth", 32));
  EXPECT_EQ(JoinerState, JS_LIST_SENT);
  EXPECT_EQ(UdpReply(g.udp), Bytes({'Z', 'V', 'R', 0}));

  // Start info: six players (4, 5, 2 each), three connections, one player
  // state block and the race state.
  std::vector<int> types;
  for (int request = 0; request < 7; ++request) {
    Send(g, Bytes{1, 22, 0, 0, 0});
    Poll();
  }
  for (Bytes f = Next(g, 300); !f.empty(); f = Next(g, 300)) types.push_back(f[0]);
  std::vector<int> expected;
  for (int s = 0; s < 6; ++s) expected.insert(expected.end(), {4, 5, 2});
  expected.insert(expected.end(), {7, 7, 7, 59, 19});
  EXPECT_EQ(types, expected);

  // An id in use, then a free one.
  Bytes request = {1, 24, 11, 0, 0};
  Bytes name = Text("Newcomer", 32);
  request.insert(request.end(), name.begin(), name.end());
  Send(g, request);
  Bytes refused = Next(g);
  ASSERT_EQ(refused.size(), 69u);
  EXPECT_EQ(Bytes(refused.begin(), refused.begin() + 5), Bytes({1, 43, 0, 1, 0}));
  EXPECT_STREQ((const char*)refused.data() + 5, "Name is already used");
  EXPECT_EQ(IPClientTable[0].fatalError, 1);
  delete CurrentWorld;
  CurrentWorld = nullptr;
}

// A proposed id of 0 or one in use: packet 43 to the guest, no packet 20.
TEST_F(AdmissionTest, ANewGuestNeedsAFreeNonZeroId) {
  for (uint8_t id : {0, 11}) {
    SCOPED_TRACE(id);
    Guest g = Connect();
    Admit(g);
    ApplyBundle();
    ASSERT_EQ(Next(g).size(), 68u);
    Bytes request = {1, 24, id, 0, 0};
    Bytes name = Text("Newcomer", 32);
    request.insert(request.end(), name.begin(), name.end());
    Send(g, request);
    Bytes refused = Next(g);
    ASSERT_EQ(refused.size(), 69u);
    EXPECT_STREQ((const char*)refused.data() + 5, "Name is already used");
    // A free id straight after, before the refused peer is dropped.
    request[2] = 40;
    Send(g, request);
    for (int i = 0; i < 50; ++i) Poll();
    EXPECT_TRUE(BundlePackets().empty());
    ASSERT_TRUE(PollFor([] {
      ConnectionUpkeep();
      return JoinerState == JS_NONE;
    }));
    ApplyBundle();
    EXPECT_EQ(ConnectionCount, 3);
    EXPECT_EQ(IPClientCount, 0);
  }
}

TEST_F(AdmissionTest, PacketTwentyAddsTheConnectionAndStartsItsClock) {
  Guest g = Connect();
  Admit(g);
  ApplyBundle();
  ASSERT_EQ(Next(g).size(), 68u);
  Bytes request = {1, 24, 40, 0, 0};
  Bytes name(32, 'N');  // a name filling its field is cut inside it
  request.insert(request.end(), name.begin(), name.end());
  Send(g, request);
  ASSERT_TRUE(PollFor([] { return JoinerState == JS_PROTECTED; }));
  std::vector<Bytes> packets = BundlePackets();
  ASSERT_EQ(packets.size(), 1u);
  ASSERT_EQ(packets[0].size(), 60u);
  EXPECT_EQ(packets[0][1], 40);
  EXPECT_EQ(packets[0][4 + 23], 0);
  // A malformed request now must not drop the guest: packet 20 is on its way.
  Send(g, Bytes{1, 24, 41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(Next(g, 200).empty());
  EXPECT_EQ(BundlePackets().size(), 1u);
  ASSERT_EQ(IPClientCount, 1);
  EXPECT_EQ(JoinerState, JS_PROTECTED);
  // Without UDP the guest asks for positions over TCP; the host says so once
  // it knows the guest's name. The user id the master server gave the guest
  // at admission becomes its connection's.
  Send(g, Bytes{1, 44, 0, 0, 0});
  ASSERT_TRUE(PollFor([] { return IPClientTable[0].tcpPositions == 1; }));
  EXPECT_EQ(CountMessages("Using TCP packets to 127.0.0.1"), 0);
  IPClientTable[0].userId = 4711;
  MultiplayerFrame = 700;
  RaceStartFrame = 650;
  ApplyBundle();
  ASSERT_EQ(ConnectionCount, 4);
  EXPECT_EQ(GameConnections[3].id, 40);
  EXPECT_EQ(GameConnections[3].userId, 4711u);
  EXPECT_EQ(CountMessages("Using TCP packets to NNNNNNNNNNNNNNNNNNNNNNN"), 1);
  EXPECT_EQ(JoinerState, JS_NONE);
  EXPECT_EQ(SessionBusy, 0);
  Bytes start = Next(g);
  Bytes expected = {1, 34, 0, 0, 0};
  Put32(&expected, 701);
  Put32(&expected, 650);
  EXPECT_EQ(start, expected);
  Bytes bundle = Next(g);
  ASSERT_EQ(bundle.size(), 5u);
  EXPECT_EQ(bundle[0], 0);
}

// A new guest whose link fails once packet 20 is on its way: at its frame
// the connection is made on every machine, but the host sends it no start
// time and says why, whether the upkeep found the failure first (the joiner
// in error) or not yet (its peer marked fatal).
class FailedNewGuestTest : public AdmissionTest {
 protected:
  void Run(bool upkeepFirst, const char* said) {
    Guest g = Connect();
    Admit(g);
    ApplyBundle();
    ASSERT_EQ(Next(g).size(), 68u);
    Bytes request = {1, 24, 40, 0, 0};
    Bytes name = Text("Newcomer", 32);
    request.insert(request.end(), name.begin(), name.end());
    Send(g, request);
    ASSERT_TRUE(PollFor([] { return JoinerState == JS_PROTECTED; }));
    ASSERT_EQ(IPClientCount, 1);
    if (upkeepFirst) {
      SysCloseSocket(g.tcp);
      g.tcp = SYS_NO_SOCKET;
      clients.pop_back();
      ASSERT_TRUE(PollFor([] {
        ConnectionUpkeep();
        return JoinerState == JS_P_ERROR;
      }));
    } else {
      IPClientTable[0].fatalError = 1;
    }
    const int connections = ConnectionCount;
    ApplyBundle();
    EXPECT_EQ(ConnectionCount, connections + 1);
    EXPECT_EQ(JoinerState, JS_NONE);
    EXPECT_EQ(CountMessages(said), 1);
    if (!upkeepFirst) EXPECT_TRUE(Next(g, 200).empty());   // no start time, no bundle
  }
};

TEST_F(FailedNewGuestTest, TheJoinerInErrorGetsNoStartInfo) {
  Run(true, "JS_P_ERROR - won't try to send start info");
}

TEST_F(FailedNewGuestTest, AGuestWhosePeerFailedGetsNoStartInfo) {
  Run(false, "Won't send start info to guest with fatal error");
}

TEST_F(AdmissionTest, ABrokenNewGuestGoesAloneAndEveryMachineHearsIt) {
  SysSocket other = AdmittedClient(port, 1);
  ASSERT_NE(other, SYS_NO_SOCKET);
  Guest g = Connect();
  Admit(g);
  ASSERT_EQ(IPClientCount, 2);
  // A new-user request of the wrong length.
  Send(g, Bytes{1, 24, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(PollFor([] { return IPClientCount == 1; }));
  EXPECT_EQ(IPClientTable[0].connIndex, 1);
  EXPECT_NE(IPClientTable[0].socket, SYS_NO_SOCKET);
  EXPECT_EQ(JoinerState, JS_NONE);
  ApplyBundle();  // packets 32 and 33
  EXPECT_EQ(CountMessages("New guest failed to connect"), 1);
  EXPECT_EQ(SessionBusy, 0);
  EXPECT_EQ(ConnectionCount, 3);
  EXPECT_TRUE(ClosedByHost(g));

  // A guest lost between packets 32 and 20.
  Guest lost = Connect();
  Admit(lost);
  ApplyBundle();
  ASSERT_EQ(Next(lost).size(), 68u);
  SysCloseSocket(lost.tcp);
  lost.tcp = SYS_NO_SOCKET;
  clients.pop_back();
  EXPECT_TRUE(PollFor([] {
    ConnectionUpkeep();
    return JoinerState == JS_NONE;
  }));
  ASSERT_EQ(IPClientCount, 1);
  EXPECT_EQ(IPClientTable[0].connIndex, 1);
  ApplyBundle();
  EXPECT_EQ(CountMessages("New guest failed to connect"), 2);
  EXPECT_EQ(ConnectionCount, 3);
}

}  // namespace

namespace {

// A guest (connection 1) whose link to the host is a connection the test
// accepted: packet 20 has it greet the new connection through the host
// with an empty bundle of its last stamp, which has the host forward its
// bundles to the new guest from then on.
TEST_F(NetTest, AGuestGreetsANewConnectionThroughTheHost) {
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
  DispatchTest::StartSession(1, GAME_RACING, false);
  IPClientTable[0].trafficFlag = 1;
  MultiplayerFrame = 500;
  LastBundleStamp = 0x1234;   // the stamp of the guest's last bundle
  GamePacket::NewConnection joined;
  joined.id = 40;
  snprintf(joined.name, sizeof joined.name, "Newcomer");
  DispatchTest::DispatchPackets(0, {DispatchTest::Built(joined)});
  ASSERT_EQ(ConnectionCount, DispatchTest::CONNECTIONS + 1);
  // [length][forward][target id] and the empty bundle: type, stamp, timing.
  EXPECT_EQ(ReadAvailable(host, 500), Bytes({7, 2, 40, 0, 0x34, 0x12, 0, 0}));
  SysCloseSocket(host);
  SysCloseSocket(listener);
  DispatchTest::EndSession();
}

}  // namespace
