#include "world/pathfollower.h"

#include "world/path.h"

int PathFollower::IsLost(PathFollower* follower, const FixedVector& point) {
  if (follower->lost) return 1;
  if (follower->node >= 0) return 0;
  TrackPath* path = follower->path;
  if (!path || path->nodeCount <= 0 || !path->nodes) {
    follower->lost = 1;
    return 1;
  }
  // Located at the nearest node in plan until the follower work places it
  // by the nodes' limits.
  int best = 0;
  double bestSq = -1.0;
  for (int i = 0; i < path->nodeCount; ++i) {
    double dx = (double)FixedSub(point.x, path->nodes[i].position.x);
    double dy = (double)FixedSub(point.y, path->nodes[i].position.y);
    double sq = dx * dx + dy * dy;
    if (bestSq < 0.0 || sq < bestSq) {
      bestSq = sq;
      best = i;
    }
  }
  follower->node = best;
  return 0;
}

// The per-object state arrays come with the path-follower work; until then a
// follower keeps no states, so a node's changes have nothing to change.
void PathFollower::ApplyNodeChanges(int nodeIndex) { (void)nodeIndex; }

int PathFollower::NextNode() const {
  if (!path || path->nodeCount <= 0) return -1;
  int next = node + 1;
  if (next >= path->nodeCount) next = (path->flags & PATH_CLOSED) ? 0 : path->nodeCount - 1;
  return next;
}
