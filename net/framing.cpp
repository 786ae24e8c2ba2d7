#include "net/framing.h"

#include <cstring>

#include "core/app.h"
#include "core/messages.h"

ReceiveBuffer* CurrentReceiveBuffer = nullptr;

namespace {

void AppendToQueue(IPClientInfo* record, const uint8_t* frame, int size, int sent) {
  SendQueueNode* node = new SendQueueNode;
  node->next = nullptr;
  node->sent = sent;
  node->size = size;
  memcpy(node->frame, frame, (size_t)size);
  SendQueueNode** tail = &record->sendQueue;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
}

// Sends the queued frames, oldest first, each whole. 1 when the queue is
// empty; else 0 with the failed send's result, or with partial set when the
// socket took only part of the first frame (its remainder stays first).
int DrainQueue(IPClientInfo* record, int* result, int* partial) {
  while (SendQueueNode* node = record->sendQueue) {
    int remaining = node->size - node->sent;
    int r = SysSend(record->socket, node->frame + node->sent, remaining);
    if (r == remaining) {
      record->sendQueue = node->next;
      delete node;
      continue;
    }
    if (r > 0) {
      node->sent += r;
      *partial = 1;
      return 0;
    }
    *result = r;
    return 0;
  }
  return 1;
}

void FailPeer(IPClientInfo* record) {
  ClosePeer(record, 0);
  record->fatalError = 1;
}

}  // namespace

ReceiveBuffer* NewReceiveBuffer() {
  ReceiveBuffer* buffer = new ReceiveBuffer;
  buffer->held = 0;
  buffer->frameLength = 0;
  return buffer;
}

void FreeReceiveBuffer(ReceiveBuffer* buffer) { delete buffer; }

void FreeSendQueue(IPClientInfo* record) {
  while (SendQueueNode* node = record->sendQueue) {
    record->sendQueue = node->next;
    delete node;
  }
}

int SendQueueLength(const IPClientInfo* record) {
  int n = 0;
  for (const SendQueueNode* node = record->sendQueue; node; node = node->next) ++n;
  return n;
}

int FeedReceived(ReceiveBuffer* buffer, int index, const uint8_t* bytes, int count, FrameHandler handler) {
  CurrentReceiveBuffer = buffer;
  while (count > 0) {
    int take = RECEIVE_BUFFER_BYTES - buffer->held;
    if (take > count) take = count;
    memcpy(buffer->bytes + buffer->held, bytes, (size_t)take);
    buffer->held += take;
    bytes += take;
    count -= take;

    int start = 0;
    buffer->frameLength = 0;
    while (buffer->held - start >= 1) {
      int length = buffer->bytes[start];
      if (length == 0) {
        CurrentReceiveBuffer = nullptr;
        return 1;
      }
      if (buffer->held - start < length + 1) {
        buffer->frameLength = length;
        break;
      }
      handler(index, length, buffer->bytes + start + 1);
      // The handler closed this peer and its buffer is gone.
      if (CurrentReceiveBuffer != buffer) return 0;
      start += length + 1;
    }
    // A frame is at most 256 bytes, so after this the buffer has room for
    // at least 3840 more.
    if (start > 0) {
      memmove(buffer->bytes, buffer->bytes + start, (size_t)(buffer->held - start));
      buffer->held -= start;
    }
  }
  CurrentReceiveBuffer = nullptr;
  return 0;
}

int SendFrame(int i, const uint8_t* frame, int noQueue) {
  if (i < 0 || i >= IPClientCount || !frame || frame[0] == 0) return 0;
  IPClientInfo* record = &IPClientTable[i];
  if (!record->trafficFlag || record->socket == SYS_NO_SOCKET) return 0;
  int size = frame[0] + 1;

  if (record->sendQueue) {
    int result = -1, partial = 0;
    if (!DrainQueue(record, &result, &partial)) {
      int full = SendQueueLength(record) >= SEND_QUEUE_LIMIT;
      if (!noQueue) AppendToQueue(record, frame, size, 0);
      // A socket that took part of a frame is only full for now.
      int fatal = partial ? 0 : ReportSocketError(result, &record->lastError, 0);
      if (fatal || full) FailPeer(record);
      return 0;
    }
    AddMessage("Cleared emergency packets", &BlinkColourGreen, -1);
  }

  int r = SysSend(record->socket, frame, size);
  if (r == size) return r;
  if (r > 0) {
    // Part of the frame is in the stream: the rest must follow before
    // anything else, position frames too, or the stream is cut.
    AppendToQueue(record, frame, size, r);
    return r;
  }
  if (!noQueue) AppendToQueue(record, frame, size, 0);
  if (ReportSocketError(r, &record->lastError, 0)) FailPeer(record);
  return 0;
}

int SendToConnection(int i, const uint8_t* packet, int n) {
  if (n < 0 || n > MAX_FRAME_BYTES - 1) return 0;
  uint8_t frame[1 + MAX_FRAME_BYTES];
  frame[0] = (uint8_t)(n + 1);
  frame[1] = FT_PACKET;
  if (n) memcpy(frame + 2, packet, (size_t)n);
  return SendFrame(i, frame, 0);
}

int SendToConnectionType3(int i, const uint8_t* records, int n) {
  if (n < 0 || n > MAX_FRAME_BYTES - 1) return 0;
  uint8_t frame[1 + MAX_FRAME_BYTES];
  frame[0] = (uint8_t)(n + 1);
  frame[1] = FT_POSITIONS;
  if (n) memcpy(frame + 2, records, (size_t)n);
  // A position is stale by the next frame: it never waits in a queue.
  return SendFrame(i, frame, 1);
}

int SendRawFrame(int i, const uint8_t* bytes, int n) {
  if (n < 1 || n > MAX_FRAME_BYTES) return 0;
  uint8_t frame[1 + MAX_FRAME_BYTES];
  frame[0] = (uint8_t)n;
  memcpy(frame + 1, bytes, (size_t)n);
  return SendFrame(i, frame, 0);
}

int SendRawToRecord(IPClientInfo* record, const uint8_t* bytes, int n) {
  if (n < 1 || n > MAX_FRAME_BYTES || record->socket == SYS_NO_SOCKET) return 0;
  uint8_t frame[1 + MAX_FRAME_BYTES];
  frame[0] = (uint8_t)n;
  memcpy(frame + 1, bytes, (size_t)n);
  int r = SysSend(record->socket, frame, n + 1);
  if (r == n + 1) return r;
  if (r > 0) {
    // Nothing drains a queue of a record outside the peer table, and the
    // frame cannot be left cut: the connection goes.
    FailPeer(record);
    return 0;
  }
  if (ReportSocketError(r, &record->lastError, 0)) FailPeer(record);
  return 0;
}

int SendRefusal(IPClientInfo* record, const char* text) {
  uint8_t refusal[32];
  memset(refusal, 0, sizeof refusal);
  // At most 31 characters: the guest reads the text up to its terminator.
  size_t length = strlen(text);
  if (length > sizeof refusal - 1) length = sizeof refusal - 1;
  memcpy(refusal, text, length);
  int r = SendRawToRecord(record, refusal, (int)sizeof refusal);
  record->admissionStage = AS_REFUSED;
  record->timestamp = TotalTimeMs;
  return r;
}
