// A configuration's track path: a chain of nodes along the driven line, each
// with a position, a direction and the lateral limits of the track there.
// Reading, preparation, probes, drawing and the per-object state lists come
// with the track-path work.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"

enum TrackPathFlags {
  PATH_CLOSED = 1,        // a closed loop
  PATH_TIMING = 4,        // the path for lap timing and AI drivers
  PATH_REVERSIBLE = 8,
};

struct PathNode {
  PathNode() = default;
  // A node between two nodes: the fraction t of the way from a to b.
  PathNode(const PathNode& a, const PathNode& b, float t);
  void SetBlend(const PathNode& a, const PathNode& b, float t);

  uint8_t flags = 0;
  uint8_t surfaceKind = 0;
  uint8_t segmentLength = 0;   // blended nodes: a to b along the direction, in 0.2 m
  FixedVector position = {0, 0, 0};
  float direction[3] = {0, 1, 0};  // unit, along the path
  // Metres across the path, left negative: outer limits and road edges.
  float leftLimit = 0.0f, rightLimit = 0.0f;
  float leftEdge = 0.0f, rightEdge = 0.0f;
  float lateralOffset = 0.0f;
};

struct TrackPath {
  int32_t flags = 0;       // PATH_...
  int32_t nodeCount = 0;
  PathNode* nodes = nullptr;   // owned by the path's owner
};
