/*
 * Turns a start slot number into a position and a heading. Read takes the grid's shape from the
 * stream, Setup derives the forward vector and a pair of cubics from it, and SlotPosition relies
 * on both, so Setup must follow Read or a change of shape. Slots run backward from the object's
 * own place, straight at first and then, with flag bit 1, along the curve.
 */
#include "world/startgrid.h"

#include <cmath>

#include "core/datafile.h"
#include "core/detmath.h"
#include "world/worldfloats.h"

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
  if (!WorldAngle(heading) || !WorldAngle(endHeading)) return 0;
  for (float v : {height, width, rowSpacing, stagger})
    if (!WorldReach(v)) return 0;
  return stream->overran ? 0 : 1;
}

void StartGridObject::GetPosition(FixedVector* position, float* outHeading) {
  *position = {x, y, 0};
  *outHeading = heading;
}

void StartGridObject::Setup() {
  minX = maxX = x;
  minY = maxY = y;
  radius = 0;
  centre = {x, y, 0};
  forward[0] = RoundToInt(-DetSin(heading) * 65536.0);
  forward[1] = RoundToInt(DetCos(heading) * 65536.0);
  forward[2] = 0;
  Fixed ex, ey;
  float eh;
  if (flags & 2) {
    // forward is already Fixed, so metres times it is Fixed too: curveRow 4 at 16 m puts the curve
    // start 64 m behind the grid's place.
    float back = (float)curveRow * rowSpacing;
    curveStartX = FixedSub(x, RoundToInt((double)back * forward[0]));
    curveStartY = FixedSub(y, RoundToInt((double)back * forward[1]));
    ex = endX;
    ey = endY;
    eh = endHeading;
  } else {
    float back = (float)rows * rowSpacing;
    ex = FixedSub(x, RoundToInt((double)back * forward[0]));
    ey = FixedSub(y, RoundToInt((double)back * forward[1]));
    eh = heading;
    curveStartX = x;
    curveStartY = y;
  }
  Fixed length = IntLength2(FixedSub(curveStartX, ex), FixedSub(curveStartY, ey));
  curveLength = length;
  double endForwardX = -DetSin(eh), endForwardY = DetCos(eh);
  double forwardX = -DetSin(heading), forwardY = DetCos(heading);
  // The end directions are scaled by the chord length because the slopes are per unit of s, which
  // spans the whole curve.
  curveX.SetHermite(ex, curveStartX, RoundToInt(endForwardX * length), RoundToInt(forwardX * length));
  curveY.SetHermite(ey, curveStartY, RoundToInt(endForwardY * length), RoundToInt(forwardY * length));
}

namespace {

// The cubic and its slope at s (Fixed 0..1), in 64-bit steps.
Fixed CubicAt(const IntCubic& c, Fixed s) {
  int64_t v = ((int64_t)c.a * s) >> 16;
  v = ((v + c.b) * s) >> 16;
  v = ((v + c.c) * s) >> 16;
  return (Fixed)(v + c.d);
}

int64_t CubicSlopeAt(const IntCubic& c, Fixed s) {
  int64_t v = ((int64_t)3 * c.a * s) >> 16;
  v = ((v + (int64_t)2 * c.b) * s) >> 16;
  return v + c.c;
}

}  // namespace

void StartGridObject::SlotPosition(int n, FixedVector* position, float* outHeading) const {
  // A file may give zero columns, which would divide by zero below.
  int count = columns > 0 ? columns : 1;
  Fixed z = RoundToInt((double)height * 65536.0);
  // With 2 columns, slot 5 is row 2, column 1; at the default 16 m spacing and 8 m stagger it
  // stands 2 x 16 + 8 = 40 m back.
  int r = n / count, c = n % count;
  float offset = 0.0f;
  if (count > 1) {
    float q = (float)c / (float)(count - 1);
    offset = (flags & 1) ? (0.5f - q) * width : (q - 0.5f) * width;
  }
  Fixed length = curveLength;
  // A curve of no length has nowhere to put a car: the straight part's rule.
  if (!(flags & 2) || r < curveRow || length <= 0) {
    float back = -((float)r * rowSpacing + (float)c * stagger);
    double right[2] = {DetCos(heading), DetSin(heading)};
    position->x = FixedAdd(x, RoundToInt((double)back * forward[0] + (double)offset * right[0] * 65536.0));
    position->y = FixedAdd(y, RoundToInt((double)back * forward[1] + (double)offset * right[1] * 65536.0));
    position->z = z;
    *outHeading = heading;
    return;
  }
  float d = (float)(r - curveRow) * rowSpacing + (float)c * stagger;
  float metres = (float)length / 65536.0f;
  // s falls from 1 at the curve start as d grows: 16 m back on a 64 m chord gives 0.75. A d beyond
  // the chord makes s negative, and the cubic then carries on past the end point.
  Fixed s = RoundToInt((double)((metres - d) / metres) * 65536.0);
  double dx = (double)CubicSlopeAt(curveX, s), dy = (double)CubicSlopeAt(curveY, s);
  // The curve runs forward from the end point, so its slope points the way the car faces; heading
  // h faces (-sin h, cos h), hence the negated dx.
  float h = (float)DetAtan2(-dx, dy);
  position->x = FixedAdd(CubicAt(curveX, s), RoundToInt((double)offset * DetCos(h) * 65536.0));
  position->y = FixedAdd(CubicAt(curveY, s), RoundToInt((double)offset * DetSin(h) * 65536.0));
  position->z = z;
  *outHeading = h;
}
