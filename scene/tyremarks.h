// Tyre marks: a ring of 8192 segments laid by skidding wheels, linked into
// strips, drawn as dark quads between each segment and the one before it.
// When the ring is full the oldest segments are overwritten; the oldest 512
// fade in so that the end of the marks does not pop.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"

constexpr int TYRE_MARK_LIMIT = 8192;
constexpr int TYRE_MARK_NONE = -1;

struct TyreMarkSegment {
  FixedVector left, right;  // world
  int32_t previous;         // the segment before in its strip, -1 at a strip start
  int32_t next;             // the segment after, -1 none
  uint16_t section;         // the track section it lies on
  uint8_t intensity;        // 0-255
  uint8_t batch;            // batch number while drawing, 255 not drawn
  uint16_t vertex;          // vertex index while drawing
  uint8_t counter;          // how often the segment was stretched
  uint8_t unused;
};
static_assert(sizeof(TyreMarkSegment) == 40);

struct TyreMarkRingRecord {
  TyreMarkSegment segments[TYRE_MARK_LIMIT];
  int writeIndex;
  int full;
};
extern TyreMarkRingRecord TyreMarkRing;

void ClearTyreMarks();
// Lays a mark from the previous segment (or starts a strip with -1, as does
// an index outside the ring) up to the left and right points; intensity 0-1.
// Returns the index to pass next time: a new segment, or the previous one
// stretched.
int AddTyreMark(const FixedVector& left, const FixedVector& right, float intensity, int previous, int section);
// A wheel's strip ends at the segment: a mark after it is no stretch of it.
// A segment index outside the ring is ignored.
void EndTyreMarkStrip(int segment);
// Draws the marks whose section lies in [first, last), or outside [last,
// first) when first >= last; 0 and 0 draw every section.
void DrawTyreMarks(int first, int last);
