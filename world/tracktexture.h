// One entry of the world's texture list: besides its picture, the surface
// that tyres and bodies feel. The rest of the entry (picture, palette,
// colours, bumps) comes with the track-texture work.
#pragma once
#include <cstdint>

enum SurfaceFlags {
  SURFACE_SOFT = 1,   // soft ground: dust, the soft response curve
};

struct TrackTexture {
  // Byte 0: the surface kind (0..16); byte 1: the surface flags
  // (SURFACE_...); the other bytes as the world file gives them.
  uint8_t surface[16];
  char name[16];

  int SurfaceKind() const { return surface[0]; }
  int SurfaceFlagBits() const { return surface[1]; }
};
