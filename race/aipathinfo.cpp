/*
 * Turns a line of lateral offsets into points in the world, curvatures and a speed for the nodes,
 * and stores the learned part in a file. Setup places the nodes and must succeed before a profile
 * is computed, because both profiles read its curvature. ComputeSpeedProfile also works out the
 * grip values, which ReprofileSpeeds then uses to refine the speeds with banking, slope and drag.
 * Both begin with the cornering speed of a node and let a backward and a forward walk lower it to
 * what braking and acceleration allow. Load fills nodes that were allocated for the same path.
 */
#include "race/aipathinfo.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/datafile.h"
#include "core/messages.h"
#include "platform/files.h"
#include "race/aidriver.h"
#include "vehicle/griptables.h"
#include "world/path.h"

namespace {

int Wrap(int i, int n) { return ((i % n) + n) % n; }

float ToMetres(int32_t fixed) { return (float)fixed / 65536.0f; }

float HorizontalDistance(const AiPathNode& a, const AiPathNode& b) {
  float dx = ToMetres(FixedSub(b.x, a.x)), dy = ToMetres(FixedSub(b.y, a.y));
  return std::sqrt(dx * dx + dy * dy);
}

// A running speed used as a divisor: a standing node keeps it finite.
float Divisor(float s) { return s > 0.001f ? s : 0.001f; }

// The two passes over the nodes shared by both profiles: backwards from
// the end (braking), then forwards (acceleration). step(A, N, s) changes s
// and returns 1 when it lowered N's speed.
template <typename Step>
void WalkBackwards(AiPathNode* nodes, int n, bool closed, Step step) {
  // A closed path starts at node 0 and goes on with n - 1; an open one starts at its last node.
  int start = closed ? 0 : n - 1;
  // At least 1, since the ends of an open path have speed 0 and the walk needs a running speed to
  // build on.
  float s = std::fmax(1.0f, nodes[start].speed);
  int a = start;
  bool passedZero = false;
  // A closed walk settles within a lap or two; the bound only guards floats
  // that keep creeping.
  for (int visited = 0; visited < 4 * n; ++visited) {
    int node = closed ? Wrap(start - 1 - visited, n) : n - 2 - visited;
    if (node < 0) return;
    int changed = step(nodes[a], nodes[node], &s);
    // After the first lap, a node that isn't lowered ends the walk: s now equals its speed, and
    // the nodes beyond were already settled from that speed.
    if (closed && passedZero && !changed) return;
    if (node == 0) {
      if (!closed) return;
      passedZero = true;
    }
    a = node;
  }
}

template <typename Step>
void WalkForwards(AiPathNode* nodes, int n, bool closed, Step step) {
  // The mirror image: a closed path starts from its last node, so that node 0 is the first one
  // limited.
  int start = closed ? n - 1 : 0;
  float s = std::fmax(1.0f, nodes[start].speed);
  int a = start;
  bool wrapped = false;
  for (int visited = 0; visited < 4 * n; ++visited) {
    int node = closed ? Wrap(visited, n) : 1 + visited;
    if (node >= n) return;
    // Node 0 comes round for the second time; from here on the first unchanged node ends the walk.
    if (closed && visited == n) wrapped = true;
    int changed = step(nodes[a], nodes[node], &s);
    if (closed && wrapped && !changed) return;
    if (!closed && node == n - 1) return;
    a = node;
  }
}

// Lowers N's speed to s, or takes s up to N's speed.
int Settle(AiPathNode& node, float* s) {
  // Afterwards s and the node's speed are equal. Reaching 25 where the node allows 30 lowers the
  // node and returns 1; reaching 40 drops s to 30 and returns 0.
  if (*s < node.speed) {
    node.speed = *s;
    return 1;
  }
  *s = node.speed;
  return 0;
}

}  // namespace

// Only forgets the arrays; Free is the one that deletes them.
void PathInfo::Clear() {
  configuration = 0;
  reverse = 0;
  nodeCount = 0;
  nodes = nullptr;
  curveCount = 0;
  curves = nullptr;
}

void PathInfo::Free() {
  delete[] nodes;
  delete[] curves;
  Clear();
}

// Expects cleared members: an array still held would be lost, not freed. The new nodes start
// zeroed.
void PathInfo::Allocate(const TrackPath* path) {
  nodeCount = path->nodeCount;
  if (nodeCount > 0) nodes = new AiPathNode[nodeCount]();
}

void PathInfo::ResetOffsets(const TrackPath* path) {
  for (int i = 0; i < nodeCount; ++i) {
    nodes[i].offset = path->nodes[i].lateralOffset;
    // Speeds of the old line don't hold for the new one; a profile has to follow.
    nodes[i].speed = 0.0f;
  }
}

void PathInfo::CopyDirections(const TrackPath* path) {
  for (int i = 0; i < nodeCount; ++i) memcpy(nodes[i].direction, path->nodes[i].direction, sizeof(float) * 3);
}

int PathInfo::Setup(TrackPath* path, float halfWidth, int tyreType0, int tyreType1) {
  int n = nodeCount;
  for (int i = 0; i < n; ++i) {
    const PathNode& p = path->nodes[i];
    AiPathNode& node = nodes[i];
    // The car's side must stay 0.8 m inside both edges. On failure the nodes before this one have
    // already been moved, so the caller has to set up a valid line again.
    if (node.offset < halfWidth + 0.8f + p.leftEdge || node.offset > p.rightEdge - (halfWidth + 0.8f)) return 0;
    // (direction[1], -direction[0]) points right. Heading (0, 1) with offset 2 moves x by 2 *
    // 65536 = 131072.
    node.x = FixedAdd(p.position.x, RoundToInt((double)(65536.0f * node.offset * p.direction[1])));
    node.y = FixedAdd(p.position.y, RoundToInt((double)(65536.0f * node.offset * -p.direction[0])));
    node.z = p.position.z;
    // An unknown surface kind falls back to entry 0 instead of reading past the table.
    int surface = p.surfaceKind < SURFACE_KIND_COUNT ? p.surfaceKind : 0;
    // The worse of the two tyre types sets the limit.
    node.surfaceGrip = std::fmin(GripTable[tyreType1][surface], GripTable[tyreType0][surface]);
  }
  for (int c = 0; c < curveCount; ++c) {
    AiCurve& curve = curves[c];
    int span = AiCurveSpan(&curve, path);
    // Stops before the last node, which the next curve handles as its own first, so a joint is
    // computed once. All positions are ready by now, as the neighbours are needed.
    for (int k = 0; k < span; ++k) {
      int i = Wrap(curve.first + k, n);
      AiPathNode& node = nodes[i];
      const AiPathNode& next = nodes[Wrap(i + 1, n)];
      const AiPathNode& previous = nodes[Wrap(i - 1, n)];
      float nx = ToMetres(FixedSub(next.x, node.x)), ny = ToMetres(FixedSub(next.y, node.y));
      float px = ToMetres(FixedSub(previous.x, node.x)), py = ToMetres(FixedSub(previous.y, node.y));
      float ln = std::sqrt(nx * nx + ny * ny), lp = std::sqrt(px * px + py * py);
      // Coincident points have no direction: straight, direction kept.
      if (ln <= 0.0f || lp <= 0.0f) {
        node.curvature = 0.0f;
        continue;
      }
      float u1x = nx / ln, u1y = ny / ln, u0x = px / lp, u0y = py / lp;
      float h = (ln + lp) * 0.5f;
      float sx = h * (u1x - u0x), sy = h * (u1y - u0y);
      float sl = std::sqrt(sx * sx + sy * sy);
      if (sl <= 0.001f) {
        node.curvature = 0.0f;
        continue;
      }
      // The same construction as in ComputePathCurvature, here on the shifted points of the line.
      float tx = sx / sl, ty = sy / sl;
      // At a joint the direction is a free value that shapes the curve and that the optimiser
      // turns, so only inner nodes take theirs from the neighbours.
      if (k != 0) {
        node.direction[0] = tx;
        node.direction[1] = ty;
        node.direction[2] = 0.0f;
      }
      // Positive turning left, as the path's own curvature.
      node.curvature = 2.0f * (h * u1y * tx - h * u1x * ty) / (h * h);
    }
    // Also gives curves read from a file their cubics.
    FitAiCurve(&curve, path, this, curve.first, curve.last, 1);
  }
  return 1;
}

void PathInfo::ComputeSpeedProfile(const TrackPath* path, float downforce, int level, float maxBraking,
                                   float powerPerMass) {
  int n = nodeCount;
  if (n <= 0) return;
  bool closed = (path->flags & PATH_CLOSED) != 0;
  float g = 0.8f * AiLevelFactor[level];
  float g1 = AI_LEARN_GAIN * g, g2 = AI_PROFILE_GAIN * g;
  // 40000 is 200 squared, 200 being the speed given to a straight. The threshold also keeps a
  // curvature of 0 out of the divisions below.
  float straight = g1 / 40000.0f;
  for (int i = 0; i < n; ++i) {
    AiPathNode& node = nodes[i];
    float c = std::fabs(node.curvature);
    // An open path is driven from standstill to standstill.
    if (!closed && (i == 0 || i == n - 1)) {
      node.speed = 0.0f;
    } else if (c <= straight) {
      node.speed = 200.0f;
    } else {
      float a = g1 * node.surfaceGrip * 9.81f;
      if (downforce > 0.0001f) {
        // Downforce grows with the speed it permits, so the two are approached in turn. With g1
        // and surface grip 1, c = 0.01 and downforce 0.0002, a goes 9.81, 11.73, 12.11 and on
        // towards 12.2.
        for (int round = 0; round < 5; ++round) {
          float speed = std::sqrt(a / c);
          a = (speed * speed * downforce + g1) * node.surfaceGrip * 9.81f;
        }
      }
      node.speed = std::sqrt(a / c);
    }
  }
  auto profileStep = [&](const AiPathNode& a, AiPathNode& node, float* s, float factor) {
    float d = HorizontalDistance(a, node);
    float lateral = std::fabs(node.curvature) * *s * *s;
    float grip = downforce > 0.001f ? *s * *s * downforce + g1 : g1;
    node.grip = grip * node.surfaceGrip * 9.81f;
    // The tyre shares its grip between cornering and driving: of 10 with 6 used sideways, sqrt(1 -
    // 0.36) * 10 = 8 remains lengthwise. With the grip used up the result is 0, which also keeps
    // the root from going negative.
    node.longGrip = node.grip <= lateral
                        ? 0.0f
                        : std::sqrt(1.0f - (lateral / node.grip) * (lateral / node.grip)) * node.grip * factor;
    // The gain is acceleration times the time at the mean speed. From 20 m/s over 10 m at 8 m/s2
    // the mean is 20 + 0.5 * 8 / 2 = 22, the gain 80 / 22 = 3.6.
    float v = Divisor(*s);
    *s = *s + node.longGrip * d / (v + (d / v) * node.longGrip * 0.5f);
    return Settle(node, s);
  };
  float brakeFactor = std::fmin(g2, maxBraking / 9.81f);
  WalkBackwards(nodes, n, closed, [&](const AiPathNode& a, AiPathNode& node, float* s) {
    return profileStep(a, node, s, brakeFactor);
  });
  // Runs after the braking walk and overwrites grip and longGrip at the nodes it visits, so these
  // are the values that get saved and used by ReprofileSpeeds.
  WalkForwards(nodes, n, closed, [&](const AiPathNode& a, AiPathNode& node, float* s) {
    return profileStep(a, node, s, std::fmin(g2, powerPerMass / Divisor(*s)));
  });
}

void PathInfo::ReprofileSpeeds(const TrackPath* path, int level, float powerPerMass, float maxBraking,
                               float dragPerMass) {
  int n = nodeCount;
  if (n <= 0) return;
  bool closed = (path->flags & PATH_CLOSED) != 0;
  float straight = AiLevelFactor[level] * AI_LEARN_GAIN / 40000.0f;
  // The weights add up to 16, the divisor below. Only speeds are written in this loop, so the
  // average sees unchanged grips in any order.
  static const int WEIGHTS[7] = {1, 2, 3, 4, 3, 2, 1};
  for (int i = 0; i < n; ++i) {
    AiPathNode& node = nodes[i];
    float smoothed = 0.0f;
    for (int w = 0; w < 7; ++w) smoothed += WEIGHTS[w] * nodes[Wrap(i + w - 3, n)].grip;
    smoothed /= 16.0f;
    float c = std::fabs(node.curvature);
    if (!closed && (i == 0 || i == n - 1)) {
      node.speed = 0.0f;
    } else if (c <= straight) {
      node.speed = 200.0f;
    } else {
      // Banking is positive where the road's right side is higher: it helps
      // a left turn (positive curvature) and works against a right one.
      float b = std::fabs(node.banking * 9.81f);
      // With grip 12, a banking share of 2 and c = 0.02, helpful banking gives sqrt(14 / 0.02) =
      // 26.5 m/s, adverse banking sqrt(10 / 0.02) = 22.4.
      float root = (node.banking * node.curvature > 0.0f ? smoothed + b : smoothed - b) / c;
      // Banking against the turn beyond the grip: the node cannot be driven.
      node.speed = root > 0.0f ? std::sqrt(root) : 0.0f;
    }
  }
  auto slopeOf = [](const AiPathNode& a, const AiPathNode& node, float d) {
    return d > 0.0f ? ToMetres(FixedSub(node.z, a.z)) / d : 0.0f;
  };
  WalkBackwards(nodes, n, closed, [&](const AiPathNode& a, AiPathNode& node, float* s) {
    float d = HorizontalDistance(a, node);
    float slope = slopeOf(a, node, d);
    // An estimate of the speed halfway along the segment; drag and time are taken from it.
    float v = Divisor(*s + (d / Divisor(*s)) * node.longGrip * 0.5f);
    // Braking is limited by the tyres or by the brakes, whichever gives less. Drag comes on top
    // here, while in the forward walk it is subtracted.
    float brake = std::fmin(node.longGrip, maxBraking);
    *s = *s + (v * v * dragPerMass + slope * 9.81f + brake) * d / v;
    return Settle(node, s);
  });
  WalkForwards(nodes, n, closed, [&](const AiPathNode& a, AiPathNode& node, float* s) {
    float d = HorizontalDistance(a, node);
    float slope = slopeOf(a, node, d);
    float v = Divisor(*s + (d / Divisor(*s)) * node.longGrip * 0.5f);
    // At low speed the grip limits the acceleration, at high speed the power.
    float acc = std::fmin(powerPerMass / v, node.longGrip);
    *s = *s + (acc - slope * 9.81f - v * v * dragPerMass) * d / v;
    // A steep climb or drag can outweigh the drive; a negative speed would be stored in the node.
    if (*s < 0.0f) *s = 0.0f;
    return Settle(node, s);
  });
}

void PathInfo::InterpolateNode(AiPathNode* out, const AiPathNode& a, const AiPathNode& b, float t) {
  const float* fa = &a.offset;
  const float* fb = &b.offset;
  float* fo = &out->offset;
  // Treats nine consecutive floats from offset on as one array, so inserting or reordering fields
  // of AiPathNode changes what is blended.
  for (int i = 0; i < 9; ++i) fo[i] = fa[i] + (fb[i] - fa[i]) * t;
  out->direction[2] = 0.0f;
  // The blend of two unit vectors is shorter than 1 unless they agree. Exactly opposite ones can
  // cancel out, and a zero direction is left as it is.
  float length = std::sqrt(out->direction[0] * out->direction[0] + out->direction[1] * out->direction[1]);
  if (length > 0.0f) {
    out->direction[0] /= length;
    out->direction[1] /= length;
  }
  // Only the difference is scaled, in double, so the large coordinates themselves lose no
  // precision.
  out->x = FixedAdd(a.x, RoundToInt((double)FixedSub(b.x, a.x) * t));
  out->y = FixedAdd(a.y, RoundToInt((double)FixedSub(b.y, a.y) * t));
  out->z = FixedAdd(a.z, RoundToInt((double)FixedSub(b.z, a.z) * t));
}

int PathInfo::Save(const char* fileName) const {
  std::string temporary = std::string(fileName) + ".tmp~";
  DataFile file;
  if (!file.Create(nullptr, temporary.c_str(), PATH_INFO_MAGIC, 0, PATH_INFO_VERSION)) return 0;
  // Position, curvature and surface grip aren't written: Setup derives them again from the
  // offsets. Load reads the fields in this same order.
  file.WriteInt(nodeCount);
  for (int i = 0; i < nodeCount; ++i) {
    const AiPathNode& node = nodes[i];
    file.WriteFloat(node.offset);
    file.WriteFloat(node.speed);
    file.WriteFloat(node.grip);
    file.WriteFloat(node.longGrip);
    file.WriteFloat(node.banking);
    file.WriteFloat(node.direction[0]);
    file.WriteFloat(node.direction[1]);
  }
  file.WriteInt(curveCount);
  for (int c = 0; c < curveCount; ++c) curves[c].Write(&file);
  if (!file.Close() || !SysReplaceFile(temporary.c_str(), fileName)) {
    SysDeleteFile(temporary.c_str());
    return 0;
  }
  return 1;
}

int PathInfo::Load(const char* fileName) {
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(nullptr, fileName, PATH_INFO_MAGIC, &headerByte, &version, PATH_INFO_VERSION)) return 0;
  if (version < 226) {
    AddMessage("Obsolete info", &ColourPaleRed);
    return 0;
  }
  // The file holds no other mark of its path that is compared here, so the nodes must be allocated
  // before loading.
  if (file.ReadInt() != nodeCount) {
    AddMessage("Wrong number of nodes", &ColourPaleRed);
    return 0;
  }
  // Read aside first: a file cut short or damaged changes nothing.
  AiPathNode* read = nodeCount > 0 ? new AiPathNode[nodeCount] : nullptr;
  bool notFinite = false;
  for (int i = 0; i < nodeCount; ++i) {
    AiPathNode& node = read[i];
    // Starts from the present node so that fields the file doesn't hold keep their values.
    node = nodes[i];
    node.offset = file.ReadFloat();
    node.speed = file.ReadFloat();
    node.grip = file.ReadFloat();
    node.longGrip = file.ReadFloat();
    // Files before version 229 have no banking; reading one there would shift all later values.
    node.banking = version >= 229 ? file.ReadFloat() : 0.0f;
    node.direction[0] = file.ReadFloat();
    node.direction[1] = file.ReadFloat();
    node.direction[2] = 0.0f;
    // A value that is no number (or infinite) is damage as much as a cut:
    // the driver would steer and brake by it.
    for (float v : {node.offset, node.speed, node.grip, node.longGrip, node.banking, node.direction[0],
                    node.direction[1]})
      if (!std::isfinite(v)) notFinite = true;
  }
  int count = file.ReadInt();
  // Checked before the count is used as an array size.
  bool corrupt = file.overran || notFinite || count < 0 || count > AI_MAX_CURVES;
  AiCurve* readCurves = nullptr;
  if (!corrupt && count > 0) {
    readCurves = new AiCurve[count];
    for (int c = 0; c < count; ++c) {
      readCurves[c].Read(&file);
      // These index the node array in Setup and in the fit, so an index outside it makes the whole
      // file unusable.
      if (readCurves[c].first < 0 || readCurves[c].first >= nodeCount || readCurves[c].last < 0 ||
          readCurves[c].last >= nodeCount)
        corrupt = true;
    }
  }
  if (corrupt || file.overran) {
    AddMessageText("Corrupted file", fileName, &ColourPaleRed);
    delete[] read;
    delete[] readCurves;
    return 0;
  }
  // From here on nothing can fail: the nodes are copied over and the new curve array replaces the
  // old one. The curves have no cubics until Setup or OptimiseAIPath fits them.
  if (nodeCount > 0) memcpy(nodes, read, sizeof(AiPathNode) * nodeCount);
  delete[] read;
  delete[] curves;
  curves = readCurves;
  curveCount = count;
  return 1;
}
