// The game packets a test's code sent: online as a host without guests, the
// bundles this machine files for itself are read back, with what still waits
// in the bundle.
#pragma once
#include <cstring>
#include <vector>

#include "net/connection.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/transport.h"

class PacketCapture {
 public:
  explicit PacketCapture(bool online = true) {
    MultiplayerActive = online ? 1 : 0;
    MultiplayerHostFlag = 1;
    MultiplayerReplayPlaying = 0;
    IPClientCount = 0;
    OwnConnectionIndex = 0;
    Clear();
  }
  ~PacketCapture() {
    MultiplayerActive = 0;
    Clear();
  }
  void Clear() {
    GameConnection& own = GameConnections[0];
    own.readPosition = own.writePosition = 0;
    own.frameCount = MultiplayerFrame;
    OwnFramesSent = MultiplayerTime + FrameDelay;
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
  }
  // Every packet sent since the last Clear, in order.
  std::vector<std::vector<uint8_t>> Packets() const {
    std::vector<std::vector<uint8_t>> out;
    const GameConnection& own = GameConnections[0];
    int at = own.readPosition;
    auto byte = [&](int i) { return own.ring[i & (RING_BUFFER_BYTES - 1)]; };
    while (((own.writePosition - at) & (RING_BUFFER_BYTES - 1)) > 0) {
      int n = byte(at++);
      std::vector<uint8_t> entry;
      for (int k = 0; k < n; ++k) entry.push_back(byte(at++));
      Split(entry.data(), (int)entry.size(), &out);
    }
    Split(PacketBundle + BUNDLE_HEADER_BYTES, PacketBundle[0] - BUNDLE_HEADER_BYTES, &out);
    return out;
  }

 private:
  static void Split(const uint8_t* bytes, int n, std::vector<std::vector<uint8_t>>* out) {
    int i = 0;
    while (i < n) {
      int length = bytes[i++];
      if (length == 0 || i + length > n) break;
      out->emplace_back(bytes + i, bytes + i + length);
      i += length;
    }
  }
};
