// The wrappers behind observers.h. Every program that links the game's test
// seams is linked with --wrap for these functions, so that each call of
// them from another part of the game (and from the tests) comes here first.
#include "tools/testing/observers.h"

#include "net/connection.h"
#include "net/mpframe.h"

ReceivedPacketHook ReceivedPacketObserver = nullptr;
ExecutedEntryHook ExecutedEntryObserver = nullptr;
SentGamePacketHook SentGamePacketObserver = nullptr;
WrittenRecordHook MprWrittenObserver = nullptr;
StatusTextDrawer StatusLineDrawer = nullptr;

// The linker wraps the functions by their symbol names: a call of one of
// them goes to the __wrap_ symbol, and __real_ names the program's own.
#define SYMBOL(name) __asm__(name)
void RealHandleReceivedPacket(const uint8_t*, int, int) SYMBOL("__real__Z20HandleReceivedPacketPKhii");
void RealRingBufferTake(GameConnection*, int) SYMBOL("__real__Z14RingBufferTakeP14GameConnectioni");
void RealDrawCentredMessage(const char*, float, float, uint32_t) SYMBOL("__real__Z18DrawCentredMessagePKcffj");
void RealDrawCentredSubMessage(const char*, float, float, uint32_t) SYMBOL("__real__Z21DrawCentredSubMessagePKcffj");
int RealSendGamePacket(const void*, int) SYMBOL("__real__Z14SendGamePacketPKvi");
int WrapSendGamePacket(const void*, int) SYMBOL("__wrap__Z14SendGamePacketPKvi");
void RealMprWritePacket(const uint8_t*, int) SYMBOL("__real__Z14MprWritePacketPKhi");
void WrapMprWritePacket(const uint8_t*, int) SYMBOL("__wrap__Z14MprWritePacketPKhi");
void WrapHandleReceivedPacket(const uint8_t*, int, int) SYMBOL("__wrap__Z20HandleReceivedPacketPKhii");
void WrapRingBufferTake(GameConnection*, int) SYMBOL("__wrap__Z14RingBufferTakeP14GameConnectioni");
void WrapDrawCentredMessage(const char*, float, float, uint32_t) SYMBOL("__wrap__Z18DrawCentredMessagePKcffj");
void WrapDrawCentredSubMessage(const char*, float, float, uint32_t) SYMBOL("__wrap__Z21DrawCentredSubMessagePKcffj");

void WrapHandleReceivedPacket(const uint8_t* packet, int length, int sender) {
  if (packet && length >= 1 && ReceivedPacketObserver) ReceivedPacketObserver(packet, length, sender);
  RealHandleReceivedPacket(packet, length, sender);
}

// The entry the take will apply, read where it lies in the ring before the
// take moves past it: a length byte and that many bytes, none when the
// length is 0 or more than the ring holds.
void WrapRingBufferTake(GameConnection* conn, int index) {
  if (ExecutedEntryObserver) {
    const int mask = RING_BUFFER_BYTES - 1;
    const int held = (conn->writePosition - conn->readPosition) & mask;
    const int n = held >= 1 ? conn->ring[conn->readPosition & mask] : 0;
    if (n > 0 && n <= held - 1) {
      uint8_t entry[255];
      for (int k = 0; k < n; ++k) entry[k] = conn->ring[(conn->readPosition + 1 + k) & mask];
      ExecutedEntryObserver(MultiplayerFrame, index, entry, n);
    }
  }
  RealRingBufferTake(conn, index);
}

int WrapSendGamePacket(const void* bytes, int length) {
  if (SentGamePacketObserver) SentGamePacketObserver((const uint8_t*)bytes, length);
  return RealSendGamePacket(bytes, length);
}

void WrapMprWritePacket(const uint8_t* bytes, int n) {
  if (MprWrittenObserver) MprWrittenObserver(bytes, n);
  RealMprWritePacket(bytes, n);
}

void WrapDrawCentredMessage(const char* text, float size, float height, uint32_t colour) {
  if (StatusLineDrawer) StatusLineDrawer(text, size, height, colour, 0);
  else RealDrawCentredMessage(text, size, height, colour);
}

void WrapDrawCentredSubMessage(const char* text, float size, float height, uint32_t colour) {
  if (StatusLineDrawer) StatusLineDrawer(text, size, height, colour, 1);
  else RealDrawCentredSubMessage(text, size, height, colour);
}
