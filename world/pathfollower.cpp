/*
 * Places a point on the world's current path and builds the object states that belong there.
 * Locate walks the nodes from the first, folding each one's changes into the states until a
 * segment holds the point; NextNode and ApplyNodeChanges let the owner go on from there. Because
 * changes are exclusive-ors, each node passed must be applied exactly once: a repeat undoes it.
 */
#include "world/pathfollower.h"

#include <cstring>

#include "core/messages.h"
#include "world/path.h"
#include "world/world.h"

void PathFollower::Reset() {
  path = nullptr;
  node = -1;
  lost = 0;
  memset(states, 0, sizeof states);
}

int PathFollower::IsLost(PathFollower* follower, const FixedVector& point) {
  if (follower->lost) return 1;
  if (follower->node < 0) follower->Locate(point, 1);
  return follower->lost;
}

// Wraps to 0 on open paths as well, and gives 0 when there is no path.
int PathFollower::NextNode() const {
  if (!path || node + 1 >= path->nodeCount) return 0;
  return node + 1;
}

void PathFollower::ApplyNodeChanges(int index) {
  if (!path || index < 0 || index >= path->nodeCount) return;
  for (int k = 0; k < 3; ++k) {
    const KeyList& list = path->nodes[index].changes[k];
    for (uint32_t e = 0; e < list.count; ++e) {
      // Keys beyond the object array name no object.
      if (list.items[e].key >= FOLLOWER_STATE_BYTES) continue;
      states[k][list.items[e].key] ^= list.items[e].value;
    }
  }
}

int PathFollower::Locate(const FixedVector& p, int apply) {
  Reset();
  World* world = CurrentWorld;
  if (!world) {
    lost = 1;
    return -1;
  }
  TrackPath* current = world->currentPath;
  if (!current) {
    if (world->config >= 1 && world->config <= world->configCount) AddErrorMessage("BUG : No path to follow");
    lost = 1;
    return -1;
  }
  if (current->lightMapCount != world->lightSchemeCount) {
    AddErrorMessage("BUG : Path has wrong number of light schemes");
    lost = 1;
    return -1;
  }
  path = current;
  int count = current->nodeCount;
  if (count > 0 && current->nodes) {
    if (apply) {
      for (int k = 0; k < 3; ++k) {
        const KeyList& list = current->initial[k];
        for (uint32_t e = 0; e < list.count; ++e)
          if (list.items[e].key < FOLLOWER_STATE_BYTES) states[k][list.items[e].key] = list.items[e].value;
      }
    }
    for (int i = 0; i < count; ++i) {
      // Applied before the tests, so the states already include the found node's own changes.
      if (apply) ApplyNodeChanges(i);
      const PathNode& n = current->nodes[i];
      const PathNode& m = current->nodes[(i + 1) % count];
      float dx = (float)FixedSub(p.x, n.position.x) / 65536.0f;
      float dy = (float)FixedSub(p.y, n.position.y) / 65536.0f;
      float ex = (float)FixedSub(p.x, m.position.x) / 65536.0f;
      float ey = (float)FixedSub(p.y, m.position.y) / 65536.0f;
      // Both tests are negated so that a NaN skips the node too.
      if (!(dx * n.direction[0] + dy * n.direction[1] >= 0.0f)) continue;
      if (!(ex * m.direction[0] + ey * m.direction[1] < 0.0f)) continue;
      // Positive to the right of the direction. With limits of -6 and 6, a point 7.5 m out is
      // accepted and one at 8 m is not.
      float lateral = dx * n.direction[1] - dy * n.direction[0];
      if (lateral > n.leftLimit - 2.0f && lateral < n.rightLimit + 2.0f) {
        node = i;
        return i;
      }
    }
    if (apply) AddMessage("Follower could not find position", &ColourPaleRed);
  }
  // A failed search has applied every node's changes, so the states are cleared again.
  path = nullptr;
  memset(states, 0, sizeof states);
  lost = 1;
  return -1;
}
