// The sockets service's event semantics over loopback.
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Closes whichever of the three sockets are open, so a check that fails halfway leaks none. A test
// that closes one itself must set it back to SYS_NO_SOCKET, or the destructor closes that handle
// again.
struct Pair {
  SysSocket listener = SYS_NO_SOCKET, client = SYS_NO_SOCKET, server = SYS_NO_SOCKET;
  ~Pair() {
    for (SysSocket s : {listener, client, server})
      if (s != SYS_NO_SOCKET) SysCloseSocket(s);
  }
};

// A connected pair on 127.0.0.1; the server side in event mode for read and close.
bool Connect(Pair* p) {
  p->listener = SysOpenTcpSocket();
  // Port 0 lets the system pick a free port; SysLocalAddress reads the real one back for the
  // client to connect to.
  SysSocketAddress address = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0);
  if (SysBindSocket(p->listener, &address) != 0 || SysListenSocket(p->listener, 1) != 0) return false;
  if (SysEventSelect(p->listener, NETEV_ACCEPT | NETEV_READ | NETEV_CLOSE) != 0) return false;
  SysLocalAddress(p->listener, &address);
  p->client = SysOpenTcpSocket();
  if (SysConnectSocket(p->client, &address) != 0) return false;
  SysNetworkEvents events;
  for (int i = 0; i < 5000; ++i) {
    if (SysEnumNetworkEvents(p->listener, &events) != 0) return false;
    if (events.events & NETEV_ACCEPT) break;
    SysWaitSocket(p->listener, 0, 1);
  }
  SysSocketAddress peer;
  p->server = SysAcceptSocket(p->listener, &peer);
  return p->server != SYS_NO_SOCKET && peer.address == SYS_ADDRESS_LOOPBACK;
}

// Returns the first non-empty event set, 0 if none came within 5000 rounds, or -1 if the query
// failed. Callers compare the whole value, so an unexpected extra event fails the test too.
int WaitEvents(SysSocket s) {
  SysNetworkEvents events = {};
  for (int i = 0; i < 5000; ++i) {
    if (SysEnumNetworkEvents(s, &events) != 0) return -1;
    if (events.events) break;
    SysWaitSocket(s, 0, 1);
  }
  return events.events;
}

class SocketsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SysSocketStartup(), 0); }
  void TearDown() override { SysSocketCleanup(); }
};

TEST_F(SocketsTest, ACloseShowsOnlyAfterTheBytesBeforeIt) {
  Pair p;
  ASSERT_TRUE(Connect(&p));
  // The accepted socket took the listener's event mode: no wait in a receive.
  char byte;
  EXPECT_EQ(SysReceive(p.server, &byte, 1), -1);
  EXPECT_EQ(SysSocketError(), SOCKERR_WOULDBLOCK);

  ASSERT_EQ(SysSend(p.client, "last words", 10), 10);
  SysCloseSocket(p.client);
  p.client = SYS_NO_SOCKET;
  // The client has already closed, yet only the read may show while its ten bytes lie unread.
  EXPECT_EQ(WaitEvents(p.server), NETEV_READ);
  char text[16] = {};
  int got = 0;
  // A stream may hand the bytes over in pieces. The zeroed buffer keeps the text terminated after
  // the tenth.
  while (got < 10) {
    int n = SysReceive(p.server, text + got, 16 - got);
    if (n > 0) got += n;
  }
  EXPECT_STREQ(text, "last words");
  EXPECT_EQ(WaitEvents(p.server), NETEV_CLOSE);
}

TEST_F(SocketsTest, SendingToAResetConnectionIsAnErrorNotASignal) {
  Pair p;
  ASSERT_TRUE(Connect(&p));
  SysCloseSocket(p.client);
  p.client = SYS_NO_SOCKET;
  EXPECT_EQ(WaitEvents(p.server), NETEV_CLOSE);
  int result = 0;
  // The first sends can succeed, because the reset comes back only after data has reached the
  // closed peer.
  for (int n = 0; n < 1000 && result >= 0; ++n) {
    result = SysSend(p.server, "x", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(SysSocketError(), SOCKERR_CONNRESET);
}

TEST_F(SocketsTest, AddressesReadAndPrintAsDottedText) {
  SysSocketAddress a;
  ASSERT_EQ(SysParseAddress("127.0.0.1", 29999, &a), 1);
  EXPECT_EQ(a.address, SYS_ADDRESS_LOOPBACK);
  EXPECT_EQ(a.port, 29999);
  EXPECT_EQ(a.family, SYS_AF_INET);
  // The longest address takes 15 characters, so 16 just holds it and its terminator.
  char text[16];
  a.address = 0xFFFFFFFF;
  SysAddressText(&a, text);
  EXPECT_STREQ(text, "255.255.255.255");
  for (const char* bad : {"", "localhost", "1.2.3", "1.2.3.256", "127.0.0.1 "}) {
    EXPECT_EQ(SysParseAddress(bad, 1, &a), 0) << bad;
  }
  // One past the largest 16-bit port.
  EXPECT_EQ(SysParseAddress("127.0.0.1", 65536, &a), 0);
}

}  // namespace
