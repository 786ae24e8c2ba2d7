// Connection slots, the handshake and the host's admission of guests.
#pragma once
#include <cstdint>

// Where the host is with the guest it admits (one at a time).
enum JoinerStates {
  JS_NONE = 0,
  JS_WAIT_UDP = 1,
  JS_CONNECTING = 2,
  JS_LIST_SENT = 3,
  JS_PROTECTED = 4,
  JS_P_ERROR = 5,
};
extern int JoinerState;

const int CONNECTION_SLOTS = 8;
struct ConnectionSlot {
  uint8_t state;      // 0 free, 1 busy, 2 abandoned
  uint8_t progress;   // 1 connected, 2 peer registered
  uint8_t error;
};
extern ConnectionSlot ConnectionSlots[CONNECTION_SLOTS];

void ClearConnectionSlots();
// The host's handler of frames from connections being admitted.
void JoinerFrameReceived(int joinerIndex, int length, const uint8_t* frame);
