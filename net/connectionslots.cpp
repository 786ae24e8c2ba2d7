/*
 * Connects to hosts on worker threads and builds the handshake frames sent to them.
 * StartSlotThread fills one shared parameter block, starts ClientConnect and waits until the
 * thread has copied the block, so starts must come from one thread at a time. The worker resolves
 * and connects without the lock, then registers the new peer in IPClientTable under NetworkLock.
 * Progress, error and state are atomics through which the starter follows the outcome. Once a peer
 * is registered, further handshakes go out through the transport's raw frames.
 */
#include "net/connectionslots.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "net/framing.h"
#include "net/masterlink.h"
#include "net/passwordhash.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "platform/threads.h"

ConnectionSlot ConnectionSlots[CONNECTION_SLOTS];
uint16_t LocalAccountValues[2] = {0, 0};

namespace {

// Indexed by SlotErrors, so the order must follow that enum.
const char* const SLOT_ERROR_TEXTS[] = {
    "",
    "ClientConnect : connect failed",
    "ClientConnect : WSAEventSelect failed",
    "ClientConnect : failed to send handshake",
    "ClientConnect : Cannot resolve address",
    "ClientConnect : Error opening socket",
};

// The one parameter block: the starter fills it and waits until the thread
// has copied it. The handshake is built by the starter, so the thread reads
// no settings and no random state of the main thread.
struct SlotParameters {
  int slot;
  char address[256];
  int port;
  int connIndex;
  int handshakeLength;  // 0: none is sent
  uint8_t handshake[HANDSHAKE_LOG_IN_BYTES];
};
SlotParameters Parameters;
std::atomic<int> ParametersTaken{0};
// Each slot's last thread, joined before the slot starts another.
SysThread* SlotThreads[CONNECTION_SLOTS];

void Lock() {
  // Before the lock exists, both helpers do nothing.
  if (NetworkLock) SysEnterCriticalSection(NetworkLock);
}
void Unlock() {
  if (NetworkLock) SysLeaveCriticalSection(NetworkLock);
}

void Debug(const char* text) {
  if (DebugMessages) AddMessage(text, &ColourLightGrey, -1);
}

// The slot ends with an error: it is free again with the code kept.
unsigned Fail(int slot, int code) {
  // The code is stored before the slot is freed, so whoever sees the slot free can already read
  // why.
  ConnectionSlots[slot].error = (uint8_t)code;
  ConnectionSlots[slot].state = SLOT_FREE;
  return (unsigned)code;
}

// The 12-byte form of a kind and value.
void WriteHandshakeHead(PacketWriter* writer, int kind, uint32_t value) {
  writer->U8(2);
  writer->U8(5);
  writer->U8('P');
  writer->U8(5);
  writer->U8(HANDSHAKE_VERSION_BYTE);
  writer->U8((uint8_t)kind);
  writer->U16((uint16_t)GameCode);
  writer->U32(value);
}

int SendHandshakeOn(int peer, int kind, uint32_t value) {
  if (peer < 0 || peer >= IPClientCount) return 0;
  uint8_t frame[HANDSHAKE_LOG_IN_BYTES];
  int n = BuildHandshake(kind, value, frame);
  IPClientInfo* record = &IPClientTable[peer];
  record->trafficFlag = 1;
  SendRawFrame(peer, frame, n);
  // Success is judged by the record after the send: the socket must still be there with no fatal
  // error noted.
  int open = record->socket != SYS_NO_SOCKET && !record->fatalError;
  record->trafficFlag = 0;
  return open;
}

}  // namespace

void ClearConnectionSlots() {
  for (ConnectionSlot& slot : ConnectionSlots) {
    slot.state = SLOT_FREE;
    slot.progress = 0;
    slot.error = SLOT_ERROR_NONE;
  }
}

int FindFreeSlot() {
  for (int s = 0; s < CONNECTION_SLOTS; ++s)
    if (ConnectionSlots[s].state == SLOT_FREE) return s;
  return -1;
}

int BuildHandshake(int kind, uint32_t value, uint8_t out[HANDSHAKE_LOG_IN_BYTES]) {
  memset(out, 0, HANDSHAKE_LOG_IN_BYTES);
  PacketWriter writer(out, HANDSHAKE_LOG_IN_BYTES);
  WriteHandshakeHead(&writer, kind, value);
  // The 12-byte head plus 4 + 2 + 2 bytes makes 20.
  if (kind == HK_JOIN || kind == HK_JOIN_ANSWER) {
    writer.U32(LocalUserId.load());
    writer.U16(LocalAccountValues[0]);
    writer.U16(LocalAccountValues[1]);
    return HANDSHAKE_ACCOUNT_BYTES;
  }
  if (kind == HK_LOG_IN) {
    char name[24] = {};
    // Copies at most 23 bytes, so the last one stays a terminating zero.
    memcpy(name, OnlineUserName, sizeof name - 1);
    writer.Bytes(name, sizeof name);
    writer.Zeros(10);
    // The seed travels just before the hash made with it. The total is 12 + 24 + 10 + 2 + 4 = 52
    // bytes.
    uint16_t seed = (uint16_t)StepRollingRandom();
    writer.U16(seed);
    writer.U32(OnlinePasswordHash(seed));
    return HANDSHAKE_LOG_IN_BYTES;
  }
  return HANDSHAKE_SHORT_BYTES;
}

// The slot must be free: on a busy one the join below would block until its running thread ended.
int StartSlotThread(int slot, const char* address, const char* port, int kind, int handshake, int connIndex,
                    uint32_t value) {
  if (slot < 0 || slot >= CONNECTION_SLOTS || !address) return 0;
  memset(&Parameters, 0, sizeof Parameters);
  Parameters.slot = slot;
  snprintf(Parameters.address, sizeof Parameters.address, "%s", address);
  // Stays -1 for a missing, malformed or out-of-range port: "123x" and "70000" both end here, and
  // the thread then fails with the resolve error.
  Parameters.port = -1;
  if (port && *port) {
    char* end = nullptr;
    long p = strtol(port, &end, 10);
    if (*end == 0 && p >= 0 && p <= 65535) Parameters.port = (int)p;
  }
  Parameters.connIndex = connIndex;
  if (handshake) Parameters.handshakeLength = BuildHandshake(kind, value, Parameters.handshake);
  ConnectionSlot& s = ConnectionSlots[slot];
  s.progress = 0;
  s.error = SLOT_ERROR_NONE;
  s.state = SLOT_BUSY;
  // Cleared before the thread starts; a 1 left from the previous start would end the wait below at
  // once.
  ParametersTaken = 0;
  // The slot was free, so its last thread has ended or is ending.
  if (SlotThreads[slot]) SysJoinThread(SlotThreads[slot]);
  if (DebugMessages) AddMessageInt("Thread slot %d", slot, &ColourLightGrey);
  SlotThreads[slot] = SysStartThread(ClientConnect, (void*)(intptr_t)slot, SLOT_STACK_BYTES);
  // Without a thread nobody would set ParametersTaken, so this must return before the wait.
  if (!SlotThreads[slot]) {
    s.state = SLOT_FREE;
    return 0;
  }
  while (!ParametersTaken) SysSleep(1);
  return 1;
}

void AbandonSlot(int slot) {
  if (slot < 0 || slot >= CONNECTION_SLOTS) return;
  // Only a busy slot changes. One its thread has already freed stays free, rather than being
  // marked abandoned with no thread left to release it.
  uint8_t busy = SLOT_BUSY;
  ConnectionSlots[slot].state.compare_exchange_strong(busy, (uint8_t)SLOT_ABANDONED);
}

const char* SlotErrorText(int slot) {
  if (slot < 0 || slot >= CONNECTION_SLOTS) return "";
  int code = ConnectionSlots[slot].error;
  return code >= 1 && code <= 5 ? SLOT_ERROR_TEXTS[code] : "";
}

void ReportSlotError(Page* screen, int slot) {
  const char* text = SlotErrorText(slot);
  if (text[0]) ShowMessageBox(screen, text);
}

unsigned ClientConnect(void* argument) {
  // Copied before ParametersTaken is set, because after that the starter may refill the block for
  // another slot.
  SlotParameters p = Parameters;
  int slot = (int)(intptr_t)argument;
  ParametersTaken = 1;
  if (slot < 0 || slot >= CONNECTION_SLOTS) return 0;
  ConnectionSlot& s = ConnectionSlots[slot];
  uint32_t address = 0;
  if (p.port < 0 || !SysResolveAddress(p.address, &address)) return Fail(slot, SLOT_ERROR_RESOLVE);
  SysSocket socket = SysOpenTcpSocket();
  if (socket == SYS_NO_SOCKET) return Fail(slot, SLOT_ERROR_SOCKET);
  SysSetNoDelay(socket, 1);
  SysSocketAddress host = SysMakeAddress(address, p.port);
  if (SysConnectSocket(socket, &host) != 0) {
    SysCloseSocket(socket);
    return Fail(slot, SLOT_ERROR_CONNECT);
  }
  Lock();
  // Checked under the lock, after the connection attempt. A full peer table ends the same way: the
  // slot becomes free with no error and progress still 0.
  if (s.state == SLOT_ABANDONED || IPClientCount >= MAX_PEERS) {
    // Nobody waits for this connection any more.
    SysCloseSocket(socket);
    s.state = SLOT_FREE;
    Unlock();
    return 0;
  }
  s.progress = SLOT_CONNECTED;
  // The record lies just past the counted peers, so it joins the table only when IPClientCount is
  // raised at the end.
  IPClientInfo* record = &IPClientTable[IPClientCount];
  ClearPeerRecord(record);
  record->socket = socket;
  record->tcpAddress = host;
  int code = SLOT_ERROR_NONE;
  if (SysEventSelect(socket, NETEV_READ | NETEV_CLOSE) != 0) {
    code = SLOT_ERROR_EVENT_SELECT;
  } else {
    record->connIndex = p.connIndex;
    SysAddressText(&host, record->addressText);
    if (p.handshakeLength) {
      // A fresh connection takes a frame this small whole; the thread
      // sends it itself rather than through the queue, which only the main
      // thread drains.
      uint8_t frame[1 + HANDSHAKE_LOG_IN_BYTES];
      // One length byte precedes the handshake: a 12-byte one goes out as 13 bytes, and a shorter
      // send counts as failure.
      frame[0] = (uint8_t)p.handshakeLength;
      memcpy(frame + 1, p.handshake, (size_t)p.handshakeLength);
      if (SysSend(socket, frame, p.handshakeLength + 1) != p.handshakeLength + 1) code = SLOT_ERROR_HANDSHAKE;
    }
  }
  // The count has not been raised yet, so clearing the record is enough to undo the registration.
  if (code != SLOT_ERROR_NONE) {
    SysCloseSocket(socket);
    ClearPeerRecord(record);
    Unlock();
    return Fail(slot, code);
  }
  record->receiveBuffer = NewReceiveBuffer();
  ++IPClientCount;
  s.progress = SLOT_PEER_REGISTERED;
  // Freed last, so that a reader who finds the slot free also finds the registered progress and
  // the raised count.
  s.state = SLOT_FREE;
  Unlock();
  return 0;
}

int SendHandshake(int kind, uint32_t value) { return SendHandshakeOn(0, kind, value); }

int SendNameQuery(int peer) {
  int sent = SendHandshakeOn(peer, HK_HOST_NAME, 0);
  if (sent) Debug("Sent name request");
  return sent;
}

int SendPingQuery(int peer) {
  int sent = SendHandshakeOn(peer, HK_PING, 0);
  if (sent) Debug("Sent ping request");
  return sent;
}
