// A seeded stream of legal and forged game packets from three connections
// fed to one host through its ring buffers (no sockets, a fake clock) for
// 20,000 frames: the fold of the session state it ends with is pinned, so a
// change in what any handler applies or skips shows here, in every build.
#include <gtest/gtest.h>

#include "net/tests/nettest.h"
#include "net/tests/packetstream.h"
#include "net/tests/sessiontest.h"
#include "platform/clock.h"
#include "tools/testing/observers.h"

namespace {

const int STREAM_FRAMES = 20000;
const uint32_t STREAM_SEED = 20261214u;
int EntriesWithPackets = 0;

// The host sends its own packets; the guests' bundles arrive every 10
// frames stamped with the host's time, each with up to three packets.
uint32_t RunStream(std::vector<uint32_t>* folds) {
  StartSession(1, DispatchTest::CONNECTIONS, 0);
  DispatchTest::SetUpRace(0, GAME_RACING, true);
  SysUseFakeClock(true, 0);
  EntriesWithPackets = 0;
  ExecutedEntryObserver = [](int, int, const uint8_t*, int n) { EntriesWithPackets += n > 0; };
  DispatchTest::PacketStream streams[DispatchTest::CONNECTIONS] = {
      {STREAM_SEED, 0}, {STREAM_SEED, 1}, {STREAM_SEED, 2}};
  for (int t = 0; MultiplayerFrame < STREAM_FRAMES && t < STREAM_FRAMES * 2; ++t) {
    TotalTimeMs += 10;
    if (streams[0].Next(100) < 8) {
      Bytes p = streams[0].Packet();
      SendGamePacket(p.data(), (int)p.size());
    }
    if (t % 10 == 0) {
      for (int c = 1; c < DispatchTest::CONNECTIONS; ++c) {
        std::vector<Bytes> packets;
        for (int k = (int)streams[c].Next(4); k > 0; --k) packets.push_back(streams[c].Packet());
        Feed(c, BundleFrame(MultiplayerTime, packets));
      }
    }
    const int before = MultiplayerFrame;
    MultiplayerLobbyFrame();
    if (folds && MultiplayerFrame / 1000 != before / 1000) folds->push_back(DispatchTest::SessionFold());
  }
  SysUseFakeClock(false);
  ExecutedEntryObserver = nullptr;
  EXPECT_GE(MultiplayerFrame, STREAM_FRAMES);
  EXPECT_GT(EntriesWithPackets, 2000);
  EXPECT_EQ(ConnectionCount, DispatchTest::CONNECTIONS);
  EXPECT_TRUE(DispatchTest::TextsTerminated());
  return DispatchTest::SessionFold();
}

class DispatchStream : public NetTest {
 protected:
  void TearDown() override {
    DispatchTest::EndSession();
    NetTest::TearDown();
  }
};

TEST_F(DispatchStream, TheFoldOfTwentyThousandFramesIsPinned) {
  std::vector<uint32_t> folds;
  const uint32_t fold = RunStream(&folds);
  // The session changed along the way: the stream is not all skipped.
  ASSERT_GE(folds.size(), 10u);
  EXPECT_NE(folds.front(), folds.back());
  EXPECT_EQ(fold, 0xb7424dd3u) << std::hex << fold;
}

}  // namespace
