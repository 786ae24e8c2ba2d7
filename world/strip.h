// A strip object (type 9): a ribbon of surface between the cross-sections
// of two attachment objects, made of curves across it and the textured
// surfaces between neighbouring curves; the drivable track, its walls and
// the timing lines. Set-up, probes and meshes come with the strip work.
#pragma once
#include <cstdint>

#include "world/lodmeshobject.h"
#include "world/potobject.h"

class AttachmentObject;

constexpr int STRIP_MAX_CURVES = 64;

enum StripFlags {
  STRIP_SURFACE = 1,       // a collision surface
  STRIP_COPY_END = 2,      // the second end takes the first end's cross-section
  STRIP_SINGLE_LEVEL = 32,
};

struct StripCurve {
  uint8_t kind;
  uint8_t flags;
  uint8_t coincident;
  int32_t points[2];       // cross-section point of each end
  IntCubic across;
  IntCubic heightCubic;
  float slopes[2];
  float angles[2];
};

class StripObject : public LodMeshObject {
 public:
  StripObject();
  ~StripObject() override;
  int Read(DataFile* stream, int version) override;
  int TypeId() override { return 9; }
  int IsSurface() override { return flags & STRIP_SURFACE; }

  Fixed lowZ = 0, highZ = 0;
  uint32_t flags = 0;
  AttachmentObject* ends[2] = {};    // resolved by the loader from the indices
  int32_t sides[2] = {1, 1};
  int32_t endIndices[2] = {-1, -1};
  uint16_t timingConfigs = 0;
  uint8_t timingLine = 0;
  uint8_t timingDirections = 0;
  int32_t spareValue = 0;
  int32_t curveCount = 0;
  StripCurve* curves = nullptr;      // owned
  int32_t surfaceCount = 0;
  StripSurface* surfaces = nullptr;  // owned
  float segmentLength = 0.0f;
  float textureRepeat = 1.0f;
  float levelDistance = 0.0f;
};
