/*
 * Cuts the state of a running session into fixed-size records, and on the receiving side checks
 * such records and writes them back into the session. Sending is a small state machine: StartInfo
 * holds the part and the index within it, SendStartInfoStep sends one piece and moves on, and
 * EnterPart skips parts with nothing in them. That progress is shared by sending to a peer and
 * recording a replay. Players go out before wheels, setups and impacts can be applied, since those
 * find their slot by player id. The race state comes last and ends the sequence.
 */
#include "net/startinfo.h"

#include <cstring>

#include "core/app.h"
#include "core/messages.h"
#include "core/packetio.h"
#include "net/connection.h"
#include "net/framing.h"
#include "net/mpframe.h"
#include "net/positions.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/transport.h"
#include "state/gamestate.h"
#include "race/mpreplay.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "race/trackchoice.h"
#include "vehicle/car.h"
#include "world/layout.h"

// A result travels as 4 header bytes followed by the raw struct, so a change to RaceResult changes
// the record and must stop the build here.
static_assert(sizeof(RaceResult) == SI_RESULT_BYTES - 4);

StartInfoProgress StartInfo = {SI_LAYOUT, 0, 0};

namespace {

// Sixteen records of 8 bytes after a 4-byte header fill the 132 bytes of SI_LAYOUT_BYTES exactly.
const int LAYOUT_RECORDS_PER_PIECE = 16;
// Eight records of 16 bytes after a 4-byte header fill PLAYER_STATE_BLOCK_BYTES, also 132.
const int PLAYER_STATE_SLOTS = 8;

// One record to the peer as a raw frame, or into the replay.
void Put(int peer, const uint8_t* bytes, int n) {
  if (peer < 0)
    MprWritePacket(bytes, n);
  else
    SendRawFrame(peer, bytes, n);
}

RaceSession* Session() { return CurrentRaceSession; }

// The count is held to 0..MAX_DRIVER_SLOTS, so loops over it stay inside the slot table; without a
// session it is 0.
int SlotCount() {
  RaceSession* s = Session();
  if (!s) return 0;
  return s->slotCount < 0 ? 0 : s->slotCount > MAX_DRIVER_SLOTS ? MAX_DRIVER_SLOTS : s->slotCount;
}

int ResultCount() {
  RaceSession* s = Session();
  if (!s) return 0;
  return s->resultCount > MAX_DRIVER_SLOTS ? MAX_DRIVER_SLOTS : s->resultCount;
}

// Moves to the part and past every empty one.
void EnterPart(int state) {
  // The tests below must stay in the order of the parts: each one may move the state to the part
  // the next one tests, so an empty session gets from the layout to the connections in one call.
  // The connections have no test because the race state is sent even when the list is empty.
  StartInfo.state = state;
  StartInfo.index = 0;
  if (StartInfo.state == SI_LAYOUT && LayoutRecordCount() == 0) StartInfo.state = SI_PLAYERS;
  if (StartInfo.state == SI_PLAYERS && SlotCount() == 0) StartInfo.state = SI_RESULTS;
  if (StartInfo.state == SI_RESULTS && ResultCount() == 0) StartInfo.state = SI_CONNECTIONS;
}

void SendLayoutPiece(int peer) {
  int total = LayoutRecordCount();
  int first = StartInfo.index;
  int count = total - first;
  if (count > LAYOUT_RECORDS_PER_PIECE) count = LAYOUT_RECORDS_PER_PIECE;
  if (count < 0) count = 0;
  // With 40 records the pieces start at 0, 16 and 32 and hold 16, 16 and 8; only the third has 32
  // + 8 >= 40 and carries the last mark. If the layout shrank between two steps, count is 0 and an
  // empty piece marked last ends the part.
  int last = first + count >= total;
  uint8_t record[SI_LAYOUT_BYTES] = {46, (uint8_t)count, (uint8_t)last, 0};
  for (int k = 0; k < count; ++k) {
    LayoutObjectRecord object;
    LayoutRecordAt(first + k, &object);
    EncodeLayoutRecord(object, record + 4 + 8 * k);
  }
  Put(peer, record, SI_LAYOUT_BYTES);
  StartInfo.index = first + count;
  if (last) EnterPart(SI_PLAYERS);
}

// One step sends everything about one slot: player info, setup and, when there is a car, wheels
// and impacts. The player info must go first, because the receiver looks up the slot for the
// others by player id.
void SendPlayerPiece(int peer) {
  RaceSession* s = Session();
  int index = StartInfo.index;
  if (s && index < SlotCount()) {
    DriverSlot* slot = &s->slots[index];
    uint8_t player[SI_PLAYER_BYTES];
    BuildPlayerInfoPacket(slot->info, player);
    Put(peer, player, SI_PLAYER_BYTES);
    // The car and setup live in the slot: a driver in the lobby, who has no
    // car yet, is sent them too, or the guest would hold a driver without
    // its car's name, colours and setup and fail the first sync check.
    uint8_t setup[SI_CAR_BYTES] = {5};
    // The frame number is added below the shifted random value: 0x1234 and frame 10 give
    // 0x1234000A. A frame number above 65535 carries into the upper half.
    uint32_t proof = (StepRollingRandom() << 16) + (uint32_t)MultiplayerFrame;
    WriteU32At(setup, SI_CAR_BYTES, 4, proof);
    slot->PutSetupBlock(setup);
    Put(peer, setup, SI_CAR_BYTES);
    if (Car* car = slot->car) {
      uint8_t wheels[SI_WHEELS_BYTES];
      car->PackWheelState(wheels, slot->info.playerId);
      Put(peer, wheels, SI_WHEELS_BYTES);
      int impacts = car->impactCount;
      if (impacts > MAX_IMPACTS) impacts = MAX_IMPACTS;
      if (impacts > 0) {
        // The initialiser zeroes the whole record, so places beyond the copied impacts go out as
        // zeros.
        uint8_t stored[SI_IMPACTS_BYTES] = {58, slot->info.playerId};
        memcpy(stored + 4, car->impacts, sizeof(CarImpact) * (size_t)impacts);
        Put(peer, stored, SI_IMPACTS_BYTES);
      }
    }
  }
  StartInfo.index = index + 1;
  // The count is read afresh, so a slot list that became shorter since the last step still ends
  // the part.
  if (StartInfo.index >= SlotCount()) EnterPart(SI_RESULTS);
}

// All results go out in a single step; byte 1 is set on the final one, so three results carry 0,
// 0, 1.
void SendResults(int peer) {
  RaceSession* s = Session();
  int count = ResultCount();
  for (int r = 0; s && r < count; ++r) {
    uint8_t record[SI_RESULT_BYTES] = {49, (uint8_t)(r == count - 1)};
    memcpy(record + 4, &s->results[r], sizeof(RaceResult));
    Put(peer, record, SI_RESULT_BYTES);
  }
  EnterPart(SI_CONNECTIONS);
}

void SendConnectionsAndRaceState(int peer) {
  for (int c = 0; c < ConnectionCount && c < MAX_CONNECTIONS; ++c) {
    const GameConnection& conn = GameConnections[c];
    uint8_t record[SI_CONNECTION_BYTES] = {7, conn.id};
    // The fields lie at 4, 28 and 36 and end at 60. The two 24-byte texts get a forced zero at
    // their last byte; the 8-byte plate is copied as it is and need not end in a zero.
    memcpy(record + 4, conn.name, 24);
    record[4 + 23] = 0;
    memcpy(record + 28, conn.plate, 8);
    memcpy(record + 36, conn.userName, 24);
    record[36 + 23] = 0;
    Put(peer, record, SI_CONNECTION_BYTES);
  }
  SendPlayerStateBlocks(peer, 0);
  RaceSession* s = Session();
  // Eight single bytes and two 32-bit values make the 16 bytes. ApplyAdmission reads them by fixed
  // offsets, with the options at 3 to 7, the lag at 8 and the result frame at 12, so both must
  // change together.
  uint8_t state[SI_RACE_STATE_BYTES];
  PacketWriter writer(state, sizeof state);
  writer.U8(19);
  writer.U8((uint8_t)NewUniqueId());
  writer.U8(0);
  writer.U8((uint8_t)RaceQualifyMinutes);
  writer.U8((uint8_t)RaceLaps);
  writer.U8((uint8_t)RaceWind);
  writer.U8((uint8_t)SessionType);
  writer.U8((uint8_t)PacketsPerSecond);
  writer.U32((uint32_t)StepLag);
  writer.U32(s ? (uint32_t)s->lastResultFrame : 0);
  Put(peer, state, SI_RACE_STATE_BYTES);
  StartInfo.state = SI_DONE;
  StartInfo.index = 0;
}

}  // namespace

void ResetStartInfo() { StartInfo = {SI_LAYOUT, 0, 0}; }

void StartInfoBegin() {
  EnterPart(SI_LAYOUT);
  StartInfo.begun = 1;
}

// At SI_DONE a further call sends nothing and changes nothing.
void SendStartInfoStep(int peer) {
  switch (StartInfo.state) {
    case SI_LAYOUT: SendLayoutPiece(peer); break;
    case SI_PLAYERS: SendPlayerPiece(peer); break;
    case SI_RESULTS: SendResults(peer); break;
    case SI_CONNECTIONS: SendConnectionsAndRaceState(peer); break;
    default: break;
  }
}

// This restarts the same StartInfo that a transfer to a guest uses, and leaves it at SI_DONE with
// begun set.
void SendFullStartInfo() {
  ResetStartInfo();
  StartInfoBegin();
  // Every step moves on, and no part has more pieces than its records.
  for (int guard = 0; StartInfo.state != SI_DONE && guard < 1024; ++guard) SendStartInfoStep(-1);
}

void SendPlayerStateBlocks(int peer, int asPacket) {
  RaceSession* s = Session();
  int slots = SlotCount();
  for (int first = 0; s && first < slots; first += PLAYER_STATE_SLOTS) {
    // Ten slots give two blocks, with first 0 and 8, the second holding two records. A slot
    // without a car keeps its 16 zero bytes, so the positions of the others still match their
    // slots.
    uint8_t block[PLAYER_STATE_BLOCK_BYTES] = {59, (uint8_t)first};
    for (int k = 0; k < PLAYER_STATE_SLOTS && first + k < slots; ++k)
      if (Car* car = s->slots[first + k].car) car->PackControlRecord(block + 4 + 16 * k);
    if (peer < 0)
      MprWritePacket(block, PLAYER_STATE_BLOCK_BYTES);
    else if (asPacket)
      SendToConnection(peer, block, PLAYER_STATE_BLOCK_BYTES);
    else
      SendRawFrame(peer, block, PLAYER_STATE_BLOCK_BYTES);
  }
}

// No length is passed, so the caller must hand over a whole block of PLAYER_STATE_BLOCK_BYTES.
void ApplyPlayerStateBlock(const uint8_t* block, int toCars) {
  RaceSession* s = Session();
  if (!s || !block) return;
  int first = block[1];
  for (int k = 0; k < PLAYER_STATE_SLOTS; ++k) {
    int index = first + k;
    if (index >= SlotCount()) break;
    DriverSlot* slot = &s->slots[index];
    const uint8_t* record = block + 4 + 16 * k;
    if (toCars) {
      if (slot->car) slot->car->ApplyControlRecord(record);
    } else {
      memcpy(slot->playerState, record, 16);
    }
  }
}

int StartInfoRecordBytes(int type) {
  switch (type) {
    case 2: return SI_WHEELS_BYTES;
    case 4: return SI_PLAYER_BYTES;
    case 5: return SI_CAR_BYTES;
    case 7: return SI_CONNECTION_BYTES;
    case 19: return SI_RACE_STATE_BYTES;
    case 46: return SI_LAYOUT_BYTES;
    case 49: return SI_RESULT_BYTES;
    case 58: return SI_IMPACTS_BYTES;
    case 59: return PLAYER_STATE_BLOCK_BYTES;
    default: return 0;
  }
}

namespace {

// Longer records pass and their extra bytes are ignored. The size test comes before the type byte
// is read, so an empty record is refused without touching it.
bool Whole(const uint8_t* record, int length, int type) {
  return record && length >= StartInfoRecordBytes(type) && record[0] == type;
}

void DebugInt(const char* format, int value) {
  if (DebugMessages) AddMessageInt(format, value, &ColourLightGrey);
}

DriverSlot* SlotOfPlayer(int playerId, const char* notFound) {
  DriverSlot* slot = Session() ? Session()->FindSlotByPlayerId(playerId) : nullptr;
  if (!slot) AddMessage(notFound, &ColourPaleRed, -1);
  return slot;
}

}  // namespace

// An unknown player only brings a message: the record still counts as taken and 1 is returned.
// ApplyCarInfo and ApplyDamage do the same.
int ApplyWear(const uint8_t* record, int length) {
  if (!Whole(record, length, 2)) return 0;
  if (DriverSlot* slot = SlotOfPlayer(record[1], "Not found - Could not add wear"))
    memcpy(slot->wearRecord, record, sizeof slot->wearRecord);
  return 1;
}

int ApplyStartPlayerInfo(const uint8_t* record, int length) {
  if (!Whole(record, length, 4)) return 0;
  if (!Session()) return 1;
  PlayerInfo info;
  memcpy(&info, record + 4, sizeof info);
  info.BoundTexts();
  // The players come before the connection records: a player's connection
  // counts against every connection announced, those below this machine's
  // own index.
  int listed = ConnectionCount;
  // With own index 3 and no connection listed yet, the count is 3 during the call and 0 again
  // after it. It must be put back, because AddConnectionRecord appends at ConnectionCount.
  if (ConnectionCount < OwnConnectionIndex && OwnConnectionIndex <= MAX_CONNECTIONS) ConnectionCount = OwnConnectionIndex;
  Session()->ApplyPlayerInfo(info);
  ConnectionCount = listed;
  return 1;
}

int ApplyCarInfo(const uint8_t* record, int length) {
  if (!Whole(record, length, 5)) return 0;
  if (DriverSlot* slot = SlotOfPlayer(record[1], "Not found - Could not add car info")) slot->GetSetupBlock(record);
  return 1;
}

int AddConnectionRecord(const uint8_t* record, int length) {
  // The count is the index written to, so both of its limits are tested before the entry is
  // cleared.
  if (!Whole(record, length, 7) || ConnectionCount < 0 || ConnectionCount >= MAX_CONNECTIONS) return 0;
  GameConnection& conn = GameConnections[ConnectionCount];
  memset(&conn, 0, sizeof conn);
  conn.id = record[1];
  memcpy(conn.name, record + 4, sizeof conn.name);
  conn.name[sizeof conn.name - 1] = 0;
  memcpy(conn.plate, record + 28, sizeof conn.plate);
  memcpy(conn.userName, record + 36, sizeof conn.userName);
  conn.userName[sizeof conn.userName - 1] = 0;
  DebugInt("New connection %d", ConnectionCount);
  ++ConnectionCount;
  return 1;
}

int ApplyLayoutChunk(const uint8_t* record, int length) {
  if (!Whole(record, length, 46)) return 0;
  ReceiveLayoutChunk(record, SI_LAYOUT_BYTES, 1);
  return 1;
}

int AddResultRecord(const uint8_t* record, int length) {
  if (!Whole(record, length, 49)) return 0;
  RaceSession* s = Session();
  // Without a session or with a full table the result is dropped, yet 1 is returned, so the caller
  // sees a record that was taken.
  if (!s || s->resultCount >= MAX_DRIVER_SLOTS) return 1;
  RaceResult& result = s->results[s->resultCount];
  memcpy(&result, record + 4, sizeof result);
  result.name[sizeof result.name - 1] = 0;
  result.carCode[sizeof result.carCode - 1] = 0;
  DebugInt("New result %d", s->resultCount);
  ++s->resultCount;
  return 1;
}

int ApplyDamage(const uint8_t* record, int length) {
  if (!Whole(record, length, 58)) return 0;
  if (DriverSlot* slot = SlotOfPlayer(record[1], "Not found - Could not add damage"))
    memcpy(slot->damageRecord, record, sizeof slot->damageRecord);
  return 1;
}

int ApplyAdmission(const uint8_t* record, int length) {
  if (!Whole(record, length, 19)) return 0;
  InitTime = (int32_t)TotalTimeMs;
  MultiplayerFrame = 0;
  MultiplayerTime = 0;
  OwnFramesSent = 0;
  uint32_t lag = ReadU32At(record, SI_RACE_STATE_BYTES, 8);
  // The lag is compared unsigned, so a negative value sent as 0xFFFFFFFF becomes 100 and not -1.
  StepLag = lag > 100 ? 100 : (int32_t)lag;
  RaceQualifyMinutes = record[3];
  RaceLaps = record[4];
  // Values out of range are not all treated alike: wind 7 becomes 2, session type 7 becomes 0, and
  // the packet rate is held between 3 and 6.
  RaceWind = record[5] > 2 ? 2 : record[5];
  SessionType = record[6] > 2 ? 0 : record[6];
  PacketsPerSecond = record[7] < 3 ? 3 : record[7] > 6 ? 6 : record[7];
  TrackChoiceValid = 1;
  if (Session()) Session()->lastResultFrame = (int32_t)ReadU32At(record, SI_RACE_STATE_BYTES, 12);
  return 1;
}
