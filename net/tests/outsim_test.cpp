// The OutSim socket: opening towards the configured address, the length of
// what it sends, and what it says when it cannot open.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include "net/outsim.h"
#include "net/tests/nettest.h"

namespace {

// The count takes in ".", ".." and the descriptor that opendir holds itself, so it runs three too
// high. That excess is the same in each call, so compare two results and don't read one alone.
int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (d && readdir(d)) ++n;
  if (d) closedir(d);
  return n;
}

// Points the OutSim settings at a UDP socket of the test's own on loopback, so a test can read
// back what OutSimSend puts on the wire.
class OutSimTest : public NetTest {
 protected:
  void SetUp() override {
    ResetMessageLines();
    ASSERT_EQ(SysSocketStartup(), 0);
    receiver_ = SysOpenUdpSocket();
    // Port 0 lets the system pick a free port; SysLocalAddress then tells which one, and Set
    // writes it into the settings.
    SysSocketAddress local = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0), bound;
    ASSERT_EQ(SysBindSocket(receiver_, &local), 0);
    ASSERT_EQ(SysLocalAddress(receiver_, &bound), 0);
    Set("127.0.0.1", std::to_string(bound.port).c_str(), 0);
    // Bytes 1 to 64 in order, so the first and last show whether the whole buffer went out.
    for (int i = 0; i < 64; ++i) OutSimBuffer[i] = (uint8_t)(i + 1);
  }
  void TearDown() override {
    OutSimClose();
    SysCloseSocket(receiver_);
    SysSocketCleanup();
    NetTest::TearDown();
  }
  // The copy stops at the field's size, so a text that fills the field has no closing zero.
  static void Set(const char* ip, const char* port, int id) {
    memset(Config.outSimIp, 0, sizeof Config.outSimIp);
    memcpy(Config.outSimIp, ip, strnlen(ip, sizeof Config.outSimIp));
    memset(Config.outSimPort, 0, sizeof Config.outSimPort);
    memcpy(Config.outSimPort, port, strnlen(port, sizeof Config.outSimPort));
    Config.outSimId = id;
  }
  // Takes one datagram per call and hides the frame list of the same name in nettest.h. An empty
  // result means nothing came within waitMs or the read failed.
  std::vector<uint8_t> Received(int waitMs = 1000) {
    uint8_t bytes[256];
    if (SysWaitSocket(receiver_, 0, waitMs) != 1) return {};
    int n = SysReceive(receiver_, bytes, sizeof bytes);
    return n > 0 ? std::vector<uint8_t>(bytes, bytes + n) : std::vector<uint8_t>();
  }
  SysSocket receiver_ = SYS_NO_SOCKET;
};

TEST_F(OutSimTest, TheIdentifierTakenAtOpeningFollowsTheRecordWhileTheSettingIsNotZero) {
  ASSERT_EQ(OutSim::UDPConnect(), 1);
  EXPECT_EQ(OutSimOpen(), 1);
  OutSimSend();
  std::vector<uint8_t> plain = Received();
  ASSERT_EQ(plain.size(), 64u);
  EXPECT_EQ(plain[0], 1);
  EXPECT_EQ(plain[63], 64);

  Config.outSimId = 5;
  // Opening again is what picks up the new identifier: 64 bytes of record plus 4 of identifier,
  // low byte first, make 68.
  ASSERT_EQ(OutSim::UDPConnect(), 1);
  OutSimSend();
  std::vector<uint8_t> tagged = Received();
  ASSERT_EQ(tagged.size(), 68u);
  EXPECT_EQ(std::vector<uint8_t>(tagged.begin() + 64, tagged.end()), (std::vector<uint8_t>{5, 0, 0, 0}));

  // A change while open: the length follows at once, the bytes do not.
  Config.outSimId = 0x01020304;
  OutSimSend();
  tagged = Received();
  ASSERT_EQ(tagged.size(), 68u);
  EXPECT_EQ(std::vector<uint8_t>(tagged.begin() + 64, tagged.end()), (std::vector<uint8_t>{5, 0, 0, 0}));
  Config.outSimId = 0;
  OutSimSend();
  EXPECT_EQ(Received().size(), 64u);
}

TEST_F(OutSimTest, OpeningTwiceClosesTheFirstSocket) {
  ASSERT_EQ(OutSim::UDPConnect(), 1);
  // Taken with one socket open, so an equal count after the second opening means that the first
  // was closed.
  int open = OpenDescriptors();
  ASSERT_EQ(OutSim::UDPConnect(), 1);
  EXPECT_EQ(OpenDescriptors(), open);
  OutSimClose();
  EXPECT_EQ(OpenDescriptors(), open - 1);
  EXPECT_EQ(OutSimOpen(), 0);
  EXPECT_EQ(WinsockUsersActive[WU_OUTSIM], 0);
  OutSimSend();   // closed: nothing goes
  EXPECT_TRUE(Received(100).empty());
}

TEST_F(OutSimTest, FailuresAreShownUnderTheTopicAndLeaveItClosed) {
  const struct {
    const char* ip;
    const char* port;
    const char* message;
  } cases[] = {
      {"localhost", "30000", "OutSim::UDPConnect : connect failed"},
      {"300.1.2.3", "30000", "OutSim::UDPConnect : connect failed"},
      {"127.0.0.1", "port", "OutSim::UDPConnect : connect failed"},
      {"127.0.0.1", "70000", "OutSim::UDPConnect : connect failed"},
      {"", "", "OutSim::UDPConnect : connect failed"},
  };
  for (const auto& c : cases) {
    // The cases share one message, so a line left from the case before would pass for this one's.
    ResetMessageLines();
    Set(c.ip, c.port, 0);
    EXPECT_EQ(OutSim::UDPConnect(), 0) << c.ip << ":" << c.port;
    EXPECT_EQ(OutSimOpen(), 0);
    const MessageLine* line = FindMessage(c.message);
    ASSERT_NE(line, nullptr) << c.ip << ":" << c.port;
    EXPECT_EQ(line->colour, &ColourPaleRed);
    EXPECT_EQ(WinsockUsersActive[WU_OUTSIM], 0);
  }
}

TEST_F(OutSimTest, ASocketThatCannotBeMadeIsSaid) {
  // No descriptor left: the lowest free one is the limit.
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup returns the lowest free number, so the numbers below it are in use. With 0 to 5 open it
  // gives 6, and a limit of 6 leaves none to hand out.
  int lowest = dup(0);
  ASSERT_GE(lowest, 0);
  close(lowest);
  rlimit tight = saved;
  tight.rlim_cur = (rlim_t)lowest;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  int result = OutSim::UDPConnect();
  // Put back before the checks, since a failed ASSERT returns at once and would leave later tests
  // under the tight limit.
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(result, 0);
  const MessageLine* line = FindMessage("OutSim::UDPConnect : could not create socket");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->colour, &ColourPaleRed);
  EXPECT_EQ(OutSimOpen(), 0);
}

TEST_F(OutSimTest, ASocketLibraryThatWillNotStartIsSaid) {
  SysFailSocketStartup(true);
  EXPECT_EQ(OutSim::UDPConnect(), 0);
  // Switched off before the checks for the same reason: an early return would leave startup
  // failing for later tests.
  SysFailSocketStartup(false);
  const MessageLine* line = FindMessage("OutSim::UDPConnect : WSAStartup failed");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->colour, &ColourPaleRed);
}

}  // namespace
