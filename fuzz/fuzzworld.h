// What the fuzz targets of track-bound inputs share: a folder of their own
// to write their files in, and a flat world taken as the loaded track.
#pragma once
#include "fuzz/fuzzfolder.h"
#include "core/fixedmath.h"
#include "core/texts.h"
#include "core/colours.h"
#include "tools/testing/physicsbodies.h"
#include "world/world.h"

// The tables the world's code reads, and a flat ground 2 km across as the
// world's one object, with room for a layout's objects after it.
inline World* MakeFlatFuzzWorld() {
  BuildTrigTables();
  ResetIdentityFrame();
  ResetTranslations();
  InitNamedColours();
  TrackObject* ground = new FlatGround(2000.0f, 0.0f, 0);
  World* made = MakeWorld(2000.0f, 1, &ground);
  delete[] made->objects;
  made->objects = new TrackObject*[WORLD_MAX_OBJECTS]{};
  made->objects[0] = ground;
  made->duplicators[0].flagBytes[2] = 1;
  made->BuildMapSquares();
  return made;
}
