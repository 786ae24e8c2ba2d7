// A loopback port for a program the test starts (a host, an InSim or
// OutSim port), told on its command line or in its settings.
//
// Ports are picked at random below the system's ephemeral range (which
// starts at 32768 here): a socket bound to port 0 by another test running
// at the same time, or the local end of any connection, is never given
// one of these, so the port cannot be taken between the pick and the
// program's own bind.
#pragma once

#include <random>

#include "platform/sockets.h"

inline bool PortBindable(int port, bool udp) {
  SysSocket s = udp ? SysOpenUdpSocket() : SysOpenTcpSocket();
  if (s == SYS_NO_SOCKET) return false;
  SysSocketAddress at = SysMakeAddress(SYS_ADDRESS_LOOPBACK, port);
  bool ok = SysBindSocket(s, &at) == 0;
  SysCloseSocket(s);
  return ok;
}

// A port free for both TCP and UDP (a game port takes both); 0 when none
// was found.
inline int FreePort(bool udpOnly = false) {
  if (SysSocketStartup() != 0) return 0;
  static std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<int> range(20000, 32000);
  int port = 0;
  for (int tries = 0; tries < 200 && !port; ++tries) {
    int p = range(pick);
    if (PortBindable(p, true) && (udpOnly || PortBindable(p, false))) port = p;
  }
  SysSocketCleanup();
  return port;
}
