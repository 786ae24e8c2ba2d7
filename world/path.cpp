/*
 * Loads a track path from a data stream, checks it, and derives the distances, timing nodes and
 * extent that followers and drawings use. TrackPath::Read fills the nodes, state lists and light
 * grids, then narrows the road edges; a failure part way leaves the path empty. Prepare runs next
 * and probes the ground through the nodes, for which the current world must already be set.
 * World::ReversePath rewrites the stored data in place, so node indices and distances derived
 * earlier are stale until Prepare runs again.
 */
#include "world/path.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/config.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "world/trackprobe.h"
#include "vehicle/griptables.h"
#include "vehicle/physicsobject.h"
#include "world/world.h"

PathNode::PathNode(const PathNode& a, const PathNode& b, float t) { SetBlend(a, b, t); }

// The reset comes first, so neither a nor b may be this node, and whatever is not blended ends at
// its default, such as camera -1 and distance 0. t is not clamped: a value outside 0 to 1
// extrapolates.
void PathNode::SetBlend(const PathNode& a, const PathNode& b, float t) {
  *this = PathNode();
  position.x = FixedAdd(a.position.x, RoundToInt((double)(t * (float)FixedSub(b.position.x, a.position.x))));
  position.y = FixedAdd(a.position.y, RoundToInt((double)(t * (float)FixedSub(b.position.y, a.position.y))));
  position.z = FixedAdd(a.position.z, RoundToInt((double)(t * (float)FixedSub(b.position.z, a.position.z))));
  // The blend is not renormalised: halfway between (0,1,0) and (1,0,0) it is (0.5,0.5,0), about
  // 0.71 long, and the segment length measured along it below shrinks to match.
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
  // Counts steps of 0.2 m: 10 m along the direction gives 50, and 51 m already reaches 255.
  int32_t length = RoundToInt((double)(along / 65536.0f * 5.0f));
  // Capped at 255; a segment against the direction keeps its low byte.
  segmentLength = (uint8_t)(length > 255 ? 255 : length);
  int first = 0;
#if defined(__SSE2__)
  // Four bytes at a time: the same products and sums per lane, rounded to
  // the nearest whole number, halves to even, as RoundToInt rounds them
  // (the program never changes the rounding mode). A group with a value
  // outside 32 bits goes one at a time below.
  const __m128 tv = _mm_set1_ps(t);
  // The upper bound is the largest float below 2 to the 31st. Both comparisons are strict and fail
  // for NaN, so such a group also leaves the vector path.
  const __m128 low = _mm_set1_ps(-2147483648.0f), high = _mm_set1_ps(2147483520.0f);
  const __m128i zero = _mm_setzero_si128(), byteMask = _mm_set1_epi32(0xFF);
  for (; first < 128; first += 16) {
    const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.block + first));
    const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.block + first));
    __m128i words[4];
    bool inside = true;
    // Each pass widens four of the sixteen bytes to 32 bits: q 0 and 1 take the lower eight, 2 and
    // 3 the upper eight.
    for (int q = 0; q < 4; ++q) {
      const __m128i a16 = q < 2 ? _mm_unpacklo_epi8(av, zero) : _mm_unpackhi_epi8(av, zero);
      const __m128i b16 = q < 2 ? _mm_unpacklo_epi8(bv, zero) : _mm_unpackhi_epi8(bv, zero);
      const __m128i a32 = q % 2 == 0 ? _mm_unpacklo_epi16(a16, zero) : _mm_unpackhi_epi16(a16, zero);
      const __m128i b32 = q % 2 == 0 ? _mm_unpacklo_epi16(b16, zero) : _mm_unpackhi_epi16(b16, zero);
      const __m128 value = _mm_add_ps(_mm_cvtepi32_ps(a32),
                                      _mm_mul_ps(tv, _mm_cvtepi32_ps(_mm_sub_epi32(b32, a32))));
      inside = inside && _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(value, low), _mm_cmplt_ps(value, high))) == 15;
      // The mask keeps the low byte, as the cast in the scalar loop does. With bytes 200 and 250
      // and t = 2 the result is 300, stored as 44; unmasked, the saturating packs below would
      // store 255.
      words[q] = _mm_and_si128(_mm_cvtps_epi32(value), byteMask);
    }
    // first still points at this group, so the scalar loop redoes it and every byte after it.
    if (!inside) break;
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(words[0], words[1]), _mm_packs_epi32(words[2], words[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + first), packed);
  }
#endif
  for (int i = first; i < 128; ++i)
    block[i] = (uint8_t)RoundToInt((double)((float)a.block[i] + t * (float)(b.block[i] - a.block[i])));
}

// The reads follow the record's byte order, so none can be moved; three bytes after the flags are
// skipped. The block is present only when the path's flags say so, and reading it wrongly would
// shift every later field.
int PathNode::Read(DataFile* stream, int version, int withBlock) {
  flags = (uint8_t)stream->ReadByte();
  stream->ReadByte();
  stream->ReadByte();
  stream->ReadByte();
  position.x = stream->ReadInt();
  position.y = stream->ReadInt();
  position.z = stream->ReadInt();
  for (float& d : direction) d = stream->ReadFloat();
  leftLimit = stream->ReadFloat();
  rightLimit = stream->ReadFloat();
  leftEdge = stream->ReadFloat();
  rightEdge = stream->ReadFloat();
  if (withBlock) stream->ReadBytes(block, 128);
  camera = stream->ReadInt();
  for (KeyList& list : changes)
    if (!list.Read(stream, version)) return 0;
  return stream->overran || !Sound() ? 0 : 1;
}

int PathNode::Sound() const {
  // A unit direction, however roughly a tool rounded it: a damaged one
  // (NaN, zero, huge) leaves no segment a follower could find itself in.
  float squared = 0.0f;
  for (float d : direction) {
    // Bounding each component first keeps the sum of squares small, at most 12. The test after the
    // loop then accepts lengths from about 0.5 to 2, so code using the direction can't count on an
    // exact unit length.
    if (!FloatWithin(d, -2.0f, 2.0f)) return 0;
    squared += d * d;
  }
  if (!FloatWithin(squared, 0.25f, 4.0f)) return 0;
  for (float v : {leftLimit, rightLimit, leftEdge, rightEdge})
    if (!FloatWithin(v, -PATH_MAX_HALF_WIDTH, PATH_MAX_HALF_WIDTH)) return 0;
  return leftLimit <= rightLimit && leftEdge <= rightEdge;
}

// The lists inside the nodes go before the array that holds them. Pointers and counts are cleared
// so that Read can start with this call and the destructor can repeat it without deleting an array
// twice.
void TrackPath::Free() {
  if (nodes) {
    for (int i = 0; i < nodeCount; ++i)
      for (KeyList& list : nodes[i].changes) list.Free();
    delete[] nodes;
  }
  nodes = nullptr;
  nodeCount = 0;
  if (lightMaps)
    for (int i = 0; i < lightMapCount; ++i) lightMaps[i].Free();
  delete[] lightMaps;
  lightMaps = nullptr;
  lightMapCount = 0;
  for (KeyList& list : initial) list.Free();
}

// A node record is at least 56 bytes and three list counts.
static constexpr int NODE_RECORD_BYTES = 4 + 12 + 12 + 16 + 4 + 12;

int TrackPath::Read(DataFile* stream, int version) {
  Free();
  flags = stream->ReadInt();
  stream->ReadBytes(spare, 4);
  int32_t n = stream->ReadInt();
  // The count is held against the bytes left in the stream before anything is allocated, so a
  // damaged count can't ask for a huge array.
  if (stream->overran || n < 0 || !StreamHasRoom(stream, (uint64_t)n, NODE_RECORD_BYTES)) return 0;
  nodes = new PathNode[n > 0 ? n : 1];
  // Set before the nodes are read, so that Free reaches the lists of the nodes already filled when
  // a later one fails.
  nodeCount = n;
  for (int i = 0; i < n; ++i) {
    if (!nodes[i].Read(stream, version, flags & PATH_NODE_BLOCKS)) {
      Free();
      return 0;
    }
  }
  for (KeyList& list : initial) {
    if (!list.Read(stream, version)) {
      Free();
      return 0;
    }
  }
  int32_t maps = stream->ReadInt();
  if (stream->overran || maps < 0 || !StreamHasRoom(stream, (uint64_t)maps, 8)) {
    Free();
    return 0;
  }
  lightMaps = new GridTable[maps > 0 ? maps : 1];
  lightMapCount = maps;
  for (int i = 0; i < maps; ++i) {
    GridTable& map = lightMaps[i];
    int32_t w = stream->ReadInt(), h = stream->ReadInt();
    // Multiplied in 64 bits so that large sides can't wrap to a small product. Negative sides give
    // a meaningless product here, but the next test rejects them before it is used. A cell takes
    // 12 bytes: a 4-byte value and an 8-byte cell.
    uint64_t cells = (uint64_t)(uint32_t)w * (uint32_t)h;
    if (stream->overran || w < 0 || h < 0 || !StreamHasRoom(stream, cells, 12)) {
      Free();
      return 0;
    }
    map.width = w;
    map.height = h;
    // A grid without cells gets no arrays; ReversePath skips it by its null values.
    if (cells) {
      map.values = new uint32_t[cells];
      map.cells = new uint8_t[cells][8];
      for (uint64_t k = 0; k < cells; ++k) map.values[k] = stream->ReadUInt();
      stream->ReadBytes(map.cells, (int)(cells * 8));
    }
  }
  if (stream->overran) {
    Free();
    return 0;
  }
  SmoothRoadEdges(nodes, nodeCount, 0.8f);
  return 1;
}

void SmoothRoadEdges(PathNode* nodes, int count, float step) {
  if (count <= 0) return;
  // A pull travels forward within a pass and back one node a pass, so
  // 2 x count passes settle any path; the limit stops edges so large that
  // float steps no longer settle.
  for (int changed = 1, passes = 0; changed && passes < 2 * count + 8; ++passes) {
    changed = 0;
    // Starts at node 1 and ends at node 0 through the modulo, so the last and first nodes are
    // pulled together too, even on an open path.
    for (int i = 1; i <= count; ++i) {
      PathNode& n = nodes[i % count];
      for (int m : {(i - 1) % count, (i + 1) % count}) {
        PathNode& other = nodes[m];
        if (other.leftEdge < n.leftEdge - step) {
          // Edges only move inwards: beside a left edge of -4 with step 0.8, one at -7 becomes
          // -4.799. The extra 0.001 lands it inside the step, so rounding does not trigger the
          // same pull again.
          other.leftEdge = n.leftEdge - step + 0.001f;
          changed = 1;
        }
        if (other.rightEdge > n.rightEdge + step) {
          other.rightEdge = n.rightEdge + step - 0.001f;
          changed = 1;
        }
      }
    }
  }
}

void PathNode::LateralPoint(FixedVector* out, float halfWidth, float offset) {
  // With edges at -5 and 5 and a half width of 0.9 the offset is held between -3.25 and 3.25.
  float lower = leftEdge + halfWidth + 0.85f;
  float upper = rightEdge - (halfWidth + 0.85f);
  if (offset < lower) offset = lower;
  else if (offset > upper) offset = upper;
  lateralOffset = offset;
  // The rightward vector across direction (x, y) is (y, -x): heading (0, 1), an offset of 2 adds 2
  // m to x. Height stays the node's own, so banking is not followed.
  out->x = FixedAdd(position.x, RoundToInt((double)offset * direction[1] * 65536.0));
  out->y = FixedAdd(position.y, RoundToInt((double)offset * -direction[0] * 65536.0));
  out->z = position.z;
}

int PathNode::ProbeGround(int* onRoad) {
  int line = 0;
  if (onRoad) {
    *onRoad = 1;
    ProbeRay probe;
    FixedVector from = {position.x, position.y, FixedSub(position.z, 2 * FIXED_ONE)};
    if (ProbeTrackObjects(from, {0, 0, -3 * FIXED_ONE}, &probe)) line = (int)probe.timingLine;
  }
  // Spreads the rubber over the distance between the outer points: 2 m or less keeps the full
  // factor, 8 m gives 0.25. Rubber 0.8 is then a share of 0.2, and with rubberDark 1 the alpha is
  // 51.
  float width = crossSection[2].offset - crossSection[0].offset;
  // Equal offsets have no width to spread the rubber over: the full factor.
  float spread = width > 0.0f ? std::min(2.0f / width, 1.0f) : 1.0f;
  for (CrossSectionPoint& c : crossSection) {
    c.point.x = FixedAdd(position.x, RoundToInt((double)c.offset * direction[1] * 65536.0));
    c.point.y = FixedAdd(position.y, RoundToInt((double)c.offset * -direction[0] * 65536.0));
    c.point.z = position.z;
    float share = std::clamp(spread * c.rubber, 0.0f, 1.0f);
    c.colour = (uint32_t)RoundToInt((double)(share * Config.rubberDark * 255.0f)) << 24;
  }
  // Without a world the points stay at the node's height and surfaceKind is left as it was.
  if (!CurrentWorld) return line;
  for (int k = 0; k < 3; ++k) {
    CrossSectionPoint& c = crossSection[k];
    ProbeRay probe;
    FixedVector from = {c.point.x, c.point.y, FixedSub(c.point.z, 4 * FIXED_ONE)};
    int kind = 0;
    if (ProbeTrackObjects(from, {0, 0, -6 * FIXED_ONE}, &probe)) {
      c.point.z = FixedAdd(probe.hitPoint.z, 2048);
      kind = probe.hitSurface ? probe.hitSurface->surface[0] : 0;
      // The range test must come first, as it guards the table index. Off-road points lose their
      // alpha, so the ribbon fades out towards them.
      if (kind >= SURFACE_KIND_COUNT || !SurfaceKindTable[kind].road) {
        c.colour &= 0x00FFFFFFu;
        if (k == 1 && onRoad) *onRoad = 0;
      }
    } else {
      c.colour &= 0x00FFFFFFu;
    }
    if (k == 1) surfaceKind = (uint8_t)kind;
  }
  return line;
}

void TrackPath::Prepare() {
  World* world = CurrentWorld;
  int timing = world && world->timingPath;
  roadFraction = timing ? 0.0f : 1.0f;
  for (int32_t& node : timingNodes) node = -1;
  if (nodeCount <= 0 || !nodes) {
    centre = {0, 0, 0};
    radius = 0;
    return;
  }
  int lines = world ? world->timingLineCount : 0;
  Fixed minX = nodes[0].position.x, maxX = minX, minY = nodes[0].position.y, maxY = minY;
  int current = 0;
  for (int i = 0; i < nodeCount; ++i) {
    PathNode& n = nodes[i];
    if (timing) {
      int onRoad = 0;
      int k = n.ProbeGround(&onRoad);
      // Each node on the road adds an equal share: 150 of 200 nodes give about 0.75.
      if (onRoad) roadFraction += 1.0f / (float)nodeCount;
      // current remembers the line under the previous node, so of several nodes in a row over one
      // line only the first is recorded; a node over no line ends the run.
      if (k == 0) {
        current = 0;
      } else if (k != current) {
        current = k;
        // Four timing nodes: the finish and three checkpoints. Checkpoints
        // keep their order in the driven direction.
        int slot = -1;
        if (k == 1) slot = 0;
        else if (k <= 4) slot = world->reversed ? lines - k + 1 : k - 1;
        if (slot >= 0 && slot <= 3 && (k == 1 || slot >= 1)) timingNodes[slot] = i;
      }
    }
    minX = std::min(minX, n.position.x);
    maxX = std::max(maxX, n.position.x);
    minY = std::min(minY, n.position.y);
    maxY = std::max(maxY, n.position.y);
  }
  if (timing && lines > 0) {
    int missing = 0;
    for (int s = 0; s < lines && s < 4; ++s) {
      if (timingNodes[s] != -1) continue;
      AddMessageInt("Checkpoint %d path node not found", s + 1, &ColourPaleRed);
      missing = 1;
    }
    if (missing) AddAlertMessage("Lap timing error");
  }
  if (flags & PATH_CLOSED) {
    int start = timingNodes[0] > 0 ? timingNodes[0] : 0;
    float sum = 0.0f;
    nodes[start].distance = 0.0f;
    // The last step comes back to the start node and replaces its 0 with the full lap length. Four
    // nodes 10 m apart with start 2 give node 3 10, node 0 20, node 1 30 and node 2 40.
    for (int step = 1; step <= nodeCount; ++step) {
      int i = (start + step) % nodeCount;
      int previous = (start + step - 1) % nodeCount;
      sum += FixedDistance(nodes[previous].position, nodes[i].position);
      nodes[i].distance = sum;
    }
  } else {
    float sum = 0.0f;
    nodes[0].distance = 0.0f;
    for (int i = 1; i < nodeCount; ++i) {
      sum += FixedDistance(nodes[i - 1].position, nodes[i].position);
      nodes[i].distance = sum;
    }
  }
  centre = {(Fixed)(((int64_t)minX + maxX) / 2), (Fixed)(((int64_t)minY + maxY) / 2), 0};
  // Half the longer side plus 32 m: nodes spanning 400 by 300 m give 232 m. The differences are
  // taken in 64 bits because they can exceed the fixed-point range.
  int64_t side = std::max((int64_t)maxX - minX, (int64_t)maxY - minY);
  radius = (Fixed)(side / 2 + 2097152);
}

// Turns the current configuration's path round, and a second call turns it back. An invalid
// configuration clears reversed, while a path without PATH_REVERSIBLE keeps both its data and the
// flag.
void World::ReversePath() {
  if (config < 1 || config > configCount) {
    reversed = 0;
    return;
  }
  TrackConfig& c = configs[config - 1];
  TrackPath& path = c.path;
  if (!(path.flags & PATH_REVERSIBLE)) return;
  for (int i = 0, j = path.nodeCount - 1; i < j; ++i, --j) std::swap(path.nodes[i], path.nodes[j]);
  for (int i = 0; i < path.nodeCount; ++i) {
    PathNode& n = path.nodes[i];
    for (float& d : n.direction) d = -d;
    // Left and right trade places with their signs flipped, so limits of -4 and 6 become -6 and 4
    // and left stays below right.
    float left = n.leftLimit;
    n.leftLimit = -n.rightLimit;
    n.rightLimit = -left;
    left = n.leftEdge;
    n.leftEdge = -n.rightEdge;
    n.rightEdge = -left;
    n.lateralOffset = -n.lateralOffset;
    uint8_t block[128];
    // Rows swap end for end and the halves of each row change sides, while bytes within a half
    // keep their order: byte 0 moves to byte 120.
    for (int row = 0; row < 8; ++row) {
      memcpy(block + (7 - row) * 16, n.block + row * 16 + 8, 8);
      memcpy(block + (7 - row) * 16 + 8, n.block + row * 16, 8);
    }
    memcpy(n.block, block, 128);
    for (KeyList& list : n.changes) list.ReverseBits();
  }
  for (KeyList& list : path.initial) list.ReverseBits();
  reversed = !reversed;
  int64_t l = (int64_t)c.lightMapWidth * c.lightMapHeight;
  for (int m = 0; m < path.lightMapCount; ++m) {
    GridTable& map = path.lightMaps[m];
    int64_t cells = (int64_t)map.width * map.height;
    // Also keeps the remainder below from dividing by zero.
    if (!map.values || cells <= 0) continue;
    int64_t shift = l < 0 ? 0 : l % cells;
    // Reversing and then rotating left by shift reverses two runs separately: the last shift
    // entries and those before them. With 6 cells and shift 4, entries 0 1 2 3 4 5 become 1 0 5 4
    // 3 2, and repeating it restores them.
    std::reverse(map.values, map.values + cells);
    std::rotate(map.values, map.values + shift, map.values + cells);
    // The 8-byte cells as whole 64-bit values, the same way.
    uint64_t* packed = new uint64_t[cells];
    memcpy(packed, map.cells, (size_t)cells * 8);
    std::reverse(packed, packed + cells);
    std::rotate(packed, packed + shift, packed + cells);
    memcpy(map.cells, packed, (size_t)cells * 8);
    delete[] packed;
  }
}
