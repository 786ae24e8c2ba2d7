#include "world/attachment.h"

#include "core/datafile.h"

AttachmentObject::AttachmentObject(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
}

AttachmentObject::~AttachmentObject() {
  delete[] points;
  delete[] triangles;
}

int AttachmentObject::Read(DataFile* stream, int version) {
  (void)version;
  flags = (uint16_t)stream->ReadWord();
  texture = (uint16_t)stream->ReadWord();
  if (flags & ATTACH_EXTRA_FLOAT) stream->ReadFloat();
  heading = stream->ReadFloat();
  pointCount = (uint8_t)stream->ReadByte();
  triangleCount = (uint8_t)stream->ReadByte();
  match[0] = (uint8_t)stream->ReadByte();
  match[1] = (uint8_t)stream->ReadByte();
  if (flags & ATTACH_JOINED) {
    sources[0] = (uint16_t)stream->ReadWord();
    sources[1] = (uint16_t)stream->ReadWord();
  }
  if (stream->overran) return 0;
  points = new AttachmentPoint[pointCount > 0 ? pointCount : 1]();
  for (int i = 0; i < pointCount; ++i) {
    AttachmentPoint& p = points[i];
    p.height = stream->ReadInt();
    p.offset = stream->ReadInt();
    p.slope = stream->ReadFloat();
    p.angle = stream->ReadFloat();
    p.snap = (uint8_t)stream->ReadByte();
    stream->ReadBytes(p.reserved, 3);
  }
  triangles = new AttachmentTriangle[triangleCount > 0 ? triangleCount : 1]();
  for (int i = 0; i < triangleCount; ++i) {
    AttachmentTriangle& t = triangles[i];
    stream->ReadBytes(t.points, 3);
    t.facing = (uint8_t)stream->ReadByte();
    // A corner beyond the points would be read outside them when drawn.
    for (uint8_t index : t.points)
      if (index >= pointCount) return 0;
  }
  return stream->overran ? 0 : 1;
}

void AttachmentObject::GetPosition(FixedVector* position, float* outHeading) {
  *position = {x, y, 0};
  *outHeading = heading;
}

void AttachmentObject::SetPosition(Fixed newX, Fixed newY, float newHeading) {
  x = newX;
  y = newY;
  heading = newHeading;
}
