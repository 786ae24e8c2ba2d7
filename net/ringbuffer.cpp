#include "net/ringbuffer.h"

#include "net/connection.h"
#include "net/dispatch.h"
#include "net/mpframe.h"
#include "race/mpreplay.h"

namespace {

const int RING_MASK = RING_BUFFER_BYTES - 1;
static_assert((RING_BUFFER_BYTES & RING_MASK) == 0);

void WriteByte(GameConnection* conn, uint8_t b) {
  conn->ring[conn->writePosition & RING_MASK] = b;
  conn->writePosition = (conn->writePosition + 1) & RING_MASK;
}

uint8_t ReadByte(GameConnection* conn) {
  uint8_t b = conn->ring[conn->readPosition & RING_MASK];
  conn->readPosition = (conn->readPosition + 1) & RING_MASK;
  return b;
}

}  // namespace

int RingBufferHeld(const GameConnection* conn) { return (conn->writePosition - conn->readPosition) & RING_MASK; }

// One byte always stays free, so that a full ring never looks empty.
int RingBufferRoom(const GameConnection* conn) { return RING_MASK - RingBufferHeld(conn); }

int RingBufferPut(GameConnection* conn, const uint8_t* bytes, int n) {
  if (n < 0 || n > 255) return 0;
  if (conn->frameCount >= MultiplayerFrame) {
    if (n + 1 > RingBufferRoom(conn)) return 0;
    WriteByte(conn, (uint8_t)n);
    for (int k = 0; k < n; ++k) WriteByte(conn, bytes[k]);
  }
  ++conn->frameCount;
  return 1;
}

int RingBufferEmptyFrame(GameConnection* conn) { return RingBufferPut(conn, nullptr, 0); }

void RingBufferTake(GameConnection* conn, int index) {
  if (RingBufferHeld(conn) < 1) return;
  int n = ReadByte(conn);
  if (n == 0) return;
  // Entries are only ever written whole, so a shorter ring is a fault of
  // this program; what is there is consumed and nothing applied.
  if (n > RingBufferHeld(conn)) {
    conn->readPosition = conn->writePosition;
    return;
  }
  uint8_t entry[255];
  for (int k = 0; k < n; ++k) entry[k] = ReadByte(conn);
  if (MprRecording) MprQueueDispatched(MultiplayerFrame - RaceStartFrame, index, entry, n);
  HandleGamePackets(conn, index, n, entry);
}
