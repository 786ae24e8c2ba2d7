// A soft body (type 14): a flag of cloth on a pole, blown by the wind.
// The cloth, its step and drawing come with the soft-body work.
#pragma once
#include <cstdint>

#include "world/trackobject.h"

class SoftBodyObject : public TrackObject {
 public:
  SoftBodyObject(Fixed placeX, Fixed placeY);
  int Read(DataFile* stream, int version) override;
  int TypeId() override { return 14; }

  int32_t options = 0;       // bit 0: the back shows the texture unmirrored
  float top = 2.0f;          // metres: z of the upper edge
  float width = 2.0f;        // metres, at least 1.2 when read
  float height = 1.5f;       // metres, at least 0.6 when read
  uint16_t texture = 0;
  uint8_t lastStep = 0;
};
