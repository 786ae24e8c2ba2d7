// Stream reassembly under any bytes, cut anywhere, with a handler that may
// close its own peer at any frame: every frame handed out lies inside the
// buffer and has a length of 1-255, and nothing is read after a close.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/framing.h"
#include "net/transport.h"

namespace {

int FramesLeft = 0;  // frames until the handler closes the peer (-1 never)

void Handler(int index, int length, const uint8_t* frame) {
  if (index != 0 || length < 1 || length > MAX_FRAME_BYTES) abort();
  const ReceiveBuffer* buffer = IPClientTable[0].receiveBuffer;
  if (!buffer || frame < buffer->bytes + 1 || frame + length > buffer->bytes + buffer->held) abort();
  volatile uint8_t sum = 0;
  for (int k = 0; k < length; ++k) sum = sum + frame[k];
  if (FramesLeft >= 0 && FramesLeft-- == 0) ClosePeer(&IPClientTable[0], 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the pieces the stream is cut into, the second
  // the frame at which the handler closes its peer.
  uint32_t cuts = data[0] | 1u;
  FramesLeft = data[1] < 128 ? data[1] : -1;
  data += 2;
  size -= 2;

  IPClientCount = 1;
  ClearPeerRecord(&IPClientTable[0]);
  IPClientTable[0].receiveBuffer = NewReceiveBuffer();
  size_t at = 0;
  while (at < size && IPClientTable[0].receiveBuffer) {
    cuts = cuts * 1103515245u + 12345u;
    size_t piece = 1 + (cuts >> 16) % 600;
    if (piece > size - at) piece = size - at;
    if (FeedReceived(IPClientTable[0].receiveBuffer, 0, data + at, (int)piece, Handler)) break;
    at += piece;
  }
  ClosePeer(&IPClientTable[0], 1);
  IPClientCount = 0;
  return 0;
}
