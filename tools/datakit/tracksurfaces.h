// The tracks' texture entries: the picture each surface shows, the surface
// kind the tyres feel, the soft-ground flag and the bumps strip probes give.
//
// How to use: SetTrackTextures(world) makes the world's texture list the
// whole table, entry i being TrackTextureId i, so strips, attachments, soft
// bodies and the point-set templates of trackmodels.h refer to entries by
// these numbers; a builder that needs more entries appends them after
// TRACK_TEXTURE_COUNT. FillTrackTexture fills one entry alone. Every entry
// shows its whole picture upright and draws it white in both mesh modes
// (two triangles a cell from palette colour 1); palette colour 0 is the
// picture's own tint, which the first entry (tarmac) lends the view as the
// ground's colour.
#pragma once
#include "world/tracktexture.h"

class World;

enum TrackTextureId {
  TEX_TARMAC,       // kind 0, a light bump field
  TEX_PIT_TARMAC,   // kind 1
  TEX_LINE,         // kind 1: painted lines and timing strips
  TEX_CHEQUER,      // kind 1: the finish line
  TEX_KERB,         // kind 7, waves
  TEX_CONCRETE,     // kind 9: run-off
  TEX_GRASS,        // kind 3, soft
  TEX_GRAVEL,       // kind 4, soft
  TEX_DIRT,         // kind 2, soft: the loose rallycross surface
  TEX_WALL,         // kind 10
  TEX_TYRE_WALL,    // kind 10
  TEX_SIGN,         // kind 10
  TEX_FENCE,        // kind 10, alpha tested
  TEX_CHEVRON,      // kind 10, alpha tested
  TEX_CONE,         // kind 10: the cone template's plastic
  TEX_RUBBER,       // kind 10: tyres
  TEX_FLAG,         // kind 10: the soft-body flags
  TRACK_TEXTURE_COUNT
};

// Bump kinds of a texture entry (what a strip probe makes of its amplitude).
enum TrackBumpKind {
  BUMP_NONE = 0,     // amplitude 0: a smooth surface
  BUMP_WAVES = 2,    // the bump shape repeated along the strip (kerbs)
  BUMP_FIELD = 3,    // the world's bump map tiled over the ground
};

struct TrackSurfaceSpec {
  const char* picture;   // the entry's name: the picture, "<name>ATEST" when alpha tested
  int kind;              // the surface kind, 0..11
  int soft;              // surface flag SURFACE_SOFT
  int bumpKind, bumpAmplitude, bumpScale;
  Colour tint;           // the picture's average colour
};
// The row of an id (TEX_TARMAC for numbers outside the table).
const TrackSurfaceSpec& TrackSurface(int id);

// One entry of the table; any earlier arrays of the entry are freed.
void FillTrackTexture(TrackTexture* entry, int id);
// The world's texture list becomes the table, and every texture parameter 0.
void SetTrackTextures(World* world);
