// An AI driver's own picture of the track path: one AI path node per path
// node (where its line crosses the node, how fast it may be driven there, the
// grip found there, the line's direction and curvature) and the curve list of
// the line. Saved and loaded as the learned-path file
// data\knw\<configuration>_<driver>_<car>_<level>.knw.
#pragma once
#include <cstdint>

#include "race/ailine.h"

struct TrackPath;

struct AiPathNode {
  float offset;         // metres across the node, positive right
  float speed;          // m/s, the profile's target
  float grip;           // m/s^2 the tyres give in all
  float longGrip;       // m/s^2 left for accelerating or braking when cornering
  float curvature;      // 1/m, positive turning left
  float surfaceGrip;    // the smaller axle grip factor on the node's surface
  float banking;        // learned sideways tilt of the road
  float direction[3];   // unit, z 0
  int32_t x, y, z;      // the line's point, 16.16 metres
};
static_assert(sizeof(AiPathNode) == 52);

const char* const PATH_INFO_MAGIC = "QZPINF";
const int PATH_INFO_VERSION = 246;

struct PathInfo {
  int32_t configuration = 0;
  int32_t reverse = 0;
  int32_t nodeCount = 0;
  AiPathNode* nodes = nullptr;   // owned
  int32_t curveCount = 0;
  AiCurve* curves = nullptr;     // owned

  PathInfo() = default;
  ~PathInfo() { Free(); }
  PathInfo(const PathInfo&) = delete;
  PathInfo& operator=(const PathInfo&) = delete;

  void Clear();
  void Free();
  // A zero-filled node per path node (the arrays must have been freed).
  void Allocate(const TrackPath* path);
  // offset := the path node's line offset, speed := 0.
  void ResetOffsets(const TrackPath* path);
  void CopyDirections(const TrackPath* path);
  // Positions, surface grip, directions and curvature from the line; 0 as
  // soon as the line comes closer than half width + 0.8 m to a road edge.
  int Setup(TrackPath* path, float halfWidth, int tyreType0, int tyreType1);
  // The first speed profile, from the tyres' grip.
  void ComputeSpeedProfile(const TrackPath* path, float downforce, int level, float maxBraking,
                           float powerPerMass);
  // The profile again from the learned grip.
  void ReprofileSpeeds(const TrackPath* path, int level, float powerPerMass, float maxBraking,
                       float dragPerMass);
  static void InterpolateNode(AiPathNode* out, const AiPathNode& a, const AiPathNode& b, float t);
  // 1 saved; 0 when the file could not be written.
  int Save(const char* fileName) const;
  // 1 when read into the allocated nodes; 0 changes nothing.
  int Load(const char* fileName);
};
