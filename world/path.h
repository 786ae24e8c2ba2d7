// A configuration's track path: a chain of nodes along the driven line, each
// with a position, a direction and the lateral limits of the track there.
// Each node and the path carry lists of per-object states. After loading and
// after each change of configuration or direction the path is prepared: its
// timing nodes, distances, centre and road fraction.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "graphics/containers.h"

struct DataFile;

enum TrackPathFlags {
  PATH_CLOSED = 1,        // a closed loop
  PATH_TIMING = 4,        // the path for lap timing and AI drivers
  PATH_REVERSIBLE = 8,
  PATH_NODE_BLOCKS = 16,  // every node carries the 128-byte block
};

// The widest a node's limits or road edges reach to either side, metres:
// far wider than any road or open area a path runs through.
constexpr float PATH_MAX_HALF_WIDTH = 1000.0f;

struct CrossSectionPoint {
  float offset;        // metres across; -1, 0, 1 by default
  float rubber;
  FixedVector point;
  uint32_t colour;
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
  float curvature = 0.0f;      // 1/m, the AI line builder's
  float distance = 0.0f;       // metres along the path
  CrossSectionPoint crossSection[3] = {{-1, 0, {0, 0, 0}, 0}, {0, 0, {0, 0, 0}, 0}, {1, 0, {0, 0, 0}, 0}};
  uint8_t block[128] = {};     // with PATH_NODE_BLOCKS: 8 rows of two 8-byte halves
  int32_t camera = -1;         // object index of the track camera for this stretch
  KeyList changes[3] = {};     // state changes a follower applies passing the node

  // One node record; 0 when the stream ran short, a list was damaged or
  // the node is not sound.
  int Read(DataFile* stream, int version, int withBlock);
  // 1 when the direction is a unit vector and the limits and edges are
  // finite, no wider than PATH_MAX_HALF_WIDTH and in order (left of right).
  int Sound() const;
  // Probes the ground under the node's three cross-section points (their
  // heights, alphas and the surface kind). With onRoad, also the timing
  // line under the node, which it returns (0 none); *onRoad is then 0 when
  // the middle point lies off road.
  int ProbeGround(int* onRoad);
  // The point at the lateral offset, kept inside the road edges by the
  // half width and 0.85 m; the offset used is kept in lateralOffset.
  void LateralPoint(FixedVector* out, float halfWidth, float offset);
};

struct TrackPath {
  int32_t flags = 0;       // PATH_...
  uint8_t spare[4] = {};
  int32_t nodeCount = 0;
  PathNode* nodes = nullptr;   // owned
  int32_t lightMapCount = 0;
  GridTable* lightMaps = nullptr;  // owned; one per light scheme
  KeyList initial[3] = {};     // the states a follower starts from
  float aiHalfWidth = 1.0f;
  FixedVector centre = {0, 0, 0};
  Fixed radius = 0;
  float roadFraction = 0.0f;
  int32_t timingNodes[4] = {-1, -1, -1, -1};

  TrackPath() = default;
  ~TrackPath() { Free(); }
  TrackPath(const TrackPath&) = delete;
  TrackPath& operator=(const TrackPath&) = delete;
  // Reads the path body; 0 when the stream ran short or a count was beyond
  // what it holds (the path is then empty).
  int Read(DataFile* stream, int version);
  void Free();
  // After loading and each change of configuration or direction.
  void Prepare();
};

// The rubber ribbon on the road from the first node to the last, wrapping.
void DrawPathRibbon(const TrackPath* path, int first, int last);
// The 2D map of the path and the cars, square in pixels: the view matrix's
// heading points up, size is the map's half width as a share of the screen.
void DrawTrackMap(const TrackPath* path, const float* viewMatrix, float x, float y, float size, uint32_t colour,
                  int step, const class Car* highlighted, int positionLimit);

// Pulls neighbouring road edges within the step of each other, treating the
// nodes as a ring.
void SmoothRoadEdges(PathNode* nodes, int count, float step);
