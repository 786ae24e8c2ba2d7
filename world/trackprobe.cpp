/*
 * Finds what a probe segment hits by testing only the objects listed in the map square under its
 * end point. Both lists share one ProbeRay, so the greatest fraction, the hit farthest back from
 * the point, survives the two loops.
 */
#include "world/trackprobe.h"

#include "vehicle/physicsobject.h"
#include "world/trackobject.h"
#include "world/world.h"

int ProbeTrackObjects(const FixedVector& point, const FixedVector& ray, ProbeRay* probe) {
  probe->Clear();
  probe->origin = point;
  probe->ray = ray;
  World* world = CurrentWorld;
  if (!world || !world->squareLists || world->cellWidth <= 0 || world->cellHeight <= 0) return 0;
  int64_t column = ((int64_t)point.x - world->gridOriginX) / world->cellWidth;
  int64_t row = ((int64_t)point.y - world->gridOriginY) / world->cellHeight;
  // Division rounds towards zero, so a point half a cell before the origin would give column 0;
  // comparing with the origin itself rejects it.
  if (point.x < world->gridOriginX || point.y < world->gridOriginY || column > GRID_SIZE - 1 || row > GRID_SIZE - 1)
    return 0;
  const MapSquare& square = world->squares[column + GRID_SIZE * row];
  auto test = [&](TrackObject* o) {
    if (point.x > o->minX && point.x < o->maxX && point.y > o->minY && point.y < o->maxY)
      o->Probe(point, ray, probe, nullptr, nullptr, nullptr);
  };
  for (int i = 0; i < square.surfaceCount; ++i) test(square.surfaces[i]);
  for (int i = 0; i < square.probeCount; ++i) test(square.probes[i]);
  return probe->hitFraction != 0;
}

Fixed TrackObjectHeightBelow(Fixed x, Fixed y, Fixed z, int mode) {
  if (!CurrentWorld) return 0;
  ProbeRay probe;
  // The point is the lower end and the ray points down, so the highest surface wins. For z = 10 m
  // the segment covers 8 to 12 m, and fraction 0.5 lies at 10 m.
  FixedVector point = mode == 0 ? FixedVector{x, y, FixedSub(z, 2 * FIXED_ONE)} : FixedVector{x, y, 0};
  FixedVector ray = mode == 0 ? FixedVector{0, 0, -4 * FIXED_ONE} : FixedVector{0, 0, -50 * FIXED_ONE};
  if (!ProbeTrackObjects(point, ray, &probe)) return 0;
  return probe.hitPoint.z;
}
