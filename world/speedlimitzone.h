// A speed-limit zone (type 7): an invisible oriented rectangle with a speed
// limit, usually the pit lane. The world lists the zones of its
// configuration and locates each zone's reference point on the path.
#pragma once
#include <cstdint>

#include "world/trackobject.h"

class SpeedLimitZone : public TrackObject {
 public:
  SpeedLimitZone(Fixed placeX, Fixed placeY);
  int Read(DataFile* stream, int version) override;
  int TypeId() override { return 7; }
  void Setup() override;

  int32_t flags = 0;           // bit 0: a reference point follows; bit 1: found on the path
  uint8_t speedLimit = 80;     // km/h
  uint8_t bytes[3] = {};
  float heading = 0.0f;
  float value = 0.0f;
  float halfWidth = 5.0f, halfLength = 30.0f;  // metres
  float sine = 0.0f, cosine = 1.0f, radiusSquared = 0.0f;
  FixedVector reference = {0, 0, 0};
  float referenceValue = 0.0f;
  int32_t lane = 0;           // 0-7: the eighth of the road, left to right, of the reference point
  uint8_t states[16384] = {}; // a follower's first state array at the reference point

  // 1 when the point (Fixed) lies strictly inside the rectangle.
  int Holds(Fixed px, Fixed py) const;
};
