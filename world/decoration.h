// Decoration figures: one standing figure (type 6) and a row of them, a
// crowd (type 13). Placing and drawing the figures come with the
// decoration work.
#pragma once
#include <cstdint>

#include "world/trackobject.h"

class DecorationObject : public TrackObject {
 public:
  DecorationObject(Fixed placeX, Fixed placeY);
  int Read(DataFile* stream, int version) override;
  void GetPosition(FixedVector* position, float* heading) override;
  void SetPosition(Fixed x, Fixed y, float heading) override;
  int TypeId() override { return 6; }

  int32_t spareValue = 0;
  float heading = 0.0f;
  float height = 0.0f;
};

class DecorationRow : public TrackObject {
 public:
  DecorationRow(Fixed placeX, Fixed placeY);
  int Read(DataFile* stream, int version) override;
  void GetPosition(FixedVector* position, float* heading) override;
  void SetPosition(Fixed x, Fixed y, float heading) override;
  int TypeId() override { return 13; }

  int32_t spareValue = 0;
  int32_t poseKind = 0;
  float heading = 0.0f;
  float length = 5.0f;
  float startHeight = 0.0f, endHeight = 0.0f;
  float startLevel = 0.5f, endLevel = 0.5f;
  int32_t figureCount = 0;
};
