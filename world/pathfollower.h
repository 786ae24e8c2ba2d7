// A position on the world's current track path, with the per-object state
// arrays that belong to its stretch of track. The path keeps, per node,
// lists of state changes (exclusive-ors); a follower applies a node's lists
// as it passes into the node's segment, so it always holds the states of
// where it is. Cars, AI drivers, the layout editor's views and the world's
// set-up code own followers; the owner advances them.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"

struct TrackPath;

constexpr int FOLLOWER_STATE_BYTES = 16384;   // one byte a world object

struct PathFollower {
  TrackPath* path = nullptr;  // the world's current path when located
  int node = -1;              // the node whose segment holds the position; -1 not located
  int lost = 0;               // locating failed
  uint8_t states[3][FOLLOWER_STATE_BYTES];

  PathFollower() { Reset(); }
  // Every field zero, node -1.
  void Reset();
  // Finds the node whose segment holds the point (past its cross plane, not
  // past the next one's, within its outer limits widened by 2 m); with
  // apply, the states start from the path's initial lists and take every
  // node's changes up to the found one. The node, or -1 (lost).
  int Locate(const FixedVector& point, int apply);
  // 1 when the follower is lost; a follower without a node is first located
  // at the point with the states applied. A lost follower stays lost until
  // it is reset or located again.
  static int IsLost(PathFollower* follower, const FixedVector& point);
  // The node after the current one, 0 after the last.
  int NextNode() const;
  // Exclusive-ors the node's three change lists into the states.
  void ApplyNodeChanges(int index);
};
