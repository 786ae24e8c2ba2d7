// The start information: everything a guest joining a running session must
// receive (layout objects, players with their cars, results, connections and
// the race state), sent one piece per request of the guest. The same records
// begin every multiplayer replay.
#pragma once
#include <cstdint>

enum StartInfoStates {
  SI_LAYOUT = 0,
  SI_PLAYERS = 1,
  SI_RESULTS = 2,
  SI_CONNECTIONS = 3,
  SI_DONE = 4,
};

// Record types and sizes.
const int SI_LAYOUT_BYTES = 132;        // 46
const int SI_PLAYER_BYTES = 68;         // 4
const int SI_CAR_BYTES = 212;           // 5
const int SI_WHEELS_BYTES = 52;         // 2
const int SI_IMPACTS_BYTES = 68;        // 58
const int SI_RESULT_BYTES = 56;         // 49
const int SI_CONNECTION_BYTES = 60;     // 7
const int PLAYER_STATE_BLOCK_BYTES = 132;  // 59
const int SI_RACE_STATE_BYTES = 16;     // 19

struct StartInfoProgress {
  int state;   // StartInfoStates
  int index;   // within the part
  int begun;   // the first request came
};
extern StartInfoProgress StartInfo;

// Back to the beginning, nothing begun.
void ResetStartInfo();
// The first non-empty part.
void StartInfoBegin();
// The next piece to a peer as raw frames, or into the replay (peer -1).
void SendStartInfoStep(int peer);
// Every piece, into the replay being recorded.
void SendFullStartInfo();

// The player state blocks: eight 16-byte records of the driver slots from a
// first slot. All of them to one peer (as type-1 packets when asPacket is
// set, else raw frames; peer -1: into the replay).
void SendPlayerStateBlocks(int peer, int asPacket);
// A block (packet 59) handed to the cars (toCars set) or kept in the slots;
// only the slots that exist take a record.
void ApplyPlayerStateBlock(const uint8_t* block, int toCars);

// The guest's side: each record of the start information applied as it
// arrives (the multiplayer replay's reader uses them too). Each returns 0
// when the record is shorter than its type's size or cannot be taken (the
// connection list is full), and changes nothing then.
// 2: the 52-byte wheel state, kept whole in the slot of its player.
int ApplyWear(const uint8_t* record, int length);
// 4: a player joins the session.
int ApplyStartPlayerInfo(const uint8_t* record, int length);
// 5: a player's car and setup.
int ApplyCarInfo(const uint8_t* record, int length);
// 7: a connection appended to the list.
int AddConnectionRecord(const uint8_t* record, int length);
// 46: a piece of the layout.
int ApplyLayoutChunk(const uint8_t* record, int length);
// 49: a result appended unless the table is full.
int AddResultRecord(const uint8_t* record, int length);
// 58: a car's stored impacts, kept whole in the slot of its player.
int ApplyDamage(const uint8_t* record, int length);
// 19: the race state. The session clock starts at 0 and the race options
// are taken; the caller appends its own connection.
int ApplyAdmission(const uint8_t* record, int length);
// The size of a start-information record of a type; 0 for an unknown type.
int StartInfoRecordBytes(int type);
