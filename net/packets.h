// The game packets: a type byte and a fixed body, one record a type, each
// with its exact size and field layout. A record is built into bytes and
// read from bytes only through the packet reader and writer, field by field
// (Fields lists them once for both ways). Most packets are 4 bytes, [type]
// [a][b][c], where a is usually a player id or a sub-kind; multi-byte values
// are little-endian.
//
// Routes: B travels in the frame's bundle and is applied at one frame on
// every machine; H goes to the host alone; G from the host to one guest; J
// between the host and a guest being admitted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/packetfields.h"
#include "state/raceresults.h"
#include "state/racesession.h"
#include "world/layout.h"

namespace GamePacket {

// Reading and writing through the one reader and writer. A field of n bytes
// is n bytes on the wire in the record's order; embedded flat records
// (colours, setups, results) go as their bytes.
struct In : FieldReader<In> {
  using FieldReader<In>::FieldReader;
  using FieldReader<In>::Field;
  void Field(PlayerInfo& v);
  void Field(CarSetupBlock& v);
  void Field(CarSetup& v) { reader.Bytes(&v, (int)sizeof v); }
  void Field(RaceResult& v) { reader.Bytes(&v, (int)sizeof v); }
  void Field(LayoutObjectRecord& v);
};

struct Out : FieldWriter<Out> {
  using FieldWriter<Out>::FieldWriter;
  using FieldWriter<Out>::Field;
  void Field(const PlayerInfo& v);
  void Field(const CarSetupBlock& v);
  void Field(const CarSetup& v) { writer.Bytes(&v, (int)sizeof v); }
  void Field(const RaceResult& v) { writer.Bytes(&v, (int)sizeof v); }
  void Field(const LayoutObjectRecord& v);
};

// Reads a packet of its record's type: false (and *out untouched) when
// fewer bytes than its size arrived. Bytes past its size are not read.
template <class P>
bool Read(const uint8_t* bytes, int length, P* out) {
  return bytes && length >= P::SIZE && ReadFields<In>(bytes, out);
}

// Writes a packet: its size, or 0 when it does not fit.
template <class P>
int Write(const P& p, uint8_t* out, int capacity) {
  return WriteFields<Out>(p, out, capacity);
}

int SendBytes(const uint8_t* bytes, int length);

// Into this frame's bundle (route B). 0 when refused.
template <class P>
int Send(const P& p) {
  uint8_t bytes[P::SIZE];
  return Write(p, bytes, P::SIZE) ? SendBytes(bytes, P::SIZE) : 0;
}

// A text field as text: terminated inside the field (the last byte is
// dropped when the text fills it).
template <size_t N>
void Terminate(char (&v)[N]) { v[N - 1] = 0; }

// The four-byte form: [type][a][b][c].
#define ZVR_SMALL_PACKET(Name, Type, A, B, C)              \
  struct Name {                                            \
    static constexpr int SIZE = 4;                         \
    static constexpr uint8_t TYPE = Type;                  \
    uint8_t type = TYPE, A = 0, B = 0, C = 0;              \
    template <class IO>                                    \
    void Fields(IO& io) { io(type, A, B, C); }             \
  };                                                       \
  static_assert(sizeof(Name) == 4 && offsetof(Name, C) == 3)

// 1: chat line, guest to host; the host relays it (H).
struct Chat {
  static constexpr int SIZE = 68;
  static constexpr uint8_t TYPE = 1;
  uint8_t type = TYPE, spare[3] = {};
  char text[64] = {};
  template <class IO>
  void Fields(IO& io) { io(type, spare, text); }
};
static_assert(sizeof(Chat) == 68 && offsetof(Chat, text) == 4);

// 2: a car's wheel and damage state from its owner (B).
struct WheelState {
  static constexpr int SIZE = 52;
  static constexpr uint8_t TYPE = 2;
  uint8_t type = TYPE, playerId = 0;
  uint8_t body[50] = {};
  template <class IO>
  void Fields(IO& io) { io(type, playerId, body); }
};
static_assert(sizeof(WheelState) == 52 && offsetof(WheelState, body) == 2);

// 3: join request (H); 4: new or updated player (B from the host, J).
struct JoinRequest {
  static constexpr int SIZE = 68;
  static constexpr uint8_t TYPE = 3;
  uint8_t type = TYPE, spare[3] = {};
  PlayerInfo info{};
  template <class IO>
  void Fields(IO& io) { io(type, spare, info); }
};
static_assert(sizeof(JoinRequest) == 68 && offsetof(JoinRequest, info) == 4);

struct NewPlayer {
  static constexpr int SIZE = 68;
  static constexpr uint8_t TYPE = 4;
  uint8_t type = TYPE, spare[3] = {};
  PlayerInfo info{};
  template <class IO>
  void Fields(IO& io) { io(type, spare, info); }
};
static_assert(sizeof(NewPlayer) == 68 && offsetof(NewPlayer, info) == 4);

// 5: car, setup and car-data proof of one driver (B, J). The setup part of
// the block travels enciphered under the slot's key.
struct CarAndSetup {
  static constexpr int SIZE = 212;
  static constexpr uint8_t TYPE = 5;
  uint8_t type = TYPE, playerId = 0, spare[2] = {};
  uint32_t proof = 0;
  CarSetupBlock block{};
  template <class IO>
  void Fields(IO& io) { io(type, playerId, spare, proof, block); }
};
static_assert(sizeof(CarAndSetup) == 212 && offsetof(CarAndSetup, proof) == 4 && offsetof(CarAndSetup, block) == 8);
static_assert(offsetof(CarAndSetup, block) + offsetof(CarSetupBlock, setup) == CAR_SETUP_PACKET_SETUP);

// 6: name and plate (B).
struct NameAndPlate {
  static constexpr int SIZE = 36;
  static constexpr uint8_t TYPE = 6;
  uint8_t type = TYPE, takeOver = 0, spare[2] = {};
  char name[24] = {};
  char plate[8] = {};
  template <class IO>
  void Fields(IO& io) { io(type, takeOver, spare, name, plate); }
};
static_assert(sizeof(NameAndPlate) == 36 && offsetof(NameAndPlate, name) == 4 && offsetof(NameAndPlate, plate) == 28);

// 7: connection record of the start info (J); 20: a new connection (B).
struct ConnectionRecord {
  static constexpr int SIZE = 60;
  static constexpr uint8_t TYPE = 7;
  uint8_t type = TYPE, id = 0, spare[2] = {};
  char name[32] = {};
  char userName[24] = {};
  template <class IO>
  void Fields(IO& io) { io(type, id, spare, name, userName); }
};
static_assert(sizeof(ConnectionRecord) == 60 && offsetof(ConnectionRecord, name) == 4 &&
              offsetof(ConnectionRecord, userName) == 36);

struct NewConnection {
  static constexpr int SIZE = 60;
  static constexpr uint8_t TYPE = 20;
  uint8_t type = TYPE, id = 0, spare[2] = {};
  char name[32] = {};
  char userName[24] = {};
  template <class IO>
  void Fields(IO& io) { io(type, id, spare, name, userName); }
};
static_assert(sizeof(NewConnection) == 60 && offsetof(NewConnection, name) == 4 &&
              offsetof(NewConnection, userName) == 36);

ZVR_SMALL_PACKET(FigureChange, 8, playerId, figure, spare);   // 8 (B)
ZVR_SMALL_PACKET(SwapSide, 9, flag, spare1, spare2);           // 9 (B)

// 10: track change: a guest's request (H), then the host's (B).
struct TrackChange {
  static constexpr int SIZE = 36;
  static constexpr uint8_t TYPE = 10;
  uint8_t type = TYPE, config = 0, reversed = 0, weather = 0;
  char track[32] = {};
  template <class IO>
  void Fields(IO& io) { io(type, config, reversed, weather, track); }
};
static_assert(sizeof(TrackChange) == 36 && offsetof(TrackChange, track) == 4);

// 11: [11][0][id][0] removes a player, [11][1][id 1][id 2] swaps two (B).
ZVR_SMALL_PACKET(PlayerListChange, 11, kind, id1, id2);
ZVR_SMALL_PACKET(StepLagSet, 12, value, spare1, spare2);      // 12, host (B)
ZVR_SMALL_PACKET(AverageLag, 13, value, spare1, spare2);      // 13 (B)
ZVR_SMALL_PACKET(LobbyReady, 14, ready, spare1, spare2);      // 14 (B)

// 15: starting order, host (B).
struct GridOrder {
  static constexpr int SIZE = 28;
  static constexpr uint8_t TYPE = 15;
  uint8_t type = TYPE, count = 0, spare[2] = {};
  uint8_t ids[24] = {};
  template <class IO>
  void Fields(IO& io) { io(type, count, spare, ids); }
};
static_assert(sizeof(GridOrder) == 28 && offsetof(GridOrder, ids) == 4);

ZVR_SMALL_PACKET(RaceControl, 17, subKind, a, b);             // 17 (B)
ZVR_SMALL_PACKET(ToPits, 18, spare1, spare2, spare3);          // 18 (B)

// 19: race state record of the start info (J).
struct RaceState {
  static constexpr int SIZE = 16;
  static constexpr uint8_t TYPE = 19;
  uint8_t type = TYPE, body[15] = {};
  template <class IO>
  void Fields(IO& io) { io(type, body); }
};
static_assert(sizeof(RaceState) == 16);

// 21: kick or ban vote, guest to host (H).
struct KickBanVote {
  static constexpr int SIZE = 8;
  static constexpr uint8_t TYPE = 21;
  uint8_t type = TYPE, kind = 0, target = 0, spare[5] = {};
  template <class IO>
  void Fields(IO& io) { io(type, kind, target, spare); }
};
static_assert(sizeof(KickBanVote) == 8 && offsetof(KickBanVote, target) == 2);

ZVR_SMALL_PACKET(StartInfoReady, 22, spare1, spare2, spare3);  // 22 (J)
ZVR_SMALL_PACKET(TrackLoaded, 23, spare1, spare2, spare3);     // 23 (H, then B)

// 24: new-user request of the guest being admitted (J).
struct NewUserRequest {
  static constexpr int SIZE = 36;
  static constexpr uint8_t TYPE = 24;
  uint8_t type = TYPE, proposedId = 0, spare[2] = {};
  char name[32] = {};
  template <class IO>
  void Fields(IO& io) { io(type, proposedId, spare, name); }
};
static_assert(sizeof(NewUserRequest) == 36 && offsetof(NewUserRequest, name) == 4);

ZVR_SMALL_PACKET(Leave, 25, id, reason, spare);                // 25 (H, G)

// 26: player flags (B).
struct PlayerFlagsSet {
  static constexpr int SIZE = 4;
  static constexpr uint8_t TYPE = 26;
  uint8_t type = TYPE, playerId = 0;
  uint16_t flags = 0;
  template <class IO>
  void Fields(IO& io) { io(type, playerId, flags); }
};
static_assert(sizeof(PlayerFlagsSet) == 4 && offsetof(PlayerFlagsSet, flags) == 2);

ZVR_SMALL_PACKET(QualifyMinutes, 27, minutes, spare1, spare2);  // 27 (B)

// 28: race length code (B).
struct RaceLength {
  static constexpr int SIZE = 4;
  static constexpr uint8_t TYPE = 28;
  uint8_t type = TYPE, spare = 0;
  uint16_t code = 0;
  template <class IO>
  void Fields(IO& io) { io(type, spare, code); }
};
static_assert(sizeof(RaceLength) == 4 && offsetof(RaceLength, code) == 2);

ZVR_SMALL_PACKET(Wind, 29, value, spare1, spare2);             // 29 (B)
ZVR_SMALL_PACKET(Horn, 30, value, spare1, spare2);             // 30 (B)
ZVR_SMALL_PACKET(Flash, 31, value, spare1, spare2);            // 31 (B)

// 32: a new guest is connecting; 33: it failed to connect (host, B).
struct GuestConnecting {
  static constexpr int SIZE = 8;
  static constexpr uint8_t TYPE = 32;
  uint8_t type = TYPE, spare[3] = {};
  uint32_t value = 0;
  template <class IO>
  void Fields(IO& io) { io(type, spare, value); }
};
static_assert(sizeof(GuestConnecting) == 8 && offsetof(GuestConnecting, value) == 4);

struct GuestFailed {
  static constexpr int SIZE = 8;
  static constexpr uint8_t TYPE = 33;
  uint8_t type = TYPE, spare[7] = {};
  template <class IO>
  void Fields(IO& io) { io(type, spare); }
};
static_assert(sizeof(GuestFailed) == 8);

// 34: start time, host to the new guest (G).
struct StartTime {
  static constexpr int SIZE = 12;
  static constexpr uint8_t TYPE = 34;
  uint8_t type = TYPE, spare[3] = {};
  int32_t frame = 0;
  int32_t raceStartFrame = 0;
  template <class IO>
  void Fields(IO& io) { io(type, spare, frame, raceStartFrame); }
};
static_assert(sizeof(StartTime) == 12 && offsetof(StartTime, frame) == 4 && offsetof(StartTime, raceStartFrame) == 8);

ZVR_SMALL_PACKET(SetupSent, 35, target, spare1, spare2);       // 35 (B)

// 36: sync request, host (B).
struct SyncRequest {
  static constexpr int SIZE = 8;
  static constexpr uint8_t TYPE = 36;
  uint8_t type = TYPE, spare[3] = {};
  uint32_t value = 0;
  template <class IO>
  void Fields(IO& io) { io(type, spare, value); }
};
static_assert(sizeof(SyncRequest) == 8 && offsetof(SyncRequest, value) == 4);

// 37: the kick/ban vote state, host to guests (G).
struct VoteState {
  static constexpr int SIZE = 8;
  static constexpr uint8_t TYPE = 37;
  uint8_t type = TYPE, body[7] = {};
  template <class IO>
  void Fields(IO& io) { io(type, body); }
};
static_assert(sizeof(VoteState) == 8);

// 38: split (B).
struct Split {
  static constexpr int SIZE = 8;
  static constexpr uint8_t TYPE = 38;
  uint8_t type = TYPE, playerId = 0, split = 0, spare = 0;
  int32_t time = 0;
  template <class IO>
  void Fields(IO& io) { io(type, playerId, split, spare, time); }
};
static_assert(sizeof(Split) == 8 && offsetof(Split, time) == 4);

// 39: lap (B).
struct Lap {
  static constexpr int SIZE = 12;
  static constexpr uint8_t TYPE = 39;
  uint8_t type = TYPE, playerId = 0;
  uint16_t lap = 0;
  int32_t lapTime = 0;
  int32_t raceTime = 0;
  template <class IO>
  void Fields(IO& io) { io(type, playerId, lap, lapTime, raceTime); }
};
static_assert(sizeof(Lap) == 12 && offsetof(Lap, lap) == 2 && offsetof(Lap, lapTime) == 4 &&
              offsetof(Lap, raceTime) == 8);

// 40: wind state, host (B).
struct WindState {
  static constexpr int SIZE = 12;
  static constexpr uint8_t TYPE = 40;
  uint8_t type = TYPE, spare = 0;
  uint16_t seed = 0;
  int32_t wind[2] = {};
  template <class IO>
  void Fields(IO& io) { io(type, spare, seed, wind[0], wind[1]); }
};
static_assert(sizeof(WindState) == 12 && offsetof(WindState, seed) == 2 && offsetof(WindState, wind) == 4);

ZVR_SMALL_PACKET(WindRequest, 41, spare1, spare2, spare3);     // 41 (H)
ZVR_SMALL_PACKET(PacketRate, 42, perSecond, spare1, spare2);   // 42, host (B)

// 43: system message, host (G).
struct SystemMessage {
  static constexpr int SIZE = 68;
  static constexpr uint8_t TYPE = 43;
  uint8_t type = TYPE, endCode = 0, translate = 0, spare = 0;
  char text[64] = {};
  template <class IO>
  void Fields(IO& io) { io(type, endCode, translate, spare, text); }
};
static_assert(sizeof(SystemMessage) == 68 && offsetof(SystemMessage, text) == 4);

ZVR_SMALL_PACKET(TcpPositions, 44, spare1, spare2, spare3);    // 44 (H, J)

// 45: layout edit, host (B).
struct LayoutEdit {
  static constexpr int SIZE = 12;
  static constexpr uint8_t TYPE = 45;
  uint8_t type = TYPE, subCode = 0, spare[2] = {};
  LayoutObjectRecord record{};
  template <class IO>
  void Fields(IO& io) { io(type, subCode, spare, record); }
};
static_assert(sizeof(LayoutEdit) == 12 && offsetof(LayoutEdit, record) == 4);

// 46: layout chunk, host (B, J).
struct LayoutChunk {
  static constexpr int SIZE = 132;
  static constexpr uint8_t TYPE = 46;
  uint8_t type = TYPE, count = 0, last = 0, spare = 0;
  LayoutObjectRecord records[16] = {};
  template <class IO>
  void Fields(IO& io) {
    io(type, count, last, spare);
    for (LayoutObjectRecord& r : records) io(r);
  }
};
static_assert(sizeof(LayoutChunk) == 132 && offsetof(LayoutChunk, records) == 4);

// 47: sync reply: the sync record (B).
struct SyncReply {
  static constexpr int SIZE = 24;
  static constexpr uint8_t TYPE = 47;
  uint8_t type = TYPE, spare[3] = {};
  uint32_t words[5] = {};
  template <class IO>
  void Fields(IO& io) { io(type, spare, words[0], words[1], words[2], words[3], words[4]); }
};
static_assert(sizeof(SyncReply) == 24 && offsetof(SyncReply, words) == 4);

ZVR_SMALL_PACKET(Travel, 48, playerId, spare1, spare2);        // 48 (H)

// 49: one result of the start info (J).
struct Result {
  static constexpr int SIZE = 56;
  static constexpr uint8_t TYPE = 49;
  uint8_t type = TYPE, last = 0, spare[2] = {};
  RaceResult result{};
  template <class IO>
  void Fields(IO& io) { io(type, last, spare, result); }
};
static_assert(sizeof(Result) == 56 && offsetof(Result, result) == 4);

ZVR_SMALL_PACKET(PenaltySeconds, 50, playerId, seconds, spare);  // 50 (B)
ZVR_SMALL_PACKET(LapsAndResults, 52, laps, spare1, spare2);       // 52 (B)

// 53: allowed cars; 54: the host option word (host, B).
struct AllowedCarsSet {
  static constexpr int SIZE = 8;
  static constexpr uint8_t TYPE = 53;
  uint8_t type = TYPE, spare[3] = {};
  uint32_t mask = 0;
  template <class IO>
  void Fields(IO& io) { io(type, spare, mask); }
};
static_assert(sizeof(AllowedCarsSet) == 8 && offsetof(AllowedCarsSet, mask) == 4);

struct HostFlagsSet {
  static constexpr int SIZE = 8;
  static constexpr uint8_t TYPE = 54;
  uint8_t type = TYPE, spare[3] = {};
  uint32_t flags = 0;
  template <class IO>
  void Fields(IO& io) { io(type, spare, flags); }
};
static_assert(sizeof(HostFlagsSet) == 8 && offsetof(HostFlagsSet, flags) == 4);

// 55: helmet skin (B).
struct Helmet {
  static constexpr int SIZE = 24;
  static constexpr uint8_t TYPE = 55;
  uint8_t type = TYPE, playerId = 0, spare[2] = {};
  int32_t exists = 0;
  char name[16] = {};
  template <class IO>
  void Fields(IO& io) { io(type, playerId, spare, exists, name); }
};
static_assert(sizeof(Helmet) == 24 && offsetof(Helmet, exists) == 4 && offsetof(Helmet, name) == 8);

// 56: pit strategy: fuel at start, fuel at a stop, tyre limit, strategy (B).
struct PitStrategy {
  static constexpr int SIZE = 8;
  static constexpr uint8_t TYPE = 56;
  uint8_t type = TYPE, playerId = 0, spare[2] = {};
  uint8_t options[4] = {};
  template <class IO>
  void Fields(IO& io) { io(type, playerId, spare, options); }
};
static_assert(sizeof(PitStrategy) == 8 && offsetof(PitStrategy, options) == 4);

// 57: one impact record (B).
struct Impact {
  static constexpr int SIZE = 8;
  static constexpr uint8_t TYPE = 57;
  uint8_t type = TYPE, playerId = 0, spare[2] = {};
  uint8_t record[4] = {};
  template <class IO>
  void Fields(IO& io) { io(type, playerId, spare, record); }
};
static_assert(sizeof(Impact) == 8 && offsetof(Impact, record) == 4);

// 58: a car's stored impacts (J).
struct StoredImpacts {
  static constexpr int SIZE = 68;
  static constexpr uint8_t TYPE = 58;
  uint8_t type = TYPE, playerId = 0, spare[2] = {};
  uint8_t records[64] = {};
  template <class IO>
  void Fields(IO& io) { io(type, playerId, spare, records); }
};
static_assert(sizeof(StoredImpacts) == 68 && offsetof(StoredImpacts, records) == 4);

// 59: eight player state records from a first slot (G, J).
struct PlayerStates {
  static constexpr int SIZE = 132;
  static constexpr uint8_t TYPE = 59;
  uint8_t type = TYPE, firstSlot = 0, spare[2] = {};
  uint8_t records[128] = {};
  template <class IO>
  void Fields(IO& io) { io(type, firstSlot, spare, records); }
};
static_assert(sizeof(PlayerStates) == 132 && offsetof(PlayerStates, records) == 4);

ZVR_SMALL_PACKET(PitStopDone, 60, playerId, repair, spare);     // 60 (B)
ZVR_SMALL_PACKET(ConnectionRemoval, 63, id, spare1, spare2);     // 63, host (B)
ZVR_SMALL_PACKET(MessageBlocking, 64, blocked, spare1, spare2); // 64 (B)

// 65: skin not found on the skin server (H, G).
struct SkinNotFound {
  static constexpr int SIZE = 24;
  static constexpr uint8_t TYPE = 65;
  uint8_t type = TYPE, spare[3] = {};
  char carCode[4] = {};
  char skin[16] = {};
  template <class IO>
  void Fields(IO& io) { io(type, spare, carCode, skin); }
};
static_assert(sizeof(SkinNotFound) == 24 && offsetof(SkinNotFound, carCode) == 4 && offsetof(SkinNotFound, skin) == 8);

ZVR_SMALL_PACKET(Penalty, 66, playerId, kind, spare);           // 66 (B)

// 67: live setup (B).
struct LiveSetup {
  static constexpr int SIZE = 124;
  static constexpr uint8_t TYPE = 67;
  uint8_t type = TYPE, playerId = 0, spare[2] = {};
  CarSetup setup{};
  template <class IO>
  void Fields(IO& io) { io(type, playerId, spare, setup); }
};
static_assert(sizeof(LiveSetup) == 124 && offsetof(LiveSetup, setup) == 4);

ZVR_SMALL_PACKET(WrongWay, 68, playerId, level, spare);         // 68 (H, G)

// 69: live brake balance and the anti-roll of the rear and front axle (B).
struct LiveSettings {
  static constexpr int SIZE = 16;
  static constexpr uint8_t TYPE = 69;
  uint8_t type = TYPE, playerId = 0, spare[2] = {};
  uint8_t brakeBalance = 0, spare5[3] = {};
  float antiRoll[2] = {};   // rear, front; N/m
  template <class IO>
  void Fields(IO& io) { io(type, playerId, spare, brakeBalance, spare5, antiRoll[0], antiRoll[1]); }
};
static_assert(sizeof(LiveSettings) == 16 && offsetof(LiveSettings, brakeBalance) == 4 &&
              offsetof(LiveSettings, antiRoll) == 8);

ZVR_SMALL_PACKET(SignalBits, 70, playerId, set, mask);          // 70 (B)
ZVR_SMALL_PACKET(TakeOver, 71, subKind, target, spare);         // 71 (B)

// 72: skin server flags, host (B).
struct SkinServerFlagsSet {
  static constexpr int SIZE = 4;
  static constexpr uint8_t TYPE = 72;
  uint8_t type = TYPE, spare = 0;
  uint16_t value = 0;
  template <class IO>
  void Fields(IO& io) { io(type, spare, value); }
};
static_assert(sizeof(SkinServerFlagsSet) == 4 && offsetof(SkinServerFlagsSet, value) == 2);

// 73: car text, host (B).
struct CarText {
  static constexpr int SIZE = 68;
  static constexpr uint8_t TYPE = 73;
  uint8_t type = TYPE, playerId = 0, spare[2] = {};
  char text[64] = {};
  template <class IO>
  void Fields(IO& io) { io(type, playerId, spare, text); }
};
static_assert(sizeof(CarText) == 68 && offsetof(CarText, text) == 4);

#undef ZVR_SMALL_PACKET

// The catalogue size of a type (0 for a type that is never sent).
int SizeOf(int type);
// True for the types applied by HandleGamePackets from a bundle entry.
bool TravelsInBundles(int type);

}  // namespace GamePacket
