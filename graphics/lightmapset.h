// Light maps: the world's baked lighting is one long, narrow image that runs
// along the track path, a fixed number of texels across and one row per step
// along. A LightMapSet cuts it into strips of tile-size rows that overlap
// their neighbours and packs them side by side into square 16-bit textures
// "!!LMAP00", "!!LMAP01"... A light-mapped surface finds its strip from its
// place along the path (LightingSetup::Apply) and its shader keeps the
// texture coordinates inside that strip.
#pragma once
#include <cstdint>

struct Texture;

class LightMapSet {
 public:
  int stripsPerTile = 0;  // tile size / image width
  int stripStep = 0;      // tile size - overlap: rows from one strip's first row to the next one's
  int stripCount = 0;     // rows / strip step, rounded up
  int tileSize = 0;       // texels, square
  int overlap = 0;        // rows shared by neighbouring strips
  int imageWidth = 0;
  int imageRows = 0;
  int tileCount = 0;
  Texture** tiles = nullptr;

  // Empty.
  void Init();
  // Makes the tiles from rows x width texels of 4 bytes (red, green, blue,
  // unused): A1R5G5B5, one level, managed. Brighten doubles every channel
  // (saturating at 31). The tile count; 0 and no tiles for an image that does
  // not fit a tile across, an overlap not below the tile size, or a tile that
  // cannot be made.
  int Build(int brighten, int width, int rows, const uint8_t* image, int tileSize, int overlap);
  // Destroys the tile textures and the array.
  void Free();
};

// A brightened texel channel limited to 0-31.
int ClampLightLevel(int value);
// One image texel as an A1R5G5B5 texel (alpha 0).
uint16_t LightMapTexel(const uint8_t* texel, int brighten);
