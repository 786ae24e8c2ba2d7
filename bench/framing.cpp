// Framed messages through the transport over loopback TCP, with 1 and with 24
// guests, against the same bytes sent and received unframed in the same run.
// Each round every guest sends its frames to the host (the host's poll loop
// reassembles them) and the host sends as many back with its send path; the
// baseline moves the same bytes over plain connections with plain reads.
// Both sides make the same system calls: the guests push the same stream,
// and the host sends every message with a send of its own either way (the
// transport sends one frame a call), so the ratio is the cost of framing and
// not of fewer, larger sends. Both rates are printed beside the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "net/framing.h"
#include "net/transport.h"
#include "tools/testing/peerseam.h"
#include "platform/clock.h"
#include "platform/sockets.h"

namespace {

const int FRAMES_PER_GUEST = 256;
const int BATCH = 16;  // host frames to a guest between its reads

int FramesSeen = 0;
void CountFrame(int, int, const uint8_t*) { ++FramesSeen; }
void Ignore(int, int, const uint8_t*) {}

int FrameLength(int n) { return 1 + (n * 97) % 254; }  // 1..254, mean about 128

SysSocket Connect(int port) {
  SysSocket s = SysOpenTcpSocket();
  SysSocketAddress to = SysMakeAddress(SYS_ADDRESS_LOOPBACK, port);
  SysConnectSocket(s, &to);
  SysSetNoDelay(s, 1);
  SysSetBlocking(s, 0);
  return s;
}

// Reads everything waiting; the bytes read.
size_t Drain(SysSocket s) {
  uint8_t buffer[RECEIVE_BUFFER_BYTES];
  size_t total = 0;
  for (;;) {
    int n = SysReceive(s, buffer, sizeof buffer);
    if (n <= 0) return total;
    total += (size_t)n;
  }
}

// Sends as much of the rest of a stream as the socket takes.
void Push(SysSocket s, const std::vector<uint8_t>& stream, size_t* at) {
  while (*at < stream.size()) {
    int n = SysSend(s, stream.data() + *at, (int)(stream.size() - *at));
    if (n <= 0) return;
    *at += (size_t)n;
  }
}

struct Setup {
  int guests = 0;
  std::vector<SysSocket> framedGuests;
  std::vector<SysSocket> plainGuests, plainHost;
  SysSocket plainListener = SYS_NO_SOCKET;
  std::vector<uint8_t> stream;   // one guest's frames to the host
  std::vector<std::vector<uint8_t>> packets;  // what the host sends each guest
  std::vector<std::vector<uint8_t>> messages;  // the same as bare bytes, a frame's length each
  size_t streamBytesBack = 0;

  bool Start(int n) {
    guests = n;
    strcpy(Config.gameIp, "127.0.0.1");
    SetGamePort(0);
    if (!Init(1, nullptr)) return false;
    SysSocketAddress bound;
    SysLocalAddress(ListenSocket, &bound);
    for (int g = 0; g < n; ++g) {
      framedGuests.push_back(Connect(bound.port));
      for (int wait = 0; wait < 5000 && JoinerCount == 0; ++wait) {
        TransportPoll(Ignore, Ignore);
        SysSleep(1);
      }
      if (!TestAdmitJoiner(0, g + 1)) return false;
    }
    plainListener = SysOpenTcpSocket();
    SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0);
    SysBindSocket(plainListener, &any);
    SysListenSocket(plainListener, 32);
    SysLocalAddress(plainListener, &any);
    for (int g = 0; g < n; ++g) {
      plainGuests.push_back(Connect(any.port));
      SysSocket s = SysAcceptSocket(plainListener, nullptr);
      SysSetNoDelay(s, 1);
      SysSetBlocking(s, 0);
      plainHost.push_back(s);
    }
    for (int f = 0; f < FRAMES_PER_GUEST; ++f) {
      std::vector<uint8_t> bytes((size_t)FrameLength(f), (uint8_t)f);
      stream.push_back((uint8_t)bytes.size());
      stream.insert(stream.end(), bytes.begin(), bytes.end());
      packets.push_back(std::vector<uint8_t>((size_t)FrameLength(f) - 1, (uint8_t)f));
      messages.push_back(std::vector<uint8_t>((size_t)FrameLength(f) + 1, (uint8_t)f));
      streamBytesBack += (size_t)FrameLength(f) + 1;
    }
    return true;
  }

  void Stop() {
    ShutdownNetwork();
    for (SysSocket s : framedGuests) SysCloseSocket(s);
    for (SysSocket s : plainGuests) SysCloseSocket(s);
    for (SysSocket s : plainHost) SysCloseSocket(s);
    SysCloseSocket(plainListener);
  }

  // One round through the transport; false when something went wrong.
  bool FramedRound() {
    FramesSeen = 0;
    std::vector<size_t> at((size_t)guests, 0);
    const int expected = guests * FRAMES_PER_GUEST;
    for (int spin = 0; FramesSeen < expected; ++spin) {
      for (int g = 0; g < guests; ++g) Push(framedGuests[(size_t)g], stream, &at[(size_t)g]);
      TransportPoll(CountFrame, Ignore);
      if (spin > 10000000) return false;
    }
    for (int f = 0; f < FRAMES_PER_GUEST; f += BATCH) {
      for (int g = 0; g < guests; ++g) {
        for (int k = f; k < f + BATCH; ++k) {
          const std::vector<uint8_t>& p = packets[(size_t)k];
          SendToConnection(g, p.data(), (int)p.size());
        }
      }
      for (int g = 0; g < guests; ++g) Drain(framedGuests[(size_t)g]);
    }
    // What the host still had queued goes with the next frame; read the rest.
    for (int g = 0; g < guests; ++g) {
      if (IPClientTable[g].fatalError) return false;
      Drain(framedGuests[(size_t)g]);
    }
    return true;
  }

  // The same bytes both ways over plain connections.
  bool PlainRound() {
    std::vector<size_t> at((size_t)guests, 0), got((size_t)guests, 0);
    uint8_t buffer[RECEIVE_BUFFER_BYTES];
    size_t expected = stream.size();
    for (int spin = 0;; ++spin) {
      bool done = true;
      for (int g = 0; g < guests; ++g) {
        Push(plainGuests[(size_t)g], stream, &at[(size_t)g]);
        int n = SysReceive(plainHost[(size_t)g], buffer, sizeof buffer);
        if (n > 0) got[(size_t)g] += (size_t)n;
        done = done && got[(size_t)g] == expected;
      }
      if (done) break;
      if (spin > 10000000) return false;
    }
    for (int f = 0; f < FRAMES_PER_GUEST; f += BATCH) {
      for (int g = 0; g < guests; ++g)
        for (int k = f; k < f + BATCH; ++k) {
          size_t sent = 0;
          Push(plainHost[(size_t)g], messages[(size_t)k], &sent);
        }
      for (int g = 0; g < guests; ++g) Drain(plainGuests[(size_t)g]);
    }
    for (int g = 0; g < guests; ++g) Drain(plainGuests[(size_t)g]);
    return true;
  }
};

void BM_FramedAgainstUnframed(benchmark::State& state) {
  Setup setup;
  if (!setup.Start((int)state.range(0))) {
    state.SkipWithError("could not start the host");
    setup.Stop();
    return;
  }
  double framedSeconds = 0, plainSeconds = 0;
  int64_t messages = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    bool ok = setup.FramedRound();
    auto t1 = std::chrono::steady_clock::now();
    ok = setup.PlainRound() && ok;
    auto t2 = std::chrono::steady_clock::now();
    if (!ok) {
      state.SkipWithError("a round failed");
      break;
    }
    double framed = std::chrono::duration<double>(t1 - t0).count();
    framedSeconds += framed;
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    messages += 2 * (int64_t)setup.guests * FRAMES_PER_GUEST;
    state.SetIterationTime(framed);
  }
  if (framedSeconds > 0 && plainSeconds > 0) {
    state.counters["framed_msgs_per_s"] = (double)messages / framedSeconds;
    state.counters["unframed_msgs_per_s"] = (double)messages / plainSeconds;
    // Above 1 the framed path is slower than moving the bare bytes.
    state.counters["framed_time_ratio"] = framedSeconds / plainSeconds;
  }
  setup.Stop();
}

}  // namespace

BENCHMARK(BM_FramedAgainstUnframed)->Arg(1)->Arg(24)->UseManualTime()->Unit(benchmark::kMillisecond);
