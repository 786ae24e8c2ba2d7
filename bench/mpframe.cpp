// The lock-step frame on a host with 23 guests that each send a full bundle
// every frame: each frame the host files, forwards (up to the socket layer:
// the peers here have no sockets, so the kernel's part is not measured) and
// executes every bundle. The baseline copies the same bytes the same number
// of times (into the rings, into each forwarded frame, out of the rings) in
// the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/ringbuffer.h"
#include "net/session.h"
#include "net/transport.h"

namespace {

const int GUESTS = 23;

void StartHost() {
  ResetMultiplayerState(GUESTS + 1, 0);
  FrameDelay = 0;
  MultiplayerHostFlag = 1;
  MultiplayerActive = 1;
  IPClientCount = GUESTS;
  for (int i = 0; i < GUESTS; ++i) {
    ClearPeerRecord(&IPClientTable[i]);
    IPClientTable[i].connIndex = i + 1;
    IPClientTable[i].trafficFlag = 1;
  }
  for (int c = 0; c <= GUESTS; ++c) {
    GameConnections[c].id = (uint8_t)(10 + c);
    GameConnections[c].NumToFoward = GUESTS;
  }
}

// A full bundle stamped t: packets of 60, 60, 60, 60 and 6 bytes.
std::vector<uint8_t> FullBundle(int t, int guest) {
  std::vector<uint8_t> f = {0, (uint8_t)t, (uint8_t)(t >> 8), 0, 0};
  const int sizes[5] = {60, 60, 60, 60, 6};
  for (int n : sizes) {
    f.push_back((uint8_t)n);
    f.push_back(17);
    for (int k = 1; k < n; ++k) f.push_back((uint8_t)(guest * 7 + k));
  }
  return f;   // 252 bytes: a 253-byte stream frame
}

void BM_HostFrame(benchmark::State& state) {
  StartHost();
  std::vector<std::vector<uint8_t>> bundles;
  int t = 0;
  double frameSeconds = 0, copySeconds = 0;
  long frames = 0;
  static uint8_t rings[GUESTS + 1][8192];
  static uint8_t wrapped[256];
  volatile uint8_t sink = 0;
  for (auto _ : state) {
    for (int g = 1; g <= GUESTS; ++g) bundles.push_back(FullBundle(t, g));
    auto t0 = std::chrono::steady_clock::now();
    MultiplayerTime = t;
    for (int g = 1; g <= GUESTS; ++g) FrameReceived(g, (int)bundles[(size_t)g - 1].size(), bundles[(size_t)g - 1].data());
    CompleteSend();
    MultiplayerTime = t + 1;
    while (MultiplayerFrame < MultiplayerTime && AllConnectionsPastFrame()) MultiplayerFrameStep();
    auto t1 = std::chrono::steady_clock::now();
    // The same bytes copied as often: into the ring, into every forward, out.
    for (int g = 1; g <= GUESTS; ++g) {
      const std::vector<uint8_t>& b = bundles[(size_t)g - 1];
      size_t at = (size_t)(t * 256) % 7936;
      memcpy(rings[g] + at, b.data() + 5, b.size() - 5);
      for (int p = 0; p < GUESTS - 1; ++p) {
        memcpy(wrapped + 2, b.data(), b.size());
        sink = sink + wrapped[(size_t)p + 3];
      }
      memcpy(wrapped, rings[g] + at, b.size() - 5);
      sink = sink + wrapped[0];
    }
    auto t2 = std::chrono::steady_clock::now();
    frameSeconds += std::chrono::duration<double>(t1 - t0).count();
    copySeconds += std::chrono::duration<double>(t2 - t1).count();
    bundles.clear();
    ++t;
    ++frames;
    if (MultiplayerFrame != t) state.SkipWithError("a frame did not execute");
  }
  state.counters["frames_per_s"] = (double)frames / frameSeconds;
  state.counters["copy_frames_per_s"] = (double)frames / copySeconds;
  state.counters["time_ratio_to_copy"] = frameSeconds / copySeconds;
  MultiplayerActive = 0;
  IPClientCount = 0;
}
BENCHMARK(BM_HostFrame)->Iterations(20000);

}  // namespace
