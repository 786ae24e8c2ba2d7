/*
 * Keeps tyre marks as strips of linked segments in one fixed ring and draws them as blended quads.
 * AddTyreMark returns the index of the segment it wrote or stretched, and the caller hands that
 * back as previous to continue the strip. Once the ring is full, new segments overwrite the
 * oldest, which are first cut out of their strips. DrawTyreMarks walks from oldest to newest,
 * joins segments in range to their previous ones, and notes batch and vertex numbers in them as it
 * goes.
 */
#include "scene/tyremarks.h"

#include "graphics/madetextures.h"
#include "graphics/renderengine.h"

TyreMarkRingRecord TyreMarkRing;

namespace {

constexpr int FADE_START = 7680;      // segments held before the oldest fade
constexpr int FADE_LENGTH = 512;
constexpr int QUADS_PER_BATCH = 1024;
constexpr int BATCH_LIMIT = 8;
constexpr uint8_t NOT_DRAWN = 255;

TyreMarkSegment& Segment(int i) { return TyreMarkRing.segments[i]; }

uint8_t IntensityByte(float intensity) {
  int v = RoundToInt((double)intensity * 255.0);
  return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Cuts a segment that is about to be overwritten out of its strip: its
// follower becomes a strip start, and its own previous forgets it.
void Unlink(int index) {
  TyreMarkSegment& old = Segment(index);
  // A neighbour is changed just when it still points back here, since its links may by now belong
  // to another strip.
  if (old.next >= 0 && Segment(old.next).previous == index) {
    Segment(old.next).previous = TYRE_MARK_NONE;
    Segment(old.next).intensity = 0;
  }
  if (old.previous >= 0 && Segment(old.previous).next == index) Segment(old.previous).next = TYRE_MARK_NONE;
}

}  // namespace

void ClearTyreMarks() {
  TyreMarkRing.writeIndex = 0;
  TyreMarkRing.full = 0;
  for (TyreMarkSegment& s : TyreMarkRing.segments) {
    s = TyreMarkSegment{};
    s.previous = s.next = TYRE_MARK_NONE;
    s.batch = NOT_DRAWN;
  }
}

void EndTyreMarkStrip(int segment) {
  // A zero counter makes a later AddTyreMark on this segment append a new one instead of moving
  // its end points.
  if (segment >= 0 && segment < TYRE_MARK_LIMIT) TyreMarkRing.segments[segment].counter = 0;
}

int AddTyreMark(const FixedVector& left, const FixedVector& right, float intensity, int previous, int section) {
  // An index the ring does not hold, or the very slot about to be
  // overwritten, cannot continue a strip: start a new one.
  if (previous < 0 || previous >= TYRE_MARK_LIMIT || previous == TyreMarkRing.writeIndex) previous = TYRE_MARK_NONE;
  int counter = 0;
  if (previous != TYRE_MARK_NONE) {
    TyreMarkSegment& p = Segment(previous);
    // A new strip appends segments with counters 0, 1 and 2. The next seven calls stretch the last
    // one while its counter runs 3 to 8 and back to 1, then a segment with counter 2 is appended,
    // so a long strip settles at one segment per eight calls.
    int c = p.counter, n = c + 1;
    if (n > 2) {
      // Stretch the previous segment: its end points move on.
      p.left = left;
      p.right = right;
      p.section = (uint16_t)section;
      p.counter = (uint8_t)(c == 8 ? 1 : n);
      p.intensity = p.previous != TYRE_MARK_NONE ? IntensityByte(intensity) : 0;
      return previous;
    }
    counter = n;
  }
  const int index = TyreMarkRing.writeIndex;
  // This has to come before the slot is written, because it reads the old links.
  if (TyreMarkRing.full) Unlink(index);
  TyreMarkSegment& s = Segment(index);
  s.left = left;
  s.right = right;
  s.section = (uint16_t)section;
  s.counter = (uint8_t)counter;
  s.previous = previous;
  s.next = TYRE_MARK_NONE;
  s.batch = NOT_DRAWN;
  s.vertex = 0;
  if (previous != TYRE_MARK_NONE) {
    Segment(previous).next = index;
    s.intensity = IntensityByte(intensity);
  } else {
    s.intensity = 0;
  }
  if (++TyreMarkRing.writeIndex == TYRE_MARK_LIMIT) {
    TyreMarkRing.writeIndex = 0;
    TyreMarkRing.full = 1;
  }
  return index;
}

void DrawTyreMarks(int first, int last) {
  if (first == 0 && last == 0) {
    first = -1;
    last = TYRE_MARK_LIMIT;
  }
  const int oldest = TyreMarkRing.full ? TyreMarkRing.writeIndex : 0;
  const int held = TyreMarkRing.full ? TYRE_MARK_LIMIT : TyreMarkRing.writeIndex;
  if (held == 0) return;
  RenderEngine::SetWorldMaterial(RaceLineMaterial);
  RenderEngine::SetBlendMode(1, 0, 1, 1);
  int batch = 0, quads = 0;
  float fade = 1.0f, fadeStep = 0.0f;
  if (held > FADE_START) {
    // With 7936 segments held the oldest is drawn at 0.5, and the scale climbs by 1/512 per
    // segment to reach 1 after 256 of them.
    fade = 1.0f - (float)(held - FADE_START) / (float)FADE_LENGTH;
    fadeStep = 1.0f / (float)FADE_LENGTH;
  }
  auto addVertices = [&](TyreMarkSegment& s, int intensity) {
    uint32_t colour = (uint32_t)intensity << 24;
    int l = RenderEngine::AddWorldVertex((float)s.left.x / 65536.0f, (float)s.left.y / 65536.0f,
                                         (float)s.left.z / 65536.0f, 0.0f, 0.5f, colour);
    RenderEngine::AddWorldVertex((float)s.right.x / 65536.0f, (float)s.right.y / 65536.0f,
                                 (float)s.right.z / 65536.0f, 1.0f, 0.5f, colour);
    s.vertex = (uint16_t)l;
    s.batch = (uint8_t)batch;
  };
  for (int n = 0; n < held && batch < BATCH_LIMIT; ++n) {
    int index = (oldest + n) % TYRE_MARK_LIMIT;
    TyreMarkSegment& s = Segment(index);
    float scale = fade < 1.0f ? fade : 1.0f;
    // The fade advances for skipped segments too, so it depends on age and not on the sections
    // drawn.
    fade += fadeStep;
    // The end of a range is exclusive. When first is not below last the range wraps: 90 to 10
    // takes sections 95 and 5 but not 50.
    bool inRange = first < last ? (s.section >= first && s.section < last) : (s.section >= first || s.section < last);
    if (!inRange) {
      s.batch = NOT_DRAWN;
      continue;
    }
    addVertices(s, RoundToInt(s.intensity * (double)scale));
    if (s.previous == TYRE_MARK_NONE) continue;
    TyreMarkSegment& p = Segment(s.previous);
    // The previous segment may lie in a batch already flushed, or be marked NOT_DRAWN as out of
    // range. Its vertices are then added again, because a quad can use vertex numbers of the
    // current batch only.
    if (p.batch != batch) {
      int here = s.vertex;
      addVertices(p, p.intensity);
      s.vertex = (uint16_t)here;
      s.batch = (uint8_t)batch;
    }
    int pl = p.vertex, pr = p.vertex + 1, l = s.vertex, r = s.vertex + 1;
    RenderEngine::AddTriangle(pr, pl, l);
    RenderEngine::AddTriangle(pr, l, r);
    if (++quads == QUADS_PER_BATCH) {
      RenderEngine::FlushWorldBatch();
      quads = 0;
      if (++batch < BATCH_LIMIT) RenderEngine::SetWorldMaterial(RaceLineMaterial);
    }
  }
  RenderEngine::FlushWorldBatch();
  RenderEngine::SetBlendMode(0, 1, 1, 1);
}
