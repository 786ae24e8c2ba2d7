/*
 * Reads the world's texture list, derives the colours its entries give to lit meshes, binds the
 * entries to materials and answers texture lookups by name. After TrackTextureList::Read, the
 * picture and palette averages have to be computed before Load, which multiplies them into
 * litColour. MarkUsed walks the objects and duplicators of CurrentWorld to flag the entries they
 * show. FindTexture serves the model binder once InstallTrackTextureHooks has run.
 */
#include "world/tracktextures.h"

#include <strings.h>

#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "graphics/containers.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/objectmodel.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "state/gamehooks.h"
#include "world/duplicator.h"
#include "world/potobject.h"
#include "world/softbody.h"
#include "world/strip.h"
#include "world/attachment.h"
#include "world/trackobject.h"
#include "world/world.h"
#include "world/simulationhooks.h"

// While non-zero, FindTexture asks FindMaterial instead of GetMaterial for ordinary model
// textures, and a miss sets TextureMissing. The lookup never clears TextureMissing, so a caller
// resets it before a run.
int TextureFindOnly = 0;
int TextureMissing = 0;

// The first four are quarter turns and the last four are mirrored. The offsets e and f bring the
// result back into the unit square: entry 1 maps (u, v) to (v, 1 - u).
const TextureOrientation TextureOrientations[TRACK_TEXTURE_ORIENTATIONS] = {
    {1, 0, 0, 1, 0, 0},  {0, 1, -1, 0, 0, 1}, {-1, 0, 0, -1, 1, 1}, {0, -1, 1, 0, 1, 0},
    {-1, 0, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 0},  {1, 0, 0, -1, 0, 1},  {0, -1, -1, 0, 1, 1},
};

namespace {

// Run modes 2 and 3 draw nothing; nor does a program without a started
// render device (the data kit building cars), which must make no materials.
int HasGraphics() { return RunMode < 2 && EngineDevice; }

int EndsWith(const char* name, const char* end) {
  size_t n = strnlen(name, 16);
  // The end must be five characters long, and a name made up of the suffix alone does not match.
  return n > 5 && strncasecmp(name + n - 5, end, 5) == 0;
}

// The entry's name as a terminated string (the field need not end in 0).
void EntryName(const TrackTexture* t, char out[17]) {
  memcpy(out, t->name, 16);
  out[16] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

int TrackTexture::Read(DataFile* stream, int version) {
  (void)version;
  // The reads follow the order of the record, so none may be moved. The entry must be fresh or
  // freed, because the array pointers are overwritten without a delete. A return of 0 can leave
  // arrays allocated for Free to release.
  stream->ReadBytes(surface, 16);
  stream->ReadBytes(name, 16);
  ReadColour(&pictureColour, stream);
  paletteRows = stream->ReadInt();
  spare = stream->ReadInt();
  stream->ReadBytes(rectangle, 4);
  paletteCount = stream->ReadInt();
  // The count is checked against the bytes left before it sizes an allocation, so a damaged record
  // cannot ask for a huge array.
  if (stream->overran || paletteCount < 0 || !StreamHasRoom(stream, (uint64_t)paletteCount, 4)) return 0;
  palette = new Colour[paletteCount > 0 ? paletteCount : 1];
  for (int i = 0; i < paletteCount; ++i) ReadColour(&palette[i], stream);
  breakpointCount = stream->ReadInt();
  if (stream->overran || breakpointCount < 0 || !StreamHasRoom(stream, (uint64_t)breakpointCount, 4)) return 0;
  breakpoints = new int32_t[breakpointCount > 0 ? breakpointCount : 1];
  for (int i = 0; i < breakpointCount; ++i) breakpoints[i] = stream->ReadInt();
  // Three rows with two breakpoints take 3 x 2 x 4 = 24 bytes. The 64-bit product cannot wrap, and
  // negative rows count as 0 here until the check below refuses them.
  uint64_t cellBytes = (uint64_t)(uint32_t)(paletteRows < 0 ? 0 : paletteRows) * (uint32_t)breakpointCount * 4;
  if (stream->overran || paletteRows < 0 || !StreamHasRoom(stream, cellBytes, 1)) return 0;
  cells = new uint8_t[cellBytes > 0 ? cellBytes : 1];
  stream->ReadBytes(cells, (int)cellBytes);
  parameterIndex = stream->ReadInt();
  orientation = stream->ReadInt();
  flags = stream->ReadInt();
  bumpKind = (uint8_t)stream->ReadInt();
  bumpAmplitude = (uint8_t)stream->ReadInt();
  bumpScale = (uint8_t)stream->ReadInt();
  bumpSpare = (uint8_t)stream->ReadInt();
  if (stream->overran) return 0;
  // Indices into fixed tables: a value outside makes the entry unusable.
  if (parameterIndex < 0 || parameterIndex >= WORLD_TEXTURE_PARAMETERS) return 0;
  if (orientation < 0 || orientation >= TRACK_TEXTURE_ORIENTATIONS) return 0;
  if (surface[0] >= SURFACE_KIND_COUNT) return 0;
  return 1;
}

void TrackTexture::Free() {
  delete[] palette;
  delete[] breakpoints;
  delete[] cells;
  palette = nullptr;
  breakpoints = nullptr;
  cells = nullptr;
  paletteCount = breakpointCount = 0;
}

// An entry is at least 100 bytes.
static constexpr int TEXTURE_ENTRY_BYTES = 16 + 16 + 4 + 4 + 4 + 4 + 4 + 4 + 16;

int TrackTextureList::Read(DataFile* stream, int version) {
  Free();
  int32_t n = stream->ReadInt();
  if (stream->overran || n < 0 || !StreamHasRoom(stream, (uint64_t)n, TEXTURE_ENTRY_BYTES)) return 0;
  // The trailing () zeroes the entries and count is set before the loop, so Free can release a
  // half-read list without meeting wild pointers.
  entries = new TrackTexture[n > 0 ? n : 1]();
  count = n;
  for (int i = 0; i < n; ++i) {
    if (!entries[i].Read(stream, version)) {
      Free();
      return 0;
    }
  }
  return 1;
}

void TrackTextureList::Free() {
  for (int i = 0; i < count; ++i) entries[i].Free();
  delete[] entries;
  entries = nullptr;
  count = 0;
  delete[] buffer;
  buffer = nullptr;
}

// ---------------------------------------------------------------------------
// Materials and colours

void TrackTexture::Load() {
  alpha = alphaTest = sky = 0;
  char n[17];
  EntryName(this, n);
  if (!n[0]) {
    material = DefaultMaterialFor(1, 0);
    pictureColour = {255, 255, 255, pictureColour.flags};
  } else if (!strcasecmp(n, "s_sky")) {
    sky = 1;
    World* world = CurrentWorld;
    material = world && world->skyTexture2 ? world->skyTexture2 : DefaultSkyMaterial;
    pictureColour = {255, 255, 255, pictureColour.flags};
  } else {
    // Transparency is decided by the ending of the name alone, so it is known even without
    // graphics.
    if (EndsWith(n, "ALPHA") || EndsWith(n, "ALP15") || EndsWith(n, "ALP24")) alpha = 1;
    if (EndsWith(n, "ATEST")) alphaTest = 1;
    material = nullptr;
    if (HasGraphics()) {
      // The meshes of the texture list carry their light in their vertex
      // colours: the material is pre-lit, so that a render batch draws those
      // colours as they are rather than lighting them again.
      material = GetMaterial(n, Use2xTex, 0, 1, 0, nullptr);
      CheckTextureLoaded(material, n);
    }
  }
  // Needs paletteColour and pictureColour to be final. A picture value of 200 with a palette value
  // of 128 gives 100; dividing by 256 turns full white into 254.
  litColour.r = (uint8_t)(pictureColour.r * paletteColour.r / 256);
  litColour.g = (uint8_t)(pictureColour.g * paletteColour.g / 256);
  litColour.b = (uint8_t)(pictureColour.b * paletteColour.b / 256);
  litColour.flags = (uint8_t)((paletteColour.flags & 1) ? COLOUR_UNLIT : 0);
  World* world = CurrentWorld;
  if (material && material->texture && world && parameterIndex >= 0 && parameterIndex < WORLD_TEXTURE_PARAMETERS)
    material->texture->mipBias = world->textureParameters[parameterIndex];
}

void TrackTextureList::ReloadAll() {
  for (int i = 0; i < count; ++i) entries[i].Load();
}

void TrackTextureList::ComputePaletteColours() {
  for (int e = 0; e < count; ++e) {
    TrackTexture& t = entries[e];
    int unlit = 0;
    // One unlit palette colour marks the whole entry unlit, even if no cell uses it.
    for (int i = 0; i < t.paletteCount; ++i) unlit |= t.palette[i].flags & 1;
    int64_t sum[3] = {0, 0, 0};
    // Rows without breakpoints hold no cells (and no bytes of the file):
    // their count bounds nothing and adds nothing.
    const int rows = t.breakpointCount > 0 ? t.paletteRows : 0;
    for (int r = 0; r < rows; ++r) {
      int32_t previous = 0;
      for (int n = 0; n < t.breakpointCount; ++n) {
        // A breakpoint ends the span that starts at the one before it, or at 0 for the first:
        // 16384 and 65536 give a quarter and three quarters. The span weights the colours of its
        // four cells.
        int64_t span = (int64_t)t.breakpoints[n] - previous;
        const uint8_t* cell = &t.cells[((size_t)r * (size_t)t.breakpointCount + (size_t)n) * 4];
        for (int k = 0; k < 4; ++k) {
          // 255 means no colour. An index beyond the palette is skipped likewise, so a damaged
          // cell cannot read outside it.
          if (cell[k] == 255 || cell[k] >= t.paletteCount) continue;
          const Colour& c = t.palette[cell[k]];
          sum[0] += c.r * span >> 16;
          sum[1] += c.g * span >> 16;
          sum[2] += c.b * span >> 16;
        }
        previous = t.breakpoints[n];
      }
    }
    if (t.paletteRows <= 0) {
      // No rows, no average: such an entry keeps its picture's colours.
      t.paletteColour = {255, 255, 255, 0};
    } else {
      auto channel = [&](int64_t s) {
        // The divisor is twice the row count while a row can add four cells: one row with four
        // cells of 100 across its full width sums to 400 and gives 200. Larger results stop at
        // 255.
        int64_t v = s / ((int64_t)t.paletteRows * 2);
        return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
      };
      t.paletteColour = {channel(sum[0]), channel(sum[1]), channel(sum[2]), 0};
    }
    t.paletteColour.flags = (uint8_t)(unlit ? 1 : 0);
  }
}

// When the picture fails to load, the colour read from the world file stays. When picture is
// given, side must be too, and the caller releases the block with DeleteBlock.
int TrackTexture::LoadPicture(uint8_t** picture, int* side) {
  if (picture) *picture = nullptr;
  char n[17];
  EntryName(this, n);
  if (!n[0] || !strcasecmp(n, "s_sky")) {
    pictureColour = {255, 255, 255, pictureColour.flags};
    return 0;
  }
  char path[64];
  snprintf(path, sizeof path, "data\\pic\\%s.raw", n);
  uint8_t* image = nullptr;
  int s = 0, alphaBits = 0, alphaTested = 0, singleLevel = 0;
  uint8_t average[4];
  int result = LoadRawImage(&image, path, &s, &alphaBits, &alphaTested, &singleLevel, PICTURE_AVERAGE_SIDE, 0, average);
  if (result != 0 || !image || s < PICTURE_AVERAGE_SIDE) {
    DeleteBlock(image);
    AddMessageText("Texture error :", n, &ColourPaleRed);
    return 0;
  }
  AveragePicture(image, s);
  if (picture) {
    *picture = image;
    *side = s;
  } else {
    DeleteBlock(image);
  }
  return 1;
}

void TrackTexture::AveragePicture(const uint8_t* picture, int side) {
  if (!picture || side <= 0) {
    pictureColour = {255, 255, 255, pictureColour.flags};
    return;
  }
  const TextureOrientation& o = TextureOrientations[orientation & 7];
  // v runs against the rectangle's y, so y = 0 lies at v = 1. A rectangle 32 wide and 16 high at
  // (0, 0), unturned and with side 64, covers columns 0 to 31 and rows 48 to 63.
  float u0 = rectangle[2] / 64.0f, v0 = 1.0f - rectangle[3] / 64.0f;
  float u1 = (rectangle[2] + rectangle[0]) / 64.0f, v1 = 1.0f - (rectangle[3] + rectangle[1]) / 64.0f;
  float a0 = o.a * u0 + o.b * v0 + o.e, b0 = o.c * u0 + o.d * v0 + o.f;
  float a1 = o.a * u1 + o.b * v1 + o.e, b1 = o.c * u1 + o.d * v1 + o.f;
  auto texel = [&](float t) {
    int v = RoundToInt((double)t * side);
    return v < 0 ? 0 : v > side ? side : v;
  };
  // Turning or mirroring can swap the corners, so they are sorted before they become loop bounds;
  // texel clamps them so that no read falls outside the picture.
  int x0 = texel(a0 < a1 ? a0 : a1), x1 = texel(a0 < a1 ? a1 : a0);
  int y0 = texel(b0 < b1 ? b0 : b1), y1 = texel(b0 < b1 ? b1 : b0);
  int64_t sum[3] = {0, 0, 0};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += picture[((size_t)y * side + x) * 4 + c];
  // The rectangle in texels of this picture; an empty one averages nothing.
  int64_t area = (int64_t)(rectangle[0] * side / 64) * (rectangle[1] * side / 64);
  // Must come before channel divides by the area. The entry falls back to white but keeps its
  // flags.
  if (area <= 0) {
    pictureColour = {255, 255, 255, pictureColour.flags};
    return;
  }
  auto channel = [&](int64_t s) {
    int64_t v = s / area;
    return (uint8_t)(v > 255 ? 255 : v);
  };
  pictureColour = {channel(sum[0]), channel(sum[1]), channel(sum[2]), pictureColour.flags};
}

// Loads a picture once and reuses it for later entries of the same name, averaging again for each
// because their rectangles and orientations can differ.
void TrackTextureList::ComputeAverageColours() {
  uint8_t* done = new uint8_t[count > 0 ? count : 1]();
  for (int i = 0; i < count; ++i) {
    if (done[i]) continue;
    done[i] = 1;
    uint8_t* picture = nullptr;
    int side = 0;
    entries[i].LoadPicture(&picture, &side);
    for (int j = i + 1; j < count; ++j) {
      // Compares at most 16 characters because a name that fills the field has no terminator.
      if (done[j] || strncasecmp(entries[i].name, entries[j].name, 16) != 0) continue;
      entries[j].AveragePicture(picture, side);
      done[j] = 1;
    }
    DeleteBlock(picture);
  }
  delete[] done;
}

void TrackTextureList::MarkUsed() {
  // Clearing comes before the world check, so without a world no entry stays marked.
  for (int i = 0; i < count; ++i) entries[i].flags &= ~TEXTURE_USED;
  auto mark = [this](int index) {
    if (index >= 0 && index < count) entries[index].flags |= TEXTURE_USED;
  };
  World* world = CurrentWorld;
  if (!world) return;
  for (int i = 0; i < world->objectCount; ++i) {
    TrackObject* o = world->objects[i];
    if (!o) continue;
    switch (o->TypeId()) {
      case 8: mark(static_cast<AttachmentObject*>(o)->texture); break;
      case 9: {
        StripObject* strip = static_cast<StripObject*>(o);
        for (int s = 0; s < strip->surfaceCount; ++s) mark(strip->surfaces[s].texture);
        break;
      }
      case 14: mark(static_cast<SoftBodyObject*>(o)->texture); break;
      default: break;
    }
  }
  for (int d = 0; d < world->duplicatorCount; ++d) {
    const Duplicator& dup = world->duplicators[d];
    if (dup.kind != DUPLICATOR_POT || !dup.pot) continue;
    for (int s = 0; s < dup.pot->surfaceCount; ++s) mark(dup.pot->surfaces[s].texture);
  }
}

// ---------------------------------------------------------------------------
// Lookup

Material* DefaultMaterialFor(int kind, int environmentMapped) {
  (void)environmentMapped;
  // The engine has one default material; alpha-tested surfaces without a
  // picture draw with it too.
  (void)kind;
  return DefaultMaterial;
}

// Kind 0 asks for the same pre-lit materials as TrackTexture::Load; other kinds ask for model
// materials, and for those the reserved names are tested before the general lookup. skyFlag is
// only ever set to 1, so the caller clears it first.
Material* FindTexture(const char* name, int kind, int environmentMapped, int plateIndex, uint8_t* skyFlag) {
  if (!HasGraphics()) return FIND_TEXTURE_NO_GRAPHICS;
  World* world = CurrentWorld;
  if (kind == 0) {
    if (!name[0]) return DefaultMaterial;
    if (!strcasecmp(name, "s_sky")) {
      if (skyFlag) *skyFlag = 1;
      return world && world->skyTexture2 ? world->skyTexture2 : DefaultSkyMaterial;
    }
    Material* m = GetMaterial(name, Use2xTex, 0, 1, 0, nullptr);
    CheckTextureLoaded(m, name);
    return m;
  }
  if (!name[0]) return DefaultMaterialFor(kind, environmentMapped);
  Material* found = nullptr;
  // An index outside the plate table becomes -1, and a plate name then returns null.
  int plate = plateIndex < 0 || plateIndex >= PLATE_TEXTURES ? -1 : plateIndex;
  if (!strcasecmp(name, "s_plate") || !strcasecmp(name, "s_plate_atest")) {
    if (plate >= 0) EnsurePlateTexture(plate);
    found = plate < 0 ? nullptr : !strcasecmp(name, "s_plate") ? PlateMaterials[plate] : PlateAlphaMaterials[plate];
    if (!found) return nullptr;
    if (environmentMapped) NoteModelMaterial(found);
    return found;
  }
  if (!strcasecmp(name, "s_mirr")) return MirrorMaterial;
  if (!strcasecmp(name, "s_clock")) return ClockMaterials[0];
  if (!strcasecmp(name, "s_clock_white")) return ClockMaterials[1];
  if (!strcasecmp(name, "s_clock_formula")) return ClockMaterials[2];
  if (!strcasecmp(name, "s_sky")) {
    if (skyFlag) *skyFlag = 1;
    return world && world->skyTexture ? world->skyTexture : DefaultSkyMaterial;
  }
  Texture* second = environmentMapped ? GetEnvironmentMap() : nullptr;
  if (TextureFindOnly) {
    found = FindMaterial(name, Use2xTex, 0, 0, environmentMapped ? 1 : 0, second);
    if (!found) {
      TextureMissing = 1;
      return DefaultMaterialFor(kind, environmentMapped);
    }
  } else if (SkinWorkerRunningHook()) {
    // The lock covers just the GetMaterial call and must be released before going on; this path
    // does not call CheckTextureLoaded.
    LockSkinStateHook();
    found = GetMaterial(name, Use2xTex, 0, 0, environmentMapped ? 1 : 0, second);
    UnlockSkinStateHook();
  } else {
    found = GetMaterial(name, Use2xTex, 0, 0, environmentMapped ? 1 : 0, second);
    CheckTextureLoaded(found, name);
  }
  if (environmentMapped && found) NoteModelMaterial(found);
  return found;
}

Texture* GetEnvironmentMap() {
  if (!HasGraphics()) return nullptr;
  World* world = CurrentWorld;
  // The world's own map wins, but only when it has a texture; otherwise the default serves.
  if (world && world->environmentMap && world->environmentMap->texture) return world->environmentMap->texture;
  return DefaultEnvironmentMap;
}

// Returns the index of the value. The caller must leave room in the list for one more entry.
int IntListFindOrAdd(int* count, int32_t* list, int32_t value) {
  for (int i = 0; i < *count; ++i)
    if (list[i] == value) return i;
  list[*count] = value;
  return (*count)++;
}

// A known value keeps the count and a new one raises it, so the list needs a free slot. From 5, 7,
// 9, moving 9 gives 9, 5, 7; adding 4 then gives 4, 9, 5, 7.
void IntListMoveToFront(int* count, int32_t* list, int32_t value) {
  int at = *count;
  for (int i = 0; i < *count; ++i) {
    if (list[i] == value) {
      at = i;
      break;
    }
  }
  if (at == *count) ++*count;
  // Shifts from the back so that no entry is overwritten before it is copied.
  for (int i = at; i > 0; --i) list[i] = list[i - 1];
  list[0] = value;
}


// The model binder and the engine's made textures find their textures here.
void InstallTrackTextureHooks() {
  ModelTextureLookup = FindTexture;
  CurrentEnvironmentMap = GetEnvironmentMap;
}
