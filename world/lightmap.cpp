/*
 * Keeps one world light map at a time, built either from the path's grid for the selected light
 * scheme or from a small flat image. Both routes free the old set first and end in the same
 * builder, which simply overwrites the global pointer. Without a graphics device neither route
 * builds or frees anything.
 */
#include "world/lightmap.h"

#include "core/app.h"
#include "core/config.h"
#include "graphics/lightmapset.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "world/world.h"

LightMapSet* WorldLightMap = nullptr;

namespace {

constexpr int LIGHT_MAP_TILE = 512;
constexpr int LIGHT_MAP_OVERLAP = 32;

int GraphicsRun() { return RunMode < 2 && EngineDevice; }

void BuildWorldLightMap(int width, int height, const uint8_t* texels) {
  LightMapSet* set = new LightMapSet;
  set->Init();
  set->Build(!Use2xTex, width, height, texels, LIGHT_MAP_TILE, LIGHT_MAP_OVERLAP);
  WorldLightMap = set;
}

}  // namespace

void World::RebuildLightMap() {
  if (!GraphicsRun()) return;
  DestroyWorldLightMap();
  // A scheme index beyond the path's light maps gives null here, and so the flat map.
  const GridTable* map = lightMapPath && lightScheme < lightMapPath->lightMapCount
                             ? &lightMapPath->lightMaps[lightScheme]
                             : nullptr;
  if (map && map->width > 0 && map->height > 0 && map->values) {
    BuildWorldLightMap(map->width, map->height, reinterpret_cast<const uint8_t*>(map->values));
  } else {
    CreateFlatLightMap();
  }
}

void CreateFlatLightMap() {
  if (!GraphicsRun()) return;
  DestroyWorldLightMap();
  uint8_t colour[4] = {0, 0, 0, 0};
  if (CurrentView)
    for (int c = 0; c < 3; ++c) {
      int v = CurrentView->sunIntensity[c];
      // Halves with both ends held to a byte: 300 gives 150, 510 and more give 255, a negative
      // intensity gives 0. The fourth byte stays 0.
      colour[c] = (uint8_t)(v >= 510 ? 255 : v < 0 ? 0 : v / 2);
    }
  uint8_t image[8 * 8 * 4];
  for (int i = 0; i < 64; ++i)
    for (int c = 0; c < 4; ++c) image[i * 4 + c] = colour[c];
  BuildWorldLightMap(8, 8, image);
}

void DestroyWorldLightMap() {
  if (!WorldLightMap) return;
  WorldLightMap->Free();
  delete WorldLightMap;
  WorldLightMap = nullptr;
}

void ForgetWorldLightMap() {
  // The tiles are managed textures, which outlive a device reset here:
  // they are freed with the record rather than left behind.
  DestroyWorldLightMap();
}
