// The world's render batches: the static objects' meshes merged, level by
// level, into "World%d" engine meshes in which every object is one
// instance, so that thousands of objects draw with a few hundred calls.
#include <cstdio>
#include <vector>

#include "core/cardconfig.h"
#include "graphics/enginemesh.h"
#include "graphics/litmesh.h"
#include "graphics/objectmodel.h"
#include "world/lodmeshobject.h"
#include "world/placedobject.h"
#include "world/tracktextures.h"
#include "world/world.h"

constexpr int BATCH_MAX_OBJECTS = 128;
constexpr uint32_t BATCH_MAX_ELEMENTS = 0x6000;  // vertices, and triangles, a batch
constexpr int BATCH_MAX_MATERIALS = 256;

int World::CollectBatchObjects(int pass, LodMeshObject** taken) {
  int count = 0;
  uint32_t vertices = 0, triangles = 0;
  int staticObjects = objectCount - layoutObjectCount;
  int simple = CardConfig.simpleTrack;
  if (objectPhase == 0 && (simple != 0 || duplicatorCount == 0)) {
    objectPhase = 1;
    objectCursor = 0;
  }
  while (!passDone) {
    if (objectCursor >= staticObjects) {
      if (objectPhase == 0) {
        objectPhase = 1;
        objectCursor = 0;
        continue;
      }
      passDone = 1;
      break;
    }
    TrackObject* o = objects[objectCursor];
    int type = o->TypeId();
    int wanted = objectPhase == 0 ? 4 : 9;
    if (type != wanted || !o->radius || !o->IsLodMesh() ||
        static_cast<LodMeshObject*>(o)->levelCount <= pass ||
        (type == 4 && (static_cast<PlacedObject*>(o)->flags & PLACED_START_LIGHT)) ||
        (type == 9 && simple != 0 && !o->IsSurface())) {
      ++objectCursor;
      continue;
    }
    LodMeshObject* lod = static_cast<LodMeshObject*>(o);
    LodMeshObject::ReleaseMesh(lod);
    lod->BuildLod(pass, 0);
    lod->builtLevel = pass;
    if (!lod->built || lod->built->TypeId() != 2 || (simple != 0 && type == 9 && lod->alpha)) {
      LodMeshObject::ReleaseMesh(lod);
      ++objectCursor;
      continue;
    }
    const LitMesh* lit = static_cast<const LitMesh*>(lod->built);
    // A batch never grows past its caps: an object that would push it over
    // starts the next one (one object alone always fits a batch of its own).
    if (count > 0 && (vertices + lit->vertexCount > BATCH_MAX_ELEMENTS ||
                      triangles + lit->triangleCount > BATCH_MAX_ELEMENTS)) {
      LodMeshObject::ReleaseMesh(lod);
      break;
    }
    vertices += lit->vertexCount;
    triangles += lit->triangleCount;
    taken[count++] = lod;
    ++objectCursor;
    if (count >= BATCH_MAX_OBJECTS || vertices >= BATCH_MAX_ELEMENTS || triangles >= BATCH_MAX_ELEMENTS) break;
  }
  return count;
}

void World::BuildBatches() {
  if (batchCount >= WORLD_MAX_BATCHES) {
    // The list is full: the rest stays unbatched and draws on its own.
    passDone = 1;
    return;
  }
  // The meshes built for the batch take their vertex colours from the
  // hemisphere factors: the view's, not whatever the last drawing left.
  SetLightingFactorsFromView();
  LodMeshObject* taken[BATCH_MAX_OBJECTS];
  int count = CollectBatchObjects(lodPass, taken);
  if (count == 0) return;
  std::vector<Material*> known;  // ids for the int lists
  int32_t list[BATCH_MAX_MATERIALS + 1];
  int materials = 0;
  auto idOf = [&](Material* m) {
    for (size_t i = 0; i < known.size(); ++i)
      if (known[i] == m) return (int32_t)i;
    known.push_back(m);
    return (int32_t)(known.size() - 1);
  };
  for (int k = 0; k < count; ++k) {
    const LitMesh* lit = static_cast<const LitMesh*>(taken[k]->built);
    for (uint32_t g = 0; g < lit->groupCount; ++g) {
      const SurfaceMaterial& group = lit->groups[g];
      int32_t id = idOf(group.material);
      int present = 0;
      for (int i = 0; i < materials; ++i) present |= list[i] == id;
      if (!present && materials >= BATCH_MAX_MATERIALS) continue;  // beyond the list: left out
      if (group.flags & SM_SKY) {
        IntListMoveToFront(&materials, list, id);
      } else {
        IntListFindOrAdd(&materials, list, id);
      }
    }
  }
  if (materials == 0) {
    for (int k = 0; k < count; ++k) LodMeshObject::ReleaseMesh(taken[k]);
    return;
  }
  char name[32];
  snprintf(name, sizeof name, "World%d", batchCount);
  EngineMesh* mesh = EngineMesh::Find(name);
  mesh->BeginGroups(materials);
  for (int i = 0; i < materials; ++i) mesh->SetGroupMaterial(i, known[list[i]], 14);
  for (int k = 0; k < count; ++k) {
    LodMeshObject::AddToBatch(taken[k], mesh, lodPass);
    LodMeshObject::ReleaseMesh(taken[k]);
  }
  mesh->Finish();
  batches[batchCount++] = mesh;
}

void World::FreeBatches() {
  // The engine frees every mesh itself when the device goes (its resources
  // are released before a reset): only a batch still registered is freed.
  for (int i = 0; i < batchCount; ++i) {
    char name[32];
    snprintf(name, sizeof name, "World%d", i);
    if (batches[i] && EngineMesh::FindExisting(name) == batches[i]) EngineMesh::Free(batches[i]);
    batches[i] = nullptr;
  }
  batchCount = 0;
  // A rebuild in progress is abandoned; a load in progress goes on.
  if (loaderState == 17) loaderState = 0;
}
