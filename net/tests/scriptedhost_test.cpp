// A host fed a seeded script of frames from two guests straight through
// FrameReceived (no sockets, a fake clock), for 20,000 frames. The CRC-32 of
// every entry it executed is pinned: the frame machinery must not change
// what a session executes, in any build. The host's own entries carry its
// lag reports and sync requests.
#include <gtest/gtest.h>

#include "core/crc.h"
#include "net/tests/sessiontest.h"
#include "tools/testing/testutil.h"
#include "tools/testing/observers.h"

namespace {

std::vector<uint8_t>* Records = nullptr;

void RecordEntry(int frame, int index, const uint8_t* bytes, int n) {
  for (int k = 0; k < 4; ++k) Records->push_back((uint8_t)(frame >> (8 * k)));
  Records->push_back((uint8_t)index);
  Records->push_back((uint8_t)n);
  Records->insert(Records->end(), bytes, bytes + n);
}

struct ScriptGuest {
  int offset;       // frames its clock runs ahead of the host's (may be negative)
  int lastStamp;
  int nextSend;     // the host time at which it sends next
  Bytes pending;    // its packets for the next bundle
};

TEST(ScriptedHost, ExecutedEntriesArePinned) {
  TempFolder folder;
  BuildCrcTable();
  StartSession(1, 3, 0);
  std::vector<uint8_t> records;
  Records = &records;
  ExecutedEntryObserver = RecordEntry;
  uint32_t r = 20240612u;
  auto next = [&r](uint32_t n) {
    r = r * 1664525u + 1013904223u;
    return (int)((r >> 8) % n);
  };
  ScriptGuest guests[2] = {{3, 0, 1, {}}, {-4, 0, 1, {}}};
  uint32_t clock = 0;
  int displayFrames = 0;
  while (MultiplayerFrame < 20000 && displayFrames < 100000) {
    ++displayFrames;
    clock += 5 + (uint32_t)next(11);
    TotalTimeMs = clock;
    UpdateMultiplayerTime();
    for (int g = 0; g < 2; ++g) {
      ScriptGuest& guest = guests[g];
      if (next(100) < 2) guest.offset += next(3) - 1;  // the clocks drift a little
      if (next(100) < 10 && guest.pending.size() < 200) {
        int n = 1 + next(30);
        guest.pending.push_back((uint8_t)n);
        guest.pending.push_back((uint8_t)(17 + g));
        for (int k = 1; k < n; ++k) guest.pending.push_back((uint8_t)next(256));
      }
      int time = MultiplayerTime + guest.offset;
      if (time < 0 || MultiplayerTime < guest.nextSend) continue;
      Bytes frame = BundleFrame(time & 0xFFFF);
      frame.insert(frame.end(), guest.pending.begin(), guest.pending.end());
      guest.pending.clear();
      FrameReceived(1 + g, (int)frame.size(), frame.data());
      guest.lastStamp = time;
      guest.nextSend = MultiplayerTime + 1 + next(45);
    }
    if (next(100) < 8) {
      uint8_t packet[24];
      int n = 1 + next(24);
      for (int k = 0; k < n; ++k) packet[k] = (uint8_t)next(256);
      packet[0] = 30;
      SendGamePacket(packet, n);
    }
    if (next(100) < 3) CompleteSend();
    if (OwnFramesSent < MultiplayerTime) CompleteSend();
    RunDueFrames(nullptr);
  }
  ExecutedEntryObserver = nullptr;
  Records = nullptr;
  ASSERT_GE(MultiplayerFrame, 20000);
  EXPECT_EQ(ConnectionCount, 3);
  for (int c = 0; c < 3; ++c) EXPECT_FALSE(GameConnections[c].leaving) << c;
  EXPECT_GT(records.size(), 20000u);
  EXPECT_EQ(Crc32(records.data(), (int)records.size()), 0xd6a80892u) << records.size();
}

}  // namespace
