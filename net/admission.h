// The host's admission of guests: the handshake, the password, the UDP
// address and the data check, one guest at a time.
#pragma once
#include <cstdint>

struct SysSocketAddress;
struct IPClientInfo;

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
// The host: a 4-byte datagram while it waits for a guest's UDP hello. Only
// the guest being admitted, from its TCP address (any port), and only once:
// its UDP address is kept, the scrutineering frame sent and the hello
// answered.
void AdmissionUdpHello(const SysSocketAddress* source);
// The capacity check; a refusal is sent to the record. 1 when allowed.
int AdmissionAllowed(IPClientInfo* record);
// The password stage of a guest with its answer (kind 3, or 0 after the
// master server's approval).
void CheckPassword(IPClientInfo* record, uint32_t answer);
// Kind 0: the join OK once the track info went out.
void SendJoinOk(IPClientInfo* record);
// The 36-byte host name reply and the 12-byte ping reply. 1 when sent.
int SendHostNameReply(IPClientInfo* record);
int SendPingReply(IPClientInfo* record);
void BuildHostNameReply(uint8_t out[36]);
void BuildPingReply(uint8_t out[12]);
// True when a guest connection has its kick or leaving flag, or any peer
// failed.
int AnyConnectionLeaving();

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
// The data-check words expected of the built-in car data under proof value
// 0, written with the built-in blocks when the program is built; null in a
// program built without them.
const uint32_t* ExpectedCheckWords();
// The proof of one definition block (the count's bytes not included): the
// CRC-32 of a copy whose first four bytes are the proof value.
uint32_t CarBlockProof(const uint8_t* block, uint32_t size, uint32_t proofValue);
// This program's own built-in car data fails the data check.
int BuiltInDataModified();
// Words 0-2 of a data check under proof value 0 differ from the built-in ones.
int CheckWordsModified(const uint32_t words[3]);
