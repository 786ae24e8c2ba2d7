// One entry of the world's texture list: the picture and the surface that
// tyres and bodies feel, the bump parameters strip probes use, the part of
// the picture a surface shows and how it is turned, a small palette
// description whose average tints lit meshes, and the engine material.
#pragma once
#include <cstdint>

#include "core/colours.h"

struct DataFile;
struct Material;

enum SurfaceFlags {
  SURFACE_SOFT = 1,   // soft ground: dust, the soft response curve
};

enum TrackTextureFlags {
  TEXTURE_USED = 4,   // some object of the current world shows it
};

constexpr int SURFACE_KIND_COUNT = 17;
constexpr int TRACK_TEXTURE_ORIENTATIONS = 8;
constexpr int PICTURE_AVERAGE_SIDE = 64;   // averages come from pictures halved to this side

// The orientations of a picture: (u, v) -> (a u + b v + e, c u + d v + f).
struct TextureOrientation {
  float a, b, c, d, e, f;
};
extern const TextureOrientation TextureOrientations[TRACK_TEXTURE_ORIENTATIONS];

struct TrackTexture {
  // Byte 0: the surface kind (0..16); byte 1: the surface flags
  // (SURFACE_...); the other bytes as the world file gives them.
  uint8_t surface[16];
  char name[16];       // empty: no picture; "s_sky": the sky
  Colour paletteColour;   // flags 1 when a palette colour is unlit
  Colour pictureColour;   // the picture's average over the rectangle
  Colour litColour;       // picture x palette / 256
  int32_t parameterIndex; // into the world's texture parameter table
  int32_t orientation;    // 0..7
  int32_t flags;          // TEXTURE_...
  uint8_t bumpKind, bumpAmplitude, bumpScale, bumpSpare;
  uint8_t alpha, alphaTest, sky;
  int32_t paletteRows;    // R
  int32_t spare;          // 8 when absent
  uint8_t rectangle[4];   // width, height, x, y in 64ths of the picture
  int32_t paletteCount;
  Colour* palette;        // owned
  int32_t breakpointCount;  // N
  int32_t* breakpoints;     // owned; Fixed fractions 0..1, increasing
  uint8_t* cells;           // owned; R x N x 4 palette indices, 255 none
  Material* material;

  int SurfaceKind() const { return surface[0]; }
  int SurfaceFlagBits() const { return surface[1]; }

  // One entry; 0 for a damaged record (a parameter index, orientation or
  // surface kind outside its table, counts beyond the stream).
  int Read(DataFile* stream, int version);
  void Free();
  void Load();
  // Loads the picture at most 64 texels a side; the picture (RGBA, side
  // in *side) is handed back when asked for, else freed. 1 when loaded.
  int LoadPicture(uint8_t** picture, int* side);
  void AveragePicture(const uint8_t* picture, int side);
};

struct TrackTextureList {
  int32_t count = 0;
  TrackTexture* entries = nullptr;   // owned
  uint8_t* buffer = nullptr;         // owned

  TrackTextureList() = default;
  ~TrackTextureList() { Free(); }
  TrackTextureList(const TrackTextureList&) = delete;
  TrackTextureList& operator=(const TrackTextureList&) = delete;

  int Read(DataFile* stream, int version);
  void Free();
  void ReloadAll();
  void ComputeAverageColours();
  void ComputePaletteColours();
  void MarkUsed();
};
