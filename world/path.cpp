#include "world/path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/datafile.h"
#include "world/world.h"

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

// The ground probe of the track-path work places the cross-section on the
// road; until then the node keeps its points and reports no timing line.
int PathNode::ProbeGround(int* onRoad) {
  if (onRoad) *onRoad = 1;
  return 0;
}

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
  return stream->overran ? 0 : 1;
}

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
  if (stream->overran || n < 0 || !StreamHasRoom(stream, (uint64_t)n, NODE_RECORD_BYTES)) return 0;
  nodes = new PathNode[n > 0 ? n : 1];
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
    uint64_t cells = (uint64_t)(uint32_t)w * (uint32_t)h;
    if (stream->overran || w < 0 || h < 0 || !StreamHasRoom(stream, cells, 12)) {
      Free();
      return 0;
    }
    map.width = w;
    map.height = h;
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
    for (int i = 1; i <= count; ++i) {
      PathNode& n = nodes[i % count];
      for (int m : {(i - 1) % count, (i + 1) % count}) {
        PathNode& other = nodes[m];
        if (other.leftEdge < n.leftEdge - step) {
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

// Timing nodes, distances and the centre come with the track-path work.
void TrackPath::Prepare() {}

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
    float left = n.leftLimit;
    n.leftLimit = -n.rightLimit;
    n.rightLimit = -left;
    left = n.leftEdge;
    n.leftEdge = -n.rightEdge;
    n.rightEdge = -left;
    n.lateralOffset = -n.lateralOffset;
    uint8_t block[128];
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
    if (!map.values || cells <= 0) continue;
    int64_t shift = l < 0 ? 0 : l % cells;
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
