// A position on a track path: the node a car, an AI driver or a view is at.
// The per-object state arrays and the stepping along the path come with the
// path-follower work.
#pragma once

#include "core/fixedmath.h"

struct TrackPath;

struct PathFollower {
  TrackPath* path = nullptr;
  int node = -1;     // the current node; -1 not located
  int lost = 0;

  // 1 when the follower is lost; a follower without a node is first located
  // at the point. A lost follower stays lost until it is reset.
  static int IsLost(PathFollower* follower, const FixedVector& point);
  // The node after the current one (node 0 after the last on a closed path).
  int NextNode() const;
  // Applies the state changes the node carries for this follower's objects.
  void ApplyNodeChanges(int nodeIndex);
  void Reset() {
    node = -1;
    lost = 0;
  }
};
