/*
 * Grows branching trees from a seed along a shared table of sphere directions, bends that table
 * with the wind and draws the result as lit triangles. BuildTreeCrownTable sets the table to rest,
 * AnimateTreeCrowns moves it, and PrepareTreeCrownsForView derives the view-space vectors that
 * TreeObject::Draw reads, so they must run in that order before a draw. GrowTree serves both
 * Setup, which takes world directions to find a bounding sphere, and Draw, which takes view
 * directions. The generator, the table and the static node arrays are shared between trees, so two
 * trees cannot be grown at the same time.
 */
#include "world/trees.h"

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/detmath.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "world/world.h"
#include "world/worldfloats.h"

TreeCrownEntry TreeCrownTable[CROWN_ENTRIES];
uint16_t TreeRandom = 0;

namespace {

constexpr double PI = 3.14159265358979323846;
// A second child is drawn again while it lies next to the first; a tree
// whose every draw lands there gives up after this many and keeps the last.
constexpr int SECOND_CHILD_TRIES = 1024;
// A two-way tree with b tips has b - 1 nodes above them, so 256 tips need 511 nodes.
constexpr int MAX_NODES = 2 * TREE_MAX_BRANCHES - 1;

uint16_t StepTreeRandom() { return TreeRandom = (uint16_t)(TreeRandom * 5u + 1u); }

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// log2 by halving until 1.
int LevelsOf(int branches) {
  // The halving drops remainders: 32 gives 5, 5 gives 2, and 1 or less gives 0.
  int levels = 0;
  for (int n = branches; n > 1; n /= 2) ++levels;
  return levels;
}

// k starts a new level after the first: 3, 7, 15, ...
bool StartsLevel(int k) { return k >= 3 && ((k + 1) & k) == 0; }

FixedVector Add(const FixedVector& a, const FixedVector& b) {
  return {FixedAdd(a.x, b.x), FixedAdd(a.y, b.y), FixedAdd(a.z, b.z)};
}
FixedVector Sub(const FixedVector& a, const FixedVector& b) {
  return {FixedSub(a.x, b.x), FixedSub(a.y, b.y), FixedSub(a.z, b.z)};
}
FixedVector Scaled(const FixedVector& v, Fixed s) { return {FixedMul(v.x, s), FixedMul(v.y, s), FixedMul(v.z, s)}; }
// The sum stays at the scale of FixedProduct, since LeafQuad needs just its sign.
int64_t Dot(const FixedVector& a, const FixedVector& b) {
  return FixedProduct(a.x, b.x) + FixedProduct(a.y, b.y) + FixedProduct(a.z, b.z);
}

// The entry a tip's leaves point along.
int LeafEntry(const TreeObject& tree, const TreeNode& tip) {
  // The flag replaces the ring but keeps the tip's around index, so leaves share one slope and
  // still fan out around the tree: around 5 with leaf ring 8 is entry 5 + 24 x 8 = 197.
  int ring = (tree.treeFlags & TREE_LEAF_RING) ? Clamp(tree.leafRing, 0, CROWN_RINGS - 1) : tip.ring;
  return tip.around + CROWN_AROUND * ring;
}

const FixedVector& DirectionOf(int entry, int viewSpace) {
  return viewSpace ? TreeCrownTable[entry].viewDirection : TreeCrownTable[entry].direction;
}

// The view's detail scale: its projection scale / 131072, 1 for a view
// 90 degrees wide; a narrower view sees a tree nearer.
double DetailScale() { return CurrentView ? (double)CurrentView->fovScaleX / 131072.0 : 1.0; }

Fixed DistanceBetween(const FixedVector& a, const FixedVector& b) {
  FixedVector d = Sub(a, b);
  return IntLength3(d.x, d.y, d.z);
}

int Vertex(const FixedVector& p, float u, float v, uint32_t colour) {
  return RenderEngine::AddWorldVertex((float)p.x / 65536.0f, (float)p.y / 65536.0f, (float)p.z / 65536.0f, u, v,
                                      colour);
}

// One of a tip's crossed leaf quads: corners tip -+ span and tip -+ span +
// along, lit from the side its normal faces.
void LeafQuad(const FixedVector& tip, const FixedVector& span, const FixedVector& along, const FixedVector& normal,
              const Colour& colour) {
  const FixedVector q1 = Sub(tip, span), q2 = Add(tip, span), q3 = Add(q1, along), q4 = Add(q2, along);
  // In view space the eye is the origin, so tip is also the line of sight to the leaf; a negative
  // product means the normal points back at the eye.
  const bool front = Dot(tip, normal) < 0;
  const uint32_t c = front ? LightColour(normal, colour) : LightColourBackFace(normal, colour);
  const int v1 = Vertex(q1, 0, 0, c), v2 = Vertex(q2, 1, 0, c), v3 = Vertex(q3, 0, 1, c), v4 = Vertex(q4, 1, 1, c);
  // The back case lists the same corners in reverse order, so the quad has the same winding as
  // seen from the eye on either side.
  if (front) {
    RenderEngine::AddTriangle(v1, v2, v3);
    RenderEngine::AddTriangle(v2, v4, v3);
  } else {
    RenderEngine::AddTriangle(v1, v3, v2);
    RenderEngine::AddTriangle(v2, v3, v4);
  }
}

}  // namespace

namespace {

// The table stops changing once the sway has settled for a steady wind: a
// step that changed no entry changes none at the next step in the same wind,
// so the steps are left out until the wind changes or the table is rebuilt.
bool CrownsSettled = false;
// Kept as raw float bits, so the test for a changed wind is exact.
uint32_t SettledWind[3] = {0, 0, 0};

}  // namespace

// Ring r lies 12 x r degrees from straight up, so the 24 entries of ring 0 coincide at the top.
// Ring 1, around 0 is about (13626, 0, 64104).
void BuildTreeCrownTable() {
  CrownsSettled = false;
  for (int ring = 0; ring < CROWN_RINGS; ++ring) {
    const double phi = ring * PI / 15.0;
    for (int around = 0; around < CROWN_AROUND; ++around) {
      const double theta = around * 2.0 * PI / 24.0;
      TreeCrownEntry& e = TreeCrownTable[around + CROWN_AROUND * ring];
      // Clearing the entry also zeroes its velocity; otherwise old sway would carry on from the
      // rest position.
      e = {};
      e.restPoint = {RoundToInt(DetCos(theta) * DetSin(phi) * 65536.0), RoundToInt(DetSin(theta) * DetSin(phi) * 65536.0),
                     RoundToInt(DetCos(phi) * 65536.0)};
      e.currentPoint = e.direction = e.restPoint;
    }
  }
}

void AnimateTreeCrowns() {
  // The part of a frame below 10 ms is dropped: 25 ms gives 2 steps and 9 ms none. The cap keeps a
  // long frame from costing more than 4 passes over the table.
  int steps = FrameStepMs / 10;
  if (steps > 4) steps = 4;
  float w[3] = {0, 0, 0};
  // Without a world the wind is zero, and the entries still spring back to rest.
  if (CurrentWorld)
    for (int a = 0; a < 3; ++a) w[a] = CurrentWorld->wind[a];
  uint32_t windBits[3];
  memcpy(windBits, w, sizeof windBits);
  if (CrownsSettled && memcmp(windBits, SettledWind, sizeof windBits) != 0) CrownsSettled = false;
  for (int step = 0; step < steps && !CrownsSettled; ++step) {
    bool changed = false;
    for (TreeCrownEntry& e : TreeCrownTable) {
      // Point, velocity and direction are the whole state a step changes. If none of them differs
      // afterwards, the next step in this wind would start from the same values and do nothing
      // either.
      const FixedVector before = e.currentPoint, beforeDirection = e.direction;
      uint32_t beforeVelocity[3];
      memcpy(beforeVelocity, e.velocity, sizeof beforeVelocity);
      // The push depends on the horizontal part of the direction, so ring 0, which points straight
      // up, gets none and trunks stay upright. As f is multiplied by the wind again below, the
      // force grows with the square of its strength.
      const float f = std::fabs((float)e.direction.x * w[1] + (float)e.direction.y * w[0]) / 65536.0f * 0.003f;
      Fixed* current[3] = {&e.currentPoint.x, &e.currentPoint.y, &e.currentPoint.z};
      const Fixed rest[3] = {e.restPoint.x, e.restPoint.y, e.restPoint.z};
      for (int a = 0; a < 3; ++a) {
        // A damped spring: wind force, a pull of 2 per unit of distance from rest, and a drag of
        // half the velocity, over 0.01 s. An entry 0.1 from rest gains 0.002 of velocity from the
        // pull in one step. The velocity is updated first and the point then moves by the new
        // value.
        e.velocity[a] += (f * w[a] + 2.0f * (float)(rest[a] - *current[a]) / 65536.0f - 0.5f * e.velocity[a]) * 0.01f;
        *current[a] = FixedAdd(*current[a], RoundToInt((double)(e.velocity[a] * 0.01f * 65536.0f)));
      }
      // The point itself may leave the unit sphere; just the direction is brought back to unit
      // length, and that is what trees grow along.
      FixedNormaliseSafe(e.currentPoint, &e.direction);
      if (!changed && (memcmp(beforeVelocity, e.velocity, sizeof beforeVelocity) != 0 ||
                       before.x != e.currentPoint.x || before.y != e.currentPoint.y || before.z != e.currentPoint.z ||
                       beforeDirection.x != e.direction.x || beforeDirection.y != e.direction.y ||
                       beforeDirection.z != e.direction.z))
        changed = true;
    }
    if (!changed) {
      CrownsSettled = true;
      memcpy(SettledWind, windBits, sizeof SettledWind);
    }
  }
}

// Needs ViewFrame set for this view and the sway already done for the frame. Only the matrix is
// applied, as directions have no position to shift.
void PrepareTreeCrownsForView() {
  const FixedMatrix& v = ViewFrame.matrix;
  for (TreeCrownEntry& e : TreeCrownTable) {
    const FixedVector& n = e.direction;
    FixedVector d;
    FixedMatMulVec(v, n, &d);
    e.viewDirection = d;
    // p is a horizontal vector at right angles to n with length 65536 / sqrt(2), about 46341. A
    // vertical n has no single such vector, so the x axis is taken. For n = (65536, 0, 0) the
    // result is (0, 46341, 0); the products exceed 32 bits, hence the 64-bit casts.
    FixedVector p = {46341, 0, 0};
    if (n.x != 0 || n.y != 0) {
      const int64_t length = IntLength2(n.x, n.y);
      if (length > 0) p = {(Fixed)(-(int64_t)n.y * 46341 / length), (Fixed)((int64_t)n.x * 46341 / length), 0};
    }
    FixedVector turned;
    FixedMatMulVec(v, p, &turned);
    p = turned;
    // The cross product p x d is at right angles to both and as long as p, because d is a unit
    // vector. The sum and difference of p and q are therefore unit vectors at right angles to each
    // other and to d, which gives the two crossed leaf quads.
    const FixedVector q = {FixedShiftSum(FixedProduct(p.y, d.z) - FixedProduct(p.z, d.y)),
                           FixedShiftSum(FixedProduct(p.z, d.x) - FixedProduct(p.x, d.z)),
                           FixedShiftSum(FixedProduct(p.x, d.y) - FixedProduct(p.y, d.x))};
    e.firstLeafSpan = Add(p, q);
    e.secondLeafSpan = Sub(q, p);
    // Sideways to the branch in the view's x-y plane, the same directions in which Draw offsets
    // the two edges. They are not normalised and shrink as d turns towards the view's z axis.
    e.leftNormal = {FixedNeg(d.y), d.x, 0};
    e.rightNormal = {d.y, FixedNeg(d.x), 0};
    // The view's z axis with its part along d removed, z - d.z x d, where 1 - d.z squared is
    // written as d.x squared + d.y squared. For d along x it is the z axis itself.
    FixedVector up = {FixedNeg(FixedMul(d.x, d.z)), FixedNeg(FixedMul(d.y, d.z)),
                      FixedShiftSum(FixedProduct(d.x, d.x) + FixedProduct(d.y, d.y))};
    FixedNormalise(&up);
    e.leafUp = up;
  }
}

// Nodes are made in index order, so a parent is ready before its children. Neither the random
// draws nor the lengths depend on tips, so a tree with fewer tips is the first 2 x tips - 1 nodes
// of the full one, in the same places. An added, dropped or moved StepTreeRandom call changes the
// shape of existing trees.
void GrowTree(const TreeObject& tree, int tips, const FixedVector& foot, int viewSpace, TreeNode* nodes) {
  tips = Clamp(tips, 1, TREE_MAX_BRANCHES);
  const int spread = Clamp(tree.spread, 1, 15);
  // A spread of 3 gives 7 choices, draws of 0..6, and so steps of -3..3.
  const int choices = 2 * spread + 1;
  // Taken from the full branch count, not from tips, because the leaf enlargement below compares
  // the two.
  const int fullLevels = LevelsOf(Clamp(tree.branchCount, 1, TREE_MAX_BRANCHES));
  TreeRandom = (uint16_t)tree.seed;

  TreeNode& top = nodes[0];
  // Entry 0 points straight up. Directions are 65536 long, so one times a length in metres is
  // already fixed point: 65536 x 2.5 = 163840.
  const FixedVector& up = DirectionOf(0, viewSpace);
  top.position = {FixedAdd(foot.x, RoundToInt((double)up.x * tree.trunkLength)),
                  FixedAdd(foot.y, RoundToInt((double)up.y * tree.trunkLength)),
                  FixedAdd(foot.z, RoundToInt((double)up.z * tree.trunkLength))};
  top.ring = top.around = 0;
  top.thickness = MetresToFixed(tree.trunkHalfWidth);
  top.leafLength = top.leafHalfWidth = 0;

  float length = tree.trunkLength * tree.lengthFactor;
  // 0.7071 squared is one half, so two children together have the cross-section of their parent.
  // Nodes 1 and 2 use these starting values, since StartsLevel is first true at 3.
  Fixed thickness = RoundToInt((double)top.thickness * 0.7071);
  Fixed leafLength = 0, leafHalfWidth = 0;
  bool tipsBegun = false;
  const int nodeCount = 2 * tips - 1;
  for (int k = 1; k < nodeCount; ++k) {
    if (StartsLevel(k)) {
      length *= tree.lengthFactor;
      thickness = RoundToInt((double)thickness * 0.7071);
      // With a count that is not a power of two the tips span two levels, and the deeper ones get
      // smaller leaves. With 5 tips, nodes 4..8 are tips and the level start at 7 shrinks the
      // leaves of 7 and 8.
      if (tipsBegun) {
        leafLength = RoundToInt((double)leafLength * 0.7937);
        leafHalfWidth = RoundToInt((double)leafHalfWidth * 0.7937);
      }
    }
    if (k == tips - 1) {
      // A tree drawn with fewer tips keeps its leaves as large as a full
      // tree's foliage: 1.2599 (the cube root of 2) for every level start
      // of the full tree not yet passed.
      tipsBegun = true;
      leafLength = MetresToFixed(tree.leafLength);
      // 32768 is half of 65536, so this turns the full width straight into a fixed-point
      // half-width.
      leafHalfWidth = RoundToInt((double)tree.leafWidth * 32768.0);
      int passed = 0;
      // For a full count of 32 drawn with 8 tips, k is 7: starts 3 and 7 are passed, 15 and 31 are
      // not, and the leaves grow by 1.2599 twice, about 1.587. With all 32 tips, k is 31, four
      // starts are passed and nothing is added.
      for (int level = 2; level <= fullLevels; ++level)
        if ((1 << level) - 1 <= k) ++passed;
      for (int i = passed; i < fullLevels - 1; ++i) {
        leafLength = RoundToInt((double)leafLength * 1.2599);
        leafHalfWidth = RoundToInt((double)leafHalfWidth * 1.2599);
      }
    }
    float nodeLength = length;
    // The draw gives 7..14, so a branch has between half and all of its level's length.
    if (tree.treeFlags & TREE_RANDOM_LENGTHS) nodeLength = (float)(StepTreeRandom() % 8 + 7) * length / 14.0f;

    const TreeNode& parent = nodes[(k - 1) / 2];
    // Children of n are 2n + 1 and 2n + 2, so an even k is a second child and k - 1 is its
    // sibling.
    const bool second = (k & 1) == 0;
    int ring = 0, around = 0;
    for (int tries = 0;; ++tries) {
      // Adding 48 keeps the sum positive before the remainder: around 1 with a step of -3 becomes
      // 46, then 22.
      around = (parent.around + StepTreeRandom() % choices - spread + 2 * CROWN_AROUND) % CROWN_AROUND;
      ring = parent.ring + StepTreeRandom() % choices - spread;
      // A step past the top comes down on the other side: ring -2 becomes ring 2, half a turn (12
      // entries) around.
      if (ring < 0) {
        ring = -ring;
        around = (around + 12) % CROWN_AROUND;
      }
      // The bottom folds likewise, 16 to 15 and 17 to 14. With spread at most 15 one fold is
      // enough to keep the index inside the table.
      if (ring > 15) {
        ring = 31 - ring;
        around = (around + 12) % CROWN_AROUND;
      }
      if (!second || tries >= SECOND_CHILD_TRIES) break;
      const TreeNode& first = nodes[k - 1];
      // Around indices 0 and 23 are neighbours, so a gap of 23 counts as a gap of 1.
      const int ringGap = std::abs(ring - first.ring), aroundGap = std::abs(around - first.around);
      if (!(ringGap < 2 && (aroundGap < 2 || aroundGap == 23))) break;
    }
    TreeNode& node = nodes[k];
    const FixedVector& d = DirectionOf(around + CROWN_AROUND * ring, viewSpace);
    node.position = {FixedAdd(parent.position.x, RoundToInt((double)d.x * nodeLength)),
                     FixedAdd(parent.position.y, RoundToInt((double)d.y * nodeLength)),
                     FixedAdd(parent.position.z, RoundToInt((double)d.z * nodeLength))};
    node.ring = ring;
    node.around = around;
    node.thickness = thickness;
    node.leafLength = leafLength;
    node.leafHalfWidth = leafHalfWidth;
  }
}

TreeObject::TreeObject(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
  // A new tree gets one of 64 seeds; Read replaces it for a loaded one.
  seed = (int32_t)(StepRollingRandom() & 63);
}

// The order of the reads is the stream's layout. Fields an older version lacks keep their member
// defaults. On a 0 result the object may be partly filled.
int TreeObject::Read(DataFile* stream, int v) {
  if (v > 192) leafTexture = stream->ReadInt();
  if (v > 193) leafRing = stream->ReadInt();
  trunkLength = stream->ReadFloat();
  trunkHalfWidth = stream->ReadFloat();
  lengthFactor = stream->ReadFloat();
  // Versions up to 144 hold one more float here, read just to step over it.
  if (v <= 144) stream->ReadFloat();
  spread = stream->ReadInt();
  if (v < 146 && spread < 2) spread = 2;
  seed = stream->ReadInt();
  // The stored seed is still read to keep the stream in place, then replaced by a draw of 0..99.
  if (v < 146) seed = (int32_t)(StepRollingRandom() % 100);
  branchCount = stream->ReadInt();
  leafLength = stream->ReadFloat();
  leafWidth = stream->ReadFloat();
  baseHeight = stream->ReadFloat();
  detailDistance = stream->ReadFloat();
  if (v < 146) {
    // Older trees may have any count: the nearest power of two above.
    int count = 1;
    while (count < branchCount && count < 256) count *= 2;
    // A count of 20 becomes 32, and anything above 256 becomes 256.
    branchCount = branchCount <= 1 ? 1 : count;
  }
  // The loop's v hides the version parameter. A rejected value returns before the flags and
  // colours are read.
  for (float v : {trunkLength, trunkHalfWidth, leafLength, leafWidth, baseHeight})
    if (!WorldReach(v)) return 0;
  if (!WorldFactor(lengthFactor) || !WorldDistance(detailDistance)) return 0;
  treeFlags = stream->ReadInt();
  ReadColour(&trunkColour, stream);
  ReadColour(&leafColour, stream);
  // A spread of 0 leaves a second child no other place to go, one above 15
  // turns rings off the table; the branch count sizes the node arrays.
  spread = Clamp(spread, 1, 15);
  branchCount = Clamp(branchCount, 1, TREE_MAX_BRANCHES);
  leafTexture = Clamp(leafTexture, 0, 3);
  leafRing = Clamp(leafRing, 0, CROWN_RINGS - 1);
  return stream->overran ? 0 : 1;
}

// Reads the crown table, so that must be built first, and must run again when a size, the seed or
// the place changes, or the bounding sphere no longer fits.
void TreeObject::Setup() {
  minX = maxX = x;
  minY = maxY = y;
  levelCount = LevelsOf(Clamp(branchCount, 1, TREE_MAX_BRANCHES));
  // A nonzero probeReach acts as a switch: it is replaced by the trunk's half-width in
  // centimetres, held to one byte. 0.5 m gives 50, 3 m gives 255, and zero stays zero.
  if (probeReach) {
    int32_t reach = RoundToInt((double)trunkHalfWidth * 100.0);
    probeReach = (uint8_t)(reach < 0 ? 0 : reach > 255 ? 255 : reach);
  }

  static TreeNode nodes[MAX_NODES];
  const int tips = Clamp(branchCount, 1, TREE_MAX_BRANCHES);
  const FixedVector foot = {x, y, MetresToFixed(baseHeight)};
  GrowTree(*this, tips, foot, 0, nodes);
  // Each tip's leaves lie in a sphere around the middle of their length.
  auto leafSphere = [&](const TreeNode& tip, FixedVector* middle) {
    const FixedVector& e = TreeCrownTable[LeafEntry(*this, tip)].direction;
    const Fixed half = tip.leafLength / 2;
    *middle = Add(tip.position, {FixedMul(e.x, half), FixedMul(e.y, half), FixedMul(e.z, half)});
    return (Fixed)IntLength2(tip.leafHalfWidth, half);
  };
  const bool hasTips = tips > 1;
  // 64-bit bounds, so adding a leaf radius to a far coordinate cannot overflow. With a single tip
  // the box stays at the foot.
  int64_t low[3] = {foot.x, foot.y, foot.z}, high[3] = {foot.x, foot.y, foot.z};
  if (hasTips) {
    for (int k = tips - 1; k < 2 * tips - 1; ++k) {
      FixedVector middle;
      const Fixed r = leafSphere(nodes[k], &middle);
      const Fixed c[3] = {middle.x, middle.y, middle.z};
      for (int a = 0; a < 3; ++a) {
        if (c[a] - (int64_t)r < low[a]) low[a] = c[a] - (int64_t)r;
        if (c[a] + (int64_t)r > high[a]) high[a] = c[a] + (int64_t)r;
      }
    }
  }
  centre = {(Fixed)((low[0] + high[0]) / 2), (Fixed)((low[1] + high[1]) / 2), (Fixed)((low[2] + high[2]) / 2)};
  // The sphere must hold the tree however the wind bends it and at every
  // detail: every point lies within the trunk, one branch of each level and
  // the largest leaf (a tree drawn with fewer tips has larger leaves) of
  // the foot, give or take the trunk's half-width.
  const int levels = levelCount;
  // Absolute values, because a negative length reaches just as far. With the default sizes and 32
  // branches the trunk and six levels add up to about 9.88 m, the enlarged leaf adds 7.04 and the
  // trunk's half-width 0.5: about 17.4 m.
  double reach = std::fabs((double)trunkLength);
  double level = reach;
  // A count that is not a power of two has tips one level deeper.
  for (int l = 1; l <= levels + 1; ++l) {
    level *= std::fabs((double)lengthFactor);
    reach += level;
  }
  double leafScale = 1.0;
  // The largest leaves come with 2 tips, where GrowTree applies 1.2599 levels - 1 times.
  for (int l = 1; l < levels; ++l) leafScale *= 1.2599;
  const double leaf = std::sqrt((double)leafLength * leafLength + (double)leafWidth * leafWidth / 4.0);
  reach += leaf * leafScale + std::fabs((double)trunkHalfWidth);
  // reach is measured from the foot but the sphere sits at centre, so the distance between them is
  // added; the 1 covers rounding.
  const double total = (double)DistanceBetween(foot, centre) + reach * 65536.0 + 1.0;
  // Written as a negated test so that a total that is not a number also takes the largest radius
  // instead of an undefined cast.
  radius = !(total < (double)INT32_MAX) ? INT32_MAX : (Fixed)std::ceil(total);
}

// Needs PrepareTreeCrownsForView for the current view. The foot is moved to view space once and
// the tree grown there, so the nodes need no transform of their own.
void TreeObject::Draw() {
  if (Config.noTrees & 6) return;
  FixedVector viewCentre;
  FixedFrameTransform(ViewFrame, centre, &viewCentre);
  if (SphereInViewVolume(viewCentre, radius) == VIEW_OUTSIDE) return;

  const FixedVector worldFoot = {x, y, MetresToFixed(baseHeight)};
  FixedVector foot;
  FixedFrameTransform(ViewFrame, worldFoot, &foot);
  const int count = Clamp(branchCount, 1, TREE_MAX_BRANCHES);
  int tips = count;
  if (count <= 1) {
    tips = 1;
  } else if (Config.useTrackLod) {
    const double distance = (double)RoundToInt((double)IntLength3(foot.x, foot.y, foot.z) * DetailScale() * ScreenScale);
    const double detail = (double)detailDistance * 65536.0;
    if (distance > 0.0 && distance >= detail) {
      // Tips fall with the square of distance: 32 tips at twice the detail distance become 32 x
      // 0.25 = 8. A detail distance of 0 or less gives the minimum of 2.
      const double ratio = detail > 0.0 ? detail / distance : 0.0;
      tips = RoundToInt(count * ratio * ratio);
      if (tips < 2) tips = 2;
      if (tips > count) tips = count;
    }
  }
  static TreeNode nodes[MAX_NODES];
  // Vertex numbers of the two edges of each branch node. Tips get none, and none are needed, since
  // a tip is no node's parent.
  static int plus[MAX_NODES], minus[MAX_NODES];
  GrowTree(*this, tips, foot, 1, nodes);

  // The vertices are already in view space, so the view matrix is taken away here and put back at
  // the end.
  RenderEngine::SetViewMatrix(nullptr);
  RenderEngine::SetWorldMaterial(nullptr);
  // The trunk: a quad across the view from the foot to the top.
  const TreeCrownEntry& stem = TreeCrownTable[0];
  const Fixed w = MetresToFixed(trunkHalfWidth);
  const FixedVector s = {FixedMul(w, FixedNeg(stem.viewDirection.y)), FixedMul(w, stem.viewDirection.x), 0};
  const uint32_t left = LightColour(stem.leftNormal, trunkColour), right = LightColour(stem.rightNormal, trunkColour);
  const int footPlus = Vertex(Add(foot, s), 0, 0, left), footMinus = Vertex(Sub(foot, s), 0, 0, right);
  plus[0] = Vertex(Add(nodes[0].position, s), 0, 0, left);
  minus[0] = Vertex(Sub(nodes[0].position, s), 0, 0, right);
  RenderEngine::AddTriangle(footMinus, footPlus, plus[0]);
  RenderEngine::AddTriangle(footMinus, plus[0], minus[0]);

  const int nodeCount = tips > 1 ? 2 * tips - 1 : 1;
  for (int k = 1; k < nodeCount; ++k) {
    const TreeNode& node = nodes[k];
    const TreeCrownEntry& e = TreeCrownTable[node.around + CROWN_AROUND * node.ring];
    const int parent = (k - 1) / 2;
    // A branch node's two vertices are reused by both of its children, which joins the segments at
    // a fork. A tip instead closes to a single point.
    if (k < tips - 1) {
      const FixedVector t = {FixedMul(node.thickness, FixedNeg(e.viewDirection.y)),
                             FixedMul(node.thickness, e.viewDirection.x), 0};
      plus[k] = Vertex(Add(node.position, t), 0, 0, LightColour(e.leftNormal, trunkColour));
      minus[k] = Vertex(Sub(node.position, t), 0, 0, LightColour(e.rightNormal, trunkColour));
      RenderEngine::AddTriangle(plus[parent], plus[k], minus[parent]);
      RenderEngine::AddTriangle(minus[parent], plus[k], minus[k]);
    } else {
      const int tip = Vertex(node.position, 0, 0, LightColour(e.leafUp, trunkColour));
      RenderEngine::AddTriangle(minus[parent], plus[parent], tip);
    }
  }
  // The trunk's triangles are sent before the leaf material is set.
  RenderEngine::FlushWorldBatch();

  if (tips > 1 && leafLength > 0.01f && leafWidth > 0.01f) {
    RenderEngine::SetWorldMaterial(LeafMaterials[Clamp(leafTexture, 0, 3)]);
    for (int k = tips - 1; k < nodeCount; ++k) {
      const TreeNode& tip = nodes[k];
      const TreeCrownEntry& e = TreeCrownTable[LeafEntry(*this, tip)];
      const FixedVector along = Scaled(e.viewDirection, tip.leafLength);
      // The second span is at right angles to both the first span and the leaf's direction, so it
      // serves as this quad's normal.
      LeafQuad(tip.position, Scaled(e.firstLeafSpan, tip.leafHalfWidth), along, e.secondLeafSpan, leafColour);
      // The second quad faces along minus the first span (second span x
      // view direction): lit by that normal it takes the same colours as by
      // the first span's back face, and its winding faces the camera.
      const FixedVector facing = {FixedNeg(e.firstLeafSpan.x), FixedNeg(e.firstLeafSpan.y), FixedNeg(e.firstLeafSpan.z)};
      LeafQuad(tip.position, Scaled(e.secondLeafSpan, tip.leafHalfWidth), along, facing, leafColour);
    }
    RenderEngine::FlushWorldBatch();
  }
  RenderEngine::SetViewMatrix(&CameraMatrix);
}
