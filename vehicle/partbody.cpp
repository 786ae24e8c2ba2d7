#include "vehicle/partbody.h"

#include <cmath>
#include <cstdlib>

namespace {
constexpr int PART_CORNERS = 8;
}

PartBody::PartBody() {
  InitBase(1, 1, nullptr);
  stiffness = 18000.0f;
  friction = 0.5f;
  damping = 250.0f;
  points = new ContactPoint[PART_CORNERS];
  pointCount = PART_CORNERS;
  for (int i = 0; i < PART_CORNERS; ++i) {
    points[i].local = {0, 0, 0};
    points[i].Clear();
  }
}

PartBody::~PartBody() { FreePoints(); }

PartBodySet::~PartBodySet() {
  delete[] parts;
  free(partRecords);
  parts = nullptr;
  partRecords = nullptr;
  partCount = 0;
  secondCount = 0;
}

void PartBodySet::GetPoses(PartPose* poses) const {
  for (int i = 0; i < partCount; ++i) {
    parts[i].orientation.ToFixed(&poses[i].rotation);
    poses[i].position = parts[i].position;
  }
}

PartPose* PartBodySet::SavePoses() const {
  PartPose* poses = new PartPose[partCount];
  GetPoses(poses);
  return poses;
}

void PartBodySet::SetPoses(const PartPose* poses) {
  for (int i = 0; i < partCount; ++i) {
    parts[i].orientation.FromFixed(poses[i].rotation);
    parts[i].position = poses[i].position;
  }
}

void PartBodySet::BlendPoses(const PartPose* a, const PartPose* b, float t) {
  for (int i = 0; i < partCount; ++i) {
    FloatMatrix from, to;
    from.FromFixed(a[i].rotation);
    to.FromFixed(b[i].rotation);
    for (int e = 0; e < 9; ++e) parts[i].orientation.m[e] = from.m[e] + (to.m[e] - from.m[e]) * t;
    // The step from a to b in single precision, so that t = 0 and t = 1
    // give the two poses' positions exactly. The difference is taken whole
    // first: two positions 40 km apart differ by more than a Fixed holds.
    auto blend = [t](Fixed from, Fixed to) {
      float step = (float)((int64_t)to - (int64_t)from) * t;
      return (Fixed)RoundToInt((double)from + std::nearbyint((double)step));
    };
    parts[i].position = {blend(a[i].position.x, b[i].position.x), blend(a[i].position.y, b[i].position.y),
                         blend(a[i].position.z, b[i].position.z)};
  }
}
