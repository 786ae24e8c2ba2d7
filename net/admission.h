// Connection slots, the handshake and the host's admission of guests.
#pragma once
#include <cstdint>

struct SysSocketAddress;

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

// The proof value the data checks use: the host sets it to a guest's value
// before checking, a guest to the value of its scrutineering frame.
extern uint32_t CurrentProofValue;
// The car-data proof of a car type under a proof value: for car types 0-2
// the CRC-32 of the type's built-in definition block with its first four
// bytes replaced by the value; 0 for other types (they are not checked).
uint32_t CarDataProof(int carType, uint32_t proofValue);
// The data-check words over the built-in car data: words 0-2 the proofs of
// car types 0-2 under CurrentProofValue, word 3 zero.
void DataCheckWords(uint32_t out[4]);
// The host's handler of frames from connections being admitted.
void JoinerFrameReceived(int joinerIndex, int length, const uint8_t* frame);
// The host: a 4-byte datagram while it waits for a guest's UDP hello. The
// guest being admitted whose TCP address is the source's and that has no
// UDP address yet takes the source as its UDP address and is answered.
void AdmissionUdpHello(const SysSocketAddress* source);

// A guest the master server announced: it may join with this user id.
struct MasterGuestEntry {
  char userName[24];
  uint32_t userId;
  uint16_t account[2];
};
const int MASTER_AUTHORISATIONS = 6;
// Newest last; the oldest falls off when a seventh comes.
extern MasterGuestEntry MasterAuthorisations[MASTER_AUTHORISATIONS];
extern int MasterAuthorisationCount;
void ClearMasterAuthorisations();
// The master server announces a guest: 0 when it joins the list, else why
// not (1 banned name, 2 host full, 3 track change, 4 a guest being admitted,
// 5 a connection leaving).
int AuthoriseGuest(const MasterGuestEntry* entry);
// The master server's answer to an authorisation request (8 bytes: request
// id, result, 0, 0, user id).
void MasterAuthorisationReply(const uint8_t reply[8]);
// This program's own built-in car data fails the data check.
int BuiltInDataModified();
