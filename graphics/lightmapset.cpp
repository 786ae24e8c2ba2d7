// Cutting a light-map image into strips and tiles.
#include "graphics/lightmapset.h"

#include <cstdio>
#include <cstring>

#include "graphics/texture.h"

int ClampLightLevel(int value) { return value < 0 ? 0 : value > 31 ? 31 : value; }

uint16_t LightMapTexel(const uint8_t* texel, int brighten) {
  int c[3];
  for (int i = 0; i < 3; ++i) c[i] = brighten ? ClampLightLevel(texel[i] >> 2) : texel[i] >> 3;
  return (uint16_t)((c[0] << 10) | (c[1] << 5) | c[2]);
}

void LightMapSet::Init() {
  stripsPerTile = stripStep = stripCount = tileSize = overlap = imageWidth = imageRows = tileCount = 0;
  tiles = nullptr;
}

int LightMapSet::Build(int brighten, int width, int rows, const uint8_t* image, int size, int shared) {
  Free();
  // A strip must fit the tile across, and strips must advance: anything else
  // would divide by zero here and when a surface picks its strip.
  if (!image || width <= 0 || rows <= 0 || size <= 0 || width > size || shared < 0 || shared >= size) return 0;
  stripsPerTile = size / width;
  stripStep = size - shared;
  stripCount = (rows + stripStep - 1) / stripStep;
  tileSize = size;
  overlap = shared;
  imageWidth = width;
  imageRows = rows;
  tileCount = (stripCount + stripsPerTile - 1) / stripsPerTile;
  tiles = new Texture*[(size_t)tileCount]();

  int row = 0;
  for (int t = 0; t < tileCount; ++t) {
    char name[24];
    snprintf(name, sizeof name, "!!LMAP%02d", t);
    Texture* tile = nullptr;
    void* bits = nullptr;
    int pitch = 0;
    if (LoadBlankTexture(name, size, size, FMT_A1R5G5B5, &tile, 0, 1, 0) != 0 || !tile->texture ||
        tile->texture->LockRect(0, 0, &bits, &pitch, 0) != GFX_OK) {
      if (tile) {
        DestroyTexture(tile);
        delete tile;
      }
      Free();
      return 0;
    }
    tiles[t] = tile;
    for (int s = 0; s < stripsPerTile; ++s) {
      for (int y = 0; y < size; ++y) {
        uint16_t* out = (uint16_t*)((uint8_t*)bits + (size_t)y * (size_t)pitch) + (size_t)s * (size_t)width;
        const uint8_t* in = image + (size_t)row * (size_t)width * 4;
        for (int x = 0; x < width; ++x) out[x] = LightMapTexel(in + (size_t)x * 4, brighten);
        if (++row == rows) row = 0;
      }
      // The next strip starts overlap rows back; a map shorter than the
      // overlap wraps as often as it takes.
      row -= shared;
      while (row < 0) row += rows;
    }
    tile->texture->UnlockRect(0, 0);
  }
  return tileCount;
}

void LightMapSet::Free() {
  if (tiles) {
    for (int t = 0; t < tileCount; ++t) {
      if (!tiles[t]) continue;
      DestroyTexture(tiles[t]);
      delete tiles[t];
    }
    delete[] tiles;
  }
  Init();
}

