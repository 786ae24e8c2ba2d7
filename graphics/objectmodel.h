// Object models: a tree of nodes read from a QZEOBJ file.
#pragma once

struct ObjectNode {
  char name[32];
  int lodCount;
  int childCount;
  ObjectNode* children;

  static void Clear(ObjectNode* node);
};

// Reads an object-model file (magic "QZEOBJ", versions up to 250) into the
// node, which the caller has cleared. 0 when the file cannot be opened.
int LoadObjectModel(ObjectNode* node, void* screen, const char* path, int atOrigin);
// Frees the node's arrays and its children (not the node record).
void FreeObjectModel(ObjectNode* node);

class PhysicsObject;
// Fills the body's contact points and faces from the model's lowest level of
// detail scaled by scale (part mask -1: all parts); the body owns the arrays
// from then on. Returns ": OK" or the reason why the model gives no physics,
// in which case the arrays stay empty.
const char* BuildPhysicsHull(ObjectNode* model, PhysicsObject* body, float scale, int partMask);
