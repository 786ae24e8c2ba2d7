// A car's per-axle record (axle 0 the rear, 1 the front): what the wheels of
// one axle share. The tyre and rim dimensions and the suspension geometry
// come from the car definition; the tyre type from the setup. The tyre
// model's values and the tyre's profile come with the wheel and tyre work;
// until then BuildTyre derives the tyre's radius and tread only.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"

class Wheel;
class MeshObject;
struct DataFile;
struct KeyedPointList;

struct AxlePart {
  AxlePart() = default;
  AxlePart(const AxlePart&) = delete;
  AxlePart& operator=(const AxlePart&) = delete;

  // 16 values of the car definition, two of them discarded.
  void ReadDefinition(DataFile* stream);
  void BuildTyre(float o, int row, const KeyedPointList* rimProfile, int detail, int round);

  uint8_t present = 0;    // both wheel links are set
  uint8_t locked = 0;     // a locked driven axle
  Wheel* leftWheel = nullptr;
  Wheel* rightWheel = nullptr;
  float tyreWidth = 0.0f;         // m
  float sidewallRatio = 0.0f;     // sidewall height / tyre width
  float rimRadius = 0.0f;         // m
  float rimWidth = 0.0f;          // m
  int32_t suspensionType = 0;     // 0-5
  float referenceTravel = 0.0f;   // m of suspension travel the ride height is set from
  float casterAngle = 0.0f;       // rad
  float inclination = 0.0f;       // rad
  float armBaseAngle = 0.0f;      // rad
  float wheelOffset = 0.0f;       // m
  float track = 0.0f;             // m
  float firstArmLength = 0.0f;    // m
  float secondArmLength = 0.0f;   // m
  float uprightLength = 0.0f;     // m
  int32_t tyreType = 0;           // 0-7, from the setup
  float brakeTorque = 0.0f;       // N m
  FixedVector pivots[3] = {};     // the suspension's reference points, local
  float tyreRadius = 0.0f;        // m
  float treadWidth = 0.0f;        // m
  float rimVolume = 0.0f;         // m^3
  float airVolume = 0.0f;         // m^3
  float zoneArea = 0.0f;          // m^2
  float sidewallArea = 0.0f;      // m^2
  MeshObject* hubModel = nullptr;
};
