// The far end of a connection for the screens' network tests: a listener on
// 127.0.0.1 (with a UDP socket on the same port) that a test drives frame by
// frame, as a host towards a joining guest or as the master server.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sockets.h"

typedef std::vector<uint8_t> Bytes;

struct ScriptedHost {
  SysSocket listener = SYS_NO_SOCKET, peer = SYS_NO_SOCKET, udp = SYS_NO_SOCKET;
  int port = 0;
  Bytes pending;

  bool started = false;

  bool Open() {
    started = SysSocketStartup() == 0;
    listener = SysOpenTcpSocket();
    SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0);
    if (SysBindSocket(listener, &any) != 0 || SysListenSocket(listener, 4) != 0) return false;
    SysSocketAddress bound;
    SysLocalAddress(listener, &bound);
    port = bound.port;
    udp = SysOpenUdpSocket();
    SysSocketAddress same = SysMakeAddress(SYS_ADDRESS_LOOPBACK, port);
    return SysBindSocket(udp, &same) == 0;
  }
  bool Accept(int waitMs = 5000) {
    if (peer != SYS_NO_SOCKET) return true;
    if (SysWaitSocket(listener, 0, waitMs) != 1) return false;
    peer = SysAcceptSocket(listener, nullptr);
    return peer != SYS_NO_SOCKET;
  }
  void Send(const Bytes& frame) {
    Bytes out = {(uint8_t)frame.size()};
    out.insert(out.end(), frame.begin(), frame.end());
    SysSend(peer, out.data(), (int)out.size());
  }
  // The next frame the guest sent (empty when none within the wait).
  Bytes Next(int waitMs = 3000) {
    for (;;) {
      if (!pending.empty() && pending.size() >= 1u + pending[0]) {
        Bytes frame(pending.begin() + 1, pending.begin() + 1 + pending[0]);
        pending.erase(pending.begin(), pending.begin() + 1 + pending[0]);
        return frame;
      }
      if (SysWaitSocket(peer, 0, waitMs) != 1) return {};
      uint8_t buffer[1024];
      int n = SysReceive(peer, buffer, sizeof buffer);
      if (n <= 0) return {};
      pending.insert(pending.end(), buffer, buffer + n);
    }
  }
  SysSocketAddress hello{};
  bool ReceiveHello() {
    if (SysWaitSocket(udp, 0, 3000) != 1) return false;
    uint8_t buffer[64];
    return SysReceiveFrom(udp, buffer, sizeof buffer, &hello) == 4;
  }
  ~ScriptedHost() {
    for (SysSocket s : {listener, peer, udp})
      if (s != SYS_NO_SOCKET) SysCloseSocket(s);
    if (started) SysSocketCleanup();
  }
};

