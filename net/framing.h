// Stream framing and send queues. Every TCP connection carries frames of a
// length byte L (1-255) and L bytes; a length of 0 is a framing error. Each
// peer reassembles what it receives in a buffer of its own and keeps the
// frames its socket could not take in a queue, oldest first.
#pragma once
#include <cstdint>

#include "net/transport.h"

const int RECEIVE_BUFFER_BYTES = 4096;
const int MAX_FRAME_BYTES = 255;
// A peer with this many frames waiting, and one more that cannot go, is closed.
const int SEND_QUEUE_LIMIT = 64;

// Frame types of a game connection (the first byte after the length).
enum FrameTypes {
  FT_BUNDLE = 0,
  FT_PACKET = 1,
  FT_FORWARD = 2,
  FT_POSITIONS = 3,
};

struct ReceiveBuffer {
  uint8_t bytes[RECEIVE_BUFFER_BYTES];
  int held;          // bytes in the buffer
  int frameLength;   // length of the frame being assembled
};

struct SendQueueNode {
  SendQueueNode* next;
  int sent;          // bytes of the frame already in the stream
  int size;          // the whole frame: length byte and bytes
  uint8_t frame[1 + MAX_FRAME_BYTES];
};

// The receive buffer whose frames are being handed out; ClosePeer clears it
// when it frees that buffer, which stops the hand-out.
extern ReceiveBuffer* CurrentReceiveBuffer;

ReceiveBuffer* NewReceiveBuffer();
void FreeReceiveBuffer(ReceiveBuffer* buffer);
void FreeSendQueue(IPClientInfo* record);
int SendQueueLength(const IPClientInfo* record);

// Appends received bytes and hands every whole frame to the handler. 1 on a
// framing error, else 0.
int FeedReceived(ReceiveBuffer* buffer, int index, const uint8_t* bytes, int count, FrameHandler handler);
// Sends one whole frame (length byte first) to peer i of IPClientTable,
// queueing it when the socket cannot take it unless noQueue is set. The bytes
// sent, or 0.
int SendFrame(int i, const uint8_t* frame, int noQueue);
int SendToConnection(int i, const uint8_t* packet, int n);
int SendToConnectionType3(int i, const uint8_t* records, int n);
int SendRawFrame(int i, const uint8_t* bytes, int n);
int SendRawToRecord(IPClientInfo* record, const uint8_t* bytes, int n);
int SendRefusal(IPClientInfo* record, const char* text);
