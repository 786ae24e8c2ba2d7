// Where cars start and where the pit places are: the layout's start, the
// start grid, or the start and pit markers; and which speed-limit zone a
// point lies in.
#include "core/detmath.h"
#include "vehicle/car.h"
#include "world/layout.h"
#include "world/pathfollower.h"
#include "world/placedobject.h"
#include "world/speedlimitzone.h"
#include "world/startgrid.h"
#include "world/world.h"

// Nonzero lets GetStartPosition give the layout's start to a slot other than 0.
int PlacingNewCar = 0;

// A grid with no rows or no columns gives 0; without a grid the answer is at least 1.
int World::StartPositionCount() const {
  if (startGrid) {
    int n = startGrid->columns * startGrid->rows;
    return n < MAX_START_POSITIONS ? n : MAX_START_POSITIONS;
  }
  return gridMarkerCount < 1 ? 1 : gridMarkerCount > MAX_START_POSITIONS ? MAX_START_POSITIONS : gridMarkerCount;
}

void World::GetStartPosition(FixedVector* position, float* heading, int slot, int unused, int skipLayout,
                             FixedVector* second, float* secondHeading) {
  FixedVector layoutPosition;
  float layoutHeading;
  if (!skipLayout && LayoutStartPosition(&layoutPosition, &layoutHeading)) {
    if (slot == 0 || PlacingNewCar) {
      *position = layoutPosition;
      *heading = layoutHeading;
      if (second) {
        float h;
        // With skipLayout set, this call goes straight to the grid or the markers and does not
        // recurse again.
        GetStartPosition(second, secondHeading ? secondHeading : &h, slot, unused, 1, nullptr);
      }
    } else {
      // GetPitPosition falls back to this method with skipLayout set, so the two cannot call each
      // other endlessly.
      GetPitPosition(position, heading, slot, nullptr);
      if (second) {
        *second = *position;
        if (secondHeading) *secondHeading = *heading;
      }
    }
    return;
  }
  *position = {0, 0, 0};
  *heading = 0.0f;
  if (startGrid) {
    // A slot outside the grid keeps the zero position and heading set above.
    if (slot >= 0 && slot < startGrid->columns * startGrid->rows) startGrid->SlotPosition(slot, position, heading);
    return;
  }
  if (slot >= 0 && slot < MARKER_SLOTS && gridMarkers[slot]) gridMarkers[slot]->GetPosition(position, heading);
}

void World::GetPitPosition(FixedVector* position, float* heading, int slot, Car* car) {
  PlacedObject* marker = slot >= 0 && slot < MARKER_SLOTS ? pitMarkers[slot] : nullptr;
  if (!marker) {
    GetStartPosition(position, heading, slot, 0, 1, nullptr);
    if (car && timingPath) {
      car->follower.Reset();
      PathFollower::IsLost(&car->follower, *position);
    }
    return;
  }
  marker->GetPosition(position, heading);
  if (!car || !timingPath) return;
  car->follower.Reset();
  // Called for its effect on the follower: the return value is dropped and the node is read next.
  PathFollower::IsLost(&car->follower, *position);
  int node = car->follower.node;
  if (node < 0 || (marker->flags & PLACED_OWN_HEADING)) return;
  const PathNode& n = car->follower.path->nodes[node];
  float h = (float)DetAtan2(-n.direction[0], n.direction[1]);
  float dx = (float)FixedSub(position->x, n.position.x) / 65536.0f;
  float dy = (float)FixedSub(position->y, n.position.y) / 65536.0f;
  // Positive on the right of the path: for a path along +y it equals dx. A larger heading turns
  // left, so a marker 5 m to the right gets h + 30 degrees and faces back toward the path.
  float lateral = dx * n.direction[1] - dy * n.direction[0];
  const float turn = 0.5235988f;   // 30 degrees toward the path
  *heading = lateral > 0.0f ? h + turn : h - turn;
}

SpeedLimitZone* World::FindSpeedLimitZone(Fixed x, Fixed y) const {
  if (speedLimitZoneCount <= 0) return nullptr;
  float dx = (float)FixedSub(x, zoneCentreX) / 65536.0f;
  float dy = (float)FixedSub(y, zoneCentreY) / 65536.0f;
  // This circle spares the loop for points far from the zones, so it has to enclose all of them.
  // Where zones overlap, the first in the list wins.
  if (!(dx * dx + dy * dy < zoneRadiusSquared)) return nullptr;
  for (int i = 0; i < speedLimitZoneCount; ++i)
    if (zones[i]->Holds(x, y)) return zones[i];
  return nullptr;
}
