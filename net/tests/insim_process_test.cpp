// InSim through the program: a test client over loopback UDP against a
// running dedicated host, and against the normal run mode for the screen
// flags. Lines no client receives are read from deb.log.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "net/tests/insimclient.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/freeport.h"
#include "tools/testing/zvrprocess.h"

namespace {

class InSimProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SysSocketStartup(), 0);
    std::string error;
    ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
    port = FreePort(true);
  }
  void TearDown() override { SysSocketCleanup(); }
  void Settings(const std::string& text) {
    WriteWholeFile(folder.path() + "/cfg.txt", std::vector<unsigned char>(text.begin(), text.end()));
  }
  // The next datagram of the tag, others skipped.
  // (The bound is a hang guard: a busy machine's program answers late.)
  static Bytes Next(InSimTestClient& c, const char* tag, int timeoutMs = 60000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      Bytes b = c.Receive(200);
      if (TagOf(b) == tag) return b;
    }
    return {};
  }
  Bytes Ask(InSimTestClient& c, const Bytes& request, const char* tag) {
    c.Send(port, request);
    return Next(c, tag);
  }
  // Sends the init until the program answers VER: it polls once a frame.
  bool Connect(InSimTestClient& c, const char* admin, uint8_t flags = 0) {
    for (int i = 0; i < 360; ++i) {   // three minutes at least: a program slow to start
      c.Send(port, Isi(0, flags, 0, admin));
      c.Send(port, Tiny("VER"));
      if (!Next(c, "VER", 500).empty()) return true;
    }
    return false;
  }
  // The MSO texts that arrive until there are `wanted` of them (or a minute
  // has passed: a hang guard), and any more that come within waitMs after.
  static std::vector<std::string> MsoLines(InSimTestClient& c, size_t wanted, int waitMs = 1500) {
    std::vector<std::string> lines;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (lines.size() < wanted && std::chrono::steady_clock::now() < giveUp) {
      Bytes b = c.Receive(100);
      if (TagOf(b) == "MSO") lines.push_back(TextAt(b, 4, 128));
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
      Bytes b = c.Receive(100);
      if (TagOf(b) == "MSO") lines.push_back(TextAt(b, 4, 128));
    }
    return lines;
  }
  static int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  TempFolder folder;
  int port = 0;
};

TEST_F(InSimProcess, ADedicatedHostAnswersItsClient) {
  Settings("Log Messages 1\nGame Admin Secret\nConn To Master 0\n");
  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible", "/port=0", "/insim=" + std::to_string(port)},
                 {"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  InSimTestClient client;
  ASSERT_TRUE(Connect(client, "secret")) << zvr.Log();
  ASSERT_TRUE(zvr.WaitForLog("InSimInit : port 0"));

  const Bytes ver = Ask(client, Tiny("VER"), "VER");
  EXPECT_EQ(ver, Bytes({'V', 'E', 'R', 0, '0', '.', '5', 'P', '5', 0, 0, 0, 'K', '2', 0, 0, 0, 0, 2, 0}));
  EXPECT_EQ(Ask(client, Tiny("SST"), "STA").size(), 28u);
  EXPECT_EQ(Ask(client, Tiny("GTH"), "RTP"), Tiny("RTP", 0));
  EXPECT_EQ(Ask(client, Tiny("SCP"), "CPP"), TagPacket("CPP", 32));

  // While hosting: the host flag and "Game Name ".
  Bytes ism;
  for (int i = 0; i < 150 && (ism.size() != 40 || ism[4] != 1); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ism = Ask(client, Tiny("ISM"), "ISM");
  }
  ASSERT_EQ(ism.size(), 40u);
  EXPECT_EQ(ism[4], 1) << zvr.Log();
  EXPECT_EQ(TextAt(ism, 8, 32), "Test");

  client.Send(port, Tiny("SSP"));
  EXPECT_EQ(Count(MsoLines(client, 1), "OutSim closed"), 1);
  client.Send(port, Mtc(0, 0, "hello from the client"));
  EXPECT_EQ(Count(MsoLines(client, 1), "hello from the client"), 1);
  client.Send(port, Mst("/help"));
  const std::vector<std::string> help = MsoLines(client, 4);
  EXPECT_EQ(Count(help, ": "), 4) << ::testing::PrintToString(help);
  for (int key : {(int)'/', (int)'h', (int)'e', (int)'l', (int)'p', 13}) client.Send(port, Sch((uint8_t)key));
  EXPECT_EQ(MsoLines(client, help.size()), help);

  // A packet from the client's address but another port is taken.
  InSimTestClient other;
  other.Send(port, Tiny("VER"));
  EXPECT_EQ(TagOf(Next(client, "VER")), "VER");

  // A wrong admin password leaves the first client connected.
  other.Send(port, Isi(0, 0, 0, "wrong"));
  ASSERT_TRUE(zvr.WaitForLog("InSim : Admin password does not match"));
  EXPECT_EQ(TagOf(Ask(client, Tiny("VER"), "VER")), "VER");

  // Hostile datagrams: each changes nothing; the link still answers after.
  const Bytes unterminatedTag = {'V', 'E', 'R', 'X', 0, 0, 0, 0};
  for (const Bytes& b : {Bytes(23, 0), unterminatedTag, TagPacket("VER", 300), Scc(200, 255), CppIn(200, 255, 0),
                         Tiny("STP", (uint32_t)-5), Tiny("STP", 2147483647u), Mtc(30, 0, "far"), Tiny("RES", 40),
                         Tiny("NPL", 40), Tiny("NCN", 40)})
    client.Send(port, b);
  client.Send(port, Tiny("XYZ"));
  ASSERT_TRUE(zvr.WaitForLog("Unknown InSimPack")) << zvr.Log();
  client.Send(port, Mst("", false));
  ASSERT_TRUE(zvr.WaitForLog("Invalid MST packet"));
  client.Send(port, Mtc(0, 0, "", false));
  ASSERT_TRUE(zvr.WaitForLog("Invalid MTC packet"));
  EXPECT_EQ(TagOf(Ask(client, Tiny("VER"), "VER")), "VER");
  const std::string log = zvr.Log();
  EXPECT_EQ(log.find("Unknown packet"), std::string::npos) << log;
  EXPECT_EQ(log.find("far"), std::string::npos);

  // After ISC the link waits for an init again.
  client.Send(port, Tiny("ISC"));
  ASSERT_TRUE(zvr.WaitForLog("InSimClose : waiting for connection"));
  client.Send(port, Tiny("VER"));
  ASSERT_TRUE(zvr.WaitForLog("InSim : packet received before ISI packet"));

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Log() << zvr.Stderr();
}

TEST_F(InSimProcess, TheNormalRunModeTakesScreenFlagsAndModes) {
  Settings("Log Messages 1\nFirst Time 0\nScreen Options 0\n");
  ZvrProcess zvr(folder.path(), {"/insim=" + std::to_string(port), "/windowed=no"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  InSimTestClient client;
  ASSERT_TRUE(Connect(client, "")) << zvr.Log();
  // SST answers with the state last sent, which the program rebuilds once a
  // frame: a frame passes before each question.
  auto flags = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Bytes sta = Ask(client, Tiny("SST"), "STA");
    return sta.size() == 28 ? (int)GetLe(sta, 8, 2) : -1;
  };
  const int before = flags();
  ASSERT_GE(before, 0);
  EXPECT_EQ(before & 0x860, 0);

  client.Send(port, Sfp(0x20, 1));
  client.Send(port, Sfp(0x40, 1));
  int after = before;
  for (int i = 0; i < 50 && (after & 0x60) != 0x60; ++i) after = flags();
  EXPECT_EQ(after & 0x60, 0x60) << after << zvr.Log();

  client.Send(port, Mod(0, 0, 0, 0));
  for (int i = 0; i < 50 && !(after & 0x800); ++i) after = flags();
  EXPECT_EQ(after & 0x800, 0x800) << zvr.Log();

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Log() << zvr.Stderr();
  const std::string cfg = ReadTextFile(folder.path() + "/cfg.txt");
  EXPECT_NE(cfg.find("\nScreen Options 1032"), std::string::npos) << cfg;
}

// Ten "/ai" from the client in a row, 0.4 s apart, add ten AI drivers, each
// with a name of its own, twenty times over; and ten sent at once, all run
// in one frame before any of the joins has come back, add ten as well. The
// drivers are counted in the state packet.
TEST_F(InSimProcess, TenAiCommandsAddTenDrivers) {
  Settings("Log Messages 1\nFirst Time 0\n");
  ZvrProcess zvr(folder.path(), {"/insim=" + std::to_string(port), "/windowed=no"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  InSimTestClient client;
  ASSERT_TRUE(Connect(client, "")) << zvr.Log();
  // The message lines that came in, besides the echoed commands and the
  // track's loading after "/sp".
  std::vector<std::string> lines;
  auto keep = [&](const Bytes& b) {
    if (TagOf(b) != "MSO") return;
    const std::string text = TextAt(b, 4, 128);
    if (text != "/ai" && text != "/clear" && text != "Track loaded") lines.push_back(text);
  };
  // The driver count of the state the program last built (once a frame),
  // the messages on the way kept.
  auto players = [&] {
    client.Send(port, Tiny("SST"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
      Bytes b = client.Receive(100);
      if (TagOf(b) == "STA") return b.size() == 28 ? (int)b[12] : -1;
      keep(b);
    }
    return -1;
  };
  // Polls the count until it is n; the count last seen.
  auto waitForPlayers = [&](int n) {
    int seen = -1;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
         seen != n && std::chrono::steady_clock::now() < end;)
      seen = players();
    return seen;
  };
  // Sends "/ai" and waits until the program has run it (its echo).
  auto typeAi = [&] {
    client.Send(port, Mst("/ai"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
      Bytes b = client.Receive(100);
      if (TagOf(b) == "MSO" && TextAt(b, 4, 128) == "/ai") return true;
      keep(b);
    }
    return false;
  };

  // The race setup screen, with the local driver in the race.
  ASSERT_TRUE(zvr.WaitForLog("end of intro")) << zvr.Log();
  client.Send(port, Mst("/sp"));
  ASSERT_EQ(waitForPlayers(1), 1) << zvr.Log();

  for (int trial = 0; trial <= 20; ++trial) {
    client.Send(port, Mst("/clear"));
    ASSERT_EQ(waitForPlayers(0), 0) << trial << zvr.Log();
    lines.clear();
    if (trial < 20) {
      for (int i = 0; i < 10; ++i) {
        auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        ASSERT_TRUE(typeAi()) << trial << " " << i << zvr.Log();
        std::this_thread::sleep_until(next);
      }
    } else {
      for (int i = 0; i < 10; ++i) client.Send(port, Mst("/ai"));
    }
    EXPECT_EQ(waitForPlayers(10), 10) << "trial " << trial << ::testing::PrintToString(lines) << zvr.Log();
    EXPECT_TRUE(lines.empty()) << trial << ::testing::PrintToString(lines);
  }

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Log() << zvr.Stderr();
}

}  // namespace
