/*
 * Holds the pointer to the world in use, steps its loader, and fills two structures over the same
 * 16 x 16 cells. BuildMapSquares lists the surface and probe objects of each cell;
 * BuildMovableObjects gives placed objects their bodies and links them into the cells through
 * GridInsert, with entries from one pool. Both read the object array, the grid's origin and cell
 * size and the selected configuration, so these must be set first and a change to them calls for a
 * rebuild. The remaining methods give up graphics and run-time pointers.
 */
#include "world/world.h"
#include "world/worldrefusal.h"

#include <cmath>

#include "core/app.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "state/gamehooks.h"
#include "vehicle/physicsobject.h"
#include "world/duplicator.h"
#include "world/placedobject.h"
#include "world/strip.h"
#include "world/trackobject.h"
#include "world/simulationhooks.h"
#include "world/tracktextures.h"
#include "world/windmodel.h"

World* CurrentWorld = nullptr;

bool StepWorldLoader() {
  if (!CurrentWorld || !CurrentWorld->LoaderBusy()) return false;
  CurrentWorld->LoadStep();
  DropRefusedWorld();
  // CurrentWorld is read again because DropRefusedWorld may just have set it to null.
  return CurrentWorld && CurrentWorld->LoaderBusy();
}

void (*AfterWorldRefused)() = nullptr;

void DropRefusedWorld() {
  // The refused world (released: it holds nothing) is freed only at the
  // next refusal: the frame that dropped it may still draw its status text
  // (the screens' buttons point at it).
  static World* dropped = nullptr;
  World* world = CurrentWorld;
  if (!world || !world->refused) return;
  // Cleared before the callback, which therefore sees no current world. If world A is refused and
  // later B, A is kept at the first refusal and deleted at the second, when B takes its place.
  CurrentWorld = nullptr;
  delete dropped;
  dropped = world;
  if (AfterWorldRefused) AfterWorldRefused();
}

uint32_t WorldRandom = 0;

namespace {

// The current world's textures go with the device on a display-mode change.
void PreloadWorldAgain() {
  if (CurrentWorld) CurrentWorld->BeginPreload();
}

float WorldFarPlane() { return CurrentWorld ? CurrentWorld->viewRange + 64.0f : 8192.0f; }

}  // namespace

// The hooks are plain functions that look up CurrentWorld when called, so they stay valid when the
// world changes or is null.
void InstallSimulationHooks() {
  InstallGameStateHooks();
  InstallTrackTextureHooks();
  // The engine asks the world through these.
  AfterDisplayModeChange = PreloadWorldAgain;
  SceneFarPlane = WorldFarPlane;
}

World::World() {
  for (int i = 0; i < 4; ++i) {
    startLights[i].on = i < 3 ? Colour{255, 30, 30, COLOUR_UNLIT} : Colour{30, 255, 30, COLOUR_UNLIT};
    startLights[i].off = {0, 0, 0, 0};
  }
}

World::~World() {
  Release();
  FreeMapSquares();
  textures.Free();
  // Cleared only if it points here: deleting an earlier, dropped world must leave a newer current
  // one in place.
  if (CurrentWorld == this) CurrentWorld = nullptr;
}

void World::FreeMapSquares() {
  delete[] squareLists;
  squareLists = nullptr;
  // The squares point into squareLists, so their counts and pointers are reset along with it.
  for (MapSquare& square : squares) square = {};
}

int World::GridCellRange(int* firstColumn, int* lastColumn, int* firstRow, int* lastRow, Fixed x, Fixed y,
                         Fixed radius) const {
  if (cellWidth <= 0 || cellHeight <= 0) return 0;
  // Worked in 64 bits, as position plus radius can exceed a Fixed. With the origin at 0 and cells
  // 10 m wide, x = 25 m and a radius of 7 m span 18 to 32 m, columns 1 to 3.
  int64_t c0 = ((int64_t)x - radius - gridOriginX) / cellWidth;
  int64_t c1 = ((int64_t)x + radius - gridOriginX) / cellWidth;
  int64_t r0 = ((int64_t)y - radius - gridOriginY) / cellHeight;
  int64_t r1 = ((int64_t)y + radius - gridOriginY) / cellHeight;
  // Tested before clamping, which would otherwise pull a circle far outside onto the edge cells.
  if (c0 > GRID_SIZE - 1 || r0 > GRID_SIZE - 1 || c1 < 0 || r1 < 0) return 0;
  auto clamp = [](int64_t v) { return (int)(v < 0 ? 0 : v > GRID_SIZE - 1 ? GRID_SIZE - 1 : v); };
  *firstColumn = clamp(c0);
  *lastColumn = clamp(c1);
  *firstRow = clamp(r0);
  *lastRow = clamp(r1);
  return 1;
}

// An object without a body, or a world without a pool, is skipped silently.
void World::GridInsert(PlacedObject* object) {
  PhysicsObject* body = object->body;
  if (!body || !pool) return;
  int c0, c1, r0, r1;
  if (!GridCellRange(&c0, &c1, &r0, &r1, body->position.x, body->position.y, MetresToFixed(body->boundingRadius)))
    return;
  for (int row = r0; row <= r1; ++row) {
    for (int column = c0; column <= c1; ++column) {
      // A free entry from the cursor on; the pool is sized for every
      // movable object's widest reach, so one is always there.
      GridEntry* entry = nullptr;
      for (int tried = 0; tried < poolSize && !entry; ++tried) {
        GridEntry* candidate = &pool[poolCursor];
        // The search resumes behind the last entry handed out, so while a new pool is first filled
        // each search ends at its first try.
        poolCursor = (poolCursor + 1) % poolSize;
        if (!candidate->object) entry = candidate;
      }
      if (!entry) return;
      entry->object = object;
      entry->next = cells[column + GRID_SIZE * row];
      cells[column + GRID_SIZE * row] = entry;
    }
  }
}

void World::GridRemove(PlacedObject* object) {
  PhysicsObject* body = object->body;
  if (!body) return;
  int c0, c1, r0, r1;
  if (!GridCellRange(&c0, &c1, &r0, &r1, body->position.x, body->position.y, MetresToFixed(body->boundingRadius)))
    return;
  for (int row = r0; row <= r1; ++row) {
    for (int column = c0; column <= c1; ++column) {
      // Walking the address of each link lets the head and a later entry be unlinked in the same
      // way.
      for (GridEntry** link = &cells[column + GRID_SIZE * row]; *link; link = &(*link)->next) {
        if ((*link)->object != object) continue;
        GridEntry* entry = *link;
        *link = entry->next;
        entry->next = nullptr;
        // A null object is what GridInsert takes as free, so this returns the entry to the pool.
        // One entry per cell is removed, so each insertion needs its own removal.
        entry->object = nullptr;
        break;
      }
    }
  }
}

void World::BuildMapSquares() {
  FreeMapSquares();
  // The configuration is 1-based and tests the bit of its own number: configuration 3 needs bit 3,
  // value 8, in the mask. Zero or less accepts every object.
  auto inConfig = [this](TrackObject* o) { return config <= 0 || (o->configMask >> (config & 15)) & 1; };
  // Count first, then fill one array in the same order: all surface lists,
  // then all probe lists.
  int total = 0;
  // Both passes must apply the same tests in the same order, since the first one's counts size the
  // array that the second fills without a bounds check.
  for (int pass = 0; pass < 2; ++pass) {
    int surfaceAt = 0, probeAt = 0;
    if (pass == 1) {
      int surfaceTotal = 0;
      for (const MapSquare& square : squares) surfaceTotal += square.surfaceCount;
      // If the surface lists take 40 slots in all, the first probe list starts at index 40.
      probeAt = surfaceTotal;
    }
    for (int row = 0; row < GRID_SIZE; ++row) {
      for (int column = 0; column < GRID_SIZE; ++column) {
        MapSquare& square = squares[column + GRID_SIZE * row];
        int64_t x0 = (int64_t)gridOriginX + (int64_t)column * cellWidth, x1 = x0 + cellWidth;
        int64_t y0 = (int64_t)gridOriginY + (int64_t)row * cellHeight, y1 = y0 + cellHeight;
        if (pass == 1) {
          square.surfaces = squareLists + surfaceAt;
          square.probes = squareLists + probeAt;
        }
        int surfaces = 0, probes = 0;
        for (int i = 0; i < objectCount; ++i) {
          TrackObject* o = objects[i];
          if (!o || !inConfig(o)) continue;
          // The comparisons include equality, so an object that just touches a border is listed in
          // the cells on both sides.
          if (o->IsSurface() && o->minX <= x1 && o->maxX >= x0 && o->minY <= y1 && o->maxY >= y0) {
            if (pass == 1) square.surfaces[surfaces] = o;
            ++surfaces;
          }
          // A reach of 100 gives 65500, just under one metre in Fixed; zero keeps the object out
          // of the probe lists. An object can be in both kinds of list.
          int64_t reach = (int64_t)o->probeReach * 655;
          if (reach && o->x - reach <= x1 && o->x + reach >= x0 && o->y - reach <= y1 && o->y + reach >= y0) {
            if (pass == 1) square.probes[probes] = o;
            ++probes;
          }
        }
        // An object appears at most once in a cell's list, so even WORLD_MAX_OBJECTS (16384) fits
        // in 16 bits.
        square.surfaceCount = (uint16_t)surfaces;
        square.probeCount = (uint16_t)probes;
        surfaceAt += surfaces;
        probeAt += probes;
        if (pass == 0) total += surfaces + probes;
      }
    }
    if (pass == 0) squareLists = new TrackObject*[total > 0 ? total : 1];
  }
}

void World::BuildMovableObjects() {
  // Comes before the mode test, so a world that is not drawn ends up with no bodies or grid
  // entries.
  ClearMovableObjects();
  // Only a world that is drawn has objects to knock over.
  if (RunMode != RUN_NORMAL && RunMode != RUN_HOST_GRAPHICS) return;
  // Bit 0 stands for the forward direction and bit 1 for the reversed one.
  int direction = 1 << (reversed ? 1 : 0);
  PlacedObject** found = new PlacedObject*[objectCount > 0 ? objectCount : 1];
  int count = 0;
  int64_t size = 0;
  for (int i = 0; i < objectCount; ++i) {
    TrackObject* o = objects[i];
    if (!o || !o->IsLodMesh()) continue;
    if (config > 0 && !((o->configMask >> (config & 15)) & 1)) continue;
    LodMeshObject* lod = static_cast<LodMeshObject*>(o);
    // Applies to every level mesh, not just placed objects, and so stands before the type test.
    if (!(o->directionMask & direction)) {
      lod->displaced = 1;
      continue;
    }
    if (o->TypeId() != 4) continue;
    PlacedObject* placed = static_cast<PlacedObject*>(o);
    if (placed->flags & PLACED_MARKER) {
      placed->displaced = 1;
      continue;
    }
    placed->displaced = 0;
    placed->BuildBody();
    if (!placed->body) continue;
    int c0, c1, r0, r1;
    Fixed radius = MetresToFixed(placed->body->boundingRadius);
    if (!GridCellRange(&c0, &c1, &r0, &r1, placed->body->position.x, placed->body->position.y, radius)) {
      placed->ReleaseBody();
      continue;
    }
    int64_t diameter = 2 * (int64_t)radius;
    // A span can touch one cell more than its length fills, plus one for the dropped fraction: a
    // 14 m diameter on 10 m cells gives 1 + 2 = 3 a side, 9 entries.
    size += (diameter / cellHeight + 2) * (diameter / cellWidth + 2);
    found[count++] = placed;
  }
  if (count > 0) {
    poolSize = (int)size;
    // The parentheses zero the entries, which marks them all free.
    pool = new GridEntry[poolSize]();
    poolCursor = 0;
    movable = new PlacedObject*[count];
    for (int i = 0; i < count; ++i) movable[i] = found[i];
    movableCount = count;
    for (int i = 0; i < count; ++i) GridInsert(movable[i]);
  }
  delete[] found;
}

// Walks all objects rather than the movable list, because BuildMovableObjects also sets displaced
// on objects it never lists.
void World::ClearMovableObjects() {
  for (int i = 0; i < objectCount; ++i) {
    TrackObject* o = objects[i];
    if (!o || !o->IsLodMesh()) continue;
    LodMeshObject* lod = static_cast<LodMeshObject*>(o);
    lod->displaced = 0;
    lod->retired = 0;
    if (o->TypeId() == 4) static_cast<PlacedObject*>(o)->ReleaseBody();
  }
  delete[] movable;
  movable = nullptr;
  movableCount = 0;
  delete[] pool;
  pool = nullptr;
  poolSize = 0;
  poolCursor = 0;
  // The entries went with the pool, so the cell heads are simply cleared and no GridRemove is
  // needed.
  for (GridEntry*& cell : cells) cell = nullptr;
}

void World::ReleaseMeshes() {
  FreeBatches();
  for (int i = 0; i < objectCount; ++i) {
    if (!objects[i]) continue;
    // Draw builds a wind model's mesh again when it next finds none.
    if (objects[i]->IsLodMesh()) LodMeshObject::ReleaseMesh(static_cast<LodMeshObject*>(objects[i]));
    else if (objects[i]->TypeId() == 5) static_cast<WindModelObject*>(objects[i])->ReleaseModel();
  }
}

void World::ReleaseDuplicatorModels() {
  for (int i = 0; i < duplicatorCount; ++i) duplicators[i].ReleaseDrawable();
}

void World::ReloadTextures() {
  LoadSkyTextures();
  textures.ReloadAll();
}

// Path and object pointers are only forgotten here, not deleted: the configuration and object
// arrays own what they point to.
void World::ReleaseRuntimeState() {
  timingLineCount = 0;
  currentPath = lightMapPath = timingPath = pathInfoPath = nullptr;
  startLightTemplate = -1;
  startLightPartCount = 0;
  for (PlacedObject*& part : startLightParts) part = nullptr;
  gridMarkerCount = pitMarkerCount = 0;
  for (int i = 0; i < MARKER_SLOTS; ++i) gridMarkers[i] = pitMarkers[i] = nullptr;
  startGrid = nullptr;
  speedLimitZoneCount = 0;
  for (SpeedLimitZone*& zone : zones) zone = nullptr;
  lowestSpeedLimit = 255;
  pitStopCount = 0;
  for (PlacedObject*& stop : pitStops) stop = nullptr;
}
