/*
 * Turns a point into a track height: the point picks one map square of CurrentWorld, the objects
 * listed there are probed into one shared ProbeRay, and the height is read from its hit point.
 */
#include "race/trackprobes.h"

#include "vehicle/physicsobject.h"
#include "world/trackobject.h"
#include "world/world.h"

int ProbeTrackObjects(const FixedVector& P, const FixedVector& D, ProbeRay* result) {
  result->hitFraction = 0;
  result->timingLine = 0;
  World* world = CurrentWorld;
  if (!world) return 0;
  if (P.x < world->gridOriginX || P.y < world->gridOriginY || P.x >= world->gridEndX || P.y >= world->gridEndY)
    return 0;
  // Widened before subtracting, as far-apart coordinates can differ by more than 32 bits hold:
  // 20000 m less -20000 m is 2621440000 units.
  int column = (int)(((int64_t)P.x - world->gridOriginX) / world->cellWidth);
  int row = (int)(((int64_t)P.y - world->gridOriginY) / world->cellHeight);
  if (column < 0 || column >= GRID_SIZE || row < 0 || row >= GRID_SIZE) return 0;
  const MapSquare& square = world->squares[column + GRID_SIZE * row];
  for (int i = 0; i < square.surfaceCount; ++i) {
    TrackObject* object = square.surfaces[i];
    if (!object) continue;
    if (!(object->minX < P.x && P.x < object->maxX && object->minY < P.y && P.y < object->maxY)) continue;
    object->Probe(P, D, result, 0, 0, 0);
  }
  return result->hitFraction != 0;
}

Fixed TrackObjectHeightBelow(Fixed x, Fixed y, Fixed z, int mode) {
  if (!CurrentWorld) return 0;
  ProbeRay probe = {};
  FixedVector P, D;
  if (mode == 0) {
    // With z at 10 m, P lies at 8 m and P - D at 12 m, so a surface slightly above z is found too.
    P = {x, y, FixedSub(z, 2 * 65536)};
    D = {0, 0, -4 * 65536};
  } else {
    P = {x, y, 0};
    D = {0, 0, -50 * 65536};
  }
  // A miss reads the same as a track at height 0.
  if (!ProbeTrackObjects(P, D, &probe)) return 0;
  return probe.hitPoint.z;
}
