/*
 * Places extra objects, a start position and timing lines on the current track from 8-byte
 * records, and saves, loads and sends those records. Layout objects sit at the end of the world's
 * objects array, where layoutObjectCount says how many there are, and most functions here walk
 * that tail. LoadLayout checks a file, sends a clear and leaves LayoutStream open; SendLayoutChunk
 * then reads and sends it piece by piece. On the receiving side ApplyLayoutEdit and
 * ReceiveLayoutChunk pass records to AddLayoutObject, while lessons add theirs straight from the
 * file. RebuildLayoutMarkers derives the start and timing lines in LayoutState from the placed
 * markers.
 */
#include "world/layout.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "core/app.h"
#include "core/detmath.h"
#include "core/messages.h"
#include "core/remotename.h"
#include "core/texts.h"
#include "core/colours.h"
#include "platform/files.h"
#include "state/gamehooks.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "world/trackprobe.h"
#include "vehicle/physicslist.h"
#include "vehicle/physicsobject.h"
#include "vehicle/vehicleglobals.h"
#include "world/duplicator.h"
#include "world/placedobject.h"
#include "world/tracklist.h"
#include "world/world.h"

const char LAYOUT_MAGIC[] = "ZVRLYT";
LayoutStatus LayoutState;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int ERROR_SAMPLE = 14;

// The layout file being sent in chunks.
DataFile LayoutStream;

}  // namespace

// The byte form shared by files and packets: x and y low byte first, the rest one byte each. An x
// of 1608 (0x0648) becomes 0x48, 0x06. DecodeLayoutRecord must mirror any change here.
void EncodeLayoutRecord(const LayoutObjectRecord& r, uint8_t* out) {
  out[0] = (uint8_t)r.x;
  out[1] = (uint8_t)((uint16_t)r.x >> 8);
  out[2] = (uint8_t)r.y;
  out[3] = (uint8_t)((uint16_t)r.y >> 8);
  out[4] = (uint8_t)r.z;
  out[5] = r.flags;
  out[6] = r.templateIndex;
  out[7] = r.heading;
}

LayoutObjectRecord DecodeLayoutRecord(const uint8_t* in) {
  LayoutObjectRecord r;
  // The unsigned step joins the two bytes before the sign is applied, so 0xFE, 0xFF gives -2.
  r.x = (int16_t)(uint16_t)(in[0] | in[1] << 8);
  r.y = (int16_t)(uint16_t)(in[2] | in[3] << 8);
  r.z = (int8_t)in[4];
  r.flags = in[5];
  r.templateIndex = in[6];
  r.heading = in[7];
  return r;
}

namespace {

// Compares the encoded bytes rather than the structs, so padding in the struct cannot make equal
// records differ.
bool SameRecord(const LayoutObjectRecord& a, const LayoutObjectRecord& b) {
  uint8_t ea[8], eb[8];
  EncodeLayoutRecord(a, ea);
  EncodeLayoutRecord(b, eb);
  return memcmp(ea, eb, 8) == 0;
}

// The placed object at index i when it is one.
PlacedObject* PlacedAt(World* world, int i) {
  // The type check is what makes the cast below valid, since the objects array also holds other
  // kinds of object. Callers must expect null for an index inside the range too.
  if (i < 0 || i >= world->objectCount || !world->objects[i] || world->objects[i]->TypeId() != 4) return nullptr;
  return static_cast<PlacedObject*>(world->objects[i]);
}

// With 300 objects of which 20 belong to the layout, the walk starts at 280. This holds only while
// layout objects stay together at the end of the array.
int FirstLayoutIndex(const World* world) {
  int first = world->objectCount - world->layoutObjectCount;
  return first < 0 ? 0 : first;
}

// The layout path of a name, or false for a name that must not reach a path.
bool LayoutPath(const char* format, const char* name, char* out, size_t size) {
  if (!name || !IsSafeRemoteName(name)) return false;
  // snprintf returns the length the whole path would need, so a path that was cut short is refused
  // instead of naming a different file.
  int n = snprintf(out, size, format, name);
  return n > 0 && (size_t)n < size;
}

void KeepName(const char* name) {
  snprintf(LayoutState.name, sizeof LayoutState.name, "%s", name);
}

}  // namespace

// Maps -pi..pi onto 0..255 in steps of 1/256 turn: heading 0 gives 128 and -pi gives 0. A heading
// of pi gives 256, which the mask wraps to 0, the same direction as -pi.
uint8_t LayoutHeadingByte(float heading) {
  return (uint8_t)(RoundToInt(((double)heading + PI) * 256.0 / (2.0 * PI)) & 0xFF);
}

float LayoutHeadingFromByte(uint8_t b) { return (float)((double)b * (2.0 * PI) / 256.0 - PI); }

// Turns a placed object back into its record. x and y are kept in sixteenths of a metre and z in
// quarters: 100.5 m is 6586368 in fixed point, and shifted by 12 gives 1608. Deleting relies on
// this giving the same bytes as the record the object was added from.
void PackLayoutObject(LayoutObjectRecord* out, const PlacedObject* o) {
  out->x = (int16_t)(uint16_t)(uint32_t)(o->x >> 12);
  out->y = (int16_t)(uint16_t)(uint32_t)(o->y >> 12);
  // The height was moved to the ground when the object was placed, so the z of the original record
  // is kept and returned. Computing it from the height could give another value, and a delete by
  // record would then find no match. Objects without a kept z use their height: 2.5 m gives 10.
  out->z = o->recordZ != PLACED_NO_RECORD_Z ? (int8_t)o->recordZ
                                           : (int8_t)(uint8_t)(uint32_t)(MetresToFixed(o->height) >> 14);
  if (o->flags & (PLACED_LINE_MARKER | PLACED_MARKER)) {
    // Bit 7 marks a marker, bits 2 to 5 hold its size and bits 0 and 1 its index: size 5 with
    // index 2 gives 0x96. Without bit 7 a start marker of size 0 and index 0 would read as an
    // ordinary object.
    out->flags = (uint8_t)(0x80 | ((o->markerSize << 2) & 0x3C) | (o->markerIndex & 3));
    out->templateIndex = 0;
  } else {
    out->flags = 0;
    out->templateIndex = (uint8_t)o->templateIndex;
  }
  out->heading = LayoutHeadingByte(o->heading);
}

// Turns a record into a position, height and angles for placing. Returns 0 when no track surface
// is found; the angles and height are then not written, so callers must not use them.
int SnapLayoutObject(const LayoutObjectRecord& r, FixedVector* position, float* height, float* heading, float* pitch,
                     float* roll) {
  *position = {(Fixed)r.x * 4096, (Fixed)r.y * 4096, (Fixed)r.z * 16384};
  const float h = LayoutHeadingFromByte(r.heading);
  // In these run modes the track is not probed: the object stands level at the height its record
  // gives.
  if (RunMode >= 2) {
    *height = (float)position->z / 65536.0f;
    *heading = h;
    *pitch = *roll = 0.0f;
    return 1;
  }
  ProbeRay probe;
  const FixedVector from = {position->x, position->y, FixedSub(position->z, 4 * FIXED_ONE)};
  // The longer ray is tried only when the shorter one hits nothing.
  if (!ProbeTrackObjects(from, {0, 0, -6 * FIXED_ONE}, &probe) &&
      !ProbeTrackObjects(from, {0, 0, -10 * FIXED_ONE}, &probe))
    return 0;
  position->z = probe.hitPoint.z;
  *height = (float)probe.hitPoint.z / 65536.0f;
  *heading = h;
  // Turns the surface normal by minus the heading into the object's own axes, so that pitch and
  // roll follow the slope as the object faces it. At heading 0 the axes agree, and pitch is
  // asin(-ny) and roll asin(nx).
  const double c = DetCos(-(double)h), s = DetSin(-(double)h);
  const double nx = probe.hitNormal.x, ny = probe.hitNormal.y;
  const double tx = nx * c - ny * s, ty = nx * s + ny * c;
  *pitch = (float)DetAsin(-ty);
  *roll = (float)DetAsin(tx);
  return 1;
}

// Gives 0 for an ordinary object, 1 for the start and 2 to 5 for timing lines, where 2 is the
// finish line and 3 onwards are checkpoints 1 onwards.
int LayoutMarkerKind(const PlacedObject* o) {
  if (o->flags & PLACED_MARKER) return 1;
  if (o->flags & PLACED_LINE_MARKER) return o->markerIndex + 2;
  return 0;
}

int LayoutMarkerExists(int kind) {
  World* world = CurrentWorld;
  if (!world) return 0;
  for (int i = FirstLayoutIndex(world); i < world->objectCount; ++i) {
    PlacedObject* o = PlacedAt(world, i);
    if (o && LayoutMarkerKind(o) == kind) return 1;
  }
  return 0;
}

int LayoutHasStart() { return LayoutMarkerExists(1); }

// Position and heading are written only when a start marker is found and 1 is returned.
int LayoutStartPosition(FixedVector* position, float* heading) {
  World* world = CurrentWorld;
  if (!world) return 0;
  for (int i = FirstLayoutIndex(world); i < world->objectCount; ++i) {
    PlacedObject* o = PlacedAt(world, i);
    if (!o || LayoutMarkerKind(o) != 1) continue;
    o->GetPosition(position, heading);
    return 1;
  }
  return 0;
}

// The count includes the finish line, so 3 means two checkpoints. RebuildLayoutMarkers sets it to
// 0 when the set of lines is incomplete.
int LayoutTimingLineCount() { return LayoutState.timingLineCount; }

// Adds one object to the end of the world's array, or returns 0 with the array and counts
// unchanged. needsBody is only ever set, never cleared, so the caller starts it at 0 and can
// gather it over a batch. Batches pass 0 for both switches, which skips the intersection test and
// the marker rebuild for each record.
int AddLayoutObject(const LayoutObjectRecord& r, int intersectionTest, int rebuildMarkers, int* needsBody) {
  World* world = CurrentWorld;
  if (!world || world->layoutObjectCount >= LAYOUT_MAX_OBJECTS || world->objectCount >= WORLD_MAX_OBJECTS) return 0;
  FixedVector position;
  float height, heading, pitch, roll;
  if (!SnapLayoutObject(r, &position, &height, &heading, &pitch, &roll)) return 0;
  if (r.templateIndex >= world->duplicatorCount) return 0;
  if (r.flags == 0) {
    const Duplicator& shape = world->duplicators[r.templateIndex];
    // Only templates with this byte set may be placed by a layout; the intersection test below
    // skips objects whose template lacks it.
    if (shape.flagBytes[2] == 0) return 0;
    if (shape.physics != 0) *needsBody = 1;
  }
  PlacedObject* o = new PlacedObject(position.x, position.y);
  o->recordZ = r.z;
  o->height = height;
  o->heading = heading;
  o->pitch = pitch;
  o->roll = roll;
  if (r.flags != 0) {
    o->markerSize = (uint8_t)(r.flags >> 2 & 15);
    o->markerIndex = (uint8_t)(r.flags & 3);
    // A size of 0 means the start marker, any other size a timing line, so a line marker's size is
    // never 0. RebuildLayoutMarkers relies on that to tell which lines are present.
    o->flags = o->markerSize ? PLACED_LINE_MARKER : PLACED_MARKER;
    o->templateIndex = -1;
    // Each kind of marker may be placed once. The new object is not in the world's array yet, so
    // it cannot find itself here.
    if (LayoutMarkerExists(LayoutMarkerKind(o))) {
      delete o;
      return 0;
    }
  } else {
    o->templateIndex = r.templateIndex;
  }
  o->Setup();

  if (intersectionTest) {
    // Bit 0 stands for the normal direction and bit 1 for reversed. Objects not used in the
    // current configuration or direction are passed over, so they do not block a placement.
    const int direction = 1 << (world->reversed ? 1 : 0);
    bool intersects = false;
    for (int i = 0; i < world->objectCount && !intersects; ++i) {
      PlacedObject* other = PlacedAt(world, i);
      if (!other || other->templateIndex == -1 || !other->body) continue;
      if (world->config > 0 && !((other->configMask >> (world->config & 15)) & 1)) continue;
      if (!(other->directionMask & direction)) continue;
      if (world->duplicators[other->templateIndex].flagBytes[2] == 0) continue;
      // A cheap distance test first: bodies are built only for pairs whose radii overlap. The sum
      // is taken in 64 bits so that two large radii cannot overflow.
      const int64_t reach = (int64_t)o->radius + other->radius;
      const Fixed dz = FixedSub(MetresToFixed(o->height), MetresToFixed(other->height));
      if ((int64_t)IntLength3(FixedSub(o->x, other->x), FixedSub(o->y, other->y), dz) >= reach) continue;
      PhysicsObject* aside = nullptr;
      // A displaced object is tested with a newly built body, and its present one is set aside.
      // Below, the temporary body must be released before the pointer is put back, or the present
      // one would be released instead.
      if (other->displaced) {
        aside = other->body;
        other->body = nullptr;
        other->BuildBody();
      }
      if (!o->body) o->BuildBody();
      if (o->body && other->body && o->body->MayTouch(other->body) && other->body->MayTouch(o->body))
        intersects = true;
      if (aside) {
        other->ReleaseBody();
        other->body = aside;
      }
    }
    // The body was built only for the test and goes even when the object is accepted.
    // ApplyLayoutEdit calls RebuildMovableObjects afterwards when needsBody is set.
    o->ReleaseBody();
    if (intersects) {
      AddMessage("Can't add... intersecting object", &ColourPaleBlue);
      delete o;
      return 0;
    }
  }

  // From here the world holds the object. Both counts must rise together, or FirstLayoutIndex
  // would point at the wrong place. Markers are left out of the node lists.
  const int index = world->objectCount;
  world->objects[index] = o;
  if (r.flags == 0) world->AddObjectToNodeLists(index);
  ++world->layoutObjectCount;
  ++world->objectCount;
  // A new marker changes what is timed, so the qualifying time is dropped before the lines are
  // worked out again.
  if (r.flags != 0 && rebuildMarkers) {
    RaceQualifyMinutes = 0;
    if (CurrentRaceSession) CurrentRaceSession->qualifyMinutes = 0;
    RebuildLayoutMarkers(MultiplayerHostFlag);
  }
  return 1;
}

// Carries out one add, delete or clear from a packet: the operation is in byte 1 and the record
// starts at byte 4. The length check covers the record even for a clear, which does not use it.
void ApplyLayoutEdit(const uint8_t* packet, int length) {
  World* world = CurrentWorld;
  if (!world || !packet || length < (int)sizeof(LayoutEditPacket)) return;
  const LayoutObjectRecord record = DecodeLayoutRecord(packet + 4);
  switch (packet[1]) {
    case LAYOUT_EDIT_ADD: {
      int needsBody = 0;
      if (AddLayoutObject(record, 1, 1, &needsBody)) {
        if (needsBody) world->RebuildMovableObjects();
      } else if (!(MultiplayerActive && !MultiplayerHostFlag)) {
        PlaySample(ERROR_SAMPLE, 0.5f, 0.5f);
      }
      break;
    }
    case LAYOUT_EDIT_DELETE:
      for (int i = FirstLayoutIndex(world); i < world->objectCount; ++i) {
        PlacedObject* o = PlacedAt(world, i);
        if (!o) continue;
        LayoutObjectRecord packed;
        PackLayoutObject(&packed, o);
        // The object is named by its record, not by an index. If two objects have equal records,
        // only the first is deleted.
        if (!SameRecord(packed, record)) continue;
        // The movable objects and the physics list are emptied before the object goes and filled
        // again afterwards, so neither keeps a reference to a deleted object.
        world->ClearMovableObjects();
        if (CurrentPhysicsList) PhysicsList::Clear(CurrentPhysicsList);
        world->DeleteObject(i);
        --world->layoutObjectCount;
        world->BuildMovableObjects();
        if (CurrentPhysicsList) PhysicsList::FillFromRace(CurrentPhysicsList);
        break;
      }
      break;
    case LAYOUT_EDIT_CLEAR:
      world->RemoveLayoutObjects();
      // Reporting is off, so an emptied layout does not raise the message about missing
      // checkpoints.
      RebuildLayoutMarkers(0);
      if (CurrentRaceSession) CurrentRaceSession->ClearResults();
      world->BuildMovableObjects();
      if (CurrentPhysicsList) PhysicsList::FillFromRace(CurrentPhysicsList);
      break;
    default:
      break;
  }
}

void ReceiveLayoutChunk(const uint8_t* packet, int length, int noReply) {
  // A count beyond a chunk's records, or beyond what arrived, is refused.
  if (!packet || length < 4) return;
  const int n = packet[1];
  // Two records need 4 + 16 = 20 bytes. A refused chunk adds nothing and is not acknowledged.
  if (n > LAYOUT_CHUNK_RECORDS || 4 + 8 * n > length) return;
  int needsBody = 0;
  for (int k = 0; k < n; ++k) AddLayoutObject(DecodeLayoutRecord(packet + 4 + 8 * k), 0, 0, &needsBody);
  if (packet[2] && CurrentWorld && CurrentPhysicsList && needsBody) CurrentWorld->RebuildMovableObjects();
  if (!noReply) {
    const uint8_t answer[4] = {PACKET_ACKNOWLEDGE, 0, 0, 0};
    SendToHostHook(answer, 4);
  }
}

// The header is the count, the low byte of the race length and a zero byte; ReadLayoutBody and
// LoadLayout read it in this order.
void WriteLayoutRecords(DataFile* stream, const LayoutObjectRecord* records, int count, int raceLength) {
  stream->WriteWord(count);
  stream->WriteByte(raceLength & 0xFF);
  stream->WriteByte(0);
  for (int k = 0; k < count; ++k) {
    uint8_t bytes[8];
    EncodeLayoutRecord(records[k], bytes);
    stream->WriteBytes(bytes, 8);
  }
}

void WriteLayoutBody(DataFile* stream) {
  World* world = CurrentWorld;
  std::vector<LayoutObjectRecord> records;
  if (world) {
    for (int i = FirstLayoutIndex(world); i < world->objectCount; ++i) {
      LayoutObjectRecord r = {};
      // An index without a placed object still gets a record of zeros, so the count written
      // matches the walk and LayoutRecordCount.
      if (PlacedObject* o = PlacedAt(world, i)) PackLayoutObject(&r, o);
      records.push_back(r);
    }
  }
  WriteLayoutRecords(stream, records.data(), (int)records.size(), RaceLaps);
}

int LayoutRecordCount() {
  World* world = CurrentWorld;
  return world ? world->objectCount - FirstLayoutIndex(world) : 0;
}

// Returns 1 for any k in range, even where no placed object stands; the record is then all zeros.
int LayoutRecordAt(int k, LayoutObjectRecord* out) {
  World* world = CurrentWorld;
  *out = LayoutObjectRecord{};
  if (!world || k < 0 || k >= LayoutRecordCount()) return 0;
  if (PlacedObject* o = PlacedAt(world, FirstLayoutIndex(world) + k)) PackLayoutObject(out, o);
  return 1;
}

void ReadLayoutRecord(DataFile* stream, LayoutObjectRecord* out, int version) {
  if (version > LAYOUT_OLD_FORM_VERSION) {
    uint8_t bytes[8];
    stream->ReadBytes(bytes, 8);
    *out = DecodeLayoutRecord(bytes);
    return;
  }
  // The older form stores z as a word in sixteenths, like x and y, and the shift brings it to
  // quarters: 20 becomes 5, or 1.25 m. It has no flags, so it cannot hold markers. It also takes 8
  // bytes, so one size check serves both forms.
  out->x = (int16_t)stream->ReadWord();
  out->y = (int16_t)stream->ReadWord();
  out->z = (int8_t)(uint8_t)((int16_t)stream->ReadWord() >> 2);
  out->flags = 0;
  out->templateIndex = (uint8_t)stream->ReadByte();
  out->heading = (uint8_t)stream->ReadByte();
}

int ReadLayoutBody(DataFile* stream, int version, int keepRaceLength, int add) {
  // The count is signed: a stored 40000 reads as -25536 and is treated as an empty layout.
  const int count = (int16_t)stream->ReadWord();
  const int raceLength = stream->ReadByte();
  stream->ReadByte();
  if (stream->overran) return 0;
  const long remaining = stream->Remaining();
  // Checks the size before reading, so a false count is refused at once. A negative remaining
  // length skips the check, and the overran test in the loop then catches a short file.
  if (count > 0 && remaining >= 0 && remaining < 8L * count) return 0;
  std::vector<LayoutObjectRecord> records;
  for (int k = 0; k < count; ++k) {
    LayoutObjectRecord r;
    ReadLayoutRecord(stream, &r, version);
    if (stream->overran) return 0;
    records.push_back(r);
  }
  // The race length and the world are touched only after every record was read, so a damaged file
  // changes neither.
  if (keepRaceLength) RaceLaps = raceLength;
  if (add) {
    int needsBody = 0;
    for (const LayoutObjectRecord& r : records) AddLayoutObject(r, 0, 0, &needsBody);
  }
  return 1;
}

int SaveLayout(const char* name, Page* page) {
  if (!CurrentWorld) return 0;
  char path[96];
  if (!LayoutPath("data\\layout\\%s.lyt", name, path, sizeof path)) return 0;
  // The layout is written beside the old file and replaces it only once it has closed without
  // error, so a failed save keeps the earlier layout.
  std::string temporary = std::string(path) + ".tmp~";
  DataFile file;
  if (!file.Create(page, temporary.c_str(), LAYOUT_MAGIC, 0, LAYOUT_FILE_VERSION)) return 0;
  WriteLayoutBody(&file);
  if (!file.Close() || !SysReplaceFile(temporary.c_str(), path)) {
    SysDeleteFile(temporary.c_str());
    return 0;
  }
  LayoutState.mode = 1;
  KeepName(name);
  return 1;
}

void SendLayoutClear() {
  uint8_t packet[sizeof(LayoutEditPacket)] = {PACKET_LAYOUT_EDIT, LAYOUT_EDIT_CLEAR};
  SendGamePacketHook(packet, sizeof packet);
}

// Starts sending a layout and returns before any record has gone out. The header is checked before
// the clear is sent, so a damaged file leaves the placed layout as it was.
int LoadLayout(const char* name, int isDefault, Page* page) {
  if (!CurrentWorld) return 0;
  char path[96];
  if (!LayoutPath("data\\layout\\%s.lyt", name, path, sizeof path)) return 0;
  // A transfer still under way is dropped first. With the count at 0, SendLayoutChunk does nothing
  // if opening the new file fails.
  LayoutStream.Close();
  LayoutState.objectsToSend = 0;
  int headerByte = 0, version = 0;
  // The records are read from the file as their chunks go out: of a layout
  // longer than a world takes, nothing past the cut is read.
  if (!LayoutStream.Open(page, path, LAYOUT_MAGIC, &headerByte, &version, LAYOUT_FILE_VERSION, 1)) return 0;
  const int count = (int16_t)LayoutStream.ReadWord();
  const int raceLength = LayoutStream.ReadByte();
  LayoutStream.ReadByte();
  const long remaining = LayoutStream.Remaining();
  if (LayoutStream.overran || (count > 0 && remaining >= 0 && remaining < 8L * count)) {
    AddMessageText(Texts[TX_3A_CORRUPTF], path, &ColourPaleRed);
    LayoutStream.Close();
    return 0;
  }
  LayoutState.mode = isDefault ? 1 : 2;
  KeepName(name);
  LayoutState.streamVersion = version;
  SendLayoutClear();
  LayoutState.objectsToSend = count > 0 ? count : 0;
  // No world takes more layout objects than this: the rest would only be
  // sent, chunk after acknowledged chunk, to be refused on every machine.
  if (count > LAYOUT_MAX_OBJECTS) {
    char line[96];
    snprintf(line, sizeof line, "%d objects - only the first %d are placed", count, LAYOUT_MAX_OBJECTS);
    AddMessageText(path, line, &ColourPaleRed);
    LayoutState.objectsToSend = LAYOUT_MAX_OBJECTS;
  }
  // A layout the host loads by itself with its track, one that stores no
  // race length, leaves the race length the host was given.
  if (!isDefault || raceLength > 0) {
    // A layout loaded by choice that stores a length of 0 is sent as 1.
    const int code = raceLength > 1 ? raceLength : 1;
    const uint8_t lengthPacket[4] = {PACKET_RACE_LENGTH, 0, (uint8_t)code, (uint8_t)(code >> 8)};
    SendGamePacketHook(lengthPacket, 4);
  }
  // SendLayoutChunk returns at once when nothing is left to send, so it would never close the file
  // of an empty layout.
  if (LayoutState.objectsToSend == 0) LayoutStream.Close();
  return 1;
}

// Sends the next part of the open layout. With one record more than LAYOUT_CHUNK_RECORDS left,
// this call sends a full chunk and the next a single record with the end mark. Records are decoded
// and encoded again, so older files go out in the current form.
void SendLayoutChunk() {
  if (!LayoutStream.IsOpen() || LayoutState.objectsToSend <= 0) return;
  const int n = LayoutState.objectsToSend < LAYOUT_CHUNK_RECORDS ? LayoutState.objectsToSend : LAYOUT_CHUNK_RECORDS;
  uint8_t packet[sizeof(LayoutChunkPacket)] = {PACKET_LAYOUT_CHUNK, (uint8_t)n};
  int read = 0;
  for (; read < n; ++read) {
    LayoutObjectRecord r;
    ReadLayoutRecord(&LayoutStream, &r, LayoutState.streamVersion);
    if (LayoutStream.overran) break;
    EncodeLayoutRecord(r, packet + 4 + 8 * read);
  }
  // A file cut while it was being sent ends the layout with what it held.
  packet[1] = (uint8_t)read;
  LayoutState.objectsToSend = read < n ? 0 : LayoutState.objectsToSend - n;
  if (LayoutState.objectsToSend == 0) {
    // Byte 2 marks the last chunk. It is set even when the file ended early and the chunk holds
    // few records or none, so receivers still learn that the layout is over.
    packet[2] = 1;
    LayoutStream.Close();
  }
  SendGamePacketHook(packet, sizeof packet);
  CompleteSendHook();
}

void MakeLayoutListPattern(char* out, int size) {
  char code[32] = {};
  TrackConfigCode(code);
  snprintf(out, (size_t)size, "data\\layout\\%s_*.lyt", code);
}

// Adds the objects directly, without packets, and takes the race length from the file. On failure
// the mode and name are reset, so no earlier layout appears to be loaded.
int LoadLessonLayout(const char* name) {
  char path[96];
  DataFile file;
  int headerByte = 0, version = 0;
  if (!LayoutPath("data\\lesson\\%s.lyt", name, path, sizeof path) ||
      !file.Open(nullptr, path, LAYOUT_MAGIC, &headerByte, &version, LAYOUT_FILE_VERSION) ||
      !ReadLayoutBody(&file, version, 1, 1)) {
    LayoutState.mode = 0;
    LayoutState.name[0] = 0;
    return 0;
  }
  file.Close();
  LayoutState.mode = 2;
  KeepName(name);
  return 1;
}

// stopBoxFinish is not reset here, because RebuildLayoutMarkers reads it after this call.
void ClearLayoutMarkers() {
  LayoutState.startX = LayoutState.startY = LayoutState.startZ = 0;
  LayoutState.startHeading = 0.0f;
  LayoutState.hasStart = 0;
  memset(LayoutState.markers, 0, sizeof LayoutState.markers);
  LayoutState.timingLineCount = 0;
}

// Works out the start and timing lines afresh from the placed markers. An incomplete set ends with
// a timing line count of 0, though the entries found stay in the table. report controls only the
// messages, not the result.
void RebuildLayoutMarkers(int report) {
  ClearLayoutMarkers();
  World* world = CurrentWorld;
  if (world) {
    for (int i = FirstLayoutIndex(world); i < world->objectCount; ++i) {
      PlacedObject* o = PlacedAt(world, i);
      if (!o) continue;
      const int kind = LayoutMarkerKind(o);
      if (kind == 1) {
        LayoutState.startX = o->x;
        LayoutState.startY = o->y;
        LayoutState.startZ = MetresToFixed(o->height);
        LayoutState.startHeading = o->heading;
        LayoutState.hasStart = 1;
        AutoKickArmed = 0;
      } else if (kind >= 2 && kind <= 5) {
        LayoutMarkerEntry& e = LayoutState.markers[kind - 2];
        // The normal points along the heading and the tangent across it, both as fixed-point unit
        // vectors: heading 0 gives normal (0, 65536, 0) and tangent (65536, 0, 0).
        const double s = DetSin(o->heading), c = DetCos(o->heading);
        e.position = {o->x, o->y, MetresToFixed(o->height)};
        e.normal = {RoundToInt(-s * 65536.0), RoundToInt(c * 65536.0), 0};
        e.tangent = {RoundToInt(c * 65536.0), RoundToInt(s * 65536.0), 0};
        e.size = o->markerSize * FIXED_ONE;
        // The count follows the highest line found, not how many there are, so that gaps show up.
        // A finish line and checkpoint 2 alone give 3, and the check below then reports checkpoint
        // 1 missing.
        if (LayoutState.timingLineCount < kind - 1) LayoutState.timingLineCount = kind - 1;
      }
    }
  }
  const int c = LayoutState.timingLineCount;
  if (c > 0) {
    // A size of 0 means the entry was never filled. stopBoxFinish lets a layout do without a
    // finish line.
    if (LayoutState.markers[0].size == 0 && !LayoutState.stopBoxFinish) {
      if (report) AddMessageText("No finish line", "- laps will not be timed", &ColourPaleRed);
      LayoutState.timingLineCount = 0;
      return;
    }
    if (c == 1) {
      if (report) AddMessage("Finish line but no checkpoints", &ColourPaleRed);
      LayoutState.timingLineCount = 0;
      return;
    }
    bool missing = false;
    for (int k = 1; k < c; ++k) {
      if (LayoutState.markers[k].size != 0) continue;
      missing = true;
      if (report) {
        char line[48];
        snprintf(line, sizeof line, "Checkpoint %d not found", k);
        AddMessage(line, &ColourPaleRed);
      }
    }
    if (missing) {
      LayoutState.timingLineCount = 0;
      return;
    }
    if (LessonState != 0 || !report) return;
    if (c == 2) {
      AddMessage("Autocross : 1 checkpoint", &ColourLightGrey);
    } else {
      char line[48];
      snprintf(line, sizeof line, "Autocross : %d checkpoints", c - 1);
      AddMessage(line, &ColourLightGrey);
    }
    return;
  }
  // Without layout lines the message appears only if the track has no timing lines of its own.
  if (report && (!world || world->timingLineCount == 0))
    AddMessageText("No checkpoints", "- laps will not be timed", &ColourPaleRed);
}
