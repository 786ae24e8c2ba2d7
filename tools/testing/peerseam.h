// Peers for tests that drive the transport without the admission: a joiner
// or a connected socket put straight into the peer table, and the UDP hello
// of such a peer answered as the admission answers a guest's. The program
// makes peers only through the admission and the join sequence.
#pragma once
#include <cstring>

#include "net/framing.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "platform/threads.h"

namespace peerseam {

inline void Lock() {
  if (NetworkLock) SysEnterCriticalSection(NetworkLock);
}
inline void Unlock() {
  if (NetworkLock) SysLeaveCriticalSection(NetworkLock);
}

}  // namespace peerseam

// Puts an accepted connection of the joiner table into the peer table with
// the given ConnIndex and its traffic flag set; 1 when it did.
inline int TestAdmitJoiner(int joinerIndex, int connIndex) {
  if (joinerIndex < 0 || joinerIndex >= JoinerCount) return 0;
  peerseam::Lock();
  int done = 0;
  if (IPClientCount < MAX_PEERS) {
    IPClientInfo* record = &IPClientTable[IPClientCount++];
    *record = JoinerTable[joinerIndex];
    record->connIndex = connIndex;
    record->trafficFlag = 1;
    // The record moved: the joiner slot must not free what it owned.
    JoinerTable[joinerIndex] = JoinerTable[JoinerCount - 1];
    ClearPeerRecord(&JoinerTable[JoinerCount - 1]);
    --JoinerCount;
    done = 1;
  }
  peerseam::Unlock();
  return done;
}

// Puts a connected socket into the peer table as the peer of that connection
// (a guest's host is connection 0), with its traffic flag set.
inline int TestAddPeer(SysSocket s, int connIndex) {
  if (s == SYS_NO_SOCKET || SysEventSelect(s, NETEV_READ | NETEV_CLOSE) != 0) return 0;
  peerseam::Lock();
  int done = 0;
  if (IPClientCount < MAX_PEERS) {
    IPClientInfo* record = &IPClientTable[IPClientCount++];
    ClearPeerRecord(record);
    record->socket = s;
    SysSetNoDelay(s, 1);
    record->receiveBuffer = NewReceiveBuffer();
    record->connIndex = connIndex;
    record->trafficFlag = 1;
    done = 1;
  }
  peerseam::Unlock();
  return done;
}

// Waits (reading the host's UDP socket itself) for the 4-byte hello of the
// peer's machine: its address is kept and the hello answered. 1 when it came.
inline int TestAwaitPeerHello(int peer, int timeoutMs) {
  if (peer < 0 || peer >= IPClientCount || UdpSocket == SYS_NO_SOCKET) return 0;
  IPClientInfo* record = &IPClientTable[peer];
  static const uint8_t hello[4] = {'Z', 'V', 'R', 0};
  for (int waited = 0; waited < timeoutMs; ++waited) {
    uint8_t bytes[64];
    SysSocketAddress from = {};
    const int n = SysReceiveFrom(UdpSocket, bytes, sizeof bytes, &from);
    if (n == 4 && memcmp(bytes, hello, 4) == 0 && from.address == record->tcpAddress.address) {
      record->udpAddress = from;
      SysSendTo(UdpSocket, hello, 4, &from);
      record->udpStage = 2;
      return 1;
    }
    if (n < 0) SysSleep(1);
  }
  return 0;
}
