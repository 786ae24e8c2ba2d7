// A car's per-axle record (axle 0 the rear, 1 the front): what the wheels of
// one axle share. The tyre and rim dimensions and the suspension geometry
// come from the car definition; the tyre type from the setup; the tyre
// values the tyre model uses and the tyre's cross-section profile (which the
// wheel drawing sweeps round the axle) are derived by BuildTyre.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "core/colours.h"

class Wheel;
class MeshObject;
struct DataFile;
struct KeyedPointList;

constexpr int MAX_PROFILE_POINTS = 64;
constexpr int MAX_PROFILE_EDGES = 32;

// Profile point kinds.
enum ProfilePointKinds {
  PROFILE_RIM_FACE = 0,   // lit with a specular term
  PROFILE_RIM_EDGE = 1,
  PROFILE_SIDEWALL = 2,
  PROFILE_TREAD = 3,
};

// One point of the tyre's cross-section: x across the tyre (m, positive
// outward on a right wheel), y the radius (m).
struct ProfilePoint {
  float x, y;
  float normal[2];        // lateral, radial; unit once the profile is built
  float v;                // texture v
  Colour colour;
  uint8_t kind;           // PROFILE_...
  uint8_t neighbour[2];   // the points a deformed sidewall point takes its normal between
  float weight;
};

// One drawn line of the profile, swept into a band of the tyre. The band is
// seen when (axial distance - intercept) x slope < radial distance; an edge
// with slope 0 is always drawn.
struct ProfileEdge {
  int32_t first, second;  // profile point indices
  float normal[2];
  float intercept, slope;
};

struct AxlePart {
  AxlePart();
  ~AxlePart();
  AxlePart(const AxlePart&) = delete;
  AxlePart& operator=(const AxlePart&) = delete;

  // 16 values of the car definition, two of them discarded; clears the hub model.
  void ReadDefinition(DataFile* stream);
  // Derives the tyre values and builds the profile and its edges. o: the
  // wheel's offset from the hub point along the axle; row: the rim profile's
  // named-point row that gives the rim colours; rimProfile: the car's rim
  // face (may be null); detail 1 full, 2 simple; round: the round profile.
  void BuildTyre(float o, int row, const KeyedPointList* rimProfile, int detail, int round);

  uint8_t present = 0;    // both wheel links are set
  uint8_t locked = 0;     // a locked driven axle: the tyre model does not turn its wheels
  Wheel* leftWheel = nullptr;
  Wheel* rightWheel = nullptr;
  // From the car definition.
  float tyreWidth = 0.0f;         // w, m
  float sidewallRatio = 0.0f;     // sidewall height / tyre width
  float rimRadius = 0.0f;         // m
  float rimWidth = 0.0f;          // m
  int32_t suspensionType = 0;     // 0-5
  float referenceTravel = 0.0f;   // m of suspension travel the ride height is set from
  float casterAngle = 0.0f;       // rad; the upright tilt of type 4
  float inclination = 0.0f;       // rad
  float armBaseAngle = 0.0f;      // rad, type 3
  float wheelOffset = 0.0f;       // m, hub point to the tyre's centre plane along the axle
  float track = 0.0f;             // m
  float firstArmLength = 0.0f;    // m
  float secondArmLength = 0.0f;   // m
  float uprightLength = 0.0f;     // m
  int32_t tyreType = 0;           // 0-7, from the setup
  float brakeTorque = 0.0f;       // N m
  FixedVector pivots[3] = {};     // the suspension's reference points, local
  int32_t roundProfile = 0;       // set for class 0 cars
  int32_t detailLevel = 0;        // 1 full, 2 simple (no hub model, rim a single edge)
  float tyreRadius = 0.0f;        // r, m
  float treadRadius = 0.0f;       // m, the radius of the tread's cross-section
  float treadWidth = 0.0f;        // m
  Fixed boundingRadius = 0;       // hub point to the tyre's outer edge
  Fixed halfWidthReach = 0;       // half the tyre width / tan(pi/6)
  // Computed by the car build.
  float rimVolume = 0.0f;         // m^3
  float airVolume = 0.0f;         // m^3
  float zoneArea = 0.0f;          // m^2, one zone of one tread section
  float sidewallArea = 0.0f;      // m^2 per section
  // The tyre model's values.
  float stiffnessPerPressure = 0.0f;  // N/m per Pa
  float contactAreaFactor = 0.0f;     // m per m of deflection
  float tyreDamping = 0.0f;           // N s/m
  MeshObject* hubModel = nullptr;     // owned
  int32_t profilePointCount = 0;
  int32_t edgeCount = 0;
  ProfilePoint points[MAX_PROFILE_POINTS] = {};
  ProfileEdge edges[MAX_PROFILE_EDGES] = {};
  // What the car's probes need of the axle: the side probe starts this far
  // beyond half the tyre width (the wheel offset), and the tyre probe's
  // segment ends this far below the mounting point (the tyre radius and a
  // margin), so it runs from 1 m above that point down to it.
  float sideOffset = 0.0f;        // m
  float probeDepth = 0.0f;        // m
};
