// The skin server's reply under any bytes in any cuts: every read fits the
// room the parser gives, the header never grows past its buffer nor the body
// past its length, and a body counts as whole and saveable only for a 200
// reply whose body is complete and begins with the JPEG start marker.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/skindownload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t cuts = data[0] | 1u;
  data += 1;
  size -= 1;
  SkinReply reply;
  int code = 0;
  size_t at = 0;
  while (at < size && !code) {
    cuts = cuts * 1103515245u + 12345u;
    size_t piece = 1 + (cuts >> 16) % 600;
    int room = SkinReplyRoom(&reply);
    if (room < 1 || room > SKIN_HEADER_BYTES) abort();
    if (piece > (size_t)room) piece = (size_t)room;
    if (piece > size - at) piece = size - at;
    code = SkinReplyAccept(&reply, data + at, (int)piece);
    at += piece;
    if (reply.headerFill < 0 || reply.headerFill > SKIN_HEADER_BYTES) abort();
    if (reply.body && (reply.bodyFill < 0 || reply.bodyFill > reply.contentLength)) abort();
    if (reply.contentLength > SKIN_MAX_FILE_BYTES && reply.body) abort();
  }
  if (code < 0 || code > SKIN_HEADER_TOO_LONG) abort();
  if (code == 1) {
    if (!reply.headerDone || !reply.body || reply.bodyFill != reply.contentLength) abort();
    // Only a 200 status line gets this far.
    if (strncmp((const char*)reply.header + 8, " 200 ", 5) != 0) abort();
    volatile uint8_t sum = 0;
    for (int i = 0; i < reply.bodyFill; ++i) sum = sum + reply.body[i];
  }
  if (SkinBodyIsJpeg(&reply) && (code != 1 || reply.body[0] != 0xFF || reply.body[1] != 0xD8 || reply.body[2] != 0xFF))
    abort();
  return 0;
}
