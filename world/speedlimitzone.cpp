/*
 * Answers whether a plan position falls inside a rotated rectangle read from a data file. Read
 * fills the fields and Setup then turns the heading into the sine and cosine that Holds uses, so
 * Setup has to run again after the heading changes.
 */
#include "world/speedlimitzone.h"

#include <cmath>

#include "core/datafile.h"
#include "core/detmath.h"
#include "world/worldfloats.h"

SpeedLimitZone::SpeedLimitZone(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
}

int SpeedLimitZone::Read(DataFile* stream, int version) {
  (void)version;
  flags = stream->ReadInt();
  speedLimit = (uint8_t)stream->ReadByte();
  for (uint8_t& b : bytes) b = (uint8_t)stream->ReadByte();
  heading = stream->ReadFloat();
  value = stream->ReadFloat();
  halfWidth = stream->ReadFloat();
  halfLength = stream->ReadFloat();
  if (flags & 1) {
    reference.x = stream->ReadInt();
    reference.y = stream->ReadInt();
    reference.z = stream->ReadInt();
    referenceValue = stream->ReadFloat();
  }
  if (!WorldAngle(heading) || !WorldReach(halfWidth) || !WorldReach(halfLength)) return 0;
  return stream->overran ? 0 : 1;
}

void SpeedLimitZone::Setup() {
  minX = maxX = x;
  minY = maxY = y;
  radius = 0;
  centre = {x, y, 0};
  sine = (float)DetSin(heading);
  cosine = (float)DetCos(heading);
  radiusSquared = halfWidth * halfWidth + halfLength * halfLength;
}

int SpeedLimitZone::Holds(Fixed px, Fixed py) const {
  float dx = (float)FixedSub(px, x) / 65536.0f;
  float dy = (float)FixedSub(py, y) / 65536.0f;
  // u runs along (cos, sin) and w along (-sin, cos): with heading 0, u is dx and w is dy. The
  // strict comparisons leave out points on the edge.
  float u = dy * sine + dx * cosine;
  float w = dy * cosine - dx * sine;
  return std::fabs(u) < halfWidth && std::fabs(w) < halfLength;
}
