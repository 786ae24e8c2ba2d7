// Track objects drawn by distance from up to four level-of-detail meshes:
// placed objects and strips. Per light scheme each carries precomputed
// vertex lighting values from the world or lighting file. Static ones are
// merged, level by level, into the world's render batches.
#pragma once
#include <cstdint>

#include "world/trackobject.h"

struct DataFile;
class Drawable;

constexpr int LOD_LEVELS = 4;

enum LightingEntryFlags {
  LIGHTING_HAS_DATA = 1,     // the file gave values
  LIGHTING_HAS_VALUES = 2,   // some level holds values
};

// The lighting values of one level: the lit-mesh builder's lists B, A and C.
struct LightingLevel {
  int32_t countB = 0, countA = 0;
  uint32_t* valuesB = nullptr;
  uint32_t* valuesA = nullptr;
  int32_t countC = 0;
  uint32_t valueC0 = 0;
  uint32_t* valuesC = nullptr;
  void Free();
};

// One object's lighting under one light scheme.
struct LightingEntry {
  float value = 0.0f;
  int32_t flags = 0;               // LIGHTING_...
  LightingLevel* levels = nullptr; // owned: LOD_LEVELS records, or none

  // File order per level: A, B, then C (with C0 when C is not 0); then the
  // float. Levels without any value drop the array and the flags. 0 when
  // the stream ran short, a count is beyond it or the float is not finite.
  int Read(DataFile* stream, int version);
  void Release();
};

struct LodLevel {
  int32_t batch = -1;        // -1: not in a batch
  int32_t instance = 0;      // in that batch
  Fixed switchDistance = 0;  // screen distance up to which this level is drawn
  int16_t segments = 0;
  int16_t detail = 0;
};

class LodMeshObject : public TrackObject {
 public:
  LodMeshObject();
  ~LodMeshObject() override;
  int IsLodMesh() override { return 1; }
  void Draw() override;
  int Read(DataFile* stream, int version) override { return 1; }
  // Slot 12: the kind of mesh source; slot 13: builds a level's drawable.
  virtual int MeshKind() { return 0; }
  virtual void BuildLod(int level, int keep) {}

  // The values of the selected light scheme for a level, or null.
  static LightingLevel* SchemeLighting(LodMeshObject* object, int level);
  static void ReleaseSchemeLighting(LodMeshObject* object, int scheme);
  static void ReleaseLighting(LodMeshObject* object);
  static void ReleaseMesh(LodMeshObject* object);
  static void DrawLevel(LodMeshObject* object, Fixed distance, int drawNow, int shadow, int visibility);
  static void AddToBatch(LodMeshObject* object, class EngineMesh* mesh, int level);
  // Gives the object one empty entry per light scheme of the world.
  void AllocateLighting(int schemes);

  // 1 while the object is not drawn as a still object at its place (its
  // body moved it, it is a hidden marker, or not of this direction).
  uint8_t displaced = 0;
  // 1 while a displaced object's body is out of the simulation; not drawn.
  uint8_t retired = 0;
  // 1 when a surface of its mesh needs the transparency sort.
  uint8_t alpha = 0;
  uint8_t spareState = 0;
  int32_t lightingCount = 0;
  LightingEntry* lighting = nullptr;   // owned: one per light scheme
  int32_t levelCount = 0;
  LodLevel levels[LOD_LEVELS];
  Drawable* built = nullptr;           // owned
  int32_t builtLevel = -1;             // the level it was built for; levelCount: beyond the last
  int32_t instanceValue = 0;           // 0: not visible this frame
};
