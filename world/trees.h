// Trees (type 11), grown from a seed each time they are drawn: a trunk, a
// two-way branching tree of branches whose directions come from one shared
// table of directions on a sphere (the crown table), and a crossed pair of
// leaf quads at every branch tip. The table sways with the wind once a
// frame, so every tree moves without any state of its own. The sway is only
// drawing: nothing the physics reads depends on it (physics meets a tree as
// an upright post of the probe reach).
#pragma once
#include <cstdint>

#include "core/colours.h"
#include "world/trackobject.h"

constexpr int CROWN_RINGS = 16;     // ring 0 at the top, 15 at the bottom, 12 degrees apart
constexpr int CROWN_AROUND = 24;    // 15 degrees apart
constexpr int CROWN_ENTRIES = CROWN_RINGS * CROWN_AROUND;   // entry = around + 24 x ring
constexpr int TREE_MAX_BRANCHES = 256;

// One direction of the crown table. Points and directions are unit vectors
// x 65536; the view-space vectors are made once a frame for the view.
struct TreeCrownEntry {
  FixedVector restPoint;
  FixedVector currentPoint;     // moved by the wind
  FixedVector direction;        // unit vector of the current point
  FixedVector viewDirection;
  FixedVector leafUp;
  FixedVector leftNormal, rightNormal;
  FixedVector firstLeafSpan, secondLeafSpan;
  float velocity[3];            // of the current point, unit-sphere lengths per second
};
extern TreeCrownEntry TreeCrownTable[CROWN_ENTRIES];
// The tree generator, x = (5x + 1) mod 65536; every use of a tree first
// loads it with the tree's seed.
extern uint16_t TreeRandom;

// The table at rest (at start-up and when a race restarts).
void BuildTreeCrownTable();
// The wind's sway: one step per 10 ms of the frame, at most 4.
void AnimateTreeCrowns();
// The view-space vectors of every entry for the current view.
void PrepareTreeCrownsForView();

class TreeObject : public TrackObject {
 public:
  TreeObject(Fixed placeX, Fixed placeY);
  void Draw() override;
  int Read(DataFile* stream, int version) override;
  int TypeId() override { return 11; }
  void Setup() override;

  int32_t leafTexture = 0;     // one of the render engine's leaf materials, 0..3
  int32_t leafRing = 0;        // with flag bit 0: the ring of every leaf, 0..15
  float trunkLength = 2.5f, trunkHalfWidth = 0.5f;   // metres
  float lengthFactor = 0.8f;   // each branch level this much shorter
  int32_t spread = 3;          // largest change of ring and around index to a child, 1..15
  int32_t seed = 0;
  int32_t levelCount = 0;      // log2 of the branch count
  int32_t branchCount = 32;    // tips at full detail, 1..256
  float leafLength = 2.5f, leafWidth = 2.5f;   // metres
  float baseHeight = 0.0f;     // metres: z of the foot
  float detailDistance = 100.0f;   // metres: drawn in full up to here
  int32_t treeFlags = 0;       // TREE_...
  Colour trunkColour = {150, 80, 40, 0};
  Colour leafColour = {20, 110, 20, 0};
};

enum TreeFlags {
  TREE_LEAF_RING = 1,          // every leaf points along the leaf ring
  TREE_RANDOM_LENGTHS = 2,     // branch lengths vary
};

// One node of a grown tree: node 0 is the top of the trunk, node k's
// children are 2k + 1 and 2k + 2; with b tips, nodes b - 1 .. 2b - 2 are tips.
struct TreeNode {
  FixedVector position;
  int32_t ring, around;        // the crown-table entry of its direction
  Fixed thickness;             // half-width of a branch node
  Fixed leafLength, leafHalfWidth;   // of a tip
};

// Grows the tree with tips tips (2 x tips - 1 nodes into nodes) from the
// foot, along the table's world directions, or its view directions (the
// foot then in view space). tips is held to 1..256.
void GrowTree(const TreeObject& tree, int tips, const FixedVector& foot, int viewSpace, TreeNode* nodes);
