/*
 * Reads, owns and frees the precomputed lighting values that an object carries for each light
 * scheme. Counts from the stream are checked against the room left before memory is allocated, and
 * a failed read releases the entry's levels. Drawing code reaches the values through the current
 * world's selected scheme and gets null when that entry holds none.
 */
#include "world/lodmeshobject.h"

#include <cfloat>

#include "core/datafile.h"
#include "graphics/containers.h"
#include "world/world.h"

// While this is set, the constructor leaves the object without lighting entries; AllocateLighting
// must then be called before there is an entry to read into.
int LoadingObjects = 0;

void LightingLevel::Free() {
  delete[] valuesA;
  delete[] valuesB;
  delete[] valuesC;
  *this = LightingLevel();
}

void LightingEntry::Release() {
  if (levels)
    for (int i = 0; i < LOD_LEVELS; ++i) levels[i].Free();
  delete[] levels;
  levels = nullptr;
  flags = 0;
}

namespace {

// A counted list of 32-bit values; 0 when the count is beyond the stream.
int ReadValues(DataFile* stream, int32_t* count, uint32_t** values) {
  int32_t n = stream->ReadInt();
  if (stream->overran || n < 0 || !StreamHasRoom(stream, (uint64_t)n, 4)) return 0;
  *count = n;
  if (n > 0) {
    *values = new uint32_t[n];
    for (int i = 0; i < n; ++i) (*values)[i] = stream->ReadUInt();
  }
  return 1;
}

}  // namespace

int LightingEntry::Read(DataFile* stream, int version) {
  (void)version;
  Release();
  flags = stream->ReadInt();
  if (flags & LIGHTING_HAS_DATA) {
    levels = new LightingLevel[LOD_LEVELS];
    int any = 0;
    for (int i = 0; i < LOD_LEVELS; ++i) {
      LightingLevel& l = levels[i];
      if (!ReadValues(stream, &l.countA, &l.valuesA) || !ReadValues(stream, &l.countB, &l.valuesB)) {
        Release();
        return 0;
      }
      l.countC = stream->ReadInt();
      // The extra word is the single value stored ahead of list C: a count of 3 needs four words.
      // With a count of 0 the check still passes in a whole stream, because the closing float
      // follows.
      if (stream->overran || l.countC < 0 || !StreamHasRoom(stream, (uint64_t)l.countC + 1, 4)) {
        l.countC = 0;
        Release();
        return 0;
      }
      if (l.countC) {
        l.valueC0 = stream->ReadUInt();
        l.valuesC = new uint32_t[l.countC];
        for (int k = 0; k < l.countC; ++k) l.valuesC[k] = stream->ReadUInt();
      }
      any |= l.countA || l.countB || l.countC;
    }
    if (any) {
      flags |= LIGHTING_HAS_VALUES;
    } else {
      // This clears the flags as well, so lookups return null for the entry, while the float after
      // the levels is still read and kept.
      Release();
    }
  }
  value = stream->ReadFloat();
  if (stream->overran || !FloatWithin(value, -FLT_MAX, FLT_MAX)) {
    Release();
    return 0;
  }
  return 1;
}

LodMeshObject::LodMeshObject() {
  if (!LoadingObjects && CurrentWorld) AllocateLighting(CurrentWorld->lightSchemeCount);
}

LodMeshObject::~LodMeshObject() {
  ReleaseMesh(this);
  for (int i = 0; i < lightingCount; ++i) lighting[i].Release();
  delete[] lighting;
}

// Frees whatever the old entries held, so values already read are lost. A count of 0 or less
// leaves no array.
void LodMeshObject::AllocateLighting(int schemes) {
  for (int i = 0; i < lightingCount; ++i) lighting[i].Release();
  delete[] lighting;
  lighting = schemes > 0 ? new LightingEntry[schemes] : nullptr;
  lightingCount = schemes > 0 ? schemes : 0;
}

LightingLevel* LodMeshObject::SchemeLighting(LodMeshObject* object, int level) {
  World* world = CurrentWorld;
  if (!world || level < 0 || level >= LOD_LEVELS) return nullptr;
  int scheme = world->lightScheme;
  if (scheme < 0 || scheme >= object->lightingCount) return nullptr;
  LightingEntry& entry = object->lighting[scheme];
  if (!(entry.flags & LIGHTING_HAS_DATA) || !(entry.flags & LIGHTING_HAS_VALUES) || !entry.levels) return nullptr;
  return &entry.levels[level];
}

void LodMeshObject::ReleaseSchemeLighting(LodMeshObject* object, int scheme) {
  if (scheme >= 0 && scheme < object->lightingCount) object->lighting[scheme].Release();
}

// The entries are emptied but the array and its count stay. Releasing the mesh resets the built
// level to -1, so a later unbatched draw builds it again.
void LodMeshObject::ReleaseLighting(LodMeshObject* object) {
  ReleaseMesh(object);
  for (int i = 0; i < object->lightingCount; ++i) ReleaseSchemeLighting(object, i);
  object->Setup();
}

