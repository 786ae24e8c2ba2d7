#include "graphics/objectmodel.h"

#include <cstring>

#include "core/datafile.h"

void ObjectNode::Clear(ObjectNode* node) { memset(node, 0, sizeof *node); }

int LoadObjectModel(ObjectNode* node, void* screen, const char* path, int atOrigin) {
  (void)screen;
  (void)atOrigin;
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(nullptr, path, "QZEOBJ", &headerByte, &version, 250)) return 0;
  // The node records come with the object-model work.
  (void)node;
  return 1;
}

void FreeObjectModel(ObjectNode* node) {
  if (!node) return;
  for (int i = 0; i < node->childCount; ++i) FreeObjectModel(&node->children[i]);
  delete[] node->children;
  node->children = nullptr;
  node->childCount = 0;
}

const char* BuildPhysicsHull(ObjectNode* model, PhysicsObject* body, float scale, int partMask) {
  // The levels of detail come with the object-model work; until then a model
  // has no points to build a hull from.
  (void)model;
  (void)body;
  (void)scale;
  (void)partMask;
  return ": No physics - No points in lowest LOD";
}
