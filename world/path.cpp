#include "world/path.h"

#include <cmath>

PathNode::PathNode(const PathNode& a, const PathNode& b, float t) { SetBlend(a, b, t); }

void PathNode::SetBlend(const PathNode& a, const PathNode& b, float t) {
  *this = PathNode();
  position.x = FixedAdd(a.position.x, RoundToInt((double)(t * (float)FixedSub(b.position.x, a.position.x))));
  position.y = FixedAdd(a.position.y, RoundToInt((double)(t * (float)FixedSub(b.position.y, a.position.y))));
  position.z = FixedAdd(a.position.z, RoundToInt((double)(t * (float)FixedSub(b.position.z, a.position.z))));
  for (int i = 0; i < 3; ++i) direction[i] = a.direction[i] + t * (b.direction[i] - a.direction[i]);
  leftLimit = a.leftLimit + t * (b.leftLimit - a.leftLimit);
  rightLimit = a.rightLimit + t * (b.rightLimit - a.rightLimit);
  leftEdge = a.leftEdge + t * (b.leftEdge - a.leftEdge);
  rightEdge = a.rightEdge + t * (b.rightEdge - a.rightEdge);
  lateralOffset = a.lateralOffset + t * (b.lateralOffset - a.lateralOffset);
  surfaceKind = a.surfaceKind;
  float along = (float)FixedSub(b.position.x, a.position.x) * direction[0] +
                (float)FixedSub(b.position.y, a.position.y) * direction[1] +
                (float)FixedSub(b.position.z, a.position.z) * direction[2];
  int32_t length = RoundToInt((double)(along / 65536.0f * 5.0f));
  segmentLength = (uint8_t)(length < 0 ? 0 : length > 255 ? 255 : length);
}
