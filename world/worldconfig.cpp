// The world's configuration and direction, and the object lists that
// depend on them: start-light parts, start and pit markers, speed-limit
// zones, pit-stop objects and the start grid, rebuilt on every change.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "graphics/objectmodel.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "vehicle/physicslist.h"
#include "vehicle/vehicleglobals.h"
#include "world/duplicator.h"
#include "world/layout.h"
#include "world/pathfollower.h"
#include "world/placedobject.h"
#include "world/speedlimitzone.h"
#include "world/startgrid.h"
#include "world/strip.h"
#include "world/trackobject.h"
#include "world/world.h"

// The request is first brought into 1..configCount; with no configurations that leaves 0, which is
// why config is tested again before each use of configs[config - 1]. The path, the start lights
// and the object lists then change together, so that nothing still describes the previous
// selection.
void World::SelectConfig(int configuration, int reverse) {
  if (configuration <= 0) configuration = 1;
  if (configuration > configCount) configuration = configCount;
  reverse = reverse ? 1 : 0;
  if (configuration == config && reverse == reversed) return;
  // The old path has to be turned back while config still names it. After the assignment below,
  // the same call would be about the newly chosen configuration.
  if (reversed) ReversePath();
  ResetStartLights();
  ClearStartLightParts();
  config = configuration;
  if (reverse && config >= 1 && (configs[config - 1].path.flags & PATH_REVERSIBLE)) ReversePath();
  // Passing 0 sets up only the objects that are not LOD meshes. The map squares follow the lists
  // here just as they do in the loader's states 11 and 12.
  RebuildObjectLists(0);
  BuildMapSquares();
  if (config >= 1 && config <= configCount) {
    if (pathInfoPath) LoadTrackPathInfo();
    if (currentPath) currentPath->Prepare();
  }
}

// Each pointer demands more of the path than the one before, and an early return leaves the rest
// null: currentPath needs a valid configuration, lightMapPath also nodes, timingPath also
// PATH_TIMING, pathInfoPath also PATH_CLOSED. A path with no nodes therefore sets currentPath
// alone.
void World::ConfigureCurrentPath() {
  currentPath = lightMapPath = timingPath = pathInfoPath = nullptr;
  if (config < 1 || config > configCount || !configs) return;
  TrackPath* path = &configs[config - 1].path;
  currentPath = path;
  if (path->nodeCount <= 0) return;
  lightMapPath = path;
  if (!(path->flags & PATH_TIMING)) return;
  timingPath = path;
  if (path->flags & PATH_CLOSED) {
    pathInfoPath = path;
  } else {
    // A course that does not close on itself is driven once.
    if (RaceLaps > 1) RaceLaps = 1;
    if (CurrentRaceSession) CurrentRaceSession->raceLengthCode = (uint8_t)RaceLaps;
  }
}

// The text lives in one static buffer, so the next call overwrites what an earlier one returned.
// The stored name may fill all 16 bytes without a terminator, hence the 17th.
const char* World::ConfigName() const {
  static char name[17];
  name[0] = 0;
  if (config >= 1 && config <= configCount && configs) {
    memcpy(name, configs[config - 1].name, 16);
    name[16] = 0;
  }
  return name;
}

// A layout with timing lines of its own replaces the track's count; the two are not added.
int World::CheckpointCount() const {
  int layoutLines = LayoutTimingLineCount();
  return layoutLines > 0 ? layoutLines : timingLineCount;
}

int World::IsRallycross() const { return timingPath && timingPath->roadFraction < 0.7f; }

// InitColours has to run before BuildObjectLists: it empties the lights' part lists, which
// CollectStartObject then fills from the first free entry.
void World::RebuildObjectLists(int all) {
  InitColours();
  CountTimingLines();
  SetupObjects(all);
  BuildObjectLists();
}

void World::InitColours() {
  for (StartLight& light : startLights) {
    SetStartLight((int)(&light - startLights), 0);
    for (Colour*& part : light.parts) part = nullptr;
  }
  textures.ComputePaletteColours();
}

void World::CountTimingLines() {
  timingLineCount = 0;
  for (int i = 0; i < objectCount; ++i) {
    if (!objects[i] || objects[i]->TypeId() != 9) continue;
    StripObject* strip = static_cast<StripObject*>(objects[i]);
    // Bit n of the mask stands for configuration n, so configuration 2 tests the value 4. The & 15
    // keeps the shift within 0..15.
    if (!((strip->timingConfigs >> (config & 15)) & 1)) continue;
    if (strip->timingLine > timingLineCount) timingLineCount = strip->timingLine;
  }
}

// Unlike SetupObjects this does not test for null, so the index must name an existing object.
void World::SetupObject(int index) { objects[index]->Setup(); }

void World::SetupObjects(int all) {
  for (int i = 0; i < objectCount; ++i)
    if (objects[i] && (all || !objects[i]->IsLodMesh())) objects[i]->Setup();
}

namespace {

// A template index outside the duplicator list counts as having no flag.
int HasPitFlag(const World* world, const PlacedObject* o) {
  if (o->templateIndex < 0 || o->templateIndex >= world->duplicatorCount) return 0;
  return world->duplicators[o->templateIndex].flagBytes[0] & 1;
}

}  // namespace

void World::BuildObjectLists() {
  int c = config >= 1 && config <= configCount ? config : 0;
  // The mask bit is 1 for forward and 2 for reversed; an object may carry both.
  int direction = 1 << (reversed ? 1 : 0);
  // The paths must be settled before the objects are walked: zones find their lane on currentPath,
  // and the surface bounds are later cut to lightMapPath.
  if (c) ConfigureCurrentPath();
  else currentPath = lightMapPath = timingPath = pathInfoPath = nullptr;
  // -1 means no start light seen yet, a value from 0 up is the template in use, and -2 means the
  // lights were given up for this build.
  startLightTemplate = -1;
  startLightPartCount = 0;
  speedLimitZoneCount = 0;
  gridMarkerCount = pitMarkerCount = 0;
  startGrid = nullptr;
  pitStopCount = 0;
  lowestSpeedLimit = 255;
  for (int i = 0; i < MARKER_SLOTS; ++i) gridMarkers[i] = pitMarkers[i] = nullptr;
  for (SpeedLimitZone*& zone : zones) zone = nullptr;
  for (PlacedObject*& stop : pitStops) stop = nullptr;

  // The bounds start from 0, so before the cut below they include the origin even when the
  // surfaces lie entirely to one side of it.
  Fixed minX = 0, maxX = 0, minY = 0, maxY = 0;
  PathFollower* follower = nullptr;
  for (int i = 0; i < objectCount; ++i) {
    TrackObject* o = objects[i];
    if (!o) continue;
    if (o->IsSurface()) {
      minX = std::min(minX, o->minX);
      maxX = std::max(maxX, o->maxX);
      minY = std::min(minY, o->minY);
      maxY = std::max(maxY, o->maxY);
    }
    // This test stands after the bounds, so surfaces of other configurations and directions still
    // widen them.
    if (!c || !((o->configMask >> c) & 1) || !(o->directionMask & direction)) continue;
    int type = o->TypeId();
    if (type == 4) {
      CollectStartObject(static_cast<PlacedObject*>(o));
    } else if (type == 7 && speedLimitZoneCount < SPEED_ZONE_LIMIT) {
      // The zones are kept longest first. With half lengths 50 and 30 in the list, one of 40 goes
      // in at place 1 and the 30 moves to place 2.
      SpeedLimitZone* zone = static_cast<SpeedLimitZone*>(o);
      int at = 0;
      while (at < speedLimitZoneCount && zones[at]->halfLength > zone->halfLength) ++at;
      for (int k = speedLimitZoneCount; k > at; --k) zones[k] = zones[k - 1];
      zones[at] = zone;
      ++speedLimitZoneCount;
      if (zone->speedLimit < lowestSpeedLimit) lowestSpeedLimit = zone->speedLimit;
      if (currentPath && (zone->flags & 1)) {
        if (!follower) follower = new PathFollower;
        int node = follower->Locate(zone->reference, 1);
        // The node indexes the path the follower located on, which is this
        // world's only while this world is the current one.
        if (node < 0 || follower->path != currentPath) {
          zone->flags &= ~2;
        } else {
          // Flag 2 says that states and lane below are filled in; a zone that found no node has it
          // cleared, so values from an earlier configuration do not count.
          zone->flags |= 2;
          memcpy(zone->states, follower->states[0], sizeof zone->states);
          const PathNode& n = follower->path->nodes[node];
          float dx = (float)FixedSub(zone->reference.x, n.position.x) / 65536.0f;
          float dy = (float)FixedSub(zone->reference.y, n.position.y) / 65536.0f;
          // The offset is projected on the path's right-hand normal (direction[1], -direction[0]):
          // heading (0, 1), a point 3 m further along x gives +3.
          float lateral = dx * n.direction[1] - dy * n.direction[0];
          float width = n.rightLimit - n.leftLimit;
          // Equal limits have no width to divide: the first lane.
          int lane = width > 0.0f ? (int)(8.0f * (lateral - n.leftLimit) / width) : 0;
          // Eight lanes share the width. With limits -8 and 8, a lateral of 2 gives 8 * 10 / 16 =
          // lane 5, while 8 gives 8 and is held to 7.
          zone->lane = lane < 0 ? 0 : lane > 7 ? 7 : lane;
        }
      }
    } else if (type == 15 && !startGrid) {
      startGrid = static_cast<StartGridObject*>(o);
    }
  }
  delete follower;

  // The pit-stop objects: placed objects of the configuration and direction
  // whose template carries the pit flag and that stand in a zone.
  if (c && speedLimitZoneCount > 0) {
    // This needs a pass of its own: a pit object may stand in the list before the zone that holds
    // it.
    for (int i = 0; i < objectCount && pitStopCount < PIT_STOP_LIMIT; ++i) {
      TrackObject* o = objects[i];
      if (!o || o->TypeId() != 4 || !((o->configMask >> c) & 1) || !(o->directionMask & direction)) continue;
      PlacedObject* placed = static_cast<PlacedObject*>(o);
      if (!HasPitFlag(this, placed)) continue;
      int inside = 0;
      for (int z = 0; z < speedLimitZoneCount && !inside; ++z) inside = zones[z]->Holds(placed->x, placed->y);
      if (inside) pitStops[pitStopCount++] = placed;
    }
  }

  // The zones' common circle.
  zoneCentreX = zoneCentreY = 0;
  zoneRadiusSquared = 0.0f;
  if (speedLimitZoneCount > 0) {
    for (int z = 0; z < speedLimitZoneCount; ++z) {
      // Each place is divided before it is added, so the sum stays within fixed-point range: two
      // zones at 20000 m would otherwise add up to 40000 m, past the 32768 m limit.
      zoneCentreX += zones[z]->x / speedLimitZoneCount;
      zoneCentreY += zones[z]->y / speedLimitZoneCount;
    }
    for (int z = 0; z < speedLimitZoneCount; ++z) {
      const SpeedLimitZone* zone = zones[z];
      float dx = (float)FixedSub(zone->x, zoneCentreX) / 65536.0f;
      float dy = (float)FixedSub(zone->y, zoneCentreY) / 65536.0f;
      // The zone's half diagonal plus its distance from the centre covers it at any heading. Half
      // sizes 40 and 30 at 50 m give 50 + 50 = 100, stored as 10000.
      float reach = sqrtf(zone->halfLength * zone->halfLength + zone->halfWidth * zone->halfWidth) +
                    sqrtf(dx * dx + dy * dy);
      if (reach * reach > zoneRadiusSquared) zoneRadiusSquared = reach * reach;
    }
  }

  // The surfaces, cut down to 20 m beyond the path's outer limits.
  if (c && lightMapPath) {
    Fixed pathMinX = 0, pathMaxX = 0, pathMinY = 0, pathMaxY = 0;
    int first = 1;
    for (int i = 0; i < lightMapPath->nodeCount; ++i) {
      const PathNode& n = lightMapPath->nodes[i];
      for (float offset : {n.leftLimit - 20.0f, n.rightLimit + 20.0f}) {
        Fixed px = FixedAdd(n.position.x, RoundToInt((double)offset * n.direction[1] * 65536.0));
        Fixed py = FixedSub(n.position.y, RoundToInt((double)offset * n.direction[0] * 65536.0));
        // The first point is taken whatever its value; starting from 0 would stretch the box to
        // the origin.
        if (first || px < pathMinX) pathMinX = px;
        if (first || px > pathMaxX) pathMaxX = px;
        if (first || py < pathMinY) pathMinY = py;
        if (first || py > pathMaxY) pathMaxY = py;
        first = 0;
      }
    }
    // The two boxes are intersected, so the path can only shrink the surfaces' bounds.
    minX = std::max(minX, pathMinX);
    maxX = std::min(maxX, pathMaxX);
    minY = std::max(minY, pathMinY);
    maxY = std::min(maxY, pathMaxY);
  }

  gridOriginX = minX;
  gridOriginY = minY;
  // The difference of two fixed-point places can exceed 32 bits, hence the 64-bit arithmetic.
  int64_t width = ((int64_t)maxX - minX) / GRID_SIZE, height = ((int64_t)maxY - minY) / GRID_SIZE;
  // A cell is at least 10 m (655360 / 65536) each way, which also covers a width that is zero or
  // negative because the two boxes did not meet.
  cellWidth = (Fixed)(width < 655360 ? 655360 : width);
  cellHeight = (Fixed)(height < 655360 ? 655360 : height);
  gridEndX = (Fixed)(gridOriginX + (int64_t)cellWidth * GRID_SIZE);
  gridEndY = (Fixed)(gridOriginY + (int64_t)cellHeight * GRID_SIZE);

  // The three red lights share the colours of the first; only the green one, at index 3, keeps its
  // own.
  startLights[1].off = startLights[2].off = startLights[0].off;
  startLights[1].on = startLights[2].on = startLights[0].on;
  RefreshStartLights();
}

void World::CollectStartObject(PlacedObject* o) {
  uint32_t f = o->flags;
  int t = o->templateIndex;
  if ((f & PLACED_START_LIGHT) && t >= 0) {
    if (startLightTemplate == -2) return;
    // A second template or one part too many gives up the start lights until the next build. Parts
    // already stored stay in the list.
    if ((startLightTemplate >= 0 && startLightTemplate != t) || startLightPartCount >= START_LIGHT_PARTS) {
      startLightTemplate = -2;
      return;
    }
    if (startLightTemplate == -1) {
      startLightTemplate = t;
      const Duplicator* d = t < duplicatorCount ? &duplicators[t] : nullptr;
      if (d && d->kind == DUPLICATOR_MODEL && d->model) {
        static const char* const names[4] = {"l_red1", "l_red2", "l_red3", "l_green"};
        StrideArray& slots = d->model->colourSlots;
        // All parts come from one template, so its colours are searched only when the first part
        // arrives. A model without slots gives a total of 0.
        int total = slots.slots ? slots.rows * slots.columns : 0;
        for (int k = 0; k < total; ++k) {
          ColourSlot* slot = &slots.slots[k];
          char name[11];
          memcpy(name, slot->name, 10);
          name[10] = 0;
          for (int light = 0; light < 4; ++light) {
            if (strcasecmp(name, names[light]) != 0) continue;
            Colour** parts = startLights[light].parts;
            int used = 0;
            while (used < 4 && parts[used]) ++used;
            // Four colours a light; further ones are left as they are.
            if (used == 4) break;
            // The first slot found for a light supplies its unlit colour. A red of 200 would look
            // lit and is darkened to (50, 20, 20) in the model first; one of 80 is kept.
            if (used == 0) {
              if (light == 0 && slot->colour.r > 96) SetColour(&slot->colour, 50, 20, 20);
              if (light == 3 && slot->colour.g > 96) SetColour(&slot->colour, 20, 50, 20);
              startLights[light].off = slot->colour;
            }
            // The pointer leads into the template's own model, so it must be cleared before or
            // together with the duplicators.
            parts[used] = &slot->colour;
          }
        }
      }
    }
    startLightParts[startLightPartCount++] = o;
    return;
  }
  if ((f & PLACED_MARKER) && o->markerIndex >= 1 && o->markerIndex <= MARKER_SLOTS) {
    PlacedObject** slots = (f & PLACED_PIT_MARKER) ? pitMarkers : gridMarkers;
    int& count = (f & PLACED_PIT_MARKER) ? pitMarkerCount : gridMarkerCount;
    // The first marker with a given number keeps the slot, so the count equals the slots filled.
    if (slots[o->markerIndex - 1]) return;
    slots[o->markerIndex - 1] = o;
    ++count;
  }
}

// Without a current physics list only the movable objects themselves are rebuilt.
void World::RebuildMovableObjects() {
  ClearMovableObjects();
  if (CurrentPhysicsList) PhysicsList::Clear(CurrentPhysicsList);
  BuildMovableObjects();
  if (CurrentPhysicsList) PhysicsList::FillFromRace(CurrentPhysicsList);
}
