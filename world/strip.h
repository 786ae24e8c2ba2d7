// A strip object (type 9): a ribbon of surface between the cross-sections
// of two attachment objects, made of curves that run from a point of the
// first end to a point of the second and the textured surfaces between
// neighbouring curves: the drivable track, its kerbs and walls, and the thin
// timing lines laid across it. Solid surfaces answer the ground probes of
// bodies and wheels, with the road's bumps and timing-line crossings.
#pragma once
#include <cstdint>
#include <vector>

#include "world/lodmeshobject.h"
#include "world/potobject.h"

class AttachmentObject;
class Car;

// The working storage of set-up, meshes and probes holds this many curves
// and surfaces; a strip with more is built from its first 64 of each.
constexpr int STRIP_MAX_CURVES = 64;
constexpr int STRIP_MAX_SURFACES = 64;

enum StripFlags {
  STRIP_SURFACE = 1,       // a collision surface
  STRIP_COPY_END = 2,      // the second end takes the first end's cross-section
  STRIP_SINGLE_LEVEL = 32,
};

enum StripCurveKinds {
  CURVE_FREE = 0,          // shaped by the end slopes and angles
  CURVE_ATTACHED = 2,      // straight in height and across between snapped points
};

enum StripCurveFlags {
  CURVE_SMOOTH = 1,        // the normals of both surfaces that meet here are averaged
};

struct StripCurve {
  uint8_t kind;
  uint8_t flags;
  uint8_t coincident;      // set-up: both end points in one place
  int32_t points[2];       // cross-section point of each end
  IntCubic across;         // u(s): fraction of the width, 65536 the whole
  IntCubic heightCubic;    // h(s): height, Fixed metres
  float slopes[2];
  float angles[2];
};

// The largest end angle of a free curve, radians.
constexpr float STRIP_MAX_ANGLE = 1.4451327f;

// ((a s + b) s + c) s + d at s (16.16, 0..65536), each product shifted once.
Fixed CubicValue(const IntCubic& c, Fixed s);
// The slope (3 a s + 2 b) s + c.
Fixed CubicSlope(const IntCubic& c, Fixed s);
// d(s value)/ds: ((4 a s + 3 b) s + 2 c) s + d.
Fixed CubicSweep(const IntCubic& c, Fixed s);

// Where on the plan a probe can meet a strip: the world's 2 m squares that
// hold any point within reach of its surfaces, as a raster over the squares
// of its box. Built at set-up from the strip's own numbers; one that is not
// built (or a strip too odd to bound) holds every point.
constexpr int STRIP_REACH_SHIFT = 17;  // 2 m squares

struct StripReach {
  int32_t column = 0, row = 0;        // the first square of the raster
  int32_t columns = 0, rows = 0;
  uint8_t everywhere = 1;
  std::vector<uint64_t> bits;         // row by row, columns bits each
  // The heights the strip's curves keep to wherever a probe can find them
  // (Fixed metres, a little to spare).
  int64_t lowZ = INT64_MIN / 4, highZ = INT64_MAX / 4;

  void Clear() {
    column = row = columns = rows = 0;
    everywhere = 1;
    bits.clear();
    lowZ = INT64_MIN / 4;
    highZ = INT64_MAX / 4;
  }
  // 0 only where no probe from (x, y) can meet the strip.
  int Holds(Fixed x, Fixed y) const {
    if (everywhere) return 1;
    const uint32_t c = (uint32_t)((x >> STRIP_REACH_SHIFT) - column);
    const uint32_t r = (uint32_t)((y >> STRIP_REACH_SHIFT) - row);
    if (c >= (uint32_t)columns || r >= (uint32_t)rows) return 0;
    const uint32_t i = r * (uint32_t)columns + c;
    return (int)((bits[i >> 6] >> (i & 63)) & 1);
  }
};

// The heights and positions across each curve can have along a strip, in
// bands of positions along (16.16, from a band before end 0 to a band past
// end 1: where the points between the end lines lie), as the probe's own
// cubic sums give them: the probe passes over a surface whose curves'
// ranges keep it clear of the ray before working those curves out.
constexpr int STRIP_BAND_SHIFT = 12;  // 1/16 of the strip a band
constexpr int32_t STRIP_BAND_FIRST = -(1 << STRIP_BAND_SHIFT);
constexpr int32_t STRIP_BAND_COUNT = (65536 >> STRIP_BAND_SHIFT) + 2;

struct StripBands {
  int32_t count = 0;                  // 0 where not built
  int32_t curves = 0;
  // Band by band, each curve's lowest and highest height, then its lowest
  // and highest position across.
  std::vector<int32_t> ranges;
  // Band by band, each solid surface's (in the probe's order) lowest
  // height, lowest position across, highest height and highest position
  // across over both its curves; empty where the solid surfaces were not
  // listed when the bands were built.
  int32_t solids = 0;
  std::vector<int32_t> surfaceRanges;

  void Clear() {
    count = curves = solids = 0;
    ranges.clear();
    surfaceRanges.clear();
  }
};

class StripObject : public LodMeshObject {
 public:
  StripObject();
  ~StripObject() override;
  int PointTest(Fixed x, Fixed y, Fixed margin) override;
  int Probe(const FixedVector& origin, const FixedVector& ray, ProbeRay* probe, int32_t* bumpKind,
            int32_t* bumpBlend, int32_t* bumpValue) override;
  int Read(DataFile* stream, int version) override;
  int TypeId() override { return 9; }
  void Setup() override;
  int IsSurface() override { return flags & STRIP_SURFACE; }
  int MeshKind() override { return 0; }
  // Modes 0-2 build the level's mesh (the mode is the builder's untextured
  // flag); mode 3 computes the bounds, mode 4 the radius.
  void BuildLod(int level, int mode) override;

  // The curves and surfaces set-up, meshes and probes use: at most 64 of
  // each.
  int UsedCurves() const { return curveCount < STRIP_MAX_CURVES ? curveCount : STRIP_MAX_CURVES; }
  int UsedSurfaces() const { return surfaceCount < STRIP_MAX_SURFACES ? surfaceCount : STRIP_MAX_SURFACES; }
  // 1 when the surface's curves are among the used ones.
  int SurfaceUsable(int k) const;
  // The plan position and height of curve c at s (16.16 along).
  void CurvePoint(int c, Fixed s, FixedVector* out) const;
  // The normals at s: two a used surface (left curve, right curve).
  void RowNormals(Fixed s, FixedVector* normals) const;
  // The position along (s, 0 at end 0 and 1 at end 1) and across (u, 0 at
  // the corner side and 1 a whole width over) of a plan point, as the probe
  // finds them; 0 where the probe finds none.
  int PlanPosition(Fixed px, Fixed py, float* s, float* u) const;
  // Builds `reach` from the set-up numbers.
  void BuildReach();
  // Builds `bands` from the set-up numbers.
  void BuildBands();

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

  // Derived at set-up. A and B: the shorter side's corners on end 0 and end
  // 1 (z 0); d0, d1: unit directions across the two end lines, the same
  // way; w0, w1: those times the widths used; the mean of the side lengths.
  FixedVector sideA = {0, 0, 0}, sideB = {0, 0, 0};
  FixedVector d0 = {0, 0, 0}, d1 = {0, 0, 0};
  FixedVector w0 = {0, 0, 0}, w1 = {0, 0, 0};
  Fixed meanLength = 0;
  StripReach reach;
  // The probe's surfaces: the solid ones whose curves are among the used
  // ones, in order, and a flag for each curve one of them runs along.
  // Listed at set-up (ListSolidSurfaces); a strip never set up lists them
  // at each probe.
  uint8_t solidSurfaceList[STRIP_MAX_SURFACES] = {};
  uint8_t solidCurveFlags[STRIP_MAX_CURVES] = {};
  int32_t solidSurfaceCount = 0;
  uint8_t solidListed = 0;
  void ListSolidSurfaces(uint8_t* list, uint8_t* curveFlags, int32_t* count) const;
  StripBands bands;
};

// 1 when the world selects a timing path: strips then hand their timing
// line to the probe instead of reporting the crossing themselves.
int WorldHasTimingPath();
