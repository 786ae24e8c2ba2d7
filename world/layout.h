// Layouts: the objects and markers a user places on a track (cones, tyres,
// chalk, a start position, a finish line and up to three checkpoints). Every
// layout object travels as one 8-byte record: in layout files, in replays
// and in the game packets by which the host gives every machine the same
// layout; every machine applies the packets when it handles its frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/datafile.h"
#include "core/fixedmath.h"

class PlacedObject;
struct Page;

constexpr int LAYOUT_MAX_OBJECTS = 512;
constexpr int LAYOUT_FILE_VERSION = 250;
constexpr int LAYOUT_OLD_FORM_VERSION = 245;   // this version and older: the old record form
constexpr int LAYOUT_CHUNK_RECORDS = 16;
extern const char LAYOUT_MAGIC[];              // "ZVRLYT"

// Game packet types.
constexpr int PACKET_LAYOUT_EDIT = 45;         // 12 bytes
constexpr int PACKET_LAYOUT_CHUNK = 46;        // 132 bytes
constexpr int PACKET_RACE_LENGTH = 28;         // 4 bytes
constexpr int PACKET_ACKNOWLEDGE = 23;         // 4 bytes

// Layout edit sub-codes.
enum LayoutEditCodes { LAYOUT_EDIT_ADD = 0, LAYOUT_EDIT_DELETE = 1, LAYOUT_EDIT_CLEAR = 2 };

// One layout object. x and y in 1/16 m; z the height in 1/4 m; flags 0 for
// an object, else 0x80 | half width << 2 | line index (a start position:
// width 0, index 0); the template index (0 for a marker); the heading byte
// (128 is heading 0).
struct LayoutObjectRecord {
  int16_t x, y;
  int8_t z;
  uint8_t flags;
  uint8_t templateIndex;
  uint8_t heading;
};
static_assert(sizeof(LayoutObjectRecord) == 8);
static_assert(offsetof(LayoutObjectRecord, z) == 4);
static_assert(offsetof(LayoutObjectRecord, heading) == 7);

struct LayoutEditPacket {
  uint8_t type, subCode, spare[2];
  LayoutObjectRecord record;
};
static_assert(sizeof(LayoutEditPacket) == 12);

struct LayoutChunkPacket {
  uint8_t type, count, last, spare;
  LayoutObjectRecord records[LAYOUT_CHUNK_RECORDS];
};
static_assert(sizeof(LayoutChunkPacket) == 132);

// A finish or checkpoint line of a layout: a car crosses it when its
// distance along the normal goes from below 1 to 1 or more within the
// marker's size along the tangent. All zero when there is no such marker.
struct LayoutMarkerEntry {
  FixedVector position;
  FixedVector normal;    // unit (65536), the way the line is crossed
  FixedVector tangent;   // unit, along the line
  Fixed size;            // half the line's length, and the crossing's depth
};

constexpr int MAX_LAYOUT_MARKERS = 4;   // the finish line, checkpoints 1-3

// The global layout state. Its timing (timingLineCount, stopBoxFinish and
// markers) is filled by RebuildLayoutMarkers and read by the car progress.
struct LayoutStatus {
  // 0 when the layout sets no timing lines; else their number, the finish
  // line counting 1 and checkpoint k counting k + 1.
  int timingLineCount = 0;
  // Set by a lesson that ends in a stop box: no finish line is needed.
  int stopBoxFinish = 0;
  float startHeading = 0.0f;
  Fixed startX = 0, startY = 0, startZ = 0;
  int hasStart = 0;
  LayoutMarkerEntry markers[MAX_LAYOUT_MARKERS] = {};   // finish line, checkpoints 1-3
  // 0 no layout; 1 the one saved under its name; 2 loaded, not the
  // default; 3 changed since loading or saving.
  int mode = 0;
  char name[32] = {};
  // The layout file being sent in chunks (kept in layout.cpp): its
  // version and the objects still to send.
  int streamVersion = 0;
  int objectsToSend = 0;
};
extern LayoutStatus LayoutState;


// The record's 8 bytes, little-endian, as files and packets hold them.
void EncodeLayoutRecord(const LayoutObjectRecord& record, uint8_t* out);
LayoutObjectRecord DecodeLayoutRecord(const uint8_t* in);
// A layout body of the given records (the data kit writes its files so).
void WriteLayoutRecords(DataFile* stream, const LayoutObjectRecord* records, int count, int raceLength);

// Heading in radians to the record's byte (halves to even) and back.
uint8_t LayoutHeadingByte(float heading);
float LayoutHeadingFromByte(uint8_t b);

// The record of a layout object: the record it was placed from (its height
// byte kept, not taken again from the snapped height), so that the record
// read back places the object exactly where it stands.
void PackLayoutObject(LayoutObjectRecord* out, const PlacedObject* object);
// The current world's layout objects as records, in world order: how many
// there are (0 without a world), and record k (1 when it exists).
int LayoutRecordCount();
int LayoutRecordAt(int k, LayoutObjectRecord* out);
// Places a record on the ground under it: 1 when ground was found.
int SnapLayoutObject(const LayoutObjectRecord& record, FixedVector* position, float* height, float* heading,
                     float* pitch, float* roll);
// 1 when added; sets *needsBody to 1 for an object whose template has
// physics (never clears it).
int AddLayoutObject(const LayoutObjectRecord& record, int intersectionTest, int rebuildMarkers, int* needsBody);
// The handlers of packets 45 and 46 (from the host). length is the packet's
// own length as received.
void ApplyLayoutEdit(const uint8_t* packet, int length);
void ReceiveLayoutChunk(const uint8_t* packet, int length, int noReply);

// Saves the world's layout as "data\layout\<name>.lyt"; 1 when saved.
int SaveLayout(const char* name, Page* page);
void WriteLayoutBody(DataFile* stream);
// 0 when the body is cut short or its count exceeds the records it holds
// (then nothing is added).
int ReadLayoutBody(DataFile* stream, int version, int keepRaceLength, int add);
void ReadLayoutRecord(DataFile* stream, LayoutObjectRecord* out, int version);
// Opens a layout file and sends the clear and race-length packets; the
// objects follow with SendLayoutChunk. 1 when opened.
int LoadLayout(const char* name, int isDefault, Page* page = nullptr);
void SendLayoutChunk();
void SendLayoutClear();
// The file pattern of the current track configuration's layouts.
void MakeLayoutListPattern(char* out, int size);
int LoadLessonLayout(const char* name);

// 1 start position, 2 finish line, 3-5 checkpoints 1-3, 0 an object.
int LayoutMarkerKind(const PlacedObject* object);
int LayoutMarkerExists(int kind);
// 1 when a world exists and one of its layout objects is a start position.
int LayoutHasStart();
// The layout's start position and heading: 1 when a world exists and one
// of its layout objects is a start position.
int LayoutStartPosition(FixedVector* position, float* heading);
// The timing-line count the loaded layout sets; 0 when it sets none.
int LayoutTimingLineCount();
void ClearLayoutMarkers();
void RebuildLayoutMarkers(int report);
