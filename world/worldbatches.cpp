// The world's render batches: the static objects' meshes merged, level by
// level, into "World%d" engine meshes in which every object is one
// instance.
#include "graphics/enginemesh.h"
#include "world/lodmeshobject.h"
#include "world/world.h"

// Building batches needs the lit meshes of the objects' levels, which come
// with the lit-mesh work: until then a pass finds no object with a built
// level and is done at once.
int World::CollectBatchObjects(int pass, LodMeshObject** taken) {
  (void)pass;
  (void)taken;
  passDone = 1;
  return 0;
}

void World::BuildBatches() {
  LodMeshObject* taken[128];
  CollectBatchObjects(lodPass, taken);
}

void World::FreeBatches() {
  for (int i = 0; i < batchCount; ++i) {
    if (batches[i]) EngineMesh::Free(batches[i]);
    batches[i] = nullptr;
  }
  batchCount = 0;
  // A rebuild in progress is abandoned; a load in progress goes on.
  if (loaderState == 17) loaderState = 0;
}
