// Socket faults tests ask for: a start-up that fails, a given last error,
// small kernel buffers and a cap on what a socket may still send.
#include "platform/sockets.h"

#include <cerrno>
#include <sys/socket.h>

#include "platform/unix/seamstate.h"

void SysFailSocketStartup(bool fail) {
  std::lock_guard<std::mutex> lock(SocketStartupMutex);
  SocketStartupFails = fail;
}

void SysSetSocketError(int code) { SocketLastError = code; }

int SysSetSocketBuffers(SysSocket s, int sendBytes, int receiveBytes) {
  if ((sendBytes > 0 && setsockopt(s, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes) != 0) ||
      (receiveBytes > 0 && setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes) != 0)) {
    SocketLastError = SysSocketErrorFromErrno(errno);
    return -1;
  }
  return 0;
}

void SysCountReceivesFrom(int port) {
  ReceiveCount.peerPort = 0;
  ReceiveCount.count = 0;
  ReceiveCount.peerPort = port;
}

int SysCountedReceives() { return ReceiveCount.count.load(); }

void SysLimitSocketSends(SysSocket s, int bytes) {
  std::lock_guard<std::mutex> lock(SocketEntriesMutex);
  SocketEntry& e = SocketEntries[s];
  if (e.sendLimit < 0 && bytes >= 0) ++SocketSendLimitsInUse;
  if (e.sendLimit >= 0 && bytes < 0) --SocketSendLimitsInUse;
  e.sendLimit = bytes < 0 ? -1 : bytes;
}
