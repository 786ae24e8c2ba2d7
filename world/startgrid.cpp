#include "world/startgrid.h"

#include "core/datafile.h"

StartGridObject::StartGridObject(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
}

int StartGridObject::Read(DataFile* stream, int version) {
  (void)version;
  flags = stream->ReadInt();
  columns = (uint8_t)stream->ReadByte();
  rows = (uint8_t)stream->ReadByte();
  curveRow = (uint8_t)stream->ReadByte();
  spare = (uint8_t)stream->ReadByte();
  heading = stream->ReadFloat();
  height = stream->ReadFloat();
  width = stream->ReadFloat();
  rowSpacing = stream->ReadFloat();
  stagger = stream->ReadFloat();
  if (flags & 2) {
    endX = stream->ReadInt();
    endY = stream->ReadInt();
    endHeading = stream->ReadFloat();
  } else {
    endX = endY = 0;
    endHeading = 0.0f;
  }
  return stream->overran ? 0 : 1;
}

void StartGridObject::GetPosition(FixedVector* position, float* outHeading) {
  *position = {x, y, 0};
  *outHeading = heading;
}
