// The test relay: one thread that polls every socket it holds, cuts what it
// reads into pieces with release times, and writes each piece once due. The
// pieces of one direction of a connection keep their order; datagrams may
// overtake each other, as they may on a network.
#include "platform/relay.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const int RELAY_MAX_CONNECTIONS = 64;
const int RELAY_MAX_DATAGRAM_CLIENTS = 32;
const int RELAY_MAX_WAITING_DATAGRAMS = 4096;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

sockaddr_in Loopback(int port) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

void SetNoDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

struct Piece {
  int64_t due;
  std::vector<uint8_t> bytes;
  size_t sent = 0;
};

// One direction of a relayed connection.
struct Direction {
  std::deque<Piece> pieces;
  int64_t lastDue = 0;
  bool sourceEnded = false;
  bool shutDown = false;
};

struct Connection {
  int client = -1;
  int upstream = -1;
  std::vector<uint8_t> upFrame;   // the client's stream frame being read
  Direction up;     // client to target
  Direction down;   // target to client
  bool dead = false;
};

struct DatagramClient {
  sockaddr_in address;
  int upstream = -1;
};

struct Datagram {
  int64_t due;
  int client;    // index into the clients
  bool toTarget;
  std::vector<uint8_t> bytes;
};

}  // namespace

struct SysRelay {
  SysRelaySettings settings;
  int targetPort = 0;
  int port = 0;
  int listener = -1;
  int udp = -1;
  int wake[2] = {-1, -1};
  uint32_t random = 1;
  std::vector<Connection> connections;
  std::vector<DatagramClient> clients;
  std::vector<Datagram> datagrams;
  std::atomic<bool> stop{false};
  std::atomic<int> connectionCount{0}, passed{0}, dropped{0}, returned{0}, injected{0};
  std::atomic<int64_t> stallRepliesUntil{0};
  std::mutex injectionsLock;
  std::deque<std::vector<uint8_t>> injections;
  std::thread thread;

  uint32_t Next() {
    // xorshift32: the same cuts, delays and losses for the same seed.
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return random;
  }
  int64_t Delay() {
    const int least = std::min(std::max(settings.minDelayMs, 0), std::max(settings.maxDelayMs, 0));
    const int spread = settings.maxDelayMs - least;
    return least + (spread > 0 ? (int64_t)(Next() % (uint32_t)(spread + 1)) : 0);
  }
  bool Drop() { return settings.dropPerMille > 0 && (int)(Next() % 1000) < settings.dropPerMille; }

  void Run();
  void Accept();
  void ReadStream(Connection& c, int from, Direction& d);
  void Cut(Direction& d, const uint8_t* bytes, size_t n);
  void ReframeUp(Connection& c, const uint8_t* bytes, size_t n, std::vector<uint8_t>* out);
  void FlushStream(Connection& c, int to, Direction& d);
  bool ReadDatagramFromClient();
  bool ReadDatagramFromTarget(int client);
  void FlushDatagrams(int64_t now);
  int64_t NextDue() const;
};

void SysRelay::Accept() {
  int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (client < 0) return;
  if ((int)connections.size() >= RELAY_MAX_CONNECTIONS) {
    close(client);
    return;
  }
  int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in target = Loopback(targetPort);
  if (upstream < 0 || connect(upstream, (sockaddr*)&target, sizeof target) != 0) {
    if (upstream >= 0) close(upstream);
    close(client);
    return;
  }
  SetNonBlocking(upstream);
  SetNoDelay(upstream);
  SetNoDelay(client);
  Connection c;
  c.client = client;
  c.upstream = upstream;
  connections.push_back(std::move(c));
  ++connectionCount;
}

void SysRelay::ReadStream(Connection& c, int from, Direction& d) {
  uint8_t buffer[4096];
  ssize_t n = recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n == 0) {
    d.sourceEnded = true;
    return;
  }
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.dead = true;
    return;
  }
  if (&d == &c.up) {
    std::vector<uint8_t> out;
    ReframeUp(c, buffer, (size_t)n, &out);
    Cut(d, out.data(), out.size());
  } else {
    Cut(d, buffer, (size_t)n);
  }
}

// The client's bytes frame by frame: a bundle takes the waiting injection
// when it has room for it.
void SysRelay::ReframeUp(Connection& c, const uint8_t* bytes, size_t n, std::vector<uint8_t>* out) {
  for (size_t k = 0; k < n; ++k) {
    c.upFrame.push_back(bytes[k]);
    if (c.upFrame.size() < 1u + c.upFrame[0]) continue;
    std::vector<uint8_t> frame;
    frame.swap(c.upFrame);
    if (frame.size() >= 6 && frame[1] == 0) {
      std::lock_guard<std::mutex> hold(injectionsLock);
      // A bundle stays within the 253 bytes of the protocol: a longer one is
      // a broken stream of its own.
      if (!injections.empty() && frame.size() + injections.front().size() <= 253) {
        frame.insert(frame.end(), injections.front().begin(), injections.front().end());
        frame[0] = (uint8_t)(frame.size() - 1);
        injections.pop_front();
        ++injected;
      }
    }
    out->insert(out->end(), frame.begin(), frame.end());
  }
}

void SysRelay::Cut(Direction& d, const uint8_t* bytes, size_t n) {
  int64_t now = NowMs();
  int maxPiece = std::max(1, settings.maxPieceBytes);
  for (size_t at = 0; at < n;) {
    size_t length = std::min<size_t>(n - at, 1 + Next() % (uint32_t)maxPiece);
    Piece p;
    p.due = std::max(d.lastDue, now + Delay());
    p.bytes.assign(bytes + at, bytes + at + length);
    d.lastDue = p.due;
    d.pieces.push_back(std::move(p));
    at += length;
  }
}

void SysRelay::FlushStream(Connection& c, int to, Direction& d) {
  int64_t now = NowMs();
  if (&d == &c.down && now < stallRepliesUntil) return;
  while (!d.pieces.empty() && d.pieces.front().due <= now) {
    Piece& p = d.pieces.front();
    ssize_t n = send(to, p.bytes.data() + p.sent, p.bytes.size() - p.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.dead = true;
      return;
    }
    p.sent += (size_t)n;
    if (p.sent < p.bytes.size()) return;
    d.pieces.pop_front();
  }
  if (d.pieces.empty() && d.sourceEnded && !d.shutDown) {
    shutdown(to, SHUT_WR);
    d.shutDown = true;
  }
}

bool SysRelay::ReadDatagramFromClient() {
  uint8_t buffer[65536];
  sockaddr_in from;
  socklen_t length = sizeof from;
  ssize_t n = recvfrom(udp, buffer, sizeof buffer, MSG_DONTWAIT, (sockaddr*)&from, &length);
  if (n < 0) return false;
  int index = -1;
  for (size_t i = 0; i < clients.size(); ++i) {
    if (clients[i].address.sin_port == from.sin_port && clients[i].address.sin_addr.s_addr == from.sin_addr.s_addr)
      index = (int)i;
  }
  if (index < 0) {
    if ((int)clients.size() >= RELAY_MAX_DATAGRAM_CLIENTS) return true;
    // Each sender gets its own socket towards the target, so the target sees
    // one address per sender, as it would without the relay.
    int upstream = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in target = Loopback(targetPort);
    if (upstream < 0 || connect(upstream, (sockaddr*)&target, sizeof target) != 0) {
      if (upstream >= 0) close(upstream);
      return true;
    }
    clients.push_back({from, upstream});
    index = (int)clients.size() - 1;
  }
  if (Drop() || (int)datagrams.size() >= RELAY_MAX_WAITING_DATAGRAMS) {
    ++dropped;
    return true;
  }
  datagrams.push_back({NowMs() + Delay(), index, true, std::vector<uint8_t>(buffer, buffer + n)});
  return true;
}

bool SysRelay::ReadDatagramFromTarget(int client) {
  uint8_t buffer[65536];
  ssize_t n = recv(clients[client].upstream, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0) return false;
  if (Drop() || (int)datagrams.size() >= RELAY_MAX_WAITING_DATAGRAMS) {
    ++dropped;
    return true;
  }
  datagrams.push_back({NowMs() + Delay(), client, false, std::vector<uint8_t>(buffer, buffer + n)});
  return true;
}

void SysRelay::FlushDatagrams(int64_t now) {
  for (size_t i = 0; i < datagrams.size();) {
    Datagram& d = datagrams[i];
    if (d.due > now) {
      ++i;
      continue;
    }
    const DatagramClient& c = clients[d.client];
    if (d.toTarget)
      send(c.upstream, d.bytes.data(), d.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    else
      sendto(udp, d.bytes.data(), d.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT, (const sockaddr*)&c.address,
             sizeof c.address);
    ++passed;
    if (!d.toTarget) ++returned;
    datagrams.erase(datagrams.begin() + (long)i);
  }
}

int64_t SysRelay::NextDue() const {
  int64_t next = INT64_MAX;
  for (const Connection& c : connections) {
    if (!c.up.pieces.empty()) next = std::min(next, c.up.pieces.front().due);
    if (!c.down.pieces.empty()) next = std::min(next, std::max(c.down.pieces.front().due, stallRepliesUntil.load()));
  }
  for (const Datagram& d : datagrams) next = std::min(next, d.due);
  return next;
}

void SysRelay::Run() {
  std::vector<pollfd> fds;
  while (!stop) {
    fds.clear();
    fds.push_back({wake[0], POLLIN, 0});
    fds.push_back({listener, POLLIN, 0});
    fds.push_back({udp, POLLIN, 0});
    for (const Connection& c : connections) {
      // Stop reading a side while much of it waits, so a slow reader holds
      // the writer back as it would without the relay; an ended side is not
      // polled at all (its hang-up would wake the poll at once, every time).
      bool readUp = !c.up.sourceEnded && c.up.pieces.size() <= 256;
      bool readDown = !c.down.sourceEnded && c.down.pieces.size() <= 256;
      fds.push_back({readUp ? c.client : -1, POLLIN, 0});
      fds.push_back({readDown ? c.upstream : -1, POLLIN, 0});
    }
    for (const DatagramClient& c : clients) fds.push_back({c.upstream, POLLIN, 0});
    size_t polledConnections = connections.size();
    size_t polledClients = clients.size();

    int64_t now = NowMs();
    int64_t next = NextDue();
    int timeout = 20;
    if (next != INT64_MAX) timeout = (int)std::clamp<int64_t>(next - now, 0, 20);
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      char drain[16];
      while (read(wake[0], drain, sizeof drain) > 0) {
      }
    }
    // New connections and senders go to the ends of their lists, after the
    // ones polled this round.
    if (fds[1].revents & POLLIN) Accept();
    // Datagrams are taken as long as there are any (up to a bound), so the
    // relay's own socket buffer loses none.
    if (fds[2].revents & POLLIN)
      for (int n = 0; n < 256 && ReadDatagramFromClient(); ++n) {
      }
    size_t at = 3;
    for (size_t i = 0; i < polledConnections; ++i, at += 2) {
      Connection& c = connections[i];
      if (fds[at].revents & (POLLIN | POLLHUP | POLLERR)) ReadStream(c, c.client, c.up);
      if (fds[at + 1].revents & (POLLIN | POLLHUP | POLLERR)) ReadStream(c, c.upstream, c.down);
    }
    for (size_t i = 0; i < polledClients; ++i, ++at) {
      if (fds[at].revents & POLLIN)
        for (int n = 0; n < 256 && ReadDatagramFromTarget((int)i); ++n) {
        }
    }
    for (Connection& c : connections) {
      if (!c.dead) FlushStream(c, c.upstream, c.up);
      if (!c.dead) FlushStream(c, c.client, c.down);
    }
    FlushDatagrams(NowMs());
    for (size_t i = 0; i < connections.size();) {
      Connection& c = connections[i];
      bool finished = c.up.shutDown && c.down.shutDown;
      if (c.dead || finished) {
        close(c.client);
        close(c.upstream);
        connections.erase(connections.begin() + (long)i);
      } else {
        ++i;
      }
    }
  }
}

SysRelay* SysStartRelay(int targetPort, const SysRelaySettings& settings) {
  SysRelay* r = new SysRelay;
  r->settings = settings;
  r->targetPort = targetPort;
  r->random = settings.seed ? settings.seed : 0x9E3779B9u;
  // TCP and UDP on one port number, as the game uses them: try a few free
  // TCP ports until the same UDP port is free too.
  for (int attempt = 0; attempt < 32 && r->udp < 0; ++attempt) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in any = Loopback(0);
    socklen_t length = sizeof any;
    if (listener < 0 || bind(listener, (sockaddr*)&any, sizeof any) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, (sockaddr*)&any, &length) != 0) {
      if (listener >= 0) close(listener);
      continue;
    }
    int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (udp >= 0 && bind(udp, (sockaddr*)&any, sizeof any) == 0) {
      r->listener = listener;
      r->udp = udp;
      r->port = ntohs(any.sin_port);
    } else {
      if (udp >= 0) close(udp);
      close(listener);
    }
  }
  if (r->udp < 0 || pipe2(r->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (r->listener >= 0) close(r->listener);
    if (r->udp >= 0) close(r->udp);
    delete r;
    return nullptr;
  }
  r->thread = std::thread([r] { r->Run(); });
  return r;
}

int SysRelayPort(const SysRelay* relay) { return relay ? relay->port : 0; }

void SysRelayInjectIntoBundle(SysRelay* relay, const uint8_t* bytes, int n) {
  if (!relay || !bytes || n <= 0 || n > 249) return;
  std::lock_guard<std::mutex> hold(relay->injectionsLock);
  relay->injections.emplace_back(bytes, bytes + n);
}

void SysRelayStallReplies(SysRelay* relay, int ms) {
  if (relay) relay->stallRepliesUntil = NowMs() + ms;
}

int SysRelayInjected(const SysRelay* relay) { return relay ? relay->injected.load() : 0; }

SysRelayCounts SysGetRelayCounts(const SysRelay* relay) {
  SysRelayCounts counts = {relay->connectionCount, relay->passed, relay->dropped, relay->returned};
  return counts;
}

void SysStopRelay(SysRelay* relay) {
  if (!relay) return;
  relay->stop = true;
  char byte = 1;
  if (write(relay->wake[1], &byte, 1) < 0) {
    // The relay also wakes on its own within 20 ms.
  }
  relay->thread.join();
  for (Connection& c : relay->connections) {
    close(c.client);
    close(c.upstream);
  }
  for (DatagramClient& c : relay->clients) close(c.upstream);
  close(relay->listener);
  close(relay->udp);
  close(relay->wake[0]);
  close(relay->wake[1]);
  delete relay;
}
