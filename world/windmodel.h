// A wind model (type 5): an object-model template that turns to the wind
// and spins its first part. Its model and drawing come with the
// decoration work.
#pragma once
#include <cstdint>

#include "world/trackobject.h"

class WindModelObject : public TrackObject {
 public:
  WindModelObject(Fixed placeX, Fixed placeY);
  int Read(DataFile* stream, int version) override;
  int TypeId() override { return 5; }

  float height = 0.0f;
  int32_t spareValue = 0;
  int32_t templateIndex = -1;
  uint16_t spinAngle = 0;
  uint8_t lastStep = 0;
};
