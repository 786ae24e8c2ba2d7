// Drawing the world each frame: the objects of the configuration (chosen by
// a follower's state bit or by direction), the render batches, then the
// transparent objects and cars sorted far to near, then the rubber and tyre
// marks of the path stretch in view.
#include "core/config.h"
#include "core/messages.h"
#include "graphics/enginemesh.h"
#include "graphics/renderengine.h"
#include "graphics/sorttree.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "state/gamehooks.h"
#include "vehicle/car.h"
#include "world/lodmeshobject.h"
#include "world/trees.h"
#include "world/world.h"

using R = RenderEngine;

void ClearAlphaSort() { SortTree::Clear(); }

void SetLightingFactorsFromView() {
  View* view = CurrentView;
  if (!view) return;
  for (int c = 0; c < 3; ++c) {
    int ambient = view->skyChannels[c] * 255 / 200, sun = view->sunIntensity[c] * 255 / 200;
    ambient = ambient > 255 ? 255 : ambient < 0 ? 0 : ambient;
    sun = sun > 255 ? 255 : sun;
    HemisphereGround[c] = (uint8_t)ambient;
    HemisphereSpan[c] = sun - ambient;
  }
}

SortNode* World::MakeSortNode(Car* car, int32_t key) {
  SortNode* node = SortTree::Insert(key);
  if (!node) return nullptr;
  node->payload = car;
  node->flag = 1;
  return node;
}

SortNode* World::MakeSortNodeObject(LodMeshObject* object, Fixed distance) {
  SortNode* node = SortTree::Insert(distance);
  if (!node) return nullptr;
  node->payload = object;
  node->flag = 0;
  return node;
}

namespace {

void DrawSortedNode(int index) {
  // In order: the larger keys (farther) first.
  while (index >= 0) {
    const SortNode& node = AlphaSortTree.nodes[index];
    DrawSortedNode(node.first);
    if (node.flag) CarFlushDrawHook(static_cast<Car*>(node.payload), 1);
    else LodMeshObject::DrawLevel(static_cast<LodMeshObject*>(node.payload), node.key, 1, 0, 0);
    index = node.second;
  }
}

}  // namespace

void World::DrawAlphaObjects(const uint8_t* states, int bit, int shadow, int firstNode, int lastNode) {
  if (loaderState != 0) return;
  // Bit 0 of "No Trees" and "No Rubber" belongs to the mirror.
  if ((Config.noTrees & 6) == 0) PrepareTreeCrownsForView();
  SetLightingFactorsFromView();
  int c = config >= 1 && config <= configCount ? config : 0;
  int direction = c ? 1 << (reversed ? 1 : 0) : 3;
  for (int i = 0; i < objectCount; ++i) {
    TrackObject* o = objects[i];
    if (!o || (c && !((o->configMask >> c) & 1))) continue;
    if (states ? !(i < 16384 && (states[i] & bit)) : !(o->directionMask & direction)) continue;
    o->Draw();
  }
  for (int i = 0; i < batchCount; ++i) {
    if (!batches[i]) continue;
    EngineMesh::Draw(batches[i], nullptr, nullptr, 0);
    if (Config.shadowMode > 0) EngineMesh::DrawShadowed(batches[i], shadow, nullptr, nullptr);
  }
  if (AlphaSortTree.count > 0) {
    for (int bucket = SORT_BUCKETS - 1; bucket >= 0; --bucket) {
      if (AlphaSortTree.roots[bucket] < 0) continue;
      R::SetBlendMode(1, 1, 1, 1);
      DrawSortedNode(AlphaSortTree.roots[bucket]);
    }
    R::SetBlendMode(0, 1, 1, 0);
    if (AlphaSortTree.count >= SORT_NODE_LIMIT) AddMessage("MAX ALPHA OBS", &ColourPaleRed);
  }
  // The ribbon belongs to a closed path's info; the tyre marks are laid on
  // every path and show on every one.
  if ((Config.noRubber & 6) == 0) {
    if (pathInfoPath) DrawPathRibbon(pathInfoPath, firstNode, lastNode);
    DrawTyreMarksHook(firstNode, lastNode);
  }
}
