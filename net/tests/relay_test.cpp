// The transport through the test relay, which cuts TCP streams at random
// places, holds the pieces back and loses datagrams. Nothing here depends on
// how long anything takes.
#include "platform/relay.h"

#include <gtest/gtest.h>

#include "net/tests/nettest.h"

namespace {

using RelayTest = NetTest;

uint32_t Checksum(const uint8_t* bytes, int n) {
  uint32_t sum = 2166136261u;
  for (int k = 0; k < n; ++k) sum = (sum ^ bytes[k]) * 16777619u;
  return sum;
}

TEST_F(RelayTest, FramesReassembleWholeAndInOrderAcrossRandomCuts) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysRelay* relay = SysStartRelay(port, {20240601u, 3, 7, 0});
  ASSERT_NE(relay, nullptr);
  SysSocket guest = AdmittedClient(SysRelayPort(relay), 1);
  ASSERT_NE(guest, SYS_NO_SOCKET);

  // Guest to host: frames of pseudo-random lengths in one go.
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> stream;
  uint32_t r = 12345;
  for (int n = 0; n < 600; ++n) {
    r = r * 1103515245u + 12345u;
    frames.push_back(PatternFrame(1, n, 1 + (int)((r >> 16) % 255)));
    AppendFrame(&stream, frames.back());
  }
  Received().clear();
  ASSERT_TRUE(SendAll(guest, stream));
  ASSERT_TRUE(PollUntil([&] { return Received().size() >= frames.size(); }));
  ASSERT_EQ(Received().size(), frames.size());
  for (size_t n = 0; n < frames.size(); ++n) ASSERT_EQ(Received()[n].bytes, frames[n]) << n;

  // Host to guest, through the same cuts.
  for (size_t n = 0; n < 200; ++n) {
    const std::vector<uint8_t>& f = frames[n];
    int length = (int)std::min<size_t>(f.size(), 254);
    ASSERT_EQ(SendToConnection(0, f.data(), length), length + 2);
  }
  std::vector<uint8_t> back;
  std::vector<std::vector<uint8_t>> got;
  for (int wait = 0; wait < 200 && got.size() < 200; ++wait) {
    std::vector<uint8_t> more = ReadAvailable(guest, 50);
    back.insert(back.end(), more.begin(), more.end());
    got = SplitFrames(back);
  }
  ASSERT_EQ(got.size(), 200u);
  for (size_t n = 0; n < 200; ++n) {
    size_t length = std::min<size_t>(frames[n].size(), 254);
    ASSERT_EQ(got[n].size(), length + 1) << n;
    ASSERT_TRUE(std::equal(frames[n].begin(), frames[n].begin() + (long)length, got[n].begin() + 1)) << n;
  }
  EXPECT_EQ(SysGetRelayCounts(relay).connections, 1);
  SysStopRelay(relay);
}

TEST_F(RelayTest, DatagramsArriveWholeOrNotAtAll) {
  int port = StartTestHost();
  ASSERT_GT(port, 0);
  SysRelay* relay = SysStartRelay(port, {777u, 2, 1, 250});
  ASSERT_NE(relay, nullptr);
  SysSocket guest = SysOpenUdpSocket();
  ASSERT_NE(guest, SYS_NO_SOCKET);
  SysSocketAddress to = SysMakeAddress(SYS_ADDRESS_LOOPBACK, SysRelayPort(relay));

  // Each datagram: its number, its length, bytes, and a checksum of them.
  // They go in batches the relay takes in before the next, so no buffer on
  // the way loses any of its own accord: every loss is the relay's.
  const int sent = 320;
  std::vector<bool> seen(sent, false);
  int arrived = 0;
  uint8_t buffer[2048];
  auto receive = [&]() {
    SysSocketAddress from;
    int n = SysReceiveFrom(UdpSocket, buffer, sizeof buffer, &from);
    ASSERT_GE(n, 12);
    int number = buffer[0] | (buffer[1] << 8);
    int length = buffer[2] | (buffer[3] << 8);
    ASSERT_EQ(n, length);
    uint32_t sum;
    memcpy(&sum, buffer + n - 4, 4);
    ASSERT_EQ(sum, Checksum(buffer, n - 4));
    ASSERT_LT(number, sent);
    ASSERT_FALSE(seen[(size_t)number]) << "twice: " << number;
    seen[(size_t)number] = true;
    ++arrived;
  };
  for (int n = 0; n < sent; ++n) {
    int length = 12 + (n * 37) % 500;
    std::vector<uint8_t> d(PatternFrame(2, n, length));
    d[0] = (uint8_t)n;
    d[1] = (uint8_t)(n >> 8);
    d[2] = (uint8_t)length;
    d[3] = (uint8_t)(length >> 8);
    uint32_t sum = Checksum(d.data(), length - 4);
    memcpy(&d[(size_t)length - 4], &sum, 4);
    ASSERT_EQ(SysSendTo(guest, d.data(), length, &to), length);
    if (n % 16 != 15) continue;
    for (int wait = 0; wait < 10000; ++wait) {
      SysRelayCounts c = SysGetRelayCounts(relay);
      if (c.datagramsDropped + c.datagramsPassed == n + 1 && arrived == c.datagramsPassed) break;
      if (SysWaitSocket(UdpSocket, 0, 1) == 1) receive();
      if (HasFatalFailure()) return;
    }
  }
  SysRelayCounts counts = SysGetRelayCounts(relay);
  EXPECT_EQ(arrived + counts.datagramsDropped, sent);
  EXPECT_GT(counts.datagramsDropped, 0);
  EXPECT_GT(arrived, 0);
  SysCloseSocket(guest);
  SysStopRelay(relay);
}

}  // namespace
