// Sockets service over POSIX sockets: non-blocking descriptors, poll for
// readiness, MSG_NOSIGNAL on every send, errno turned into the error codes the
// program names.
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/unix/seamstate.h"

// Gives the program IPv4 sockets whose readiness it asks for as network events. SysSocketStartup
// must have succeeded before a socket can be opened. SysEventSelect then puts a descriptor in
// event mode by giving it an entry in SocketEntries, and SysEnumNetworkEvents polls it and reports
// what the entry's mask lets through. Listen, connect, accept and close keep that entry in step
// with the descriptor. A failing socket call leaves its code in the calling thread's
// SocketLastError.
thread_local int SocketLastError = 0;
std::mutex SocketStartupMutex;
bool SocketStartupFails = false;
// Held only around map lookups and changes, not across send, poll or connect, so code that needs
// an entry after such a call looks it up again: another thread may have closed the socket
// meanwhile.
std::mutex SocketEntriesMutex;
std::unordered_map<int, SocketEntry> SocketEntries;
std::atomic<int> SocketSendLimitsInUse{0};
ReceiveCountState ReceiveCount;

namespace {

int StartupCount = 0;

int Fail(int code) {
  SocketLastError = code;
  return -1;
}

// Must run before any other call that could overwrite errno.
int FailErrno() { return Fail(SysSocketErrorFromErrno(errno)); }

bool Started() {
  std::lock_guard<std::mutex> lock(SocketStartupMutex);
  return StartupCount > 0;
}

sockaddr_in ToNative(const SysSocketAddress* a) {
  sockaddr_in n;
  memset(&n, 0, sizeof n);
  n.sin_family = AF_INET;
  n.sin_port = htons(a->port);
  n.sin_addr.s_addr = htonl(a->address);
  return n;
}

SysSocketAddress FromNative(const sockaddr_in& n) {
  return SysMakeAddress(ntohl(n.sin_addr.s_addr), ntohs(n.sin_port));
}

// Hands out a copy, because a reference into the map would dangle once another thread closes the
// socket and its entry is erased.
bool FindEntry(int s, SocketEntry* out) {
  std::lock_guard<std::mutex> lock(SocketEntriesMutex);
  auto it = SocketEntries.find(s);
  if (it == SocketEntries.end()) return false;
  *out = it->second;
  return true;
}

SysSocket OpenSocket(int type) {
  if (!Started()) {
    Fail(SOCKERR_NOTINITIALISED);
    return SYS_NO_SOCKET;
  }
  int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (s < 0) {
    FailErrno();
    return SYS_NO_SOCKET;
  }
  return s;
}

int SetFlag(SysSocket s, int level, int name, int on) {
  int value = on ? 1 : 0;
  if (setsockopt(s, level, name, &value, sizeof value) != 0) return FailErrno();
  return 0;
}

}  // namespace

int SysSocketErrorFromErrno(int e) {
  switch (e) {
    case 0: return SOCKERR_NONE;
    case EINTR: return SOCKERR_INTR;
    case EACCES: case EPERM: return SOCKERR_ACCES;
    case EFAULT: return SOCKERR_FAULT;
    case EINVAL: return SOCKERR_INVAL;
    case EMFILE: case ENFILE: return SOCKERR_MFILE;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN: return SOCKERR_WOULDBLOCK;
    case EINPROGRESS: return SOCKERR_INPROGRESS;
    case EALREADY: return SOCKERR_ALREADY;
    case ENOTSOCK: case EBADF: return SOCKERR_NOTSOCK;
    case EDESTADDRREQ: return SOCKERR_DESTADDRREQ;
    case EMSGSIZE: return SOCKERR_MSGSIZE;
    case EPROTOTYPE: return SOCKERR_PROTOTYPE;
    case ENOPROTOOPT: return SOCKERR_NOPROTOOPT;
    case EPROTONOSUPPORT: return SOCKERR_PROTONOSUPPORT;
    case EOPNOTSUPP: return SOCKERR_OPNOTSUPP;
    case EAFNOSUPPORT: return SOCKERR_AFNOSUPPORT;
    case EADDRINUSE: return SOCKERR_ADDRINUSE;
    case EADDRNOTAVAIL: return SOCKERR_ADDRNOTAVAIL;
    case ENETDOWN: return SOCKERR_NETDOWN;
    case ENETUNREACH: return SOCKERR_NETUNREACH;
    case ENETRESET: return SOCKERR_NETRESET;
    case ECONNABORTED: return SOCKERR_CONNABORTED;
    case ECONNRESET: case EPIPE: return SOCKERR_CONNRESET;
    case ENOBUFS: case ENOMEM: return SOCKERR_NOBUFS;
    case EISCONN: return SOCKERR_ISCONN;
    case ENOTCONN: return SOCKERR_NOTCONN;
    case ESHUTDOWN: return SOCKERR_SHUTDOWN;
    case ETIMEDOUT: return SOCKERR_TIMEDOUT;
    case ECONNREFUSED: return SOCKERR_CONNREFUSED;
    case EHOSTDOWN: return SOCKERR_HOSTDOWN;
    case EHOSTUNREACH: return SOCKERR_HOSTUNREACH;
    default: return SOCKERR_OTHER;
  }
}

// Returns the error code itself instead of -1 and leaves SocketLastError alone. Each success must
// be matched by one SysSocketCleanup, as the starts are counted.
int SysSocketStartup() {
  std::lock_guard<std::mutex> lock(SocketStartupMutex);
  if (SocketStartupFails) return SOCKERR_NETDOWN;
  ++StartupCount;
  return 0;
}

// Closes no socket: once the count is back at 0, only opening new ones fails. A surplus call is
// ignored, so the count cannot go below 0.
void SysSocketCleanup() {
  std::lock_guard<std::mutex> lock(SocketStartupMutex);
  if (StartupCount > 0) --StartupCount;
}

// A success does not reset the code, so it means something only right after a failure and on the
// same thread.
int SysSocketError() { return SocketLastError; }

SysSocketAddress SysMakeAddress(uint32_t address, int port) {
  SysSocketAddress a;
  memset(&a, 0, sizeof a);
  a.family = SYS_AF_INET;
  a.port = (uint16_t)port;
  a.address = address;
  return a;
}

int SysParseAddress(const char* text, int port, SysSocketAddress* out) {
  in_addr parsed;
  if (!text || port < 0 || port > 65535 || inet_pton(AF_INET, text, &parsed) != 1) return 0;
  *out = SysMakeAddress(ntohl(parsed.s_addr), port);
  return 1;
}

// Tries dotted text first, which needs no lookup; a name goes to getaddrinfo, which can block the
// calling thread while it asks a name server. The first IPv4 result wins, and address is not
// written on failure.
int SysResolveAddress(const char* name, uint32_t* address) {
  if (!name || !*name) return 0;
  in_addr parsed;
  if (inet_pton(AF_INET, name, &parsed) == 1) {
    *address = ntohl(parsed.s_addr);
    return 1;
  }
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return 0;
  int ok = 0;
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr) {
      *address = ntohl(((const sockaddr_in*)a->ai_addr)->sin_addr.s_addr);
      ok = 1;
      break;
    }
  }
  freeaddrinfo(found);
  return ok;
}

void SysAddressText(const SysSocketAddress* a, char text[16]) {
  snprintf(text, 16, "%u.%u.%u.%u", (unsigned)(a->address >> 24) & 255, (unsigned)(a->address >> 16) & 255,
           (unsigned)(a->address >> 8) & 255, (unsigned)a->address & 255);
}

SysSocket SysOpenTcpSocket() { return OpenSocket(SOCK_STREAM); }
SysSocket SysOpenUdpSocket() { return OpenSocket(SOCK_DGRAM); }

int SysCloseSocket(SysSocket s) {
  {
    // The entry goes before the descriptor: after close the kernel may give the same number to a
    // socket opened by another thread, and a later erase would take that socket's entry.
    std::lock_guard<std::mutex> lock(SocketEntriesMutex);
    auto it = SocketEntries.find(s);
    if (it != SocketEntries.end()) {
      if (it->second.sendLimit >= 0) --SocketSendLimitsInUse;
      SocketEntries.erase(it);
    }
  }
  if (s < 0) return Fail(SOCKERR_NOTSOCK);
  if (close(s) != 0) return FailErrno();
  return 0;
}

int SysShutdownSend(SysSocket s) {
  if (shutdown(s, SHUT_WR) != 0) return FailErrno();
  return 0;
}

int SysBindSocket(SysSocket s, const SysSocketAddress* address) {
  sockaddr_in n = ToNative(address);
  if (bind(s, (const sockaddr*)&n, sizeof n) != 0) return FailErrno();
  return 0;
}

int SysListenSocket(SysSocket s, int backlog) {
  if (listen(s, backlog) != 0) return FailErrno();
  std::lock_guard<std::mutex> lock(SocketEntriesMutex);
  // Covers a socket that was in event mode before it began to listen; SysEventSelect finds out
  // about the other order by itself.
  auto it = SocketEntries.find(s);
  if (it != SocketEntries.end()) it->second.listening = true;
  return 0;
}

int SysConnectSocket(SysSocket s, const SysSocketAddress* address) {
  sockaddr_in n = ToNative(address);
  int r;
  do {
    r = connect(s, (const sockaddr*)&n, sizeof n);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return 0;
  // A non-blocking connect is still under way here. The flag makes SysEnumNetworkEvents report the
  // outcome later, and the program gets the would-block code in place of SOCKERR_INPROGRESS.
  if (errno == EINPROGRESS) {
    std::lock_guard<std::mutex> lock(SocketEntriesMutex);
    auto it = SocketEntries.find(s);
    if (it != SocketEntries.end()) it->second.connecting = true;
    return Fail(SOCKERR_WOULDBLOCK);
  }
  return FailErrno();
}

SysSocket SysAcceptSocket(SysSocket s, SysSocketAddress* peer) {
  sockaddr_in n;
  socklen_t length = sizeof n;
  SocketEntry listener;
  // A connection accepted from a listener in event mode starts in event mode too, with the
  // listener's mask. Linux does not pass O_NONBLOCK on from the listener, so accept4 has to set
  // it.
  bool inEventMode = FindEntry(s, &listener);
  int flags = SOCK_CLOEXEC | (inEventMode ? SOCK_NONBLOCK : 0);
  int a;
  do {
    a = accept4(s, (sockaddr*)&n, &length, flags);
  } while (a < 0 && errno == EINTR);
  if (a < 0) {
    FailErrno();
    return SYS_NO_SOCKET;
  }
  if (peer) *peer = FromNative(n);
  if (inEventMode) {
    SocketEntry e;
    e.events = listener.events;
    std::lock_guard<std::mutex> lock(SocketEntriesMutex);
    SocketEntries[a] = e;
  }
  return a;
}

int SysLocalAddress(SysSocket s, SysSocketAddress* out) {
  sockaddr_in n;
  socklen_t length = sizeof n;
  if (getsockname(s, (sockaddr*)&n, &length) != 0) return FailErrno();
  *out = FromNative(n);
  return 0;
}

// May send less than count, and the caller must send the rest. With a sendLimit of 10 and a count
// of 25, at most 10 bytes go out; if all 10 do, the limit drops to 0 and the next non-empty send
// fails with SOCKERR_WOULDBLOCK.
int SysSend(SysSocket s, const void* bytes, int count) {
  if (count < 0) return Fail(SOCKERR_INVAL);
  size_t allowed = (size_t)count;
  if (SocketSendLimitsInUse > 0) {
    std::lock_guard<std::mutex> lock(SocketEntriesMutex);
    auto it = SocketEntries.find(s);
    if (it != SocketEntries.end() && it->second.sendLimit >= 0) {
      if (it->second.sendLimit == 0 && count > 0) return Fail(SOCKERR_WOULDBLOCK);
      if (allowed > (size_t)it->second.sendLimit) allowed = (size_t)it->second.sendLimit;
    }
  }
  ssize_t r;
  do {
    r = send(s, bytes, allowed, MSG_NOSIGNAL);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return FailErrno();
  if (SocketSendLimitsInUse > 0) {
    std::lock_guard<std::mutex> lock(SocketEntriesMutex);
    auto it = SocketEntries.find(s);
    if (it != SocketEntries.end() && it->second.sendLimit >= 0) it->second.sendLimit -= (int)r;
  }
  return (int)r;
}

int SysReceive(SysSocket s, void* bytes, int count) {
  if (count < 0) return Fail(SOCKERR_INVAL);
  // Counted before recv, so calls that end in would-block or an error count as well.
  if (const int port = ReceiveCount.peerPort.load()) {
    sockaddr_in peer;
    socklen_t size = sizeof peer;
    if (getpeername(s, (sockaddr*)&peer, &size) == 0 && peer.sin_family == AF_INET && ntohs(peer.sin_port) == port)
      ++ReceiveCount.count;
  }
  ssize_t r;
  do {
    r = recv(s, bytes, (size_t)count, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return FailErrno();
  return (int)r;
}

int SysSendTo(SysSocket s, const void* bytes, int count, const SysSocketAddress* to) {
  if (count < 0) return Fail(SOCKERR_INVAL);
  sockaddr_in n = ToNative(to);
  ssize_t r;
  do {
    r = sendto(s, bytes, (size_t)count, MSG_NOSIGNAL, (const sockaddr*)&n, sizeof n);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return FailErrno();
  return (int)r;
}

int SysReceiveFrom(SysSocket s, void* bytes, int count, SysSocketAddress* from) {
  if (count < 0) return Fail(SOCKERR_INVAL);
  sockaddr_in n;
  memset(&n, 0, sizeof n);
  socklen_t length = sizeof n;
  ssize_t r;
  do {
    r = recvfrom(s, bytes, (size_t)count, 0, (sockaddr*)&n, &length);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return FailErrno();
  if (from) *from = FromNative(n);
  return (int)r;
}

int SysSetNoDelay(SysSocket s, int on) { return SetFlag(s, IPPROTO_TCP, TCP_NODELAY, on); }
int SysSetReuseAddress(SysSocket s, int on) { return SetFlag(s, SOL_SOCKET, SO_REUSEADDR, on); }

int SysSetBlocking(SysSocket s, int on) {
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0) return FailErrno();
  flags = on ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  if (fcntl(s, F_SETFL, flags) != 0) return FailErrno();
  return 0;
}

int SysEventSelect(SysSocket s, int events) {
  int type = 0, accepting = 0;
  socklen_t length = sizeof type;
  if (getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return FailErrno();
  length = sizeof accepting;
  if (getsockopt(s, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) != 0) accepting = 0;
  if (SysSetBlocking(s, 0) != 0) return -1;
  std::lock_guard<std::mutex> lock(SocketEntriesMutex);
  // A repeated call replaces the mask but keeps connecting and sendLimit. A mask of 0 leaves the
  // socket in event mode and non-blocking.
  SocketEntry& e = SocketEntries[s];
  e.events = events;
  e.datagram = type == SOCK_DGRAM;
  e.listening = accepting != 0;
  return 0;
}

// Each call polls afresh without waiting, so a condition is reported again for as long as it
// lasts; only the end of a connect is reported once.
int SysEnumNetworkEvents(SysSocket s, SysNetworkEvents* out) {
  memset(out, 0, sizeof *out);
  SocketEntry e;
  if (!FindEntry(s, &e)) {
    // Not in event mode: nothing is chosen, but the socket must exist.
    if (fcntl(s, F_GETFD) < 0) return FailErrno();
    return 0;
  }
  pollfd p;
  p.fd = s;
  p.events = POLLIN;
  if (e.events & (NETEV_WRITE | NETEV_CONNECT)) p.events |= POLLOUT;
  p.revents = 0;
  int r;
  do {
    r = poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return FailErrno();
  if (p.revents & POLLNVAL) return Fail(SOCKERR_NOTSOCK);

  int ready = 0;
  if (e.listening) {
    if (p.revents & (POLLIN | POLLERR | POLLHUP)) ready |= NETEV_ACCEPT;
  } else if (e.datagram) {
    // A refused datagram shows as an error the next receive returns.
    if (p.revents & (POLLIN | POLLERR)) ready |= NETEV_READ;
    if (p.revents & POLLOUT) ready |= NETEV_WRITE;
  } else {
    // SO_ERROR holds the result of the connect: 0 for success, while ECONNREFUSED becomes
    // SOCKERR_CONNREFUSED. Clearing the flag lets the next call report NETEV_WRITE for the same
    // POLLOUT.
    if (e.connecting && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
      int error = 0;
      socklen_t length = sizeof error;
      getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length);
      ready |= NETEV_CONNECT;
      out->errors[NETEV_CONNECT_INDEX] = SysSocketErrorFromErrno(error);
      std::lock_guard<std::mutex> lock(SocketEntriesMutex);
      auto it = SocketEntries.find(s);
      if (it != SocketEntries.end()) it->second.connecting = false;
    } else if (p.revents & POLLOUT) {
      ready |= NETEV_WRITE;
    }
    if (p.revents & (POLLIN | POLLERR | POLLHUP)) {
      // Data first: the close shows only once the bytes before it are read.
      char byte;
      // The peek leaves the byte in the queue for SysReceive. With 5 bytes waiting and the
      // connection closed by the peer, this reports NETEV_READ until they are taken; then recv
      // gives 0 and NETEV_CLOSE follows with no error.
      ssize_t peeked = recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (peeked > 0) {
        ready |= NETEV_READ;
      } else if (peeked == 0) {
        ready |= NETEV_CLOSE;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        ready |= NETEV_CLOSE;
        out->errors[NETEV_CLOSE_INDEX] = SysSocketErrorFromErrno(errno);
      }
    }
  }
  // An error slot may be filled while its event is masked out here, so errors are to be read only
  // for the bits set in events.
  out->events = ready & e.events;
  return 0;
}

// Returns 1 when ready, 0 on timeout and -1 on failure. A broken connection counts as ready too,
// since POLLERR and POLLHUP end the wait; the send or receive that follows brings the error.
int SysWaitSocket(SysSocket s, int forWrite, int timeoutMs) {
  pollfd p;
  p.fd = s;
  p.events = forWrite ? POLLOUT : POLLIN;
  p.revents = 0;
  int r;
  do {
    r = poll(&p, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return FailErrno();
  if (r == 0) return 0;
  if (p.revents & POLLNVAL) return Fail(SOCKERR_NOTSOCK);
  return 1;
}
