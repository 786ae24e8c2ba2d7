// Connection slots against a plain listening socket standing in for a host,
// the host's name and ping replies by their pinned bytes, and the data check.
#include "net/connectionslots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/app.h"
#include "core/cartables.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/messagebox.h"
#include "net/admission.h"
#include "net/bans.h"
#include "net/masterlink.h"
#include "net/passwordhash.h"
#include "net/tests/nettest.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "platform/threads.h"
#include "state/racesettings.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A host's listening socket on 127.0.0.1 that accepts by hand.
class FakeHost {
 public:
  FakeHost() {
    listen_ = SysOpenTcpSocket();
    SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0);
    SysBindSocket(listen_, &any);
    SysListenSocket(listen_, 16);
    SysSocketAddress bound;
    SysLocalAddress(listen_, &bound);
    port_ = bound.port;
  }
  ~FakeHost() {
    if (link_ != SYS_NO_SOCKET) SysCloseSocket(link_);
    SysCloseSocket(listen_);
  }
  std::string port() const { return std::to_string(port_); }
  bool Accept() {
    if (SysWaitSocket(listen_, 0, 10000) != 1) return false;
    SysSocketAddress peer;
    link_ = SysAcceptSocket(listen_, &peer);
    return link_ != SYS_NO_SOCKET;
  }
  // Everything the guest sent until it went quiet, and whether it closed.
  Bytes Read(bool* closed = nullptr) { return ReadAvailable(link_, 300, 1 << 16, closed); }

 private:
  SysSocket listen_ = SYS_NO_SOCKET;
  SysSocket link_ = SYS_NO_SOCKET;
  int port_ = 0;
};

class SlotTest : public NetTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Init(0, nullptr));
    memset(OnlineUserName, 0, sizeof OnlineUserName);
    memset(Config.onlinePass, 0, sizeof Config.onlinePass);
  }
  void TearDown() override {
    WaitFree();
    NetTest::TearDown();
  }
  static bool WaitFree() {
    for (int i = 0; i < 10000; ++i) {
      bool busy = false;
      for (const ConnectionSlot& s : ConnectionSlots) busy |= s.state != SLOT_FREE;
      if (!busy) return true;
      SysSleep(1);
    }
    return false;
  }
};

TEST_F(SlotTest, AJoinSlotConnectsRegistersThePeerAndSendsTheLogIn) {
  FakeHost host;
  strcpy(OnlineUserName, "Racer");
  strcpy(Config.onlinePass, "pw");
  RollingRandom = 10;
  int slot = FindFreeSlot();
  ASSERT_EQ(slot, 0);
  ASSERT_EQ(StartSlotThread(slot, "127.0.0.1", host.port().c_str(), HK_LOG_IN, 1, 0, 0), 1);
  ASSERT_TRUE(host.Accept());
  ASSERT_TRUE(WaitFree());
  EXPECT_EQ(ConnectionSlots[slot].progress, SLOT_PEER_REGISTERED);
  EXPECT_EQ(ConnectionSlots[slot].error, SLOT_ERROR_NONE);
  ASSERT_EQ(IPClientCount, 1);
  EXPECT_EQ(IPClientTable[0].connIndex, 0);
  EXPECT_STREQ(IPClientTable[0].addressText, "127.0.0.1");
  Bytes frame = host.Read();
  ASSERT_EQ(frame.size(), 53u);
  EXPECT_EQ(frame[0], 52);
  EXPECT_EQ(Bytes(frame.begin() + 1, frame.begin() + 13), Bytes({2, 5, 'P', 5, 29, 5, 0x2E, 0x4E, 0, 0, 0, 0}));
  EXPECT_STREQ((const char*)frame.data() + 13, "Racer");
  EXPECT_EQ(Bytes(frame.begin() + 37, frame.begin() + 47), Bytes(10, 0));
  // The seed is the next rolling value: 10 * 5 + 1.
  EXPECT_EQ(frame[47] | frame[48] << 8, 51);
  uint32_t hash = frame[49] | frame[50] << 8 | frame[51] << 16 | (uint32_t)frame[52] << 24;
  EXPECT_EQ(hash, PasswordHash(51, 2, "pw"));

  // The main thread's handshakes and queries on that peer.
  LocalUserId = 77;
  LocalAccountValues[0] = 3;
  LocalAccountValues[1] = 4;
  EXPECT_EQ(SendHandshake(HK_JOIN_ANSWER, 0xA1B2C3D4u), 1);
  EXPECT_EQ(host.Read(), Bytes({20, 2, 5, 'P', 5, 29, 3, 0x2E, 0x4E, 0xD4, 0xC3, 0xB2, 0xA1, 77, 0, 0, 0, 3, 0, 4, 0}));
  EXPECT_EQ(IPClientTable[0].trafficFlag, 0);
  EXPECT_EQ(SendNameQuery(0), 1);
  EXPECT_EQ(SendPingQuery(0), 1);
  EXPECT_EQ(host.Read(), Bytes({12, 2, 5, 'P', 5, 29, 1, 0x2E, 0x4E, 0, 0, 0, 0,
                                12, 2, 5, 'P', 5, 29, 2, 0x2E, 0x4E, 0, 0, 0, 0}));
  LocalUserId = 0;
  LocalAccountValues[0] = LocalAccountValues[1] = 0;
}

TEST_F(SlotTest, FailuresNameTheirStepAndLeaveNoPeer) {
  ResetMessageLines();
  int slot = FindFreeSlot();
  ASSERT_EQ(StartSlotThread(slot, "no-such-host.invalid", "29339", HK_PING, 1, 5, 0), 1);
  ASSERT_TRUE(WaitFree());
  EXPECT_STREQ(SlotErrorText(slot), "ClientConnect : Cannot resolve address");
  MessageBoxRequest shown;
  TakeMessageBoxRequest(&shown);
  ReportSlotError(nullptr, slot);
  ASSERT_EQ(TakeMessageBoxRequest(&shown), 1);
  EXPECT_STREQ(shown.text, "ClientConnect : Cannot resolve address");

  // Nobody listens on a port just closed.
  int closedPort;
  {
    FakeHost gone;
    closedPort = atoi(gone.port().c_str());
  }
  ASSERT_EQ(StartSlotThread(slot, "127.0.0.1", std::to_string(closedPort).c_str(), HK_PING, 1, 5, 0), 1);
  ASSERT_TRUE(WaitFree());
  EXPECT_STREQ(SlotErrorText(slot), "ClientConnect : connect failed");
  EXPECT_EQ(IPClientCount, 0);
}

TEST_F(SlotTest, NineQueriesFindEightSlotsAndAnAbandonedSlotLeavesNothing) {
  for (int s = 0; s < CONNECTION_SLOTS; ++s) {
    EXPECT_EQ(FindFreeSlot(), s);
    ConnectionSlots[s].state = SLOT_BUSY;
  }
  EXPECT_EQ(FindFreeSlot(), -1);
  ClearConnectionSlots();

  // The connect succeeds while the starter holds the table, and the slot
  // is abandoned meanwhile.
  FakeHost host;
  SysEnterCriticalSection(NetworkLock);
  ASSERT_EQ(StartSlotThread(2, "127.0.0.1", host.port().c_str(), HK_HOST_NAME, 1, 3, 0), 1);
  ASSERT_TRUE(host.Accept());
  for (int i = 0; i < 200 && ConnectionSlots[2].progress == 0; ++i) SysSleep(1);
  AbandonSlot(2);
  EXPECT_EQ(ConnectionSlots[2].state, SLOT_ABANDONED);
  SysLeaveCriticalSection(NetworkLock);
  ASSERT_TRUE(WaitFree());
  EXPECT_EQ(IPClientCount, 0);
  bool closed = false;
  EXPECT_TRUE(host.Read(&closed).empty());
  EXPECT_TRUE(closed);
}

TEST(PrivateAddressTest, OnlyTheLocalNetworks) {
  struct Case {
    const char* address;
    int isPrivate;
  } cases[] = {{"127.0.0.1", 1},      {"127.0.0.2", 0},       {"10.1.2.3", 1},    {"172.16.0.0", 1},
               {"172.31.255.255", 1}, {"172.32.0.1", 0},      {"192.168.4.4", 1}, {"192.169.0.1", 0},
               {"8.8.8.8", 0},        {"not an address", 0}};
  for (const Case& c : cases) EXPECT_EQ(IsPrivateAddress(c.address), c.isPrivate) << c.address;
}

class RepliesTest : public NetTest {};

TEST_F(RepliesTest, NameAndPingRepliesMatchTheirBytes) {
  Config.maxConns = 12;
  Config.mpFlags = 0x10023;
  Config.mpRules = 0x00020005;
  memset(Config.gameName, 0, sizeof Config.gameName);
  strcpy(Config.gameName, "Pinned host");
  snprintf(RaceTrackName, sizeof RaceTrackName, "Elmsworth");
  RaceTrackConfig = 2;
  RaceReversed = 1;
  RaceQualifyMinutes = 0;
  RaceLaps = 5;
  int port = StartTestHost();
  ASSERT_NE(port, 0);
  ASSERT_NE(AdmittedClient(port, 1), SYS_NO_SOCKET);

  SysSocket query = Client(port);
  ASSERT_TRUE(SendAll(query, {12, 2, 5, 'P', 5, 29, 1, 0x2E, 0x4E, 0, 0, 0, 0, 12, 2, 5, 'P', 5, 29, 2, 0x2E, 0x4E,
                              0, 0, 0, 0}));
  Bytes name = {36, 2, 12, 0x23, 0x00};
  name.resize(5 + 32, 0);
  memcpy(name.data() + 5, "Pinned host", 11);
  Bytes ping = {12, 'E', 'L', '2', 'R', 'P', 5, 0, 0, 0x05, 0x00, 0x02, 0x00};
  Bytes expected = name;
  expected.insert(expected.end(), ping.begin(), ping.end());
  Bytes got;
  ASSERT_TRUE(PollUntil([&] {
    if (SysWaitSocket(query, 0, 0) == 1) {
      Bytes more = ReadAvailable(query, 20);
      got.insert(got.end(), more.begin(), more.end());
    }
    return got.size() >= expected.size();
  }, CollectFrame, JoinerFrameReceived));
  EXPECT_EQ(got, expected);

  // A dedicated host leaves itself out, and qualifying adds 4 to the flags.
  RunMode = RUN_HOST_INVISIBLE;
  RaceQualifyMinutes = 10;
  uint8_t reply[36];
  BuildHostNameReply(reply);
  EXPECT_EQ(Bytes(reply, reply + 4), Bytes({1, 11, 0x27, 0x00}));
  RunMode = RUN_NORMAL;
  RaceQualifyMinutes = 0;
}

// The data check: the host's words and the guest's own agree for any
// proof value, and the built-in blocks stay as they are.
TEST(DataCheckTest, WordsAgreeAndTheBlocksAreNotWritten) {
  BuildCrcTable();
  std::vector<Bytes> before;
  for (int type = 0; type < 3; ++type) {
    const uint8_t* block = nullptr;
    uint32_t size = 0;
    GetCarDefinitionBlock(type, &block, &size);
    ASSERT_NE(block, nullptr);
    before.emplace_back(block, block + size);
  }
  std::mt19937 random(53);
  std::vector<uint32_t> proofs = {0, 1, 0xFFFFFFFFu};
  for (int k = 0; k < 5; ++k) proofs.push_back(random());
  for (uint32_t proof : proofs) {
    SCOPED_TRACE(proof);
    CurrentProofValue = proof;
    uint32_t words[4];
    DataCheckWords(words);
    for (int type = 0; type < 3; ++type) {
      Bytes copy = before[(size_t)type];
      for (int b = 0; b < 4; ++b) copy[(size_t)b] = (uint8_t)(proof >> (8 * b));
      EXPECT_EQ(words[type], Crc32(copy.data(), (int)copy.size()));
    }
    EXPECT_EQ(words[3], 0u);
  }
  for (int type = 0; type < 3; ++type) {
    const uint8_t* block = nullptr;
    uint32_t size = 0;
    GetCarDefinitionBlock(type, &block, &size);
    EXPECT_EQ(Bytes(block, block + size), before[(size_t)type]);
  }
  CurrentProofValue = 0;
}

TEST(DataCheckTest, TheBuiltProgramIsUnmodifiedAndAChangedByteShows) {
  BuildCrcTable();
  EXPECT_EQ(BuiltInDataModified(), 0);
  // The words the build wrote with the blocks, pinned: new car data must
  // change them here too, as every player's program must agree on them.
  // (Re-pinned when the kit's cars were balanced with their drivers aboard,
  // their ballast moved, and their steering wheels tilted on their columns;
  // again when the rear-drive cars took the traction aid, the colour schemes
  // took each skin's paint and stripe, and the bodies and wheels their
  // colour materials.)
  const uint32_t* expected = ExpectedCheckWords();
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(expected, expected + 3),
            std::vector<uint32_t>({0xA53D9CEFu, 0x1C250948u, 0x6913842Au}));
  for (int type = 0; type < 3; ++type) {
    const uint8_t* block = nullptr;
    uint32_t size = 0;
    GetCarDefinitionBlock(type, &block, &size);
    uint32_t words[3] = {CarDataProof(0, 0), CarDataProof(1, 0), CarDataProof(2, 0)};
    EXPECT_EQ(CheckWordsModified(words), 0);
    Bytes copy(block, block + size);
    copy[size / 2] ^= 0x40;
    words[type] = CarBlockProof(copy.data(), size, 0);
    EXPECT_EQ(CheckWordsModified(words), 1) << type;
  }
}

}  // namespace
