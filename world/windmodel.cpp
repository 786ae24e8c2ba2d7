#include "world/windmodel.h"

#include "core/datafile.h"

WindModelObject::WindModelObject(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
}

int WindModelObject::Read(DataFile* stream, int version) {
  (void)version;
  height = stream->ReadFloat();
  spareValue = stream->ReadInt();
  templateIndex = stream->ReadInt();
  return stream->overran ? 0 : 1;
}
