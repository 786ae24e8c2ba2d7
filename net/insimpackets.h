// The InSim packets: fixed-size records that begin with a four-byte tag
// (three upper-case letters and a zero byte). Integers are little-endian,
// texts fixed-size and zero-padded. Each record lists its fields once for
// reading and writing (Fields); bytes pass only through the packet reader
// and writer. A reliable packet ends with the u16 request id, which the
// sender fills in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/packetfields.h"

namespace InSimPacket {

// The io that Read hands to a record's Fields. It passes itself to its base as the template
// argument, and the using line takes over the base's constructors. Out is the same for writing.
struct In : FieldReader<In> {
  using FieldReader<In>::FieldReader;
};

struct Out : FieldWriter<Out> {
  using FieldWriter<Out>::FieldWriter;
};

// Reads a record of exactly its size; false (and *out untouched) otherwise.
template <class P>
bool Read(const uint8_t* bytes, int length, P* out) {
  // The checks run left to right, so ReadFields starts only with a non-null pointer and exactly
  // SIZE bytes: a Tiny of 7 or 9 bytes is refused. The tag is not compared here; use TagIs to
  // choose the record type first.
  return bytes && length == P::SIZE && ReadFields<In>(bytes, out);
}

// Writes a record: its size, or 0 when it does not fit.
template <class P>
int Write(const P& p, uint8_t* out, int capacity) {
  // The caller has to look at the result before sending, since 0 means that there is no record in
  // the buffer.
  return WriteFields<Out>(p, out, capacity);
}

// The four tag bytes of a three-letter tag.
inline void SetTag(char (&tag)[4], const char* text) {
  // The text needs at least three characters; later ones are ignored. The fourth byte is set too,
  // because TagIs also compares it with zero.
  tag[0] = text[0];
  tag[1] = text[1];
  tag[2] = text[2];
  tag[3] = 0;
}
inline bool TagIs(const uint8_t* bytes, const char* text) {
  // Needs four readable bytes, so check the length before calling. The casts make both sides
  // unsigned, whichever sign char has on the platform.
  return bytes[0] == (uint8_t)text[0] && bytes[1] == (uint8_t)text[1] && bytes[2] == (uint8_t)text[2] && bytes[3] == 0;
}

// ---- Both ways.

// 8 bytes: a tag and one u32 (VER, SST, SCP, SSP, ISC, VTC, GTH, TMS, STP,
// ACK, RES, NPL, NCN, NLP, MCI, NLI, ISM requests; RTP, ACK, MPE, VTA, VTC).
struct Tiny {
  // SIZE is the length on the wire, which Read demands exactly. It must stay the sum of the fields
  // listed in Fields: here 4 + 4 = 8. A field added to the struct has to be added to Fields and
  // SIZE as well.
  static constexpr int SIZE = 8;
  char tag[4] = {};
  uint32_t value = 0;
  template <class IO>
  void Fields(IO& io) { io(tag, value); }
};
// The sizeof and offsetof checks here and below stop the build when a field changes size or place,
// or when the compiler would insert padding. They do not look at Fields, whose order has to be
// kept in step by hand.
static_assert(sizeof(Tiny) == 8 && offsetof(Tiny, value) == 4);

// 8 bytes, reliable: a tag, two zero bytes, the request id (CLR, REN).
struct TinyReliable {
  static constexpr int SIZE = 8;
  char tag[4] = {};
  uint8_t zero[2] = {};
  // At SIZE - 2, here 8 - 2 = 6, as in the other records that carry a request id. New fields must
  // go before it.
  uint16_t requestId = 0;
  template <class IO>
  void Fields(IO& io) { io(tag, zero, requestId); }
};
static_assert(sizeof(TinyReliable) == 8 && offsetof(TinyReliable, requestId) == 6);

// ---- Incoming.

struct Isi {
  // 4 tag bytes, 2 for the port, 1 + 1 for flags and interval and 16 for the text make 24.
  static constexpr int SIZE = 24;
  char tag[4] = {};
  uint16_t replyPort = 0;
  uint8_t flags = 0;
  uint8_t interval = 0;   // seconds
  // A text of 16 characters has no ending zero, so whatever reads this field must stop at its
  // size.
  char admin[16] = {};    // may fill all 16 bytes
  template <class IO>
  void Fields(IO& io) { io(tag, replyPort, flags, interval, admin); }
};
static_assert(sizeof(Isi) == 24 && offsetof(Isi, flags) == 6 && offsetof(Isi, interval) == 7 &&
              offsetof(Isi, admin) == 8);

struct Sch {
  static constexpr int SIZE = 8;
  char tag[4] = {};
  uint8_t character = 0;
  uint8_t flags = 0;      // bit 0 Shift, bit 1 Ctrl
  // Unused, but listed in Fields all the same: without these two bytes the record would be 6 bytes
  // long instead of 8.
  uint8_t spare[2] = {};
  template <class IO>
  void Fields(IO& io) { io(tag, character, flags, spare); }
};
static_assert(sizeof(Sch) == 8 && offsetof(Sch, flags) == 5);

struct Sfp {
  static constexpr int SIZE = 8;
  char tag[4] = {};
  uint16_t flag = 0;
  uint8_t on = 0;
  uint8_t spare = 0;
  template <class IO>
  void Fields(IO& io) { io(tag, flag, on, spare); }
};
static_assert(sizeof(Sfp) == 8 && offsetof(Sfp, on) == 6);

// The defaults form a request that changes nothing: both 255 values keep the present setting, and
// player id 0 leaves the choice to playerIndex. Set just the fields that should have an effect.
struct Scc {
  static constexpr int SIZE = 8;
  char tag[4] = {};
  uint8_t playerIndex = 255;   // 255 keeps it
  uint8_t viewType = 255;      // 255 keeps it
  uint8_t playerId = 0;        // 0 uses the index
  uint8_t spare = 0;
  template <class IO>
  void Fields(IO& io) { io(tag, playerIndex, viewType, playerId, spare); }
};
static_assert(sizeof(Scc) == 8 && offsetof(Scc, playerId) == 6);

struct Mod {
  // A tag and four 32-bit values: 4 + 4 * 4 = 20.
  static constexpr int SIZE = 20;
  char tag[4] = {};
  int32_t bits16 = 0;
  int32_t refreshRate = 0;
  int32_t width = 0;
  int32_t height = 0;
  template <class IO>
  void Fields(IO& io) { io(tag, bits16, refreshRate, width, height); }
};
static_assert(sizeof(Mod) == 20 && offsetof(Mod, width) == 12 && offsetof(Mod, height) == 16);

struct Mst {
  // 4 tag bytes and 64 of text. The text has its full width on the wire however short it is, so
  // the length never depends on the content.
  static constexpr int SIZE = 68;
  char tag[4] = {};
  char text[64] = {};
  template <class IO>
  void Fields(IO& io) { io(tag, text); }
};
static_assert(sizeof(Mst) == 68 && offsetof(Mst, text) == 4);

struct Mtc {
  // The two ids and two spare bytes fill offsets 4 to 7, which puts the text at 8: 8 + 64 = 72.
  static constexpr int SIZE = 72;
  char tag[4] = {};
  uint8_t connection = 0;   // a connection index
  uint8_t playerId = 0;     // 0 uses the connection index
  uint8_t spare[2] = {};
  char text[64] = {};
  template <class IO>
  void Fields(IO& io) { io(tag, connection, playerId, spare, text); }
};
static_assert(sizeof(Mtc) == 72 && offsetof(Mtc, text) == 8);

// ---- Both ways: the camera.

struct Cpp {
  static constexpr int SIZE = 32;
  char tag[4] = {};
  // The upper 16 bits are whole metres, the lower 16 the fraction: 1.5 m is 1.5 * 65536 = 98304.
  int32_t x = 0, y = 0, z = 0;        // Fixed 16.16 metres
  // Three 16-bit angles end at offset 22. The two single bytes after them bring fov to 24, a
  // multiple of four, so the struct needs no padding; moving one of them would break that.
  uint16_t heading = 0, pitch = 0, roll = 0;
  uint8_t playerIndex = 0;
  uint8_t viewType = 0;
  float fov = 0.0f;                   // degrees
  uint16_t time = 0;                  // ms
  uint16_t flags = 0;                 // state flags
  template <class IO>
  void Fields(IO& io) { io(tag, x, y, z, heading, pitch, roll, playerIndex, viewType, fov, time, flags); }
};
static_assert(sizeof(Cpp) == 32 && offsetof(Cpp, heading) == 16 && offsetof(Cpp, playerIndex) == 22 &&
              offsetof(Cpp, fov) == 24 && offsetof(Cpp, time) == 28 && offsetof(Cpp, flags) == 30);

// ---- Outgoing.

struct Ver {
  // 4 + 8 + 6 + 2 = 20. The six-byte product text ends at 18, an even offset, so the 16-bit
  // version follows without a gap.
  static constexpr int SIZE = 20;
  char tag[4] = {};
  char version[8] = {};
  char product[6] = {};
  uint16_t inSimVersion = 0;
  template <class IO>
  void Fields(IO& io) { io(tag, version, product, inSimVersion); }
};
static_assert(sizeof(Ver) == 20 && offsetof(Ver, product) == 12 && offsetof(Ver, inSimVersion) == 18);

struct Sta {
  static constexpr int SIZE = 28;
  char tag[4] = {};
  float timeFactor = 0.0f;
  uint16_t flags = 0;
  uint8_t viewType = 0;
  uint8_t viewedPlayer = 0;
  uint8_t players = 0;
  uint8_t connections = 0;
  uint8_t results = 0;
  uint8_t sessionType = 0;
  uint8_t qualifyMinutes = 0;
  uint8_t raceLaps = 0;
  // Fills offsets 18 and 19 so that the track text starts at 20. The eight single-byte fields
  // before it take 10 to 17.
  uint8_t zero[2] = {};
  char track[6] = {};
  uint8_t weather = 0;
  uint8_t wind = 0;
  template <class IO>
  void Fields(IO& io) {
    io(tag, timeFactor, flags, viewType, viewedPlayer, players, connections, results, sessionType, qualifyMinutes,
       raceLaps, zero, track, weather, wind);
  }
};
static_assert(sizeof(Sta) == 28 && offsetof(Sta, flags) == 8 && offsetof(Sta, viewType) == 10 &&
              offsetof(Sta, raceLaps) == 17 && offsetof(Sta, track) == 20 && offsetof(Sta, weather) == 26 &&
              offsetof(Sta, wind) == 27);

struct Ism {
  static constexpr int SIZE = 40;
  char tag[4] = {};
  uint8_t host = 0;
  // Completes the four bytes after the tag, so the name starts at 8 and the record has 8 + 32 = 40
  // bytes.
  uint8_t zero[3] = {};
  char name[32] = {};
  template <class IO>
  void Fields(IO& io) { io(tag, host, zero, name); }
};
static_assert(sizeof(Ism) == 40 && offsetof(Ism, name) == 8);

struct Vtn {
  static constexpr int SIZE = 8;
  char tag[4] = {};
  uint8_t connection = 0;
  uint8_t kind = 0;
  uint8_t zero[2] = {};
  template <class IO>
  void Fields(IO& io) { io(tag, connection, kind, zero); }
};
static_assert(sizeof(Vtn) == 8 && offsetof(Vtn, kind) == 5);

struct Res {
  static constexpr int SIZE = 108;
  char tag[4] = {};
  char userName[24] = {};
  char playerName[32] = {};   // the result's name field: name and plate
  uint32_t car = 0;
  // A block of zeros that holds offsets 64 to 87 of the record and keeps laps at 88. It has to
  // stay in Fields, or the later fields would move forward by 24 bytes.
  uint8_t zero[24] = {};
  uint16_t laps = 0;
  uint16_t playerFlags = 0;
  uint8_t resultFlags = 0;
  uint8_t pitStops = 0;
  uint8_t flagsByte = 0;      // the player flags byte (0 when the slot is gone)
  uint8_t playerId = 0;
  // Four single bytes, the shape PutRaceTime fills: minutes, seconds, hundredths, zero. 12345
  // hundredths become 2, 3, 45, 0. Being bytes, they have no byte order and no alignment.
  uint8_t totalTime[4] = {};
  uint8_t bestLap[4] = {};
  uint8_t position = 0;
  uint8_t resultCount = 0;
  uint16_t requestId = 0;
  template <class IO>
  void Fields(IO& io) {
    io(tag, userName, playerName, car, zero, laps, playerFlags, resultFlags, pitStops, flagsByte, playerId, totalTime,
       bestLap, position, resultCount, requestId);
  }
};
static_assert(sizeof(Res) == 108 && offsetof(Res, playerName) == 28 && offsetof(Res, car) == 60 &&
              offsetof(Res, laps) == 88 && offsetof(Res, resultFlags) == 92 && offsetof(Res, flagsByte) == 94 &&
              offsetof(Res, totalTime) == 96 && offsetof(Res, bestLap) == 100 && offsetof(Res, position) == 104 &&
              offsetof(Res, requestId) == 106);

// The name is 24 bytes here but 32 in Res and Npl, so a name copied between these records must be
// cut to the smaller field.
struct Lap {
  static constexpr int SIZE = 92;
  char tag[4] = {};
  char userName[24] = {};
  char playerName[24] = {};
  char carName[32] = {};
  // In the same four-byte form as the times in Res.
  uint8_t lapTime[4] = {};
  uint8_t playerIndex = 0;
  uint8_t playerId = 0;
  uint16_t requestId = 0;
  template <class IO>
  void Fields(IO& io) { io(tag, userName, playerName, carName, lapTime, playerIndex, playerId, requestId); }
};
static_assert(sizeof(Lap) == 92 && offsetof(Lap, carName) == 52 && offsetof(Lap, lapTime) == 84 &&
              offsetof(Lap, playerIndex) == 88 && offsetof(Lap, requestId) == 90);

// SP1, SP2 and SP3.
struct Split {
  static constexpr int SIZE = 12;
  char tag[4] = {};
  uint8_t time[4] = {};
  uint8_t playerIndex = 0;
  uint8_t playerId = 0;
  uint16_t requestId = 0;
  template <class IO>
  void Fields(IO& io) { io(tag, time, playerIndex, playerId, requestId); }
};
static_assert(sizeof(Split) == 12 && offsetof(Split, playerIndex) == 8 && offsetof(Split, requestId) == 10);

struct Npl {
  // 4 + 24 + 32 + 32 = 92 bytes of tag and texts, then 8 bytes of numbers.
  static constexpr int SIZE = 100;
  char tag[4] = {};
  char userName[24] = {};
  char playerName[32] = {};
  char carName[32] = {};
  uint16_t infoFlags = 0;
  uint8_t playerFlags = 0;
  uint8_t playerId = 0;
  uint8_t playerIndex = 0;
  uint8_t players = 0;
  uint16_t requestId = 0;
  template <class IO>
  void Fields(IO& io) {
    io(tag, userName, playerName, carName, infoFlags, playerFlags, playerId, playerIndex, players, requestId);
  }
};
static_assert(sizeof(Npl) == 100 && offsetof(Npl, carName) == 60 && offsetof(Npl, infoFlags) == 92 &&
              offsetof(Npl, playerIndex) == 96 && offsetof(Npl, requestId) == 98);

struct Ncn {
  static constexpr int SIZE = 60;
  char tag[4] = {};
  char userName[24] = {};
  char playerName[24] = {};
  uint8_t admin = 0;
  // Brings connection to offset 56. The tag and both names take 52 bytes, admin one and these
  // three.
  uint8_t zero[3] = {};
  uint8_t connection = 0;
  uint8_t connections = 0;
  uint16_t requestId = 0;
  template <class IO>
  void Fields(IO& io) { io(tag, userName, playerName, admin, zero, connection, connections, requestId); }
};
static_assert(sizeof(Ncn) == 60 && offsetof(Ncn, admin) == 52 && offsetof(Ncn, connection) == 56 &&
              offsetof(Ncn, requestId) == 58);

struct Cnl {
  // Two bytes follow the 52 of tag and names, then the request id at 54: 56 in all.
  static constexpr int SIZE = 56;
  char tag[4] = {};
  char userName[24] = {};
  char playerName[24] = {};
  uint8_t connection = 0;
  uint8_t left = 0;
  uint16_t requestId = 0;
  template <class IO>
  void Fields(IO& io) { io(tag, userName, playerName, connection, left, requestId); }
};
static_assert(sizeof(Cnl) == 56 && offsetof(Cnl, connection) == 52 && offsetof(Cnl, requestId) == 54);

struct Cpr {
  static constexpr int SIZE = 88;
  char tag[4] = {};
  char userName[24] = {};
  char oldName[24] = {};
  char newName[24] = {};
  // At most 8 bytes, from offset 76. The three names before it have 24 bytes each: 4 + 3 * 24 =
  // 76.
  char plate[8] = {};
  uint8_t playerId = 0;
  uint8_t zero = 0;
  uint16_t requestId = 0;
  template <class IO>
  void Fields(IO& io) { io(tag, userName, oldName, newName, plate, playerId, zero, requestId); }
};
static_assert(sizeof(Cpr) == 88 && offsetof(Cpr, plate) == 76 && offsetof(Cpr, playerId) == 84 &&
              offsetof(Cpr, requestId) == 86);

// PLP (to the pits) and PLL (slot removed).
struct PlayerGone {
  static constexpr int SIZE = 60;
  char tag[4] = {};
  char userName[24] = {};
  char playerName[24] = {};
  uint8_t playerId = 0;
  uint8_t zero[3] = {};
  uint8_t playerIndex = 0;
  uint8_t players = 0;
  uint16_t requestId = 0;
  template <class IO>
  void Fields(IO& io) { io(tag, userName, playerName, playerId, zero, playerIndex, players, requestId); }
};
static_assert(sizeof(PlayerGone) == 60 && offsetof(PlayerGone, playerId) == 52 &&
              offsetof(PlayerGone, playerIndex) == 56 && offsetof(PlayerGone, requestId) == 58);

struct Rst {
  static constexpr int SIZE = 20;
  char tag[4] = {};
  uint8_t raceLaps = 0;
  uint8_t qualifyMinutes = 0;
  uint8_t players = 0;
  uint8_t zero = 0;
  char track[6] = {};
  uint8_t weather = 0;
  uint8_t wind = 0;
  // Offsets 16 and 17, between the two weather bytes and the request id at 18.
  uint8_t zero2[2] = {};
  uint16_t requestId = 0;
  template <class IO>
  void Fields(IO& io) { io(tag, raceLaps, qualifyMinutes, players, zero, track, weather, wind, zero2, requestId); }
};
static_assert(sizeof(Rst) == 20 && offsetof(Rst, track) == 8 && offsetof(Rst, weather) == 14 &&
              offsetof(Rst, requestId) == 18);

struct Reo {
  static constexpr int SIZE = 64;
  char tag[4] = {};
  // 48 bytes are 24 pairs: the car in grid place k, counted from 0, has its index at 2k and its id
  // at 2k + 1, so the third car is at 4 and 5.
  uint8_t pairs[48] = {};     // (player index, player id) in grid order
  uint8_t zero[9] = {};
  uint8_t players = 0;
  uint16_t requestId = 0;
  template <class IO>
  void Fields(IO& io) { io(tag, pairs, zero, players, requestId); }
};
static_assert(sizeof(Reo) == 64 && offsetof(Reo, players) == 61 && offsetof(Reo, requestId) == 62);

// A part of Nlp with neither tag nor SIZE of its own. Its 4 bytes are checked through the size of
// Nlp.
struct NodeLapEntry {
  uint16_t node = 0;
  uint8_t lap = 0;
  uint8_t playerId = 0;
  template <class IO>
  void Fields(IO& io) { io(node, lap, playerId); }
};

// Also fixes Nlp::SIZE: 12 bytes of head + 28 * 4 = 124. Change both together.
constexpr int NLP_ENTRIES = 28;
struct Nlp {
  static constexpr int SIZE = 124;
  char tag[4] = {};
  uint16_t nodeCount = 0;
  uint16_t finishNode = 0;
  uint8_t players = 0;
  uint8_t zero[3] = {};
  NodeLapEntry entries[NLP_ENTRIES] = {};
  template <class IO>
  void Fields(IO& io) {
    io(tag, nodeCount, finishNode, players, zero);
    // The head goes first, then the entries through the same io, one after another. All 28 are
    // passed whatever players says, which keeps the length fixed; entries nobody filled stay zero.
    for (NodeLapEntry& e : entries) e.Fields(io);
  }
};
static_assert(sizeof(Nlp) == 124 && offsetof(Nlp, entries) == 12);

// 4 bytes of node, lap and id, 12 of position and 8 of motion make 24. The turn rate is signed,
// unlike the three values before it, so it can go below zero.
struct CarInfoEntry {
  uint16_t node = 0;
  uint8_t lap = 0;
  uint8_t playerId = 0;
  int32_t x = 0, y = 0, z = 0;
  uint16_t speed = 0;
  uint16_t direction = 0;
  uint16_t heading = 0;
  int16_t turnRate = 0;
  template <class IO>
  void Fields(IO& io) { io(node, lap, playerId, x, y, z, speed, direction, heading, turnRate); }
};
static_assert(sizeof(CarInfoEntry) == 24 && offsetof(CarInfoEntry, speed) == 16 &&
              offsetof(CarInfoEntry, turnRate) == 22);

// Fixes Mci::SIZE in the same way: 12 + 8 * 24 = 204.
constexpr int MCI_ENTRIES = 8;
struct Mci {
  static constexpr int SIZE = 204;
  char tag[4] = {};
  uint16_t nodeCount = 0;
  uint16_t finishNode = 0;
  uint8_t players = 0;
  uint8_t firstPlayer = 0;
  uint8_t zero[2] = {};
  CarInfoEntry entries[MCI_ENTRIES] = {};
  template <class IO>
  void Fields(IO& io) {
    io(tag, nodeCount, finishNode, players, firstPlayer, zero);
    // As in Nlp, every entry is passed, so a record with two cars is still 204 bytes.
    for (CarInfoEntry& e : entries) e.Fields(io);
  }
};
static_assert(sizeof(Mci) == 204 && offsetof(Mci, firstPlayer) == 9 && offsetof(Mci, entries) == 12);

struct Mso {
  // 4 + 128, twice the text room of Mst. With only two char arrays, the total size is enough to
  // fix where the text begins.
  static constexpr int SIZE = 132;
  char tag[4] = {};
  char text[128] = {};
  template <class IO>
  void Fields(IO& io) { io(tag, text); }
};
static_assert(sizeof(Mso) == 132);

struct Mss {
  // The two names end at offset 52, and 52 + 64 = 116.
  static constexpr int SIZE = 116;
  char tag[4] = {};
  char userName[24] = {};
  char playerName[24] = {};
  char text[64] = {};
  template <class IO>
  void Fields(IO& io) { io(tag, userName, playerName, text); }
};
static_assert(sizeof(Mss) == 116 && offsetof(Mss, text) == 52);

}  // namespace InSimPacket
