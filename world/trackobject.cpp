/*
 * Gives track objects their default answers and builds the right class from a stream.
 * CreateTrackObject reads the common header, constructs the object for its type, fills in the
 * masks and reach, then lets the virtual Read take the rest. The caller owns the object it gets
 * back.
 */
#include "world/trackobject.h"

#include "core/datafile.h"
#include "world/attachment.h"
#include "world/decoration.h"
#include "world/placedobject.h"
#include "world/softbody.h"
#include "world/speedlimitzone.h"
#include "world/startgrid.h"
#include "world/strip.h"
#include "world/trackcamera.h"
#include "world/trees.h"
#include "world/windmodel.h"

TrackObject::TrackObject() = default;
TrackObject::~TrackObject() = default;
void TrackObject::Draw() {}
void TrackObject::Reserved() {}
int TrackObject::PointTest(Fixed, Fixed, Fixed) { return 0; }
int TrackObject::Probe(const FixedVector&, const FixedVector&, ProbeRay*, int32_t*, int32_t*, int32_t*) { return 0; }
int TrackObject::Read(DataFile*, int) { return 1; }

void TrackObject::GetPosition(FixedVector* position, float* heading) {
  *position = {x, y, 0};
  *heading = 0.0f;
}

void TrackObject::SetPosition(Fixed newX, Fixed newY, float) {
  x = newX;
  y = newY;
}

int TrackObject::TypeId() { return -1; }
int TrackObject::IsLodMesh() { return 0; }

// Shrinks the bounds to a single point, which the strict comparison in ProbeTrackObjects can never
// hold. SetPosition leaves the bounds alone, so they follow a move only after Setup runs again.
void TrackObject::Setup() {
  minX = maxX = x;
  minY = maxY = y;
}

int TrackObject::IsSurface() { return 0; }

TrackObject* CreateTrackObject(DataFile* stream, int version) {
  int type = stream->ReadByte();
  int flags = stream->ReadByte();
  int16_t mask = (int16_t)stream->ReadWord();
  uint8_t reach = 0;
  if (flags & 0x80) {
    reach = (uint8_t)stream->ReadByte();
    // Three more bytes follow the reach; they must be consumed or the position would be read from
    // the wrong place.
    stream->ReadByte();
    stream->ReadByte();
    stream->ReadByte();
  }
  Fixed px = 0, py = 0;
  if (type != 9) {
    px = stream->ReadInt();
    py = stream->ReadInt();
  }
  if (stream->overran) return nullptr;
  TrackObject* object = nullptr;
  switch (type) {
    case 4: object = new PlacedObject(px, py); break;
    case 5: object = new WindModelObject(px, py); break;
    case 6: object = new DecorationObject(px, py); break;
    case 7: object = new SpeedLimitZone(px, py); break;
    case 8: object = new AttachmentObject(px, py); break;
    case 9: object = new StripObject(); break;
    case 10: object = new TrackCamera(px, py); break;
    case 11: object = new TreeObject(px, py); break;
    case 13: object = new DecorationRow(px, py); break;
    case 14: object = new SoftBodyObject(px, py); break;
    case 15: object = new StartGridObject(px, py); break;
    default: return nullptr;
  }
  object->configMask = mask;
  // Flags of 0x82 mean that a reach was present and that the object belongs to the reversed
  // direction only.
  object->directionMask = (uint8_t)(flags & 3);
  object->probeReach = reach;
  // The header fields are set first so that Read can use them. A record cut short is dropped even
  // when Read reports success.
  if (!object->Read(stream, version) || stream->overran) {
    delete object;
    return nullptr;
  }
  return object;
}
