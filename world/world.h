// The world at run time, as physics sees it: gravity and wind, the 16 x 16
// map squares of surface and post objects under which bodies probe, and the
// object grid of movable objects at rest that the physics list's broad
// phase walks. Loading, configurations, start lights, drawing and the rest
// come with the world work.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"

class TrackObject;
class PlacedObject;
struct Material;
struct Duplicator;

constexpr int GRID_SIZE = 16;   // cells a side of the map squares and the object grid

struct MapSquare {
  uint16_t surfaceCount;
  uint16_t probeCount;
  TrackObject** surfaces;   // surface objects whose plan bounds overlap the cell
  TrackObject** probes;     // objects with a probe reach (posts) reaching the cell
};

struct GridEntry {
  GridEntry* next;
  PlacedObject* object;     // null: a free entry of the pool
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Cells covered by the circle at (x, y) (Fixed) with the radius (Fixed):
  // 0 when it lies wholly outside the grid, else 1 with the ranges clamped
  // into 0..15.
  int GridCellRange(int* firstColumn, int* lastColumn, int* firstRow, int* lastRow, Fixed x, Fixed y,
                    Fixed radius) const;
  // Enters the object into (or takes it out of) every cell its body's circle
  // covers. The body must keep the position and radius it was entered with.
  void GridInsert(PlacedObject* object);
  void GridRemove(PlacedObject* object);
  // Fills the map squares from the objects of the selected configuration.
  void BuildMapSquares();
  // Builds the bodies of the placed objects of the configuration and
  // direction, enters those that meet the grid into the movable list and
  // the grid.
  void BuildMovableObjects();
  void ClearMovableObjects();

  // Device-reset hooks: give up the graphics the device released, then
  // reload the textures and start building the rest again.
  void ReleaseMeshes();
  void ReleaseDuplicatorModels();
  void FreeBatches();
  void ReloadTextures();
  void BeginRebuild();

  int loaderState = 0;             // 0 once loaded; the loader's step otherwise
  float gravity = -9.81f;          // m/s^2
  float wind[3] = {0, 0, 0};       // m/s; z stays 0

  int objectCount = 0;
  TrackObject** objects = nullptr;  // owned, each object too
  int layoutObjectCount = 0;        // the last objects of the array
  int duplicatorCount = 0;
  Duplicator* duplicators = nullptr;  // owned
  int config = 0;                   // selected configuration; 0 none
  int reversed = 0;

  // Drawing distance and the sky. The loader and the light schemes fill
  // these; a world without them draws 1000 m with a plain sky.
  float viewRange = 1000.0f;        // metres; the far plane lies 64 m beyond
  Material* skyMaterial = nullptr;  // the dome's picture, null: none
  float domeRadius = 1000.0f;       // metres
  float domeHeight = 500.0f;        // metres above the camera
  float skyHeading = 0.0f;          // the current light scheme's turn of the sky, radians
  int hazeOn = 0;                   // the current light scheme has haze
  uint32_t hazeColour = 0;          // its colour, packed

  MapSquare squares[GRID_SIZE * GRID_SIZE] = {};
  TrackObject** squareLists = nullptr;  // owned: every cell's surface lists, then every probe list

  Fixed gridOriginX = 0, gridOriginY = 0, gridEndX = 0, gridEndY = 0;
  Fixed cellWidth = 10 * 65536, cellHeight = 10 * 65536;

  int movableCount = 0;
  PlacedObject** movable = nullptr;     // owned array
  GridEntry* cells[GRID_SIZE * GRID_SIZE] = {};  // index column + 16 x row
  int poolSize = 0;
  GridEntry* pool = nullptr;            // owned
  int poolCursor = 0;

 private:
  void FreeMapSquares();
};

// The world in use, or null.
extern World* CurrentWorld;
