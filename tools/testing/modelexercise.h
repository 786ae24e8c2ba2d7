// Runs an object-model file's bytes through the reader and, when it accepts
// them, through everything that prepares and builds a model: the shared
// workout of the fuzz target and the damaged-file test.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/datafile.h"
#include "graphics/litmesh.h"
#include "graphics/material.h"
#include "graphics/meshobject.h"
#include "graphics/objectmodel.h"
#include "vehicle/physicshull.h"
#include "vehicle/physicsobject.h"

// Four material records without textures; names starting with "x" find none.
inline Material* ExerciseFindTexture(const char* name, int kind, int environmentMapped, int plateIndex,
                                     uint8_t* skyFlag) {
  static Material materials[4];
  if (name[0] == 'x') return nullptr;
  return &materials[(unsigned char)name[0] & 3];
}

// The records above as the models' texture lookup while it lives; the lookup
// before it (the program's, in most tests) comes back when it goes.
class ExerciseLookup {
 public:
  ExerciseLookup() : saved_(ModelTextureLookup) { ModelTextureLookup = ExerciseFindTexture; }
  ~ExerciseLookup() { ModelTextureLookup = saved_; }
  ExerciseLookup(const ExerciseLookup&) = delete;
  ExerciseLookup& operator=(const ExerciseLookup&) = delete;

 private:
  ModelTextureLookupFunction saved_;
};

// bytes start with the 8-byte header. Returns 1 when the reader accepted the
// model.
inline int ExerciseModelBytes(const uint8_t* bytes, size_t size, int lod, int row) {
  DataFile stream;
  int version = 0;
  if (size < 8 || !stream.OpenMemory(bytes, nullptr, &version, size)) return 0;
  ObjectNode node;
  ObjectNode::Clear(&node);
  if (!ReadObjectNode(&node, &stream, version, 1, 1)) return 0;
  ExerciseLookup lookup;
  ObjectModel::BindMaterials(&node, 0, lod & 1, 0, 0xFFFFFFFFu);
  MeshObject* mesh = new MeshObject;
  ObjectModel::BuildMeshObjects(&node, mesh, nullptr, nullptr, lod, 1, row, nullptr, nullptr, 65536, 65536,
                                0xFFFFFFFFu, 0x1);
  mesh->PruneEmptyChildren();
  mesh->DestroyTree();
  delete mesh;
  ObjectModel::BindMaterials(&node, 1, 0, 0, 0xFFFFFFFFu);
  LitMesh lit;
  ObjectModel::BuildLodMeshes(&node, &lit, IdentityFrame, IdentityFrame.matrix, lod, row);
  PhysicsObject body;
  BuildPhysicsHull(&node, &body, 1.5f, 0xFFFFFFFFu);
  body.FreePoints();
  ObjectModel::FlipTaggedTriangles(&node);
  ObjectModel::FlipTaggedTriangles(&node);
  LinkMarkerPoints(&node.colourSlots, row);
  FixedVector centre;
  Fixed radius;
  FindNearestModelPoint(&node, &centre, &radius);
  FreeObjectModel(&node);
  return 1;
}
