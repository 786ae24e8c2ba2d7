// InSim in-process: a test client over loopback UDP against the link, the
// packets' bytes, the hostile datagrams, the reliable queue on the fake
// clock, and the race packets of a headless race.
#include "net/insim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/app.h"
#include "core/clockstep.h"
#include "core/colourtext.h"
#include "core/config.h"
#include "core/messages.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/insimpackets.h"
#include "net/packetbundle.h"
#include "net/votes.h"
#include "net/session.h"
#include "net/tests/insimclient.h"
#include "net/tests/nettest.h"
#include "platform/clock.h"
#include "race/layouteditor.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "race/racetime.h"
#include "race/raceview.h"
#include "tools/testing/racerig.h"

namespace {

SysSocketAddress Address(uint32_t address, int port) { return SysMakeAddress(address, port); }

class InSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMessageLines();
    ResetInSim();
    InstallInSimMessageCopy();
    memset(Config.gameAdmin, 0, sizeof Config.gameAdmin);
    memset(Config.gameIp, 0, sizeof Config.gameIp);
    snprintf(InSimPort, sizeof InSimPort, "0");
    ResetMultiplayerState(0, 0);
    MultiplayerActive = 0;
    RunMode = RUN_NORMAL;
    ASSERT_EQ(InSim::Initialise(), 1);
    SysSocketAddress bound{};
    ASSERT_EQ(SysLocalAddress(InSimLink.socket, &bound), 0);
    port_ = bound.port;
  }
  void TearDown() override {
    ResetInSim();
    MessageCopy = nullptr;
    SysUseFakeClock(false);
    InSimTimeStop = 0;
    FrameStepMs = 0;
  }
  // Lets the link take what the client sent.
  void Pump() {
    if (SysWaitSocket(InSimLink.socket, 0, 1000) == 1) InSimUpdate();
  }
  void Send(const Bytes& b) {
    client_.Send(port_, b);
    Pump();
  }
  void Connect(uint8_t flags, uint8_t interval = 0) {
    Send(Isi(0, flags, interval));
    ASSERT_EQ(InSimLink.state, INSIM_CONNECTED);
  }
  // The next datagram of that tag, others skipped.
  Bytes Next(const char* tag, int timeoutMs = 1000) {
    for (Bytes b = client_.Receive(timeoutMs); !b.empty(); b = client_.Receive(timeoutMs))
      if (TagOf(b) == tag) return b;
    return {};
  }
  Bytes Ask(const Bytes& request, const char* tag) {
    Send(request);
    return Next(tag);
  }
  // Everything but message lines the client has been sent so far.
  std::vector<Bytes> Replies(int timeoutMs = 20) {
    std::vector<Bytes> all;
    for (const Bytes& b : Drain(timeoutMs))
      if (TagOf(b) != "MSO") all.push_back(b);
    return all;
  }
  // Everything the client has been sent so far.
  std::vector<Bytes> Drain(int timeoutMs = 50) {
    std::vector<Bytes> all;
    for (Bytes b = client_.Receive(timeoutMs); !b.empty(); b = client_.Receive(timeoutMs)) all.push_back(b);
    return all;
  }
  // A datagram handed in as if it came from that address.
  void From(uint32_t address, const Bytes& b) {
    SysSocketAddress a = Address(address, client_.port());
    InSimHandleDatagram(b.data(), (int)b.size(), &a);
  }

  // The socket library runs for the client's whole life.
  struct SocketLibrary {
    SocketLibrary() { SysSocketStartup(); }
    ~SocketLibrary() { SysSocketCleanup(); }
  } library_;
  InSimTestClient client_;
  int port_ = 0;
};

TEST_F(InSimTest, VersionAndStateBytes) {
  Connect(0);
  const Bytes ver = Ask(Tiny("VER"), "VER");
  const Bytes expected = {'V', 'E', 'R', 0, '0', '.', '5', 'P', '5', 0, 0, 0, 'K', '2', 0, 0, 0, 0, 2, 0};
  EXPECT_EQ(ver, expected);

  TimeFactor = 1.0f;
  ShowInterface = 0;
  Config.screenOptions = 0x408;
  Config.mpSpeedupOpt = 0;
  Config.startWindowed = 1;
  ViewType = 3;
  SessionType = 0;
  RaceQualifyMinutes = 10;
  RaceLaps = 5;
  snprintf(RaceTrackName, sizeof RaceTrackName, "Elmsworth");
  RaceTrackConfig = 2;
  RaceReversed = 1;
  RaceWeather = 1;
  RaceWind = 2;
  ConnectionCount = 1;
  uint8_t sta[28];
  InSimBuildState(sta);
  const uint16_t flags = InSimStateFlags();
  EXPECT_EQ(flags & (ISS_FOLLOW | ISS_SCREEN_BIT8 | ISS_WINDOWED | ISS_SHOW_INTERFACE | ISS_GAME),
            ISS_FOLLOW | ISS_SCREEN_BIT8 | ISS_WINDOWED);
  const uint8_t pinned[28] = {'S', 'T', 'A', 0,   0,   0,   0x80, 0x3F, (uint8_t)flags, (uint8_t)(flags >> 8),
                              3,   0,   0,   1,   0,   0,   10,   5,    0,              0,
                              'E', 'L', '2', 'R', 0,   0,   1,    2};
  EXPECT_EQ(memcmp(sta, pinned, 28), 0);

  // The state goes out when it changes, and again on SST.
  InSimUpdate();
  EXPECT_EQ(Next("STA"), Bytes(sta, sta + 28));
  EXPECT_EQ(Ask(Tiny("SST"), "STA"), Bytes(sta, sta + 28));
  ConnectionCount = 0;
}

TEST_F(InSimTest, RepliesToRequests) {
  Connect(0);
  EXPECT_EQ(Ask(Tiny("GTH"), "RTP"), Tiny("RTP", 0));
  EXPECT_EQ(Ask(Tiny("ISM"), "ISM"), TagPacket("ISM", 40));

  // While hosting: the host flag and "Game Name ".
  ResetMultiplayerState(1, 0);
  MultiplayerActive = 1;
  MultiplayerHostFlag = 1;
  CopyText(Config.gameName, "Test Game", sizeof Config.gameName);
  Bytes ism = Ask(Tiny("ISM"), "ISM");
  ASSERT_EQ(ism.size(), 40u);
  EXPECT_EQ(ism[4], 1);
  EXPECT_EQ(TextAt(ism, 8, 32), "Test Game");
  MultiplayerActive = 0;

  // A dedicated host answers the camera request with zeros.
  RunMode = RUN_HOST_INVISIBLE;
  EXPECT_EQ(Ask(Tiny("SCP"), "CPP"), TagPacket("CPP", 32));
  RunMode = RUN_NORMAL;

  // The car-information interval: ISI byte 7 in seconds; NLI 1-100 become 100.
  Send(Isi(0, 0, 2));
  EXPECT_EQ(InSimLink.interval, 2000);
  for (auto [asked, kept] : {std::pair{50, 100}, {0, 0}, {250, 250}, {-3, 0}}) {
    Send(Tiny("NLI", (uint32_t)asked));
    EXPECT_EQ(InSimLink.interval, kept) << asked;
  }

  // A packet from the client's address but another port is taken; the reply
  // goes to the client's address as it came.
  InSimTestClient other;
  other.Send(port_, Tiny("VER"));
  Pump();
  EXPECT_EQ(TagOf(Next("VER")), "VER");
}

TEST_F(InSimTest, InitAdmission) {
  const uint32_t remote = 0xC0000201;   // 192.0.2.1
  // No admin password: only this machine may take the link.
  From(remote, Isi(0, 0, 0));
  EXPECT_EQ(InSimLink.state, INSIM_WAITING);
  EXPECT_EQ(CountMessages("InSim : packet from unauthorised IP address"), 1);

  // With the password, from anywhere, without regard to case; it may fill
  // all 16 bytes.
  for (const char* password : {"Secret", "0123456789ABCDEF"}) {
    CopyText(Config.gameAdmin, password, sizeof Config.gameAdmin + 1);
    memcpy(Config.gameAdmin, password, strlen(password));
    std::string lower = password;
    for (char& c : lower) c = (char)tolower(c);
    From(remote, Isi(0, 0, 0, lower.c_str()));
    EXPECT_EQ(InSimLink.state, INSIM_CONNECTED) << password;
    EXPECT_EQ(InSimLink.client.address, remote);
    InSimClose();
    memset(Config.gameAdmin, 0, sizeof Config.gameAdmin);
  }

  // A wrong password leaves the connected client as it was.
  CopyText(Config.gameAdmin, "Secret", sizeof Config.gameAdmin);
  ResetMessageLines();
  Send(Isi(0, ISF_RACE, 0, "Secret"));
  ASSERT_EQ(InSimLink.state, INSIM_CONNECTED);
  From(SYS_ADDRESS_LOOPBACK, Isi(5, 0, 0, "wrong"));
  EXPECT_EQ(CountMessages("InSim : Admin password does not match"), 1);
  EXPECT_EQ(InSimLink.flags, ISF_RACE);
  EXPECT_EQ(InSimLink.replyPort, 0);
  EXPECT_EQ(CountMessages("InSimInit : port 0"), 1);
  memset(Config.gameAdmin, 0, sizeof Config.gameAdmin);

  // Another address than the client's is refused.
  From(0x7F000002, Tiny("VER"));
  EXPECT_EQ(CountMessages("InSim : packet from unauthorised IP address"), 1);
}

struct HostileRow {
  const char* name;
  Bytes packet;
  const char* line;   // "" for none
};

TEST_F(InSimTest, HostileDatagramsChangeNothing) {
  RaceRig rig(3, 2);
  const Bytes unterminatedTag = {'V', 'E', 'R', 'X', 0, 0, 0, 0};
  const std::vector<HostileRow> rows = {
      {"23 bytes", Bytes(23, 0), ""},
      {"fourth byte X", unterminatedTag, ""},
      {"unknown tag", Tiny("XYZ"), "Unknown InSimPack"},
      {"unknown size", TagPacket("VER", 12), "Unknown packet (12 bytes)"},
      {"size of MOD, other tag", TagPacket("MST", 20), "Unknown packet (20 bytes)"},
      {"SCC index 200", Scc(200, 255), ""},
      {"CPP index 200", CppIn(200, 255, 0), ""},
      {"STP -5", Tiny("STP", (uint32_t)-5), ""},
      {"STP 2147483647", Tiny("STP", 2147483647u), ""},
      {"MST unterminated", Mst("", false), "Invalid MST packet"},
      {"MTC unterminated", Mtc(0, 0, "", false), "Invalid MTC packet"},
      {"MTC connection 30", Mtc(30, 0, "hello"), ""},
      {"MTC player id absent", Mtc(0, 99, "hello"), ""},
      {"RES 5", Tiny("RES", 5), ""},
      {"NPL 30", Tiny("NPL", 30), ""},
      {"NPL -1", Tiny("NPL", (uint32_t)-1), ""},
      {"NCN 7", Tiny("NCN", 7), ""},
      {"SFP unknown", Sfp(0x1, 1), "Unknown StateFlagsPack"},
  };
  for (uint8_t flags : {(uint8_t)0, (uint8_t)ISF_QUIET}) {
    Connect(flags);
    InSimTimeStop = 1;
    Drain();
    for (const HostileRow& row : rows) {
      ResetMessageLines();
      const int viewType = ViewType;
      const int32_t step = FrameStepMs;
      const uint32_t total = TotalTimeMs;
      From(SYS_ADDRESS_LOOPBACK, row.packet);
      EXPECT_EQ(InSimLink.state, INSIM_CONNECTED) << row.name;
      EXPECT_EQ(ViewType, viewType) << row.name;
      EXPECT_EQ(FrameStepMs, step) << row.name;
      EXPECT_EQ(TotalTimeMs, total) << row.name;
      const bool shown = row.line[0] && !(flags & ISF_QUIET);
      int lines = 0;
      for (const MessageLine& line : CurrentLines) lines += line.text[0] != 0;
      EXPECT_EQ(lines, shown ? 1 : 0) << row.name << " flags " << (int)flags << ": " << CurrentLines[0].text;
      if (shown) EXPECT_EQ(CountMessages(row.line), 1) << row.name;
      EXPECT_TRUE(Replies().empty()) << row.name;
    }
    InSimTimeStop = 0;
  }

  // A datagram over 256 bytes is dropped without a line.
  ResetMessageLines();
  Send(TagPacket("VER", 300));
  EXPECT_EQ(CountMessages("Unknown packet (256 bytes)"), 0);
  EXPECT_EQ(InSimLink.state, INSIM_CONNECTED);

  // Before the init: the link says so (the quiet flag of the link ended with it).
  Send(Isi(0, 0, 0));
  Send(Tiny("ISC"));
  EXPECT_EQ(InSimLink.state, INSIM_WAITING);
  EXPECT_EQ(CountMessages("InSimClose : waiting for connection"), 1);
  Send(Tiny("VER"));
  EXPECT_EQ(CountMessages("InSim : packet received before ISI packet"), 1);
  EXPECT_TRUE(Replies().empty());
}

TEST_F(InSimTest, ReliablePacketsOnTheFakeClock) {
  SysUseFakeClock(true, 1000);
  Connect(ISF_RELIABLE);
  InSimPacket::TinyReliable p;
  InSimPacket::SetTag(p.tag, "CLR");
  uint8_t bytes[8];
  InSimPacket::Write(p, bytes, 8);
  InSimSendReliable(bytes, 8);
  std::vector<uint32_t> times = {SysMilliseconds()};
  ASSERT_EQ(client_.Receive(), Bytes({'C', 'L', 'R', 0, 0, 0, 1, 0}));
  for (int ms = 0; ms < 70000; ms += 100) {
    SysAdvanceFakeClock(100);
    InSimUpdate();
    for (const Bytes& b : Drain(2))
      if (TagOf(b) == "CLR") times.push_back(SysMilliseconds());
  }
  ASSERT_EQ(times.size(), 16u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 4000u);
  EXPECT_EQ(InSimResendCount, 0);
  EXPECT_EQ(CountMessages("InSim : discarding unacknowledged packet (1)"), 1);

  // The 65th unacknowledged packet pushes out the oldest.
  ResetMessageLines();
  for (int i = 0; i < 65; ++i) InSimSendReliable(bytes, 8);
  EXPECT_EQ(InSimResendCount, 64);
  EXPECT_EQ(CountMessages("InSim : discarding unacknowledged packet (2)"), 1);
  EXPECT_EQ(InSimResendQueue[0].requestId, 3);

  // ACK removes its entry; an unknown id has its line; zero is ignored.
  Send(Tiny("ACK", 10));
  EXPECT_EQ(InSimResendCount, 63);
  Send(Tiny("ACK", 10));
  EXPECT_EQ(CountMessages("InSim : ACK for unknown packet"), 1);
  Send(Tiny("ACK", 0));
  EXPECT_EQ(CountMessages("InSim : ACK for unknown packet"), 1);

  // The id after 65535 is 1.
  InSimLink.requestId = 65535;
  Drain();
  InSimSendReliable(bytes, 8);
  EXPECT_EQ(client_.Receive(), Bytes({'C', 'L', 'R', 0, 0, 0, 1, 0}));

  // Closing empties the queue.
  Send(Tiny("ISC"));
  EXPECT_EQ(InSimResendCount, 0);
}

TEST_F(InSimTest, KeepAliveAndTimeOut) {
  SysUseFakeClock(true, 5000);
  Connect(ISF_KEEP_ALIVE);
  SysAdvanceFakeClock(20000);
  InSimUpdate();
  EXPECT_TRUE(Drain().empty());
  SysAdvanceFakeClock(1);
  InSimUpdate();
  EXPECT_EQ(client_.Receive(), Tiny("ACK", 0));
  SysAdvanceFakeClock(99999);   // 120000 ms after the last packet received
  InSimUpdate();
  EXPECT_EQ(InSimLink.state, INSIM_CONNECTED);
  EXPECT_EQ(CountMessages("InSim timeout : waiting for connection"), 0);
  SysAdvanceFakeClock(1);
  InSimUpdate();
  EXPECT_EQ(InSimLink.state, INSIM_WAITING);
  EXPECT_EQ(CountMessages("InSim timeout : waiting for connection"), 1);
}

TEST_F(InSimTest, MessagesAndTypedLines) {
  Connect(0);
  Drain();
  AddMessage("^1Hello ^8there", &ColourWhite, -1);
  Bytes mso = Next("MSO");
  ASSERT_EQ(mso.size(), 132u);
  EXPECT_EQ(TextAt(mso, 4, 128), "Hello there");

  // MTC to connection 0 is shown here, so it comes back as MSO.
  Send(Mtc(0, 0, "note to self"));
  EXPECT_EQ(TextAt(Next("MSO"), 4, 128), "note to self");

  // A typed command runs as the local player's line: the line itself is a
  // message line (hidden here, still copied out), then /help's four lines.
  Send(Mst("/help"));
  std::vector<std::string> lines;
  for (const Bytes& b : Drain())
    if (TagOf(b) == "MSO") lines.push_back(TextAt(b, 4, 128));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "/help");

  // With flag 0x4 a connection's line goes as MSS with its names.
  ResetMultiplayerState(2, 0);
  CopyText(GameConnections[1].name, "^1Racer", 24);
  CopyText(GameConnections[1].userName, "racer_one", 24);
  InstallSessionMessageHooks();
  Send(Isi(0, ISF_MSS, 0));
  Drain();
  AddMessage("hi ^3all", &ColourWhite, 1);
  Bytes mss = Next("MSS");
  ASSERT_EQ(mss.size(), 116u);
  EXPECT_EQ(TextAt(mss, 4, 24), "racer_one");
  EXPECT_EQ(TextAt(mss, 28, 24), "^1Racer");
  EXPECT_EQ(TextAt(mss, 52, 64), "hi all");
  MessageSenderName = nullptr;
}

TEST_F(InSimTest, StateFlagsAndTheClock) {
  Connect(0);
  Config.screenOptions = 0;
  Config.startWindowed = 0;
  InSimUpdate();
  Drain();
  Send(Sfp(ISS_FOLLOW, 1));
  EXPECT_EQ(Config.screenOptions, 0x400);
  Send(Sfp(ISS_SCREEN_BIT8, 1));
  EXPECT_EQ(Config.screenOptions, 0x408);
  InSimUpdate();
  Bytes sta;
  for (const Bytes& b : Drain())
    if (TagOf(b) == "STA") sta = b;
  ASSERT_EQ(sta.size(), 28u);
  EXPECT_EQ(GetLe(sta, 8, 2) & 0x60, 0x60u);
  Send(Sfp(ISS_FOLLOW, 0));
  EXPECT_EQ(Config.screenOptions, 0x8);
  Send(Sfp(ISS_SHOW_INTERFACE, 1));
  EXPECT_EQ(ShowInterface, 1);
  Config.mpSpeedupOpt = 1;
  Send(Sfp(ISS_MP_SPEEDUP, 0));
  EXPECT_EQ(Config.mpSpeedupOpt, 0);
  Config.screenOptions = 0;

  // The clock: STP acts only while TMS holds it.
  FrameStepMs = 0;
  const uint32_t total = TotalTimeMs;
  Send(Tiny("STP", 5));
  EXPECT_EQ(FrameStepMs, 0);
  Send(Tiny("TMS", 1));
  EXPECT_EQ(InSimTimeStop, 1);
  Send(Tiny("STP", 5));
  EXPECT_EQ(FrameStepMs, 50);
  EXPECT_EQ(TotalTimeMs, total + 50);
  Send(Tiny("TMS", 0));
  EXPECT_EQ(InSimTimeStop, 0);
}

TEST_F(InSimTest, SendersBuildTheirPackets) {
  RaceRig rig(3, 2);
  RaceSession* s = rig.session();
  ResetMultiplayerState(1, 0);
  CopyText(GameConnections[0].userName, "host_user", 24);
  for (int i = 0; i < 3; ++i) s->slots[i].info.connectionIndex = 0;
  Connect(ISF_RACE);
  Drain();

  InSimSendLap(&s->slots[1], 6543);
  Bytes lap = Next("LAP");
  ASSERT_EQ(lap.size(), 92u);
  EXPECT_EQ(TextAt(lap, 4, 24), "");   // a computer driver has no user name
  EXPECT_EQ(TextAt(lap, 28, 24), "Driver B");
  EXPECT_EQ(TextAt(lap, 52, 32), std::string(s->slots[1].setup.carName));
  EXPECT_EQ(Bytes(lap.begin() + 84, lap.end()), Bytes({1, 5, 43, 0, 1, 2, 1, 0}));

  const std::vector<std::pair<int, const char*>> splits = {{1, "SP1"}, {3, "SP1"}, {4, "SP2"}, {5, "SP3"}, {9, "SP3"}};
  for (auto [n, tag] : splits) {
    InSimSendSplit(&s->slots[2], n, 12345);
    Bytes sp = Next(tag);
    ASSERT_EQ(sp.size(), 12u) << n;
    EXPECT_EQ(Bytes(sp.begin() + 4, sp.begin() + 10), Bytes({2, 3, 45, 0, 2, 3})) << n;
  }

  InSimSendNewPlayer(&s->slots[0]);
  Bytes npl = Next("NPL");
  ASSERT_EQ(npl.size(), 100u);
  EXPECT_EQ(TextAt(npl, 28, 24), "Driver A");
  EXPECT_EQ(GetLe(npl, 92, 2), s->slots[0].info.flags);
  EXPECT_EQ(npl[94] & 2, 2);   // computer-controlled
  EXPECT_EQ(Bytes(npl.begin() + 95, npl.begin() + 98), Bytes({1, 0, 3}));

  // Requests are answered without the race flag; nothing comes by itself.
  Send(Isi(0, 0, 0));
  Drain();
  InSimSendLap(&s->slots[1], 6543);
  InSimSendRaceStart();
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(Ask(Tiny("NPL", 2), "NPL")[96], 2);
  EXPECT_EQ(TextAt(Ask(Tiny("NCN", 0), "NCN"), 4, 24), "host_user");

  RaceResult& r = s->results[0];
  r = {};
  memcpy(r.name, "Driver C", 8);
  memcpy(r.carCode, "HTC", 4);
  r.laps = 2;
  r.flags = RESULT_30S;
  r.pitStops = 1;
  r.totalTime = 12345;
  r.bestLap = 6000;
  s->resultCount = 1;
  Bytes res = Ask(Tiny("RES", 0), "RES");
  ASSERT_EQ(res.size(), 108u);
  EXPECT_EQ(TextAt(res, 28, 32), "Driver C");
  EXPECT_EQ(TextAt(res, 60, 4), "HTC");
  EXPECT_EQ(GetLe(res, 88, 2), 2u);
  EXPECT_EQ(Bytes(res.begin() + 92, res.begin() + 106), Bytes({RESULT_30S, 1, 2, 3, 2, 3, 45, 0, 1, 0, 0, 0, 0, 1}));

  // Grid orders: (slot index holding the id, or 0; the id), the count at 61.
  Send(Isi(0, ISF_RACE, 0));
  Drain();
  struct OrderCase {
    std::vector<uint8_t> ids;
    std::vector<uint8_t> pairs;
  };
  for (const OrderCase& c : std::vector<OrderCase>{{{3, 1, 2}, {2, 3, 0, 1, 1, 2}}, {{2, 9}, {1, 2, 0, 9}}, {{}, {}}}) {
    uint8_t order[28] = {15, (uint8_t)c.ids.size(), 0, 0};
    for (size_t i = 0; i < c.ids.size(); ++i) order[4 + i] = c.ids[i];
    InSimSendGridOrder(order);
    Bytes reo = Next("REO");
    ASSERT_EQ(reo.size(), 64u);
    Bytes pairs(reo.begin() + 4, reo.begin() + 4 + (long)c.pairs.size());
    EXPECT_EQ(pairs, c.pairs);
    for (size_t i = 4 + c.pairs.size(); i < 61; ++i) EXPECT_EQ(reo[i], 0) << i;
    EXPECT_EQ(reo[61], c.ids.size());
  }
}

// A clock step longer than one frame may advance (100 s): the race advances
// by all of it over the next frames, and no entry of the own ring is lost.
TEST_F(InSimTest, AClockStepLongerThanAFrameAdvancesTheRaceByAllOfIt) {
  RaceRig rig(3, 2);
  Connect(0);
  Drain();
  ASSERT_NE(rig.Create(), nullptr);
  rig.Frame(1000);   // past the start hold
  for (int i = 0; i < 20; ++i) rig.Frame(10);
  ASSERT_GT(rig.session()->stepClock, 0u);
  ResetMessageLines();
  Send(Tiny("TMS", 1));
  const uint32_t before = rig.session()->stepClock;
  FrameStepMs = 0;
  Send(Tiny("STP", 10000));
  rig.host()->Step(rig.host());
  EXPECT_LT(rig.session()->stepClock, before + 10000);   // not all in one frame
  for (int frame = 0; frame < 10 && ClockStepOwedMs > 0; ++frame) {
    FrameRealMs = 0;
    AdvanceFrameClock();
    rig.host()->Step(rig.host());
  }
  EXPECT_EQ(ClockStepOwedMs, 0);
  EXPECT_EQ(rig.session()->stepClock, before + 10000);
  // Stopped again: a further frame adds nothing.
  FrameRealMs = 0;
  AdvanceFrameClock();
  rig.host()->Step(rig.host());
  EXPECT_EQ(rig.session()->stepClock, before + 10000);
  EXPECT_EQ(CountMessages("BUG"), 0);
  Send(Tiny("TMS", 0));
}

TEST_F(InSimTest, RaceEventsOfAHeadlessRace) {
  RaceRig rig(3, 2);
  Connect(ISF_RACE | ISF_RELIABLE);
  Drain();
  ASSERT_NE(rig.Create(), nullptr);
  Bytes rst = Next("RST");
  ASSERT_EQ(rst.size(), 20u);
  EXPECT_EQ(rst[6], 3);   // players
  rig.Frame(1000);         // past the start hold
  for (int i = 0; i < 20; ++i) rig.Frame(10);
  ASSERT_GT(rig.session()->stepClock, 0u);

  // TMS 1, then STP 5 moves the race by 5 hundredths in one frame.
  InSimTimeStop = 1;
  const uint32_t before = rig.session()->stepClock;
  FrameStepMs = 0;
  rig.host()->Step(rig.host());
  EXPECT_EQ(rig.session()->stepClock, before);
  Send(Tiny("STP", 5));
  rig.host()->Step(rig.host());
  EXPECT_EQ(rig.session()->stepClock, before + 5);
  InSimTimeStop = 0;

  // The second car's laps through its timing points: the line, a split,
  // the other points and the line again, which ends its two-lap race.
  Drain();
  RaceSession* s = rig.session();
  Car* car = s->slots[1].car;
  ASSERT_NE(car, nullptr);
  const int checkpoints = rig.world()->CheckpointCount();
  ASSERT_GE(checkpoints, 1);
  car->nextTimingPoint = checkpoints + 1;   // every point of the lap passed
  auto raceTime = [](int32_t hundredths) {
    uint8_t t[4];
    PutRaceTime(t, hundredths);
    return Bytes(t, t + 4);
  };
  auto lapPacket = [&](int32_t lapTime) {
    Bytes lap = Next("LAP");
    EXPECT_EQ(lap.size(), 92u);
    if (lap.size() != 92u) return;
    EXPECT_EQ(TextAt(lap, 28, 24), "Driver B");
    EXPECT_EQ(Bytes(lap.begin() + 84, lap.begin() + 88), raceTime(lapTime));
    EXPECT_EQ(Bytes(lap.begin() + 88, lap.begin() + 90), Bytes({1, 2}));   // index, id
  };
  int32_t lapTime = car->stepCounter - car->lapStartStep;
  ASSERT_EQ(car->PassTimingPoint(1), 1);
  lapPacket(lapTime);
  car->stepCounter += 1234;
  ASSERT_EQ(car->PassTimingPoint(2), 1);
  Bytes sp = Next("SP1");   // the split number is the point plus one
  ASSERT_EQ(sp.size(), 12u);
  EXPECT_EQ(Bytes(sp.begin() + 4, sp.begin() + 10), Bytes({0, 12, 34, 0, 1, 2}));
  for (int point = 3; point <= checkpoints; ++point) ASSERT_EQ(car->PassTimingPoint(point), 1);
  car->stepCounter += 2000;
  lapTime = car->stepCounter - car->lapStartStep;
  ASSERT_EQ(car->PassTimingPoint(1), 1);
  EXPECT_TRUE(car->finished);
  ASSERT_EQ(s->resultCount, 1);
  lapPacket(lapTime);
  // Its result goes out when the finish is announced, some frames later.
  Bytes res;
  for (int frame = 0; frame < 500 && res.empty(); ++frame) {
    rig.Frame(10);
    res = Next("RES", 0);
  }
  ASSERT_EQ(res.size(), 108u);
  EXPECT_EQ(TextAt(res, 28, 24), "Driver B");
  EXPECT_EQ(GetLe(res, 88, 2), 2u);   // laps
  EXPECT_EQ(res[95], 2);              // player id
  EXPECT_EQ(Bytes(res.begin() + 96, res.begin() + 100), raceTime(s->results[0].totalTime));
  EXPECT_EQ(res[104], 0);             // first in the results

  // NLP and MCI every interval.
  Send(Tiny("NLP"));
  Bytes nlp = Next("NLP");
  ASSERT_EQ(nlp.size(), 124u);
  EXPECT_EQ(GetLe(nlp, 4, 2), (uint32_t)rig.world()->currentPath->nodeCount);
  EXPECT_EQ(nlp[8], 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nlp[12 + 4 * i + 3], i + 1) << i;
  for (size_t i = 24; i < 124; ++i) EXPECT_EQ(nlp[i], 0) << i;

  RaceView::Stop(CurrentRaceView);
  rig.Frame(0);
  EXPECT_EQ(TagOf(Next("REN")), "REN");
}

TEST_F(InSimTest, CarInformationInGroupsOfEight) {
  RaceRig rig(17, 2, 6.0f);
  ASSERT_NE(rig.Create(), nullptr);
  rig.Frame(10);
  Connect(ISF_RACE | ISF_MCI, 1);
  Drain();
  Send(Tiny("MCI"));
  std::vector<Bytes> mci;
  for (Bytes b = Next("MCI", 200); !b.empty(); b = Next("MCI", 200)) mci.push_back(b);
  ASSERT_EQ(mci.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(mci[k].size(), 204u);
    EXPECT_EQ(mci[k][8], 17);
    EXPECT_EQ(mci[k][9], 8 * k);
  }
  const Bytes& last = mci[2];
  EXPECT_EQ(last[12 + 3], 17);   // the one car: player id 17
  for (size_t i = 12 + 24; i < 204; ++i) EXPECT_EQ(last[i], 0) << i;
  // A car standing on the grid: no speed, heading along the straight.
  const Car* car = rig.session()->slots[16].car;
  EXPECT_EQ((int32_t)GetLe(last, 16, 4), car->position.x);
  EXPECT_LT(GetLe(last, 28, 2), 2000u);

  // Every interval by itself while the race flag is set.
  SysUseFakeClock(true, SysMilliseconds());
  SysAdvanceFakeClock(1001);
  InSimUpdate();
  int n = 0;
  for (const Bytes& b : Drain()) n += TagOf(b) == "MCI";
  EXPECT_EQ(n, 3);
}

TEST_F(InSimTest, VotesAndSessions) {
  Connect(0);
  Drain();
  InSimSendVoteNotify(2, 1);
  EXPECT_EQ(Next("VTN"), Bytes({'V', 'T', 'N', 0, 2, 1, 0, 0}));
  InSimSendVoteAction(3);
  EXPECT_EQ(Next("VTA"), Tiny("VTA", 3));
  InSimSendVoteCancel();
  EXPECT_EQ(Next("VTC"), Tiny("VTC", 0));

  ResetMultiplayerState(1, 0);
  MultiplayerHostFlag = 1;
  CopyText(Config.gameName, "Host Game", sizeof Config.gameName);
  SetMultiplayerActive(1);
  Bytes ism = Next("ISM");
  ASSERT_EQ(ism.size(), 40u);
  EXPECT_EQ(ism[4], 1);

  // VTC from the client on the host cancels a decided vote through the
  // race-control packet; without a decided vote nothing is sent.
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  DecidedVoteKind = 0;
  Send(Tiny("VTC"));
  EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
  DecidedVoteKind = 2;
  Send(Tiny("VTC"));
  ASSERT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES + 5);
  EXPECT_EQ(Bytes(PacketBundle + BUNDLE_HEADER_BYTES, PacketBundle + BUNDLE_HEADER_BYTES + 5),
            Bytes({4, 17, 8, 0, 0}));
  DecidedVoteKind = 0;
  PacketBundle[0] = BUNDLE_HEADER_BYTES;

  SetMultiplayerActive(0);
  EXPECT_EQ(Next("MPE"), Tiny("MPE", 0));

  // A connection removed gives CNL to a client that reports the race.
  ResetMultiplayerState(3, 0);
  CopyText(GameConnections[2].userName, "leaver", 24);
  Send(Isi(0, ISF_RACE, 0));
  Drain();
  RemoveConnection(2);
  Bytes cnl = Next("CNL");
  ASSERT_EQ(cnl.size(), 56u);
  EXPECT_EQ(TextAt(cnl, 4, 24), "leaver");
  EXPECT_EQ(Bytes(cnl.begin() + 52, cnl.end()), Bytes({2, 2, 1, 0}));
}

}  // namespace
