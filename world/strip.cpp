#include "world/strip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/datafile.h"
#include "core/detmath.h"
#include "core/messages.h"
#include "graphics/containers.h"
#include "graphics/litmesh.h"
#include "graphics/meshbuilder.h"
#include "state/gamehooks.h"
#include "vehicle/physicsobject.h"
#include "vehicle/vehicleglobals.h"
#include "world/attachment.h"
#include "world/layout.h"
#include "world/tracktexture.h"
#include "world/world.h"
#include "world/worldfloats.h"

namespace {

constexpr double STRIP_PI = 3.14159265358979323846;

// a + b s and the like on the low 32 bits, one product shifted once.
Fixed Scale(Fixed a, Fixed s) { return FixedMul(a, s); }

FixedVector PlanAdd(const FixedVector& a, const FixedVector& b) { return {FixedAdd(a.x, b.x), FixedAdd(a.y, b.y), 0}; }
FixedVector PlanSub(const FixedVector& a, const FixedVector& b) { return {FixedSub(a.x, b.x), FixedSub(a.y, b.y), 0}; }
FixedVector PlanScale(const FixedVector& v, Fixed s) { return {Scale(v.x, s), Scale(v.y, s), 0}; }

// A Fixed quotient (num / den x 65536) on the low 32 bits; den is never 0.
Fixed FixedQuotient(int64_t num, int64_t den) { return (Fixed)(uint32_t)(uint64_t)((num * 65536) / den); }

// How the point test and the probe's first test see a point against an end
// line through q along d: negative on the inner side.
int64_t SideOf(Fixed px, Fixed py, const FixedVector& q, const FixedVector& d) {
  return ((int64_t)FixedSub(py, q.y) * d.x - (int64_t)FixedSub(px, q.x) * d.y) >> 16;
}

// The direction angle of an end as the strip sees it.
double EndAngle(const AttachmentObject* end, int side) { return (double)end->heading + (side == 1 ? 0.0 : STRIP_PI); }

Fixed Abs(Fixed v) { return v < 0 ? FixedNeg(v) : v; }

// The probe's sums of two 64-bit products, and their quotients brought back
// into 64 bits (saturated; real tracks stay far inside).
typedef __int128 Wide;
int64_t Narrow(Wide v) {
  const Wide limit = (Wide)INT64_MAX / 4;
  return (int64_t)(v > limit ? limit : v < -limit ? -limit : v);
}

// n / d toward zero, as the wide division gives it; in one 64-bit division
// when n fits (it nearly always does: the wide one is a library call).
Wide Quotient(Wide n, int64_t d) {
  if (n == (Wide)(int64_t)n && d != -1) return (int64_t)n / d;
  return n / d;
}

// A distance x a factor, toward zero, held inside 32 bits.
Fixed Truncated(double v) { return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : (Fixed)v; }

}  // namespace

Fixed CubicValue(const IntCubic& c, Fixed s) {
  Fixed v = FixedAdd(Scale(c.a, s), c.b);
  v = FixedAdd(Scale(v, s), c.c);
  return FixedAdd(Scale(v, s), c.d);
}

Fixed CubicSlope(const IntCubic& c, Fixed s) {
  Fixed v = FixedAdd(Scale((Fixed)(3u * (uint32_t)c.a), s), (Fixed)(2u * (uint32_t)c.b));
  return FixedAdd(Scale(v, s), c.c);
}

Fixed CubicSweep(const IntCubic& c, Fixed s) {
  Fixed v = FixedAdd(Scale((Fixed)(4u * (uint32_t)c.a), s), (Fixed)(3u * (uint32_t)c.b));
  v = FixedAdd(Scale(v, s), (Fixed)(2u * (uint32_t)c.c));
  return FixedAdd(Scale(v, s), c.d);
}

int WorldHasTimingPath() {
  const World* world = CurrentWorld;
  if (!world || world->config < 1 || world->config > world->configCount || !world->configs) return 0;
  const TrackPath& path = world->configs[world->config - 1].path;
  return path.nodeCount > 0 && (path.flags & PATH_TIMING) != 0;
}

StripObject::StripObject() = default;

StripObject::~StripObject() {
  delete[] curves;
  delete[] surfaces;
}

int StripObject::Read(DataFile* stream, int version) {
  flags = stream->ReadUInt();
  sides[0] = stream->ReadInt();
  endIndices[0] = stream->ReadInt();
  sides[1] = stream->ReadInt();
  endIndices[1] = stream->ReadInt();
  segmentLength = stream->ReadFloat();
  textureRepeat = stream->ReadFloat();
  int32_t n = stream->ReadInt();
  if (!WorldReach(segmentLength) || !WorldFactor(textureRepeat)) return 0;
  if (stream->overran || n < 0 || !StreamHasRoom(stream, (uint64_t)n, 28)) return 0;
  if (n > STRIP_MAX_CURVES) AddErrorMessage("NumCurves > MAX_V - physics may crash");
  curves = new StripCurve[n > 0 ? n : 1]();
  curveCount = n;
  for (int i = 0; i < n; ++i) {
    StripCurve& c = curves[i];
    c.points[0] = stream->ReadInt();
    c.points[1] = stream->ReadInt();
    c.kind = (uint8_t)stream->ReadByte();
    c.flags = (uint8_t)stream->ReadByte();
    stream->ReadByte();
    stream->ReadByte();
    c.slopes[0] = stream->ReadFloat();
    c.angles[0] = stream->ReadFloat();
    c.slopes[1] = stream->ReadFloat();
    c.angles[1] = stream->ReadFloat();
    c.coincident = 0;
    for (int e = 0; e < 2; ++e)
      if (!FloatWithin(c.slopes[e], -WORLD_MAX_SLOPE, WORLD_MAX_SLOPE) || !WorldAngle(c.angles[e])) return 0;
  }
  int32_t m = stream->ReadInt();
  if (stream->overran || m < 0 || !StreamHasRoom(stream, (uint64_t)m, 12)) return 0;
  surfaces = new StripSurface[m > 0 ? m : 1]();
  surfaceCount = m;
  for (int i = 0; i < m; ++i) {
    StripSurface& s = surfaces[i];
    s.Read(stream, version);
    // A surface between curves that are not there has no edges.
    if (s.first < 0 || s.first >= n || s.second < 0 || s.second >= n) return 0;
  }
  timingLine = (uint8_t)stream->ReadByte();
  timingDirections = (uint8_t)stream->ReadByte();
  if (version < 238 && timingDirections == 0) timingDirections = 3;
  timingConfigs = (uint16_t)stream->ReadWord();
  spareValue = stream->ReadInt();
  levelDistance = stream->ReadFloat();
  return stream->overran || !WorldDistance(levelDistance) ? 0 : 1;
}

int StripObject::SurfaceUsable(int k) const {
  if (k < 0 || k >= UsedSurfaces()) return 0;
  const StripSurface& s = surfaces[k];
  return s.first >= 0 && s.first < UsedCurves() && s.second >= 0 && s.second < UsedCurves();
}

// ---------------------------------------------------------------------------
// Set-up

void StripObject::ListSolidSurfaces(uint8_t* list, uint8_t* curveFlags, int32_t* count) const {
  const int ns = UsedSurfaces();
  for (int c = 0; c < STRIP_MAX_CURVES; ++c) curveFlags[c] = 0;
  int n = 0;
  for (int k = 0; k < ns; ++k) {
    if (!surfaces[k].solid || !SurfaceUsable(k)) continue;
    curveFlags[surfaces[k].first] = curveFlags[surfaces[k].second] = 1;
    list[n++] = (uint8_t)k;
  }
  *count = n;
}

void StripObject::Setup() {
  AttachmentObject* e0 = ends[0];
  AttachmentObject* e1 = ends[1];
  radius = 0;
  reach.Clear();
  ListSolidSurfaces(solidSurfaceList, solidCurveFlags, &solidSurfaceCount);
  solidListed = 1;
  bands.Clear();
  if (!e0 || !e1) {
    TrackObject::Setup();
    centre = {x, y, 0};
    lowZ = highZ = 0;
    levelCount = 0;
    return;
  }
  const int nc = UsedCurves();

  // 1. The second end takes the first end's cross-section.
  if (flags & STRIP_COPY_END) {
    if (!(e1->flags & ATTACH_JOINED)) {
      e1->heading = e0->heading;
      const int n = e0->pointCount < e1->pointCount ? e0->pointCount : e1->pointCount;
      for (int i = 0; i < n; ++i) e1->points[i] = e0->points[i];
    } else {
      flags &= ~(uint32_t)STRIP_COPY_END;
    }
  }

  // 2-3. Place and directions across.
  x = (Fixed)(((int64_t)e0->x + e1->x) / 2);
  y = (Fixed)(((int64_t)e0->y + e1->y) / 2);
  const double angle0 = EndAngle(e0, sides[0]), angle1 = EndAngle(e1, sides[1]);
  const double c0x = DetCos(angle0), c0y = DetSin(angle0), c1x = DetCos(angle1), c1y = DetSin(angle1);
  d0 = {RoundToInt(c0x * 65536.0), RoundToInt(c0y * 65536.0), 0};
  d1 = {RoundToInt(-c1x * 65536.0), RoundToInt(-c1y * 65536.0), 0};

  // 4. The offsets of the curves' end points across each end.
  Fixed l0[STRIP_MAX_CURVES], l1[STRIP_MAX_CURVES];
  Fixed lo0 = 0, hi0 = 0, lo1 = 0, hi1 = 0;
  for (int c = 0; c < nc; ++c) {
    l0[c] = e0->PointLateral(sides[0], curves[c].points[0]);
    l1[c] = FixedNeg(e1->PointLateral(sides[1], curves[c].points[1]));
    if (c == 0 || l0[c] < lo0) lo0 = l0[c];
    if (c == 0 || l0[c] > hi0) hi0 = l0[c];
    if (c == 0 || l1[c] < lo1) lo1 = l1[c];
    if (c == 0 || l1[c] > hi1) hi1 = l1[c];
  }

  // 5. Edge widening: an edge not held by an attached curve gets a metre.
  if (nc > 0) {
    int lowHeld = 0, highHeld = 0;
    for (int c = 0; c < nc; ++c) {
      if (curves[c].kind != CURVE_ATTACHED) continue;
      if (l0[c] == lo0 && l1[c] == lo1) lowHeld = 1;
      if (l0[c] == hi0 && l1[c] == hi1) highHeld = 1;
    }
    if (!lowHeld) {
      lo0 = FixedSub(lo0, FIXED_ONE);
      lo1 = FixedSub(lo1, FIXED_ONE);
    }
    if (!highHeld) {
      hi0 = FixedAdd(hi0, FIXED_ONE);
      hi1 = FixedAdd(hi1, FIXED_ONE);
    }
  }
  if (lo0 == hi0) {
    lo0 = FixedSub(lo0, FIXED_ONE);
    hi0 = FixedAdd(hi0, FIXED_ONE);
  }
  if (lo1 == hi1) {
    lo1 = FixedSub(lo1, FIXED_ONE);
    hi1 = FixedAdd(hi1, FIXED_ONE);
  }

  // 6. Corners, the shorter side and the mean length.
  const FixedVector p0 = {e0->x, e0->y, 0}, p1 = {e1->x, e1->y, 0};
  const FixedVector qLo = PlanAdd(p0, PlanScale(d0, lo0)), rLo = PlanAdd(p1, PlanScale(d1, lo1));
  const FixedVector qHi = PlanAdd(p0, PlanScale(d0, hi0)), rHi = PlanAdd(p1, PlanScale(d1, hi1));
  const FixedVector runLo = PlanSub(rLo, qLo), runHi = PlanSub(rHi, qHi);
  const Fixed lengthLo = IntLength2(runLo.x, runLo.y), lengthHi = IntLength2(runHi.x, runHi.y);
  Fixed b0, b1;
  if (lengthHi <= lengthLo) {
    sideA = qHi;
    sideB = rHi;
    b0 = hi0;
    b1 = hi1;
  } else {
    sideA = qLo;
    sideB = rLo;
    b0 = lo0;
    b1 = lo1;
  }
  meanLength = (Fixed)(((int64_t)lengthLo + lengthHi) / 2);

  // 7. Widths.
  const Fixed span0 = FixedSub(hi0, lo0), span1 = FixedSub(hi1, lo1);
  w0 = PlanScale(d0, span0);
  w1 = PlanScale(d1, span1);

  // 8. The curves' cubics.
  for (int c = 0; c < nc; ++c) {
    StripCurve& curve = curves[c];
    const int k0 = curve.points[0], k1 = curve.points[1];
    curve.coincident = 0;
    const int held0 = (e0->flags & ATTACH_JOINED) || e0->PointSnap(sides[0], k0) != 0;
    const int held1 = (e1->flags & ATTACH_JOINED) || e1->PointSnap(sides[1], k1) != 0;
    if (held0 && held1) {
      curve.kind = CURVE_ATTACHED;
      FixedVector at0 = {e0->x, e0->y, 0}, at1 = {e1->x, e1->y, FIXED_ONE};
      e0->PointPosition(sides[0], k0, &at0);
      e1->PointPosition(sides[1], k1, &at1);
      if (at0.x == at1.x && at0.y == at1.y && at0.z == at1.z) curve.coincident = 1;
    }
    const Fixed t0 = FixedQuotient(FixedSub(l0[c], b0), span0);
    const Fixed t1 = FixedQuotient(FixedSub(l1[c], b1), span1);
    const double g0 = (double)e0->PointSlope(sides[0], k0) + curve.slopes[0];
    const double g1 = (double)curve.slopes[1] - e1->PointSlope(sides[1], k1);
    float a[2] = {e0->PointAngle(sides[0], k0) + curve.angles[0], e1->PointAngle(sides[1], k1) + curve.angles[1]};
    for (float& v : a) {
      if (!(v >= -STRIP_MAX_ANGLE)) v = -STRIP_MAX_ANGLE;  // not a number ends here too
      if (v > STRIP_MAX_ANGLE) v = STRIP_MAX_ANGLE;
    }
    const FixedVector from0 = PlanAdd(sideA, PlanScale(w0, t0)), from1 = PlanAdd(sideA, PlanScale(w0, t1));
    const FixedVector to0 = PlanAdd(sideB, PlanScale(w1, t0)), to1 = PlanAdd(sideB, PlanScale(w1, t1));
    const FixedVector v0 = PlanSub(to0, from0), v1 = PlanSub(to1, from1);
    if (curve.kind == CURVE_FREE) {
      const int32_t dot0 = RoundToInt(c0x * v0.x + c0y * v0.y);
      const int32_t dot1 = RoundToInt(c1x * v1.x + c1y * v1.y);
      const int32_t tan0 = RoundToInt(DetTan(a[0]) * IntLength2(v0.x, v0.y));
      const int32_t tan1 = RoundToInt(DetTan(a[1]) * IntLength2(v1.x, v1.y));
      const Fixed slope0 = FixedQuotient(-((int64_t)dot0 + tan0), span0);
      const Fixed slope1 = FixedQuotient((int64_t)dot1 - tan1, span1);
      curve.across.SetHermite(t0, t1, slope0, slope1);
    } else {
      curve.across.SetLinear(t0, t1);
    }
    const Fixed z0 = e0->PointHeight(sides[0], k0), z1 = e1->PointHeight(sides[1], k1);
    if (curve.kind == CURVE_ATTACHED) {
      curve.heightCubic.SetLinear(z0, z1);
    } else {
      const FixedVector run = PlanSub(to1, from0);
      const double length = IntLength2(run.x, run.y);
      curve.heightCubic.SetHermite(z0, z1, RoundToInt(length * g0), RoundToInt(length * g1));
    }
  }

  // 9. Levels of detail: one segment per segment length at the nearest.
  double wanted = segmentLength > 0.0f ? (double)meanLength / 65536.0 / segmentLength : 1.0;
  int n = wanted < 32767.0 ? (int)std::lround(wanted) : 32767;
  if (n < 1) n = 1;
  for (LodLevel& level : levels) level.switchDistance = level.segments = level.detail = 0;
  levels[0].segments = (int16_t)n;
  levels[0].detail = 1;
  if (flags & STRIP_SINGLE_LEVEL) {
    levels[0].switchDistance = 16384 * FIXED_ONE;
    levelCount = 1;
  } else {
    levels[0].switchDistance = RoundToInt((double)levelDistance * 65536.0);
    levelCount = 1;
    if (n / 2 > 1) {
      levels[1].switchDistance = (Fixed)(uint32_t)(2u * (uint32_t)levels[0].switchDistance);
      levels[1].segments = (int16_t)(n / 2);
      levels[1].detail = 0;
      levelCount = 2;
    }
    levels[levelCount].switchDistance = 4096 * FIXED_ONE;
    levels[levelCount].segments = 1;
    levels[levelCount].detail = 0;
    ++levelCount;
  }

  // 10. Bounds and radius.
  radius = 0;
  if (nc == 0) {
    minX = maxX = x;
    minY = maxY = y;
    lowZ = highZ = 0;
    centre = {x, y, 0};
    return;
  }
  BuildLod(0, 3);
  BuildLod(0, 4);
  BuildReach();
  BuildBands();
}

// ---------------------------------------------------------------------------
// Bands

namespace {

// Every value CubicValue(c, S) takes for S in [s0, s1], as one range: the
// same sums on the ranges' ends (each product's least and most, shifted as
// the sum shifts). 0 where some sum could leave 32 bits and wrap.
int CubicRange(const IntCubic& c, int64_t s0, int64_t s1, int64_t* low, int64_t* high) {
  int64_t lo = c.a, hi = c.a;
  for (const int32_t add : {c.b, c.c, c.d}) {
    const int64_t p0 = lo * s0, p1 = lo * s1, p2 = hi * s0, p3 = hi * s1;
    const int64_t least = std::min(std::min(p0, p1), std::min(p2, p3)) >> 16;
    const int64_t most = std::max(std::max(p0, p1), std::max(p2, p3)) >> 16;
    if (least < INT32_MIN || most > INT32_MAX) return 0;
    lo = least + add;
    hi = most + add;
    if (lo < INT32_MIN || hi > INT32_MAX) return 0;
  }
  *low = lo;
  *high = hi;
  return 1;
}

}  // namespace

void StripObject::BuildBands() {
  bands.Clear();
  const int nc = UsedCurves();
  if (nc == 0) return;
  const int count = STRIP_BAND_COUNT;
  bands.ranges.resize((size_t)count * nc * 4);
  for (int b = 0; b < count; ++b) {
    const int64_t s0 = STRIP_BAND_FIRST + ((int64_t)b << STRIP_BAND_SHIFT), s1 = s0 + (1 << STRIP_BAND_SHIFT) - 1;
    int32_t* out = &bands.ranges[(size_t)b * nc * 4];
    for (int c = 0; c < nc; ++c) {
      int64_t low, high;
      const IntCubic* cubics[2] = {&curves[c].heightCubic, &curves[c].across};
      for (int i = 0; i < 2; ++i) {
        const int known = CubicRange(*cubics[i], s0, s1, &low, &high);
        out[4 * c + 2 * i] = known ? (int32_t)low : INT32_MIN;
        out[4 * c + 2 * i + 1] = known ? (int32_t)high : INT32_MAX;
      }
    }
  }
  bands.curves = nc;
  bands.count = count;
  if (!solidListed || solidSurfaceCount <= 0) return;
  const int n = solidSurfaceCount;
  bands.surfaceRanges.resize((size_t)count * n * 4);
  for (int b = 0; b < count; ++b) {
    const int32_t* range = &bands.ranges[(size_t)b * nc * 4];
    int32_t* out = &bands.surfaceRanges[(size_t)b * n * 4];
    for (int j = 0; j < n; ++j) {
      const int k = solidSurfaceList[j];
      const int32_t* left = range + 4 * surfaces[k].first;
      const int32_t* right = range + 4 * surfaces[k].second;
      out[4 * j] = std::min(left[0], right[0]);
      out[4 * j + 1] = std::min(left[2], right[2]);
      out[4 * j + 2] = std::max(left[1], right[1]);
      out[4 * j + 3] = std::max(left[3], right[3]);
    }
  }
  bands.solids = n;
}

// ---------------------------------------------------------------------------
// Reach

namespace {

// Metres past the farthest point a probe answers from that a square still
// counts, for the rounding of the probe's own sums and the squares' edges.
constexpr double REACH_MARGIN = 2.0;
// The probe's position along and across must land within this many metres
// of the point it was asked about, or the strip is not bounded at all.
constexpr double REACH_WORST_MISS = 0.5;
// A strip whose squares would be more than this many is not bounded.
constexpr int64_t REACH_MOST_SQUARES = (int64_t)1 << 16;
constexpr double REACH_SQUARE = (double)(1 << STRIP_REACH_SHIFT) / 65536.0;

struct PlanBox {
  double x0, y0, x1, y1;
};

}  // namespace

void StripObject::BuildReach() {
  reach.Clear();
  const int nc = UsedCurves();
  if (nc == 0 || UsedSurfaces() == 0 || meanLength <= 0 || !ends[0] || !ends[1]) return;
  const FixedVector run = PlanSub(sideB, sideA), dw = PlanSub(w1, w0);
  const double ax = sideA.x / 65536.0, ay = sideA.y / 65536.0;
  const double ex = run.x / 65536.0, ey = run.y / 65536.0;
  const double wx = w0.x / 65536.0, wy = w0.y / 65536.0;
  const double dx = dw.x / 65536.0, dy = dw.y / 65536.0;
  auto at = [&](double s, double u, double* px, double* py) {
    *px = ax + s * ex + u * (wx + s * dx);
    *py = ay + s * ey + u * (wy + s * dy);
  };

  // The probe answers from s in (-1, 2) only, and only within a metre
  // across of the curves (its width test); a strip too narrow somewhere for
  // that test answers from anywhere between its end lines.
  const double length = meanLength / 65536.0;
  const int n = (int)std::clamp(std::ceil(3.0 * length), 48.0, 6000.0);

  // The heights first: they hold for any strip.
  {
    int64_t low = 0, high = 0, lastLow = 0, lastHigh = 0, slack = 0;
    for (int i = 0; i <= n; ++i) {
      const Fixed S = RoundToInt((-1.0 + 3.0 * i / n) * 65536.0);
      int64_t stepLow = 0, stepHigh = 0;
      for (int c = 0; c < nc; ++c) {
        const int64_t z = CubicValue(curves[c].heightCubic, S);
        if (c == 0 || z < stepLow) stepLow = z;
        if (c == 0 || z > stepHigh) stepHigh = z;
      }
      if (i == 0) {
        low = stepLow;
        high = stepHigh;
      } else {
        // Between the steps the curves move about as much as across the step.
        slack = std::max(slack, std::max(std::abs(stepLow - lastLow), std::abs(stepHigh - lastHigh)));
      }
      low = std::min(low, stepLow);
      high = std::max(high, stepHigh);
      lastLow = stepLow;
      lastHigh = stepHigh;
    }
    reach.lowZ = low - slack - FIXED_ONE / 4;
    reach.highZ = high + slack + FIXED_ONE / 4;
  }
  std::vector<double> lows((size_t)n + 1), highs((size_t)n + 1);
  for (int i = 0; i <= n; ++i) {
    const Fixed S = RoundToInt((-1.0 + 3.0 * i / n) * 65536.0);
    const FixedVector W = PlanAdd(w0, PlanScale(dw, S));
    const int64_t width = Narrow(Quotient((Wide)W.x * run.y - (Wide)W.y * run.x, meanLength));
    if (width < 256) return;
    Fixed low = 0, high = 0;
    for (int c = 0; c < nc; ++c) {
      const Fixed u = CubicValue(curves[c].across, S);
      if (c == 0 || u < low) low = u;
      if (c == 0 || u > high) high = u;
    }
    const double metre = 65536.0 / (double)width;
    lows[(size_t)i] = low / 65536.0 - metre;
    highs[(size_t)i] = high / 65536.0 + metre;
  }

  // The probe's own sums must put a point between the end lines where it
  // is, near enough.
  for (int i = 0; i <= n; ++i) {
    const double s = -1.0 + 3.0 * i / n;
    for (int j = 0; j <= 4; ++j) {
      const double u = lows[(size_t)i] + (highs[(size_t)i] - lows[(size_t)i]) * j / 4.0;
      double px, py;
      at(s, u, &px, &py);
      if (!(std::fabs(px) < 30000.0 && std::fabs(py) < 30000.0)) return;
      const Fixed fx = RoundToInt(px * 65536.0), fy = RoundToInt(py * 65536.0);
      float ps, pu;
      if (!PointTest(fx, fy, 655) || !PlanPosition(fx, fy, &ps, &pu)) continue;
      double qx, qy;
      at(ps, pu, &qx, &qy);
      if (!(std::hypot(qx - fx / 65536.0, qy - fy / 65536.0) <= REACH_WORST_MISS)) return;
    }
  }

  // A box round each step along, with its margin, where it reaches
  // between the end lines (the point test's centimetre and a metre more).
  const double b0x = -d0.x / 65536.0, b0y = -d0.y / 65536.0, b1x = d1.x / 65536.0, b1y = d1.y / 65536.0;
  const double bx = sideB.x / 65536.0, by = sideB.y / 65536.0;
  // How far in (negative) or out a rectangle's nearest and farthest
  // corners lie against an end line through q, u pointing out.
  auto outside = [](const PlanBox& box, double qx, double qy, double ux, double uy, double* least, double* most) {
    *least = 1e30;
    *most = -1e30;
    for (double x : {box.x0, box.x1})
      for (double y : {box.y0, box.y1}) {
        const double v = (y - qy) * ux - (x - qx) * uy;
        *least = std::min(*least, v);
        *most = std::max(*most, v);
      }
  };
  constexpr double END_SPARE = 1.01;
  // 0: no point between the end lines; 1: some; 2: every point.
  auto between = [&](const PlanBox& box) {
    double least0, most0, least1, most1;
    outside(box, bx, by, b1x, b1y, &least1, &most1);
    outside(box, ax, ay, b0x, b0y, &least0, &most0);
    if (least0 > END_SPARE || least1 > END_SPARE) return 0;
    return most0 <= END_SPARE && most1 <= END_SPARE ? 2 : 1;
  };
  std::vector<PlanBox> boxes;
  PlanBox all = {1e30, 1e30, -1e30, -1e30};
  // A box every four steps (the part of the plane between two positions
  // along and two across lies inside its four corners).
  for (int i = 0; i < n; i += 4) {
    const int j = std::min(i + 4, n);
    const double s0 = -1.0 + 3.0 * i / n, s1 = -1.0 + 3.0 * j / n;
    double u0 = lows[(size_t)i], u1 = highs[(size_t)i];
    for (int k = i; k < j; ++k) {
      // Between the steps the curves move about as much as across the step.
      const double slack = std::max(std::fabs(lows[(size_t)k + 1] - lows[(size_t)k]),
                                    std::fabs(highs[(size_t)k + 1] - highs[(size_t)k]));
      u0 = std::min(u0, std::min(lows[(size_t)k], lows[(size_t)k + 1]) - slack);
      u1 = std::max(u1, std::max(highs[(size_t)k], highs[(size_t)k + 1]) + slack);
    }
    PlanBox box = {1e30, 1e30, -1e30, -1e30};
    for (double s : {s0, s1})
      for (double u : {u0, u1}) {
        double px, py;
        at(s, u, &px, &py);
        box = {std::min(box.x0, px), std::min(box.y0, py), std::max(box.x1, px), std::max(box.y1, py)};
      }
    box = {box.x0 - REACH_MARGIN, box.y0 - REACH_MARGIN, box.x1 + REACH_MARGIN, box.y1 + REACH_MARGIN};
    if (!(box.x0 > -30000.0 && box.y0 > -30000.0 && box.x1 < 30000.0 && box.y1 < 30000.0)) return;
    if (!between(box)) continue;
    boxes.push_back(box);
    all = {std::min(all.x0, box.x0), std::min(all.y0, box.y0), std::max(all.x1, box.x1), std::max(all.y1, box.y1)};
  }
  reach.everywhere = 0;
  if (boxes.empty()) return;
  const int64_t c0 = (int64_t)std::floor(all.x0 / REACH_SQUARE), r0 = (int64_t)std::floor(all.y0 / REACH_SQUARE);
  const int64_t c1 = (int64_t)std::floor(all.x1 / REACH_SQUARE), r1 = (int64_t)std::floor(all.y1 / REACH_SQUARE);
  const int64_t columns = c1 - c0 + 1, rows = r1 - r0 + 1;
  if (columns * rows > REACH_MOST_SQUARES) {
    reach.everywhere = 1;
    return;
  }

  // The squares of the boxes; those of a box that straddles an end line one
  // by one (1 marked, 2 found outside).
  std::vector<uint8_t> marked((size_t)(columns * rows), 0);
  for (const PlanBox& box : boxes) {
    const int64_t bc0 = (int64_t)std::floor(box.x0 / REACH_SQUARE) - c0, bc1 = (int64_t)std::floor(box.x1 / REACH_SQUARE) - c0;
    const int64_t br0 = (int64_t)std::floor(box.y0 / REACH_SQUARE) - r0, br1 = (int64_t)std::floor(box.y1 / REACH_SQUARE) - r0;
    const int whole = between(box) == 2;
    for (int64_t r = br0; r <= br1; ++r)
      for (int64_t c = bc0; c <= bc1; ++c) {
        uint8_t& m = marked[(size_t)(r * columns + c)];
        if (m == 1 || (m == 2 && !whole)) continue;
        const double x0 = (double)(c + c0) * REACH_SQUARE, y0 = (double)(r + r0) * REACH_SQUARE;
        m = whole || between({x0, y0, x0 + REACH_SQUARE, y0 + REACH_SQUARE}) ? 1 : 2;
      }
  }
  int64_t lowC = columns, lowR = rows, highC = -1, highR = -1;
  for (int64_t r = 0; r < rows; ++r)
    for (int64_t c = 0; c < columns; ++c)
      if (marked[(size_t)(r * columns + c)] == 1) {
        lowC = std::min(lowC, c);
        highC = std::max(highC, c);
        lowR = std::min(lowR, r);
        highR = std::max(highR, r);
      }

  // Kept as bits over the marked squares' box.
  if (highC < 0) return;
  reach.column = (int32_t)(c0 + lowC);
  reach.row = (int32_t)(r0 + lowR);
  reach.columns = (int32_t)(highC - lowC + 1);
  reach.rows = (int32_t)(highR - lowR + 1);
  reach.bits.assign(((size_t)reach.columns * (size_t)reach.rows + 63) / 64, 0);
  for (int64_t r = lowR; r <= highR; ++r)
    for (int64_t c = lowC; c <= highC; ++c) {
      if (marked[(size_t)(r * columns + c)] != 1) continue;
      const size_t i = (size_t)((r - lowR) * reach.columns + (c - lowC));
      reach.bits[i >> 6] |= (uint64_t)1 << (i & 63);
    }
}

// ---------------------------------------------------------------------------
// Points and normals

void StripObject::CurvePoint(int c, Fixed s, FixedVector* out) const {
  const FixedVector along = PlanAdd(sideA, PlanScale(PlanSub(sideB, sideA), s));
  const FixedVector across = PlanAdd(w0, PlanScale(PlanSub(w1, w0), s));
  const Fixed u = CubicValue(curves[c].across, s);
  *out = {FixedAdd(Scale(across.x, u), along.x), FixedAdd(Scale(across.y, u), along.y),
          CubicValue(curves[c].heightCubic, s)};
}

void StripObject::RowNormals(Fixed s, FixedVector* normals) const {
  const int nc = UsedCurves(), ns = UsedSurfaces();
  Fixed u[STRIP_MAX_CURVES], slope[STRIP_MAX_CURVES], h[STRIP_MAX_CURVES], rise[STRIP_MAX_CURVES],
      sweep[STRIP_MAX_CURVES];
  for (int c = 0; c < nc; ++c) {
    u[c] = CubicValue(curves[c].across, s);
    slope[c] = CubicSlope(curves[c].across, s);
    h[c] = CubicValue(curves[c].heightCubic, s);
    rise[c] = CubicSlope(curves[c].heightCubic, s);
    sweep[c] = CubicSweep(curves[c].across, s);
  }
  const FixedVector dw = PlanSub(w1, w0), run = PlanSub(sideB, sideA);
  const FixedVector width = PlanAdd(w0, PlanScale(dw, s));
  const Fixed widthLength = IntLength2(width.x, width.y);
  FixedVector e = {0, 0, 0};
  if (widthLength >= 256) e = {FixedQuotient(width.x, widthLength), FixedQuotient(width.y, widthLength), 0};

  FixedVector sums[STRIP_MAX_CURVES] = {};
  for (int k = 0; k < ns; ++k) {
    normals[2 * k] = normals[2 * k + 1] = {0, 0, 0};
    if (!SurfaceUsable(k)) continue;
    const int l = surfaces[k].first, r = surfaces[k].second;
    const Fixed du = FixedSub(u[r], u[l]);
    const Fixed dh = widthLength ? FixedQuotient(FixedSub(h[r], h[l]), widthLength) : 0;
    if (Abs(du) == 0 && Abs(dh) == 0) continue;
    const FixedVector across = {Scale(du, e.x), Scale(du, e.y), dh};
    for (int side = 0; side < 2; ++side) {
      const int c = side ? r : l;
      if (curves[c].coincident) continue;
      const FixedVector along = {FixedAdd(FixedAdd(Scale(w0.x, slope[c]), Scale(dw.x, sweep[c])), run.x),
                                 FixedAdd(FixedAdd(Scale(w0.y, slope[c]), Scale(dw.y, sweep[c])), run.y), rise[c]};
      FixedVector n = {FixedShiftSum(FixedProduct(across.y, along.z) - FixedProduct(across.z, along.y)),
                       FixedShiftSum(FixedProduct(across.z, along.x) - FixedProduct(across.x, along.z)),
                       FixedShiftSum(FixedProduct(across.x, along.y) - FixedProduct(across.y, along.x))};
      FixedNormalise(&n);
      normals[2 * k + side] = n;
      sums[c] = {FixedAdd(sums[c].x, n.x), FixedAdd(sums[c].y, n.y), FixedAdd(sums[c].z, n.z)};
    }
  }
  for (int c = 0; c < nc; ++c) {
    if (!(curves[c].flags & CURVE_SMOOTH) || (!sums[c].x && !sums[c].y && !sums[c].z)) continue;
    FixedVector n = sums[c];
    FixedNormalise(&n);
    for (int k = 0; k < ns; ++k) {
      if (!SurfaceUsable(k)) continue;
      if (surfaces[k].first == c) normals[2 * k] = n;
      if (surfaces[k].second == c) normals[2 * k + 1] = n;
    }
  }
}

// ---------------------------------------------------------------------------
// Meshes, bounds and radius

// Lane k is surface k, its look from the surface's texture entry.
void MakeSurfaceLanes(const StripSurface* list, int ns, int detail, float repeat, SurfaceLanes* out) {
  const World* world = CurrentWorld;
  out->surfaces.assign((size_t)ns, LaneSurface{});
  out->colours.assign((size_t)ns, {});
  for (int k = 0; k < ns; ++k) {
    LaneSurface& lane = out->surfaces[(size_t)k];
    const StripSurface& s = list[k];
    lane.flags = (uint8_t)s.meshValues[0];
    lane.reflection = (uint8_t)s.meshValues[1];
    lane.tiled = (uint8_t)detail;
    lane.repeatLength = repeat;
    lane.columnCount = 1;
    lane.rowPeriod = 1;
    if (!world || s.texture < 0 || s.texture >= world->textures.count) continue;
    const TrackTexture& t = world->textures.entries[s.texture];
    memcpy(lane.textureName, t.name, sizeof lane.textureName);
    lane.material = t.material;
    lane.orientation = (uint8_t)(t.orientation & 7);
    lane.uWidth = t.rectangle[0];
    lane.vHeight = t.rectangle[1];
    lane.uStart = t.rectangle[2];
    lane.vStart = t.rectangle[3];
    std::vector<ColourSlot>& slots = out->colours[(size_t)k];
    for (int i = 0; i < t.paletteCount; ++i) {
      ColourSlot slot{};
      slot.colour = t.palette[i];
      slots.push_back(slot);
    }
    lane.colours = slots.empty() ? nullptr : slots.data();
    lane.colourCount = (int)slots.size();
    if (t.breakpointCount > 0 && t.paletteRows > 0 && t.cells) {
      lane.columnCount = t.breakpointCount;
      lane.columnFractions = t.breakpoints;
      lane.rowPeriod = t.paletteRows;
      lane.rowPatterns = t.cells;
    }
  }
}

void StripObject::BuildLod(int level, int mode) {
  const int nc = UsedCurves(), ns = UsedSurfaces();
  if (level < 0 || level >= levelCount || level >= LOD_LEVELS || nc == 0 || !ends[0] || !ends[1]) return;
  const int n = levels[level].segments > 0 ? levels[level].segments : 1;
  const World* world = CurrentWorld;
  const int building = mode <= 2;

  if (building) {
    alpha = 0;
    for (int k = 0; k < ns && world; ++k)
      if (surfaces[k].texture >= 0 && surfaces[k].texture < world->textures.count &&
          world->textures.entries[surfaces[k].texture].alpha)
        alpha = 1;
  }

  FixedVector row[STRIP_MAX_CURVES];
  FixedVector normals[2 * STRIP_MAX_SURFACES];
  for (int c = 0; c < nc; ++c) {
    CurvePoint(c, 0, &row[c]);
    ends[0]->PointPosition(sides[0], curves[c].points[0], &row[c]);
  }

  Fixed box[6] = {row[0].x, row[0].x, row[0].y, row[0].y, row[0].z, row[0].z};
  float farthest = 0.0f;
  auto take = [&]() {
    for (int c = 0; c < nc; ++c) {
      const FixedVector& p = row[c];
      if (mode == 3) {
        if (p.x < box[0]) box[0] = p.x;
        if (p.x > box[1]) box[1] = p.x;
        if (p.y < box[2]) box[2] = p.y;
        if (p.y > box[3]) box[3] = p.y;
        if (p.z < box[4]) box[4] = p.z;
        if (p.z > box[5]) box[5] = p.z;
      } else if (mode == 4) {
        KeepMaxLengthSq(&farthest, {FixedSub(p.x, centre.x), FixedSub(p.y, centre.y), FixedSub(p.z, centre.z)});
      }
    }
  };

  SurfaceLanes lanes;
  std::vector<MeshLane> laneList;
  const LaneSurface* savedSurfaces = LaneSurfaces;
  const int savedCount = LaneSurfaceCount;
  if (building) {
    MakeSurfaceLanes(surfaces, ns, levels[level].detail, textureRepeat, &lanes);
    for (int k = 0; k < ns; ++k)
      laneList.push_back({k, SurfaceUsable(k) ? surfaces[k].first : -1, SurfaceUsable(k) ? surfaces[k].second : -1});
    LaneSurfaces = lanes.surfaces.data();
    LaneSurfaceCount = ns;
    const LightingLevel* light = SchemeLighting(this, level);
    const uint8_t* lightData = light && light->countA > 0 ? reinterpret_cast<const uint8_t*>(light->valuesA) : nullptr;
    const float sectionLength = (float)meanLength / 65536.0f / (float)n;
    RowNormals(0, normals);
    TheMeshBuilder.Setup(mode, lightData, light ? light->countA : 0, ns, laneList.data(), nc, row, normals, n,
                         levels[level].detail, sectionLength > 0.0f ? 1.0f / sectionLength : 1.0f, 0);
  } else {
    take();
  }

  const FixedVector run = PlanSub(sideB, sideA), dw = PlanSub(w1, w0);
  const FixedVector step = PlanScale(run, 65536 / n);
  FixedVector along = sideA;
  for (int j = 1; j <= n; ++j) {
    const Fixed s = (Fixed)((int64_t)65536 * j / n);
    if (j == n) {
      for (int c = 0; c < nc; ++c) ends[1]->PointPosition(sides[1], curves[c].points[1], &row[c]);
    } else {
      along = PlanAdd(along, step);
      const FixedVector across = PlanAdd(w0, PlanScale(dw, s));
      for (int c = 0; c < nc; ++c) {
        if (curves[c].coincident) continue;
        const Fixed u = CubicValue(curves[c].across, s);
        row[c] = {FixedAdd(Scale(across.x, u), along.x), FixedAdd(Scale(across.y, u), along.y),
                  CubicValue(curves[c].heightCubic, s)};
      }
    }
    if (building) {
      RowNormals(s, normals);
      // A section past the builder's limits is refused: the mesh ends there.
      TheMeshBuilder.AddSection(row, normals);
    } else {
      take();
    }
  }

  if (mode == 3) {
    centre = {(Fixed)(((int64_t)box[0] + box[1]) / 2), (Fixed)(((int64_t)box[2] + box[3]) / 2),
              (Fixed)(((int64_t)box[4] + box[5]) / 2)};
    minX = box[0];
    maxX = box[1];
    minY = box[2];
    maxY = box[3];
    lowZ = box[4];
    highZ = box[5];
  } else if (mode == 4) {
    radius = RoundToInt((double)std::sqrt(farthest) * 65536.0);
  } else if (building) {
    ReleaseMesh(this);
    LitMesh* mesh = new LitMesh;
    TheMeshBuilder.EmitLitMesh(mesh, nullptr, 0);
    mesh->farLimit = Truncated((double)levels[level].switchDistance * 1.05);
    mesh->nearLimit = level > 0 ? Truncated((double)levels[level - 1].switchDistance * 0.95) : 0;
    built = mesh;
    builtLevel = level;
    LaneSurfaces = savedSurfaces;
    LaneSurfaceCount = savedCount;
  }
}

// ---------------------------------------------------------------------------
// Point test and probe

int StripObject::PointTest(Fixed px, Fixed py, Fixed margin) {
  const FixedVector backward = {FixedNeg(d0.x), FixedNeg(d0.y), 0};
  return SideOf(px, py, sideB, d1) <= margin && SideOf(px, py, sideA, backward) <= margin;
}

int StripObject::PlanPosition(Fixed px, Fixed py, float* sOut, float* uOut) const {
  const FixedVector run = PlanSub(sideB, sideA), dw = PlanSub(w1, w0);
  const float qx = (float)FixedSub(px, sideA.x) / 65536.0f, qy = (float)FixedSub(py, sideA.y) / 65536.0f;
  const float ex = (float)run.x / 65536.0f, ey = (float)run.y / 65536.0f;
  const float wx = (float)w0.x / 65536.0f, wy = (float)w0.y / 65536.0f;
  const float dx = (float)dw.x / 65536.0f, dy = (float)dw.y / 65536.0f;
  const float a = ex * dy - ey * dx;
  const float b = (ex * wy - ey * wx) + (dx * qy - dy * qx);
  const float c = wx * qy - wy * qx;
  float s;
  if (std::fabs(a) >= 0.001f) {
    const float disc = b * b - 4.0f * a * c;
    if (!(disc >= 0.001f)) return 0;
    s = (-b - std::sqrt(disc)) / (2.0f * a);
  } else {
    if (!(std::fabs(b) >= 0.001f)) return 0;
    s = -c / b;
  }
  if (!(s > -1.0f && s < 2.0f)) return 0;
  // Across, from the larger component of w0.
  const int useX = !(std::fabs(wx) <= std::fabs(wy));
  const float numerator = useX ? qx - s * ex : qy - s * ey;
  const float denominator = useX ? wx + s * dx : wy + s * dy;
  if (!(std::fabs(denominator) >= 0.001f)) return 0;
  *sOut = s;
  *uOut = numerator / denominator;
  return 1;
}

int StripObject::Probe(const FixedVector& P, const FixedVector& D, ProbeRay* probe, int32_t* bumpKind,
                       int32_t* bumpBlend, int32_t* bumpValue) {
  // Far from the strip: nothing to meet.
  if (!reach.Holds(P.x, P.y)) return 0;
  const int nc = UsedCurves(), ns = UsedSurfaces();
  // A strip of no length has no along position to find.
  if (!probe || nc == 0 || ns == 0 || meanLength <= 0) return 0;
  // 1. Between the end lines, with a centimetre to spare.
  if (!StripObject::PointTest(P.x, P.y, 655)) return 0;

  // 2. The position along, in metres, and 4. the fraction across.
  float s, U;
  if (!PlanPosition(P.x, P.y, &s, &U)) return 0;
  const FixedVector run = PlanSub(sideB, sideA), dw = PlanSub(w1, w0);
  const Fixed S = RoundToInt((double)(s * 65536.0f));

  // The road with its bump, and where the ray runs up and down: a path
  // that keeps three metres clear of every height the strip's curves reach
  // meets none of its surfaces (see below).
  const int bumps = bumpKind && bumpBlend && bumpValue;
  const Fixed reference = bumps ? FixedSub(P.z, *bumpValue) : P.z;
  const int64_t raySpan = std::abs((int64_t)D.x) + std::abs((int64_t)D.y) + std::abs((int64_t)D.z);
  const int64_t fallLow = std::min<int64_t>(D.z, 0), fallHigh = std::max<int64_t>(D.z, 0);
  if (reference - fallHigh > reach.highZ + 3 * FIXED_ONE + raySpan / 4096 ||
      reference - fallLow < reach.lowZ - 3 * FIXED_ONE - raySpan / 4096)
    return 0;

  // 3. The solid surfaces and their curves.
  uint8_t listedSurfaces[STRIP_MAX_SURFACES], listedCurves[STRIP_MAX_CURVES];
  const uint8_t* solidSurfaces = solidSurfaceList;
  const uint8_t* solidCurve = solidCurveFlags;
  int solidCount = solidSurfaceCount;
  if (!solidListed) {
    ListSolidSurfaces(listedSurfaces, listedCurves, &solidCount);
    solidSurfaces = listedSurfaces;
    solidCurve = listedCurves;
  }
  if (solidCount == 0) return 0;

  // 5. The width here.
  const FixedVector W = PlanAdd(w0, PlanScale(dw, S));
  const Fixed widthLength = IntLength2(W.x, W.y);
  if (widthLength <= 255) return 0;
  if (!(U > -32768.0f && U < 32768.0f)) return 0;
  const Fixed Ufixed = RoundToInt((double)(U * 65536.0f));

  // 7-8 below look at each solid surface for the crossing nearest the
  // start of the motion. A crossing lies on the segment between the
  // surface's curves, give or take the sums' rounding: a few hundred units,
  // 3 per metre of width and one per metre of ray. The ray's path runs from
  // (across, above) back by (sideways, D.z): a surface whose box across and
  // up, widened by more than that, the path never enters is passed over
  // before its divisions.
  const int64_t spare = FIXED_ONE / 16 + 4 * (int64_t)(widthLength >> 16) + raySpan / 4096;

  // The same test first on the ranges the curves keep to in this band, with
  // the most the ray can run sideways (the unit across is a little over
  // 65536 at most): a surface they put out of the path's way is out of it
  // at S too, and only the curves of the surfaces left are worked out.
  Fixed u[STRIP_MAX_CURVES], h[STRIP_MAX_CURVES];
  uint8_t acrossKnown[STRIP_MAX_CURVES] = {}, heightKnown[STRIP_MAX_CURVES] = {};
  uint64_t open = ~(uint64_t)0;
  const int32_t* range = nullptr;
  const int64_t band = ((int64_t)S - STRIP_BAND_FIRST) >> STRIP_BAND_SHIFT;
  if (bands.count > 0 && bands.curves == nc && band >= 0 && band < bands.count && widthLength < (1 << 26)) {
    range = &bands.ranges[(size_t)band * nc * 4];
    auto across = [widthLength](int64_t v) { return v * widthLength >> 16; };
    const int64_t sidewaysMost = ((std::abs((int64_t)D.x) + std::abs((int64_t)D.y)) * 66000 >> 16) + 2;
    open = 0;
    if (solidListed && bands.solids == solidCount && !bands.surfaceRanges.empty()) {
      // Over both curves of a surface at once: a point whose path keeps
      // more than the spare and the sideways run (in positions across at
      // this width) beyond the lowest or highest position either curve
      // reaches, or above or below every height they reach, meets it
      // nowhere in the band. Each bound is held to 32 bits: one that
      // leaves them tests nothing (the surface stays open).
      // (sidewaysMost + spare + 2) * 65536 / widthLength, rounded up and
      // then some: the double's quotient (exact numerator, below 2^53) is
      // within a unit of the true one.
      const int64_t margin =
          (int64_t)((double)((sidewaysMost + spare + 2) << 16) / (double)widthLength) + 2;
      auto held = [](int64_t v) {
        return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
      };
      // Passed over where bottom > lowTop, across > lowAcross, top <
      // highBottom or across < highAcross.
      const int32_t lowTop = held((int64_t)reference - fallLow + spare);
      const int32_t lowAcross = held((int64_t)Ufixed + margin);
      const int32_t highBottom = held((int64_t)reference - fallHigh - spare);
      const int32_t highAcross = held((int64_t)Ufixed - margin);
      const int32_t* surfaceRange = &bands.surfaceRanges[(size_t)band * solidCount * 4];
#if defined(__SSE2__)
      const __m128i above = _mm_set_epi32(INT32_MAX, INT32_MAX, lowAcross, lowTop);
      const __m128i below = _mm_set_epi32(highAcross, highBottom, INT32_MIN, INT32_MIN);
      for (int j = 0; j < solidCount; ++j) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(surfaceRange + 4 * j));
        const __m128i out = _mm_or_si128(_mm_cmpgt_epi32(v, above), _mm_cmpgt_epi32(below, v));
        if (_mm_movemask_epi8(out) == 0) open |= (uint64_t)1 << j;
      }
#else
      for (int j = 0; j < solidCount; ++j) {
        const int32_t* v = surfaceRange + 4 * j;
        if (v[0] > lowTop || v[1] > lowAcross || v[2] < highBottom || v[3] < highAcross) continue;
        open |= (uint64_t)1 << j;
      }
#endif
    } else {
      for (int j = 0; j < solidCount; ++j) {
        const int k = solidSurfaces[j];
        const int32_t* left = range + 4 * surfaces[k].first;
        const int32_t* right = range + 4 * surfaces[k].second;
        const int64_t top = std::max(left[1], right[1]), bottom = std::min(left[0], right[0]);
        if ((int64_t)reference - fallHigh > top + spare || (int64_t)reference - fallLow < bottom - spare) continue;
        if (across((int64_t)Ufixed - left[3]) - sidewaysMost >
                std::max<int64_t>(across((int64_t)right[3] - left[2]), 0) + spare ||
            across((int64_t)Ufixed - left[2]) + sidewaysMost <
                std::min<int64_t>(across((int64_t)right[2] - left[3]), 0) - spare)
          continue;
        open |= (uint64_t)1 << j;
      }
    }
    if (!open) return 0;
  }

  // 6. Sideways.
  const int64_t width = Narrow(Quotient((Wide)W.x * run.y - (Wide)W.y * run.x, meanLength));
  const FixedVector Wn = {FixedQuotient(W.x, widthLength), FixedQuotient(W.y, widthLength), 0};
  const int64_t sideways = (FixedProduct(Wn.x, D.x) + FixedProduct(Wn.y, D.y)) >> 16;
  const int64_t sidewaysLow = std::min<int64_t>(sideways, 0), sidewaysHigh = std::max<int64_t>(sideways, 0);

  // Points beyond a metre off the solid part miss: the ranges tell where
  // they put the point well inside.
  int widthPassed = width < 256;
  if (range && !widthPassed) {
    Fixed lowMost = INT32_MAX, highLeast = INT32_MIN;
    for (int i = 0; i < nc; ++i) {
      if (!solidCurve[i]) continue;
      lowMost = std::min(lowMost, range[4 * i + 3]);
      highLeast = std::max(highLeast, range[4 * i + 2]);
    }
    const float metre = 65536.0f / (float)width;
    widthPassed = !(U < (float)lowMost / 65536.0f - metre) && !(U > (float)highLeast / 65536.0f + metre);
  }
  // Otherwise the curves themselves tell.
  if (!widthPassed) {
    Fixed lowU = 0, highU = 0;
    int first = 1;
    for (int i = 0; i < nc; ++i) {
      if (!solidCurve[i]) continue;
      u[i] = CubicValue(curves[i].across, S);
      acrossKnown[i] = 1;
      if (first || u[i] < lowU) lowU = u[i];
      if (first || u[i] > highU) highU = u[i];
      first = 0;
    }
    if (width >= 256) {
      const float metre = 65536.0f / (float)width;
      if (U < (float)lowU / 65536.0f - metre || U > (float)highU / 65536.0f + metre) return 0;
    }
  }

  int hit = -1;
  for (int j = 0; j < solidCount; ++j) {
    if (!((open >> j) & 1)) continue;
    const int k = solidSurfaces[j];
    const int l = surfaces[k].first, r = surfaces[k].second;
    for (int c : {l, r})
      if (!acrossKnown[c]) {
        u[c] = CubicValue(curves[c].across, S);
        acrossKnown[c] = 1;
      }
    // Products in 64 bits; the sums of two go wider so that no file's
    // numbers can overflow them. Differences of two Fixed values times a
    // width (below 2^31) stay inside 63 bits.
    const int64_t du = (int64_t)u[r] - u[l];
    const int64_t acrossHere = ((int64_t)Ufixed - u[l]) * widthLength >> 16;
    const int64_t extentAcross = du * widthLength >> 16;
    if (acrossHere - sidewaysHigh > std::max<int64_t>(extentAcross, 0) + spare ||
        acrossHere - sidewaysLow < std::min<int64_t>(extentAcross, 0) - spare)
      continue;
    for (int c : {l, r})
      if (!heightKnown[c]) {
        h[c] = CubicValue(curves[c].heightCubic, S);
        heightKnown[c] = 1;
      }
    const int64_t dh = (int64_t)h[r] - h[l], extentUp = dh;
    const int64_t above = (int64_t)reference - h[l];
    if (above - fallHigh > std::max<int64_t>(extentUp, 0) + spare ||
        above - fallLow < std::min<int64_t>(extentUp, 0) - spare)
      continue;
    const int64_t slope = dh * 65536 / widthLength;
    const int64_t m = std::max(slope < 0 ? -slope : slope, du < 0 ? -du : du);
    if (m == 0) continue;
    // The quotient rounds toward zero: it is negative only when the
    // numerator is at least the divisor below zero (no division to say so).
    const Wide distanceNumerator = (Wide)above * du - (Wide)acrossHere * slope;
    if (distanceNumerator > -(Wide)m) continue;
    const int64_t distance = Narrow(Quotient(distanceNumerator, m));
    const int64_t rate = Narrow(Quotient((Wide)D.z * du - (Wide)sideways * slope, m));
    if (!(rate < -256 && rate < distance)) continue;
    const int64_t t = Narrow(Quotient((Wide)distance * 65536, rate));
    if (t <= probe->hitFraction) continue;
    int64_t m2 = std::max(extentAcross < 0 ? -extentAcross : extentAcross, extentUp < 0 ? -extentUp : extentUp);
    if (m2 < 256) m2 = 256;
    const int64_t extent2 = Narrow(Quotient((Wide)extentAcross * extentAcross + (Wide)extentUp * extentUp, m2));
    if (extent2 < 256) continue;
    const int64_t projection = Narrow(Quotient((Wide)(acrossHere - (sideways * t >> 16)) * extentAcross +
                                                (Wide)(above - ((int64_t)D.z * t >> 16)) * extentUp,
                                            m2));
    if (projection < -128 || projection > extent2 + 128) continue;

    // The surface between its curves at the crossing.
    const Fixed f = (Fixed)Narrow(Quotient((Wide)projection * 65536, extent2));
    auto blend = [f](const IntCubic& left, const IntCubic& right) {
      IntCubic out;
      out.a = (int32_t)((int64_t)left.a + (((int64_t)right.a - left.a) * f >> 16));
      out.b = (int32_t)((int64_t)left.b + (((int64_t)right.b - left.b) * f >> 16));
      out.c = (int32_t)((int64_t)left.c + (((int64_t)right.c - left.c) * f >> 16));
      out.d = (int32_t)((int64_t)left.d + (((int64_t)right.d - left.d) * f >> 16));
      return out;
    };
    const IntCubic acrossCubic = blend(curves[l].across, curves[r].across);
    const IntCubic heightCubic = blend(curves[l].heightCubic, curves[r].heightCubic);
    const Fixed uSlope = CubicSlope(acrossCubic, S), uSweep = CubicSweep(acrossCubic, S);
    const Fixed rise = CubicSlope(heightCubic, S);
    const float tx = (float)(FixedAdd(FixedAdd(Scale(w0.x, uSlope), Scale(dw.x, uSweep)), run.x));
    const float ty = (float)(FixedAdd(FixedAdd(Scale(w0.y, uSlope), Scale(dw.y, uSweep)), run.y));
    const float tz = (float)rise;
    const float xx = (float)Scale((Fixed)du, Wn.x), xy = (float)Scale((Fixed)du, Wn.y), xz = (float)slope;
    float nx = xy * tz - xz * ty, ny = xz * tx - xx * tz, nz = xx * ty - xy * tx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 0.0f) {
      nx /= length;
      ny /= length;
      nz /= length;
    }
    probe->hitNormal = {nx, ny, nz};
    probe->hitPoint = {FixedSub(P.x, (Fixed)((int64_t)D.x * t >> 16)), FixedSub(P.y, (Fixed)((int64_t)D.y * t >> 16)),
                       FixedSub(P.z, (Fixed)((int64_t)D.z * t >> 16))};
    const World* world = CurrentWorld;
    const int texture = surfaces[k].texture;
    probe->hitSurface = world && texture >= 0 && texture < world->textures.count ? &world->textures.entries[texture]
                                                                                  : nullptr;
    probe->hitObject = nullptr;
    probe->hitFraction = (Fixed)t;
    hit = k;
  }
  if (hit < 0) return 0;

  // 9. The timing line.
  const World* world = CurrentWorld;
  if (timingLine && world && ((timingConfigs >> (world->config & 15)) & 1) &&
      (timingDirections & (world->reversed ? 2 : 1))) {
    if (WorldHasTimingPath()) probe->timingLine = timingLine;
    else if (SteppingCar && LayoutState.timingLineCount == 0) CarPassesCheckpointHook(timingLine, SteppingCar, 0);
  }

  // 10. Bumps of the surface hit.
  if (bumps && probe->hitSurface && world) {
    const TrackTexture& t = *probe->hitSurface;
    // Scales outside 8..30 would shift by a negative count or overflow.
    const int k = t.bumpScale < 8 ? 8 : t.bumpScale > 30 ? 30 : t.bumpScale;
    const int64_t period = (int64_t)1 << k;
    int64_t waves = (period / 2 + meanLength) / period;
    if (waves < 1) waves = 1;
    const int64_t phase = (int64_t)S * waves;
    int32_t value;
    if (t.bumpKind == 1) {
      int64_t p = phase & 0xFFFF;
      if (p > 32768) p = 65536 - p;
      value = (int32_t)(p * 128 * t.bumpAmplitude / 65536);
    } else if (t.bumpKind == 2) {
      value = world->bumpShape[(phase >> 8) & 255] * t.bumpAmplitude;
    } else {
      const int column = (int)((P.x & (period - 1)) >> (k - 8));
      const int row = (int)((P.y & (period - 1)) >> (k - 8));
      value = world->bumpMap[row * BUMP_SIZE + column] * t.bumpAmplitude;
    }
    if (t.bumpKind == *bumpKind) {
      *bumpValue = *bumpBlend == 0 ? value
                                   : (int32_t)(value + (((int64_t)*bumpValue - value) * *bumpBlend >> 16));
    } else {
      *bumpBlend = 65536;
      *bumpKind = t.bumpKind;
    }
  }
  return 1;
}
