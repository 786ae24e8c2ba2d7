// A TCP pair on the loopback standing in for another machine: `near` is the
// socket this machine's peer record of it sends on, and the test reads at
// `far` the frames this machine sent it.
#pragma once
#include <cstdint>
#include <vector>

#include "net/framing.h"
#include "platform/sockets.h"

struct PeerPipe {
  SysSocket listener = SYS_NO_SOCKET, far = SYS_NO_SOCKET, near = SYS_NO_SOCKET;
  std::vector<uint8_t> stream;   // what arrived at the far end and is not yet a whole frame

  bool Open() {
    SysSocketStartup();
    listener = SysOpenTcpSocket();
    SysSocketAddress any = SysMakeAddress(0x7F000001u, 0);
    if (SysBindSocket(listener, &any) != 0 || SysListenSocket(listener, 1) != 0) return false;
    SysSocketAddress bound;
    SysLocalAddress(listener, &bound);
    far = SysOpenTcpSocket();
    if (SysConnectSocket(far, &bound) != 0 && SysWaitSocket(far, 1, 1000) != 1) return false;
    SysSocketAddress peer;
    for (int i = 0; i < 100 && near == SYS_NO_SOCKET; ++i) near = SysAcceptSocket(listener, &peer);
    return near != SYS_NO_SOCKET;
  }
  // Every whole frame that arrived at the far end since the last call, the
  // first read waiting up to waitMs: its type byte, then its body.
  std::vector<std::vector<uint8_t>> Frames(int waitMs = 50) {
    uint8_t buffer[4096];
    for (; SysWaitSocket(far, 0, waitMs) == 1; waitMs = 0) {
      int n = SysReceive(far, buffer, sizeof buffer);
      if (n <= 0) break;
      stream.insert(stream.end(), buffer, buffer + n);
    }
    std::vector<std::vector<uint8_t>> frames;
    size_t at = 0;
    for (; at < stream.size() && stream[at] && at + 1 + stream[at] <= stream.size(); at += 1 + stream[at])
      frames.emplace_back(stream.begin() + (long)at + 1, stream.begin() + (long)at + 1 + stream[at]);
    stream.erase(stream.begin(), stream.begin() + (long)at);
    return frames;
  }
  // The bodies of the type-1 packets among them.
  std::vector<std::vector<uint8_t>> Packets() {
    std::vector<std::vector<uint8_t>> packets;
    for (const std::vector<uint8_t>& f : Frames())
      if (f[0] == 1) packets.emplace_back(f.begin() + 1, f.end());
    return packets;
  }
  // The game packets of the packet bundles among them, each without its
  // length byte (a bundle's type is followed by its stamp and lateness); a
  // bundle sent on the loopback is there at once.
  std::vector<std::vector<uint8_t>> GamePackets() {
    std::vector<std::vector<uint8_t>> packets;
    for (const std::vector<uint8_t>& f : Frames(0)) {
      if (f[0] != FT_BUNDLE) continue;
      for (size_t at = 5; at < f.size() && f[at] && at + 1 + f[at] <= f.size(); at += 1 + f[at])
        packets.emplace_back(f.begin() + (long)at + 1, f.begin() + (long)at + 1 + f[at]);
    }
    return packets;
  }
  ~PeerPipe() {
    for (SysSocket s : {listener, far, near})
      if (s != SYS_NO_SOCKET) SysCloseSocket(s);
  }
};
