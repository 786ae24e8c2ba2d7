#include "world/layout.h"

#include "world/placedobject.h"
#include "world/world.h"

LayoutMarkerSet LayoutMarkers = {};

LayoutStatus LayoutState;

int LayoutHasStart() {
  World* world = CurrentWorld;
  if (!world) return 0;
  for (int i = world->objectCount - world->layoutObjectCount; i < world->objectCount; ++i) {
    if (i < 0 || !world->objects[i] || world->objects[i]->TypeId() != 4) continue;
    if (static_cast<PlacedObject*>(world->objects[i])->flags & PLACED_MARKER) return 1;
  }
  return 0;
}

int LayoutStartPosition(FixedVector* position, float* heading) {
  World* world = CurrentWorld;
  if (!world) return 0;
  for (int i = world->objectCount - world->layoutObjectCount; i < world->objectCount; ++i) {
    if (i < 0 || !world->objects[i] || world->objects[i]->TypeId() != 4) continue;
    PlacedObject* o = static_cast<PlacedObject*>(world->objects[i]);
    if (!(o->flags & PLACED_MARKER)) continue;
    o->GetPosition(position, heading);
    return 1;
  }
  return 0;
}

int LayoutTimingLineCount() { return LayoutState.timingLineCount; }
