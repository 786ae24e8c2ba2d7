#include "world/decoration.h"

#include "core/datafile.h"
#include "world/world.h"

DecorationObject::DecorationObject(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
}

int DecorationObject::Read(DataFile* stream, int version) {
  (void)version;
  spareValue = stream->ReadInt();
  heading = stream->ReadFloat();
  height = stream->ReadFloat();
  return stream->overran ? 0 : 1;
}

void DecorationObject::GetPosition(FixedVector* position, float* outHeading) {
  *position = {x, y, 0};
  *outHeading = heading;
}

void DecorationObject::SetPosition(Fixed newX, Fixed newY, float newHeading) {
  x = newX;
  y = newY;
  heading = newHeading;
}

DecorationRow::DecorationRow(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
}

int DecorationRow::Read(DataFile* stream, int version) {
  (void)version;
  spareValue = stream->ReadInt();
  poseKind = stream->ReadInt();
  heading = stream->ReadFloat();
  length = stream->ReadFloat();
  startHeight = stream->ReadFloat();
  endHeight = stream->ReadFloat();
  startLevel = stream->ReadFloat();
  endLevel = stream->ReadFloat();
  return stream->overran ? 0 : 1;
}

void DecorationRow::GetPosition(FixedVector* position, float* outHeading) {
  *position = {x, y, 0};
  *outHeading = heading;
}

void DecorationRow::SetPosition(Fixed newX, Fixed newY, float newHeading) {
  x = newX;
  y = newY;
  heading = newHeading;
}

// The decoration figures are placed with the driver figures' models; until
// those are drawn on the track there is nothing to place or release.
void World::PlaceDecorations() {}
void World::ReleaseDecorations() {}
