/*
 * Turns a constant table of surface rows into the texture entries of a world. SetTrackTextures
 * replaces the whole texture list and calls FillTrackTexture for each id, which looks up its row
 * through TrackSurface and builds the entry's palette, breakpoint and cell arrays. The id serves
 * directly as the index into the table and into the world's list, so the rows must stand in the
 * order of TrackTextureId.
 */
#include "tools/datakit/tracksurfaces.h"

#include <cstring>

#include "tools/datakit/trackpictures.h"
#include "world/world.h"

namespace {

// A name field: the name cut to the field, the rest zeros.
void CopyField(char* field, const char* name, size_t size) {
  memset(field, 0, size);
  // A name that fills the field leaves no terminating zero, so whoever reads it back must stop at
  // the field's size.
  memcpy(field, name, strnlen(name, size));
}

// Bump scales: the bump repeats every 2^scale Fixed units (16 is a metre).
const TrackSurfaceSpec Table[TRACK_TEXTURE_COUNT] = {
    {PIC_TARMAC, 0, 0, BUMP_FIELD, 2, 18, {86, 86, 89, 0}},
    {PIC_PIT_TARMAC, 1, 0, BUMP_FIELD, 1, 18, {106, 106, 108, 0}},
    {PIC_LINE, 1, 0, BUMP_FIELD, 1, 18, {236, 236, 232, 0}},
    {PIC_CHEQUER, 1, 0, BUMP_FIELD, 1, 18, {130, 130, 130, 0}},
    {PIC_KERB, 7, 0, BUMP_WAVES, 24, 16, {205, 125, 122, 0}},
    {PIC_CONCRETE, 9, 0, BUMP_FIELD, 1, 18, {165, 165, 162, 0}},
    {PIC_GRASS, 3, SURFACE_SOFT, BUMP_FIELD, 6, 19, {62, 118, 44, 0}},
    {PIC_GRAVEL, 4, SURFACE_SOFT, BUMP_FIELD, 4, 16, {160, 150, 130, 0}},
    {PIC_DIRT, 2, SURFACE_SOFT, BUMP_FIELD, 8, 19, {136, 102, 69, 0}},
    {PIC_WALL, 10, 0, BUMP_NONE, 0, 16, {175, 170, 168, 0}},
    {PIC_TYRE_WALL, 10, 0, BUMP_NONE, 0, 16, {60, 60, 60, 0}},
    {PIC_SIGN, 10, 0, BUMP_NONE, 0, 16, {90, 110, 170, 0}},
    {PIC_FENCE "ATEST", 10, 0, BUMP_NONE, 0, 16, {150, 150, 155, 0}},
    {PIC_CHEVRON "ATEST", 10, 0, BUMP_NONE, 0, 16, {212, 66, 66, 0}},
    {PIC_CONE, 10, 0, BUMP_NONE, 0, 16, {245, 110, 20, 0}},
    {PIC_RUBBER, 10, 0, BUMP_NONE, 0, 16, {36, 36, 38, 0}},
    {PIC_FLAG, 10, 0, BUMP_NONE, 0, 16, {40, 132, 145, 0}},
};

}  // namespace

const TrackSurfaceSpec& TrackSurface(int id) { return Table[id >= 0 && id < TRACK_TEXTURE_COUNT ? id : 0]; }

void FillTrackTexture(TrackTexture* t, int id) {
  const TrackSurfaceSpec& s = TrackSurface(id);
  // The old arrays have to go before the assignment below, which overwrites the pointers to them.
  t->Free();
  *t = TrackTexture();
  t->surface[0] = (uint8_t)s.kind;
  t->surface[1] = (uint8_t)s.soft;
  CopyField(t->name, s.picture, sizeof t->name);
  t->pictureColour = s.tint;
  t->paletteRows = 1;
  t->spare = 8;
  t->rectangle[0] = 64;
  t->rectangle[1] = 64;
  t->paletteCount = 2;
  t->palette = new Colour[2]{s.tint, {255, 255, 255, 0}};
  t->breakpointCount = 1;
  // With one palette row and one breakpoint the entry has a single cell of four bytes; more of
  // either needs a larger cells array.
  t->breakpoints = new int32_t[1]{65536};
  // The cell's candidate triangles 0 and 2 cover it between them.
  t->cells = new uint8_t[4]{1, 255, 1, 255};
  t->parameterIndex = 0;
  t->orientation = 0;
  t->bumpKind = (uint8_t)s.bumpKind;
  t->bumpAmplitude = (uint8_t)s.bumpAmplitude;
  t->bumpScale = (uint8_t)s.bumpScale;
}

void SetTrackTextures(World* world) {
  world->textures.Free();
  world->textures.count = TRACK_TEXTURE_COUNT;
  // The entries start value-initialised because FillTrackTexture frees each one before filling it.
  world->textures.entries = new TrackTexture[TRACK_TEXTURE_COUNT]();
  for (int i = 0; i < TRACK_TEXTURE_COUNT; ++i) FillTrackTexture(&world->textures.entries[i], i);
  for (float& p : world->textureParameters) p = 0.0f;
}
