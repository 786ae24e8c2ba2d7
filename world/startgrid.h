// A start grid (type 15): invisible rows and columns of start positions,
// which may bend along a curve. The positions come with the start-position
// work.
#pragma once
#include <cstdint>

#include "world/trackobject.h"

class StartGridObject : public TrackObject {
 public:
  StartGridObject(Fixed placeX, Fixed placeY);
  int Read(DataFile* stream, int version) override;
  void GetPosition(FixedVector* position, float* heading) override;
  int TypeId() override { return 15; }

  int32_t flags = 0;           // bit 0: mirror the columns; bit 1: bends along a curve
  uint8_t columns = 2, rows = 12, curveRow = 0, spare = 0;
  float heading = 0.0f;
  float height = 0.0f;         // metres
  float width = 10.0f;         // metres between the outermost columns
  float rowSpacing = 16.0f;
  float stagger = 8.0f;
  Fixed endX = 0, endY = 0;
  float endHeading = 0.0f;
};
