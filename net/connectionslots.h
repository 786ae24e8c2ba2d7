// Connection slots: up to 8 threads that each connect to a host and, when
// asked, send the first handshake. A joining guest uses one; the host list
// uses them to query hosts for their name and ping. The handshake frames
// are built here too.
#pragma once
#include <atomic>
#include <cstdint>

struct Page;

const int CONNECTION_SLOTS = 8;
const int SLOT_STACK_BYTES = 1 << 20;

enum SlotStates { SLOT_FREE = 0, SLOT_BUSY = 1, SLOT_ABANDONED = 2 };
enum SlotProgress { SLOT_CONNECTED = 1, SLOT_PEER_REGISTERED = 2 };
enum SlotErrors {
  SLOT_ERROR_NONE = 0,
  SLOT_ERROR_CONNECT = 1,
  SLOT_ERROR_EVENT_SELECT = 2,
  SLOT_ERROR_HANDSHAKE = 3,
  SLOT_ERROR_RESOLVE = 4,
  SLOT_ERROR_SOCKET = 5,
};

// Written by the slot's thread and read by the main thread.
struct ConnectionSlot {
  std::atomic<uint8_t> state;     // SlotStates
  std::atomic<uint8_t> progress;  // SlotProgress
  std::atomic<uint8_t> error;     // SlotErrors
};
extern ConnectionSlot ConnectionSlots[CONNECTION_SLOTS];

// Request kinds of a handshake.
enum HandshakeKinds {
  HK_JOIN = 0,
  HK_HOST_NAME = 1,
  HK_PING = 2,
  HK_JOIN_ANSWER = 3,
  HK_STILL_ALIVE = 4,
  HK_LOG_IN = 5,
};
const int HANDSHAKE_SHORT_BYTES = 12;
const int HANDSHAKE_ACCOUNT_BYTES = 20;
const int HANDSHAKE_LOG_IN_BYTES = 52;
const uint8_t HANDSHAKE_VERSION_BYTE = 29;

// The two account values the master server gave this player (zeros until
// the join screen takes them from the server's reply).
extern uint16_t LocalAccountValues[2];

void ClearConnectionSlots();
// The lowest free slot, -1 when all are busy.
int FindFreeSlot();
// Starts the slot's thread: it resolves the address, connects to the port
// and registers the peer with that ConnIndex, sending the handshake of the
// kind (with the value) when handshake is set. Returns once the thread has
// taken its parameters; 0 when no thread could be started.
int StartSlotThread(int slot, const char* address, const char* port, int kind, int handshake, int connIndex,
                    uint32_t value);
// A busy slot becomes abandoned: its thread closes whatever it made.
void AbandonSlot(int slot);
// The text of the slot's error code ("" for none).
const char* SlotErrorText(int slot);
// Shows the slot's error in a message box of the screen.
void ReportSlotError(Page* screen, int slot);
// The thread entry; the argument is the slot number.
unsigned ClientConnect(void* slot);

// The handshake of a kind: 20 bytes for kinds 0 and 3, 52 for kind 5 (the
// online user name, a fresh seed and the "Game Pass " hash under it), else
// 12. Reads the settings and steps RollingRandom: main thread. The length.
int BuildHandshake(int kind, uint32_t value, uint8_t out[HANDSHAKE_LOG_IN_BYTES]);
// Sends the handshake on peer 0 (the host); 0 when the send closed the peer.
int SendHandshake(int kind, uint32_t value);
// The 12-byte kind 1 or 2 handshake on a query peer.
int SendNameQuery(int peer);
int SendPingQuery(int peer);
