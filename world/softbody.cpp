#include "world/softbody.h"

#include "core/datafile.h"

SoftBodyObject::SoftBodyObject(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
}

int SoftBodyObject::Read(DataFile* stream, int version) {
  (void)version;
  options = stream->ReadInt();
  top = stream->ReadFloat();
  width = stream->ReadFloat();
  if (!(width > 1.2f)) width = 1.2f;
  height = stream->ReadFloat();
  if (!(height > 0.6f)) height = 0.6f;
  texture = (uint16_t)stream->ReadWord();
  stream->ReadWord();
  return stream->overran ? 0 : 1;
}
