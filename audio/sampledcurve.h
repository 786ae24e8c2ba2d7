// A piecewise-cubic curve through at most 64 knots, rendered into at most 800
// integer samples at 44,100 Hz. Engine files carry four of them for the
// engine sound: the pulse shape and the turbo, engine and transmission
// waveforms. A knot's x is a time in seconds; its start and end terms are
// the slopes of the segment that ends at it.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>

#include "core/fixedmath.h"

struct DataFile;

constexpr int CURVE_MAX_KNOTS = 64;
constexpr int CURVE_SAMPLES = 800;

struct SampledCurve {
  int32_t count = 0;
  int32_t built = 0;
  int32_t renderedLength = 0;      // samples up to the curve's end
  float x[CURVE_MAX_KNOTS] = {};   // sorted knots
  float value[CURVE_MAX_KNOTS] = {};
  float startTerm[CURVE_MAX_KNOTS] = {};
  float endTerm[CURVE_MAX_KNOTS] = {};
  float readX[CURVE_MAX_KNOTS] = {};   // knots as read
  float readValue[CURVE_MAX_KNOTS] = {};
  float readStart[CURVE_MAX_KNOTS] = {};
  float readEnd[CURVE_MAX_KNOTS] = {};
  int32_t samples[CURVE_SAMPLES] = {};
  FloatCubic segments[CURVE_MAX_KNOTS] = {};

  // No knots, not built, cleared.
  void Reset();
  // The rendered length and samples to 0.
  void Clear();
  // A 32-bit knot count, then four floats a knot. Every knot is consumed,
  // the first 64 kept. A count beyond what the stream still holds stops at
  // the stream's end: the curve then holds the knots that were whole. 0 when
  // the stream ran out.
  int Read(DataFile* stream);
  // Sorts the knots read and builds the segments; one knot gives a zero curve.
  void Build();
  // The segments from the sorted knots; a knot too close to the one before
  // stops the build, leaving the curve unbuilt.
  void BuildSegments();
  // The samples of a built curve; an unbuilt one is cleared.
  void Render();
  // The curve from knots given in code, each (x, value, start term, end
  // term), the first 64 kept: reset, built and rendered.
  void SetKnots(std::initializer_list<std::array<float, 4>> knots);
};
