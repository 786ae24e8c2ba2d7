// Deleting track objects keeps the per-object state lists of the paths and
// their nodes in step with the object array: their keys are indices into it.
#include "state/gamehooks.h"
#include "vehicle/physicslist.h"
#include "vehicle/vehicleglobals.h"
#include "world/trackobject.h"
#include "world/world.h"

void World::RemoveObjectFromNodeLists(int index) {
  SaveAiKnowledgeHook();
  for (int c = 0; c < configCount; ++c) {
    TrackPath& path = configs[c].path;
    for (KeyList& list : path.initial) list.Remove((uint16_t)index);
    for (int n = 0; n < path.nodeCount; ++n)
      for (KeyList& list : path.nodes[n].changes) list.Remove((uint16_t)index);
  }
}

// Only the initial lists receive the key; the node lists hold changes, and a new object has none
// yet.
void World::AddObjectToNodeLists(int index) {
  SaveAiKnowledgeHook();
  for (int c = 0; c < configCount; ++c)
    for (KeyList& list : configs[c].path.initial) list.Add((uint16_t)index);
}

// Fills the gap with the last object instead of shifting the array: deleting 2 of six objects
// moves object 5 to slot 2, and key 5 in the path lists becomes 2. The old key must be removed
// before that exchange. Array order is not kept, and an index to the last object held elsewhere
// goes stale.
void World::DeleteObject(int index) {
  if (index < 0 || index >= objectCount) return;
  RemoveObjectFromNodeLists(index);
  delete objects[index];
  int last = --objectCount;
  objects[index] = nullptr;
  if (index == last) return;
  objects[index] = objects[last];
  objects[last] = nullptr;
  for (int c = 0; c < configCount; ++c) {
    TrackPath& path = configs[c].path;
    for (KeyList& list : path.initial) list.SwapKeys((uint16_t)last, (uint16_t)index);
    for (int n = 0; n < path.nodeCount; ++n)
      for (KeyList& list : path.nodes[n].changes) list.SwapKeys((uint16_t)last, (uint16_t)index);
  }
}

void World::RemoveLayoutObjects() {
  ClearMovableObjects();
  if (CurrentPhysicsList) PhysicsList::Clear(CurrentPhysicsList);
  // Deletes from the end, which relies on layout objects standing after the track's own. No object
  // changes its slot this way.
  for (int n = layoutObjectCount; n > 0 && objectCount > 0; --n) DeleteObject(objectCount - 1);
  layoutObjectCount = 0;
}
