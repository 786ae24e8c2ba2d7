// What the race asks of the world at run time: the path that times laps,
// the speed-limit zone at a point.
#include "world/layout.h"
#include "world/speedlimitzone.h"
#include "world/world.h"

TrackPath* World::TimingPath() {
  if (config < 1 || config > configCount || !configs) return nullptr;
  TrackPath* path = &configs[config - 1].path;
  if (path->nodeCount <= 0 || !path->nodes || !(path->flags & PATH_TIMING)) return nullptr;
  return path;
}

int World::CheckpointCount() const { return LayoutMarkers.markerCount > 0 ? LayoutMarkers.markerCount : timingLineCount; }

SpeedLimitZone* World::FindSpeedLimitZone(Fixed px, Fixed py) const {
  if (speedLimitZoneCount <= 0 || !objects) return nullptr;
  for (int i = 0; i < objectCount; ++i) {
    TrackObject* object = objects[i];
    if (!object || object->TypeId() != 7) continue;
    SpeedLimitZone* zone = static_cast<SpeedLimitZone*>(object);
    // The zone is a rectangle turned by its heading: across is its x axis
    // (cos, sin), along its y axis (-sin, cos).
    float dx = (float)FixedSub(px, zone->x) * (1.0f / 65536.0f);
    float dy = (float)FixedSub(py, zone->y) * (1.0f / 65536.0f);
    float across = dx * zone->cosine + dy * zone->sine;
    float along = -dx * zone->sine + dy * zone->cosine;
    if (across >= -zone->halfWidth && across <= zone->halfWidth && along >= -zone->halfLength &&
        along <= zone->halfLength)
      return zone;
  }
  return nullptr;
}
