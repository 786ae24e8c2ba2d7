// A start grid (type 15): invisible rows and columns of start positions,
// which may bend along a curve from a given row on. Heading h faces
// (-sin h, cos h); the right-hand side is (cos h, sin h).
#pragma once
#include <cstdint>

#include "world/trackobject.h"

class StartGridObject : public TrackObject {
 public:
  StartGridObject(Fixed placeX, Fixed placeY);
  int Read(DataFile* stream, int version) override;
  void GetPosition(FixedVector* position, float* heading) override;
  int TypeId() override { return 15; }
  // The forward vector and the curve from the end point to the curve start.
  void Setup() override;
  // Start position n and its heading.
  void SlotPosition(int n, FixedVector* position, float* outHeading) const;

  int32_t flags = 0;           // bit 0: mirror the columns; bit 1: bends along a curve
  uint8_t columns = 2, rows = 12, curveRow = 0, spare = 0;
  float heading = 0.0f;
  float height = 0.0f;         // metres
  float width = 10.0f;         // metres between the outermost columns
  float rowSpacing = 16.0f;
  float stagger = 8.0f;
  Fixed endX = 0, endY = 0;
  float endHeading = 0.0f;
  IntCubic curveX = {0, 0, 0, 0}, curveY = {0, 0, 0, 0};  // s = 0 the end point, 1 the curve start
  Fixed forward[3] = {0, 65536, 0};
  Fixed curveStartX = 0, curveStartY = 0;
  Fixed curveLength = 0;         // plan length from the end point to the curve start
};

constexpr int MAX_START_POSITIONS = 24;
