// Any frames from any connection, on a host with three guests and on a
// guest of three connections: ring positions stay in range, frame counts
// only grow, and nothing is read or written outside a ring, bundle or frame
// (the sanitizers watch the accesses). The host's start time renumbers a
// guest's counts from the host's 16-bit stamps to its frames, which may
// lower them: the counts start again from there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/connection.h"
#include "net/dispatch.h"
#include "net/hostrequests.h"
#include "net/mpframe.h"
#include "net/packetbundle.h"
#include "net/ringbuffer.h"
#include "net/session.h"
#include "net/transport.h"
#include "tools/testing/observers.h"

namespace {

bool StartTimeSeen = false;

void NoteStartTime(const uint8_t* packet, int, int) {
  if (packet[0] == 34) StartTimeSeen = true;
}

void StartMachine(bool host) {
  ResetMultiplayerState(host ? 4 : 3, host ? 0 : 1);
  FrameDelay = 50;
  MultiplayerHostFlag = host;
  MultiplayerActive = 1;
  IPClientCount = host ? 3 : 1;
  for (int i = 0; i < IPClientCount; ++i) {
    ClearPeerRecord(&IPClientTable[i]);
    IPClientTable[i].connIndex = host ? i + 1 : 0;
  }
  for (int c = 0; c < ConnectionCount; ++c) {
    GameConnections[c].id = (uint8_t)(10 + c);
    GameConnections[c].NumToFoward = (uint8_t)IPClientCount;
  }
}

void Check(const int32_t* before) {
  for (int c = 0; c < MAX_CONNECTIONS; ++c) {
    const GameConnection& conn = GameConnections[c];
    if (conn.readPosition < 0 || conn.readPosition >= RING_BUFFER_BYTES) abort();
    if (conn.writePosition < 0 || conn.writePosition >= RING_BUFFER_BYTES) abort();
    if (conn.frameCount < before[c]) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  StartMachine(data[0] & 1);
  ReceivedPacketObserver = NoteStartTime;
  ++data;
  --size;
  int32_t counts[MAX_CONNECTIONS];
  // Each frame: [connection][length][bytes]; a length of 0 runs the frames
  // that are due a little later instead.
  while (size >= 2) {
    int c = data[0] % 5 - (data[0] >= 250 ? 1 : 0);
    int length = data[1];
    data += 2;
    size -= 2;
    for (int k = 0; k < MAX_CONNECTIONS; ++k) counts[k] = GameConnections[k].frameCount;
    if (length == 0) {
      MultiplayerTime += c * 37;
      if (MultiplayerFrame < MultiplayerTime) RunDueFrames(nullptr);
      // Removal moves records: the counts start again from what is there.
      for (int k = 0; k < MAX_CONNECTIONS; ++k) counts[k] = GameConnections[k].frameCount;
      Check(counts);
      continue;
    }
    if ((size_t)length > size) length = (int)size;
    uint8_t frame[255];
    memcpy(frame, data, (size_t)length);
    data += length;
    size -= (size_t)length;
    // The frame lies in a buffer of exactly its length.
    uint8_t* exact = new uint8_t[(size_t)length];
    memcpy(exact, frame, (size_t)length);
    StartTimeSeen = false;
    FrameReceived(c, length, exact);
    delete[] exact;
    if (StartTimeSeen)
      for (int k = 0; k < MAX_CONNECTIONS; ++k) counts[k] = GameConnections[k].frameCount;
    Check(counts);
  }
  ReceivedPacketObserver = nullptr;
  MultiplayerActive = 0;
  IPClientCount = 0;
  return 0;
}
