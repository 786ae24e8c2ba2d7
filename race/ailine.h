// The AI driver's own line over the track path: a chain of cubic curves laid
// across the path nodes, built the first time a driver meets a path and
// improved lap after lap by small random changes kept only when they shorten
// the estimated lap. The line is expressed as one lateral offset per path
// node (the node's lateralOffset); the path's aiHalfWidth and the nodes'
// curvature are the builder's working values.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"

struct DataFile;
struct TrackPath;
struct PathInfo;

const int AI_MAX_CURVES = 256;

struct AiCurve {
  int32_t first = 0;   // path node where the curve starts
  int32_t last = 0;    // path node where it ends (the next curve starts there)
  int32_t length = 0;  // 16.16 metres, the node-to-node distances summed
  int32_t fixed = 0;   // 1 once nothing is left to split in it
  IntCubic x = {0, 0, 0, 0};
  IntCubic y = {0, 0, 0, 0};

  // first, last and length; reading sets fixed and leaves the cubics to be
  // refitted.
  void Write(DataFile* file) const;
  void Read(DataFile* file);
  // The point k node steps after the first node, of span steps.
  void PointAt(int k, int span, Fixed* px, Fixed* py) const;
};
static_assert(sizeof(AiCurve) == 48);

// last - first, wrapped into the path's node count.
int AiCurveSpan(const AiCurve* curve, const TrackPath* path);
// Sets the curve between two nodes. Tangents from the path nodes'
// directions, or the info's AI nodes' when given; the end points at the
// nodes' line offsets when useOffsets is set, else at the centre line.
void FitAiCurve(AiCurve* curve, TrackPath* path, const PathInfo* info, int first, int last,
                int useOffsets);
// The inner node where the curve plus the margin leaves the road furthest, or -1.
int FindCurveExcess(const AiCurve* curve, const TrackPath* path);
// 1 when every inner curve point lies nearest (along the path) to its own node.
int CurveFollowsNodes(const AiCurve* curve, const TrackPath* path);
// Writes the line offsets of the curve's inner nodes.
void ApplyAiCurveOffsets(const AiCurve* curve, TrackPath* path);
void ApplyAiCurves(TrackPath* path, int count, const AiCurve* curves);
// The curvature of every path node (1/m, positive turning left).
void ComputePathCurvature(TrackPath* path);
// Splits the path at every change of the curvature's sign.
void InterpretPath(TrackPath* path, int* count, AiCurve* curves);
// Splits the curves that leave the road.
void RemoveExcess(TrackPath* path, int* count, AiCurve* curves);
// Joins neighbouring curves where one curve will do.
void MergeAiCurves(TrackPath* path, int* count, AiCurve* curves);
// Builds the curve list of a fresh line into the info. The tyre types and
// the level are not used by the build itself.
void BuildAIPathCurves(TrackPath* path, PathInfo* info, float halfWidth, int tyreType0,
                       int tyreType1, int level);
// Seconds to drive the info's nodes at their speeds.
float EstimateLapTime(const TrackPath* path, const PathInfo* info);
// One optimisation pass; the number of curve joints tried.
int OptimiseAIPath(TrackPath* path, PathInfo* info, float halfWidth, int tyreType0, int tyreType1,
                   int level, float powerPerMass, float maxBraking, float dragPerMass);
