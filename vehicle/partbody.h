// Part bodies: small rigid bodies for the parts of an animated model (the
// parts of a driver figure, the moving parts of track decorations). The
// animation code poses them through arrays of PartPose records; drawing
// reads each body's orientation and position. Building the bodies from a
// model (sizes, masses, inertia) belongs to the figure code.
#pragma once
#include <cstdint>

#include "vehicle/physicsobject.h"

// The pose of one part body, copied as a block by the animation code.
struct PartPose {
  FixedMatrix rotation;
  FixedVector position;
};
static_assert(sizeof(PartPose) == 48);

class PartBody : public PhysicsObject {
 public:
  PartBody();
  ~PartBody() override;
  int TypeId() override { return PHYSICS_PART_BODY; }

  uint32_t modelWords[4] = {0, 0, 0, 0};   // kept for the model code
};

struct PartBodySet {
  PartBodySet() = default;
  ~PartBodySet();
  PartBodySet(const PartBodySet&) = delete;
  PartBodySet& operator=(const PartBodySet&) = delete;

  // Each body's orientation (rounded to Fixed) and position.
  void GetPoses(PartPose* poses) const;
  // A new array of partCount poses filled by GetPoses; the caller frees it
  // with delete[].
  PartPose* SavePoses() const;
  void SetPoses(const PartPose* poses);
  // Each body at the fraction t from pose a to pose b: the rotation element
  // by element (not re-orthonormalised), the position in single precision.
  void BlendPoses(const PartPose* a, const PartPose* b, float t);

  int32_t partCount = 0;
  int32_t secondCount = 0;
  PartBody* parts = nullptr;       // allocated with new[] by the model code
  void* partRecords = nullptr;     // the model code's records, allocated with malloc
  uint32_t extraWords[2] = {0, 0};
};
