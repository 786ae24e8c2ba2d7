/*
 * Builds a racing line as a chain of cubics over the path nodes and later improves it by trial and
 * error. A build splits the path where the curvature changes sign, splits again where a curve
 * leaves the road, joins what one curve can cover and writes the result as lateral offsets of the
 * path nodes. The optimiser starts from the offsets and curves kept in the PathInfo, changes one
 * joint at a time and rolls the change back unless the estimated lap gets shorter. Both work
 * through the path's aiHalfWidth and lateralOffset, so these must be set before a curve is fitted
 * or tested.
 */
#include "race/ailine.h"

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/datafile.h"
#include "core/detmath.h"
#include "core/messages.h"
#include "race/aipathinfo.h"
#include "world/path.h"

namespace {

// Margin of a curve to the road edges, and of a line point.
constexpr float CURVE_MARGIN = 0.8f;
// Slightly wider than the 0.8 that PathInfo::Setup demands, so a joint clamped to this limit still
// passes that test after rounding.
constexpr float POINT_MARGIN = 0.85f;

// The remainder keeps the sign of i, hence the second step: with n = 10, -1 gives -1, then 9. n
// must not be 0.
int Wrap(int i, int n) { return ((i % n) + n) % n; }

float ToMetres(int32_t fixed) { return (float)fixed / 65536.0f; }

// Horizontal distance of two 16.16 points, metres.
float HorizontalDistance(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  // The difference is taken in fixed point first: a float holds only 24 significant bits, so
  // converting large coordinates before subtracting would lose their fractions.
  float dx = ToMetres(FixedSub(bx, ax)), dy = ToMetres(FixedSub(by, ay));
  return std::sqrt(dx * dx + dy * dy);
}

// Evaluates a*s^3 + b*s^2 + c*s + d from the inside out, with s running from 0 to 1.0 in 16.16.
Fixed CubicAt(const IntCubic& c, Fixed s) {
  Fixed v = FixedAdd(FixedMul(c.a, s), c.b);
  v = FixedAdd(FixedMul(v, s), c.c);
  return FixedAdd(FixedMul(v, s), c.d);
}

// Lateral offset of a point from a node, metres, positive right.
float LateralOffsetOf(const PathNode& node, Fixed px, Fixed py) {
  // Cross product with the node's horizontal direction. Heading (0, 1) with a point 3 m towards +x
  // gives 3 * 1 - 0 = +3, to the right.
  float dx = ToMetres(FixedSub(px, node.position.x)), dy = ToMetres(FixedSub(py, node.position.y));
  return dx * node.direction[1] - dy * node.direction[0];
}

}  // namespace

void AiCurve::Write(DataFile* file) const {
  file->WriteInt(first);
  file->WriteInt(last);
  file->WriteInt(length);
}

void AiCurve::Read(DataFile* file) {
  first = file->ReadInt();
  last = file->ReadInt();
  length = file->ReadInt();
  fixed = 1;
}

void AiCurve::PointAt(int k, int span, Fixed* px, Fixed* py) const {
  // The parameter advances equally per node, whatever the node spacing: k = 1 of span 4 gives
  // 16384, a quarter. The product is 64-bit because k * 65536 leaves 32 bits from k = 32768 on.
  Fixed s = span > 0 ? (Fixed)((int64_t)k * 65536 / span) : 0;
  *px = CubicAt(x, s);
  *py = CubicAt(y, s);
}

int AiCurveSpan(const AiCurve* curve, const TrackPath* path) {
  // On 100 nodes a curve from 90 to 10 gives -80 + 100 = 20. Equal ends give 0, not a whole lap,
  // so a curve can't describe a full circuit.
  int span = curve->last - curve->first;
  if (span < 0) span += path->nodeCount;
  return span;
}

void FitAiCurve(AiCurve* curve, TrackPath* path, const PathInfo* info, int first, int last,
                int useOffsets) {
  int n = path->nodeCount;
  curve->first = first;
  curve->last = last;
  curve->length = 0;
  curve->fixed = 0;
  // With info given, the tangents come from the AI nodes, whose directions the optimiser turns
  // without touching the path itself.
  const float* d0 = info ? info->nodes[first].direction : path->nodes[first].direction;
  const float* d1 = info ? info->nodes[last].direction : path->nodes[last].direction;
  PathNode& a = path->nodes[first];
  PathNode& b = path->nodes[last];
  FixedVector start, end;
  a.LateralPoint(&start, path->aiHalfWidth, useOffsets ? a.lateralOffset : 0.0f);
  Fixed firstSegment = 0, lastSegment = 0;
  int span = AiCurveSpan(curve, path);
  // Besides the length this picks up the first and last segment, which scale the end tangents
  // below. With span 0 both stay 0 and so do the tangents.
  for (int k = 0; k < span; ++k) {
    const PathNode& p = path->nodes[Wrap(first + k, n)];
    const PathNode& q = path->nodes[Wrap(first + k + 1, n)];
    Fixed segment = MetresToFixed(
        HorizontalDistance(p.position.x, p.position.y, q.position.x, q.position.y));
    curve->length = FixedAdd(curve->length, segment);
    if (k == 0) firstSegment = segment;
    lastSegment = segment;
  }
  b.LateralPoint(&end, path->aiHalfWidth, useOffsets ? b.lateralOffset : 0.0f);
  for (int axis = 0; axis < 2; ++axis) {
    // A Hermite tangent is the change per whole parameter range, while a segment covers only
    // 1/span of it, hence the factor span. Direction 0.6, a 5 m segment and span 4 give 0.6 * 5 *
    // 4 = 12 m. The unsigned product keeps the low 32 bits on overflow instead of being undefined.
    Fixed t0 = (Fixed)(uint32_t)((uint64_t)(int64_t)FixedMul(MetresToFixed(d0[axis]), firstSegment) *
                                 (uint64_t)span);
    Fixed t1 = (Fixed)(uint32_t)((uint64_t)(int64_t)FixedMul(MetresToFixed(d1[axis]), lastSegment) *
                                 (uint64_t)span);
    IntCubic& c = axis == 0 ? curve->x : curve->y;
    c.SetHermite(axis == 0 ? start.x : start.y, axis == 0 ? end.x : end.y, t0, t1);
  }
}

int FindCurveExcess(const AiCurve* curve, const TrackPath* path) {
  int n = path->nodeCount, span = AiCurveSpan(curve, path);
  // aiHalfWidth must already hold the car's half width here.
  float m = path->aiHalfWidth + CURVE_MARGIN;
  int worst = -1;
  float worstExcess = 0.0f;
  // The end nodes are not tested, so a curve of span 1 has no excess. This also lets RemoveExcess
  // come to an end, as a split falls on an inner node and shortens both halves.
  for (int k = 1; k < span; ++k) {
    int i = Wrap(curve->first + k, n);
    const PathNode& node = path->nodes[i];
    Fixed px, py;
    curve->PointAt(k, span, &px, &py);
    float o = LateralOffsetOf(node, px, py);
    float excess = 0.0f;
    // With edges at -5 and 5, half width 1 and so m = 1.8, a point at 3.5 reaches 5.3 and has an
    // excess of 0.3. Where both sides are exceeded the larger counts.
    if (o - m < node.leftEdge) excess = node.leftEdge - (o - m);
    if (o + m > node.rightEdge && (o + m) - node.rightEdge > excess) excess = (o + m) - node.rightEdge;
    if (excess > worstExcess) {
      worstExcess = excess;
      worst = i;
    }
  }
  // The result is a path node index, already wrapped, not a step k along the curve.
  return worst;
}

int CurveFollowsNodes(const AiCurve* curve, const TrackPath* path) {
  int n = path->nodeCount, span = AiCurveSpan(curve, path);
  // Guards the pairing of step k with node first + k that the offsets rely on: if the point had
  // slid towards a neighbouring node, measuring its offset at this one would misplace the line.
  for (int k = 1; k < span; ++k) {
    int i = Wrap(curve->first + k, n);
    Fixed px, py;
    curve->PointAt(k, span, &px, &py);
    auto along = [&](int j) {
      const PathNode& node = path->nodes[Wrap(j, n)];
      float dx = ToMetres(FixedSub(px, node.position.x));
      float dy = ToMetres(FixedSub(py, node.position.y));
      float dz = ToMetres(FixedNeg(node.position.z));
      return std::fabs(dx * node.direction[0] + dy * node.direction[1] + dz * node.direction[2]);
    };
    float here = along(i);
    // Equal distances pass. The neighbours of an inner node lie within the curve, so on an open
    // path the index doesn't run over an end.
    if (along(i - 1) < here || along(i + 1) < here) return 0;
  }
  return 1;
}

void ApplyAiCurveOffsets(const AiCurve* curve, TrackPath* path) {
  int n = path->nodeCount, span = AiCurveSpan(curve, path);
  // The end nodes keep their offsets: they are the joints shared with the neighbouring curves, and
  // an input of the fit rather than a result.
  for (int k = 1; k < span; ++k) {
    PathNode& node = path->nodes[Wrap(curve->first + k, n)];
    Fixed px, py;
    curve->PointAt(k, span, &px, &py);
    node.lateralOffset = LateralOffsetOf(node, px, py);
  }
}

void ApplyAiCurves(TrackPath* path, int count, const AiCurve* curves) {
  for (int i = 0; i < count; ++i) ApplyAiCurveOffsets(&curves[i], path);
}

void ComputePathCurvature(TrackPath* path) {
  int n = path->nodeCount;
  if (n <= 0) return;
  bool closed = (path->flags & PATH_CLOSED) != 0;
  int from = 0, to = n;
  // The end nodes of an open path lack one neighbour, so they count as straight.
  if (!closed) {
    path->nodes[0].curvature = 0.0f;
    path->nodes[n - 1].curvature = 0.0f;
    from = 1;
    to = n - 1;
  }
  for (int p = from; p < to; ++p) {
    const PathNode& a = path->nodes[Wrap(p - 1, n)];
    const PathNode& b = path->nodes[Wrap(p + 1, n)];
    PathNode& node = path->nodes[p];
    float bx = ToMetres(FixedSub(b.position.x, node.position.x));
    float by = ToMetres(FixedSub(b.position.y, node.position.y));
    float ax = ToMetres(FixedSub(a.position.x, node.position.x));
    float ay = ToMetres(FixedSub(a.position.y, node.position.y));
    float lb = std::sqrt(bx * bx + by * by), la = std::sqrt(ax * ax + ay * ay);
    node.curvature = 0.0f;
    // Coincident nodes have no direction: they count as straight.
    if (lb <= 0.0f || la <= 0.0f) continue;
    // Unit vectors to the next and the previous node. Their difference t runs along the path, and
    // its cross product with the first is the sine of half the turn. From (0, -10) through (0, 0)
    // to (-6, 8) both lengths are 10 and the sine is 0.316, so the curvature is 2 * 0.316 / 10 =
    // 0.063, a left turn of about 15.8 m radius.
    float u1x = bx / lb, u1y = by / lb, u0x = ax / la, u0y = ay / la;
    float h = (lb + la) * 0.5f;
    float tx = u1x - u0x, ty = u1y - u0y;
    float tl = std::sqrt(tx * tx + ty * ty);
    // Both neighbours lie in the same direction, a path folding back on itself: t has no direction
    // and the curvature stays 0.
    if (tl <= 0.0f) continue;
    tx /= tl;
    ty /= tl;
    // Positive when the path turns left: the next node lies left of t.
    node.curvature = 2.0f * (tx * u1y - ty * u1x) / h;
  }
}

void InterpretPath(TrackPath* path, int* count, AiCurve* curves) {
  ComputePathCurvature(path);
  *count = 0;
  int n = path->nodeCount;
  if (n <= 0) return;
  bool closed = (path->flags & PATH_CLOSED) != 0;
  // Zero counts with the right turns, so a straight doesn't begin a new curve after a right turn
  // but does after a left one.
  auto positive = [&](int i) { return path->nodes[i].curvature > 0.0f; };
  // A closed path compares node 0 with the last node. An open one takes the opposite of node 0's
  // own sign, which forces a change there and starts the first curve at the path's start.
  bool previous = closed ? positive(n - 1) : !positive(0);
  int current = -1, firstChange = -1;
  for (int step = 0;; ++step) {
    // A circuit whose nodes all share one sign has no change to start from. Without this stop the
    // loop would run forever; the count stays 0.
    if (closed && firstChange < 0 && step >= n) {
      AddMessage("InterpretPath - Never started a curve", &BlinkColourRed);
      return;
    }
    int i = step % n;
    bool sign = positive(i);
    // The last node of an open path counts as a change, to close the curve still running.
    bool change = sign != previous || (!closed && i == n - 1);
    previous = sign;
    if (change) {
      if (current >= 0) {
        if (*count >= AI_MAX_CURVES) {
          AddMessage("InterpretPath - Too many curves", &BlinkColourRed);
        } else {
          FitAiCurve(&curves[*count], path, nullptr, current, i, 0);
          ++*count;
        }
      }
      // Back at the first change, after the fit that closes the ring. Changes at 10, 40, 60 and 90
      // of 100 nodes give the curves 10-40, 40-60, 60-90 and 90-10.
      if (i == firstChange) return;
      current = i;
      if (firstChange < 0) firstChange = i;
    }
    if (!closed && i == n - 1) return;
  }
}

void RemoveExcess(TrackPath* path, int* count, AiCurve* curves) {
  bool split = true;
  while (split) {
    split = false;
    for (int i = 0; i < *count; ++i) {
      // The flag spares curves that already passed. FitAiCurve clears it, so freshly split halves
      // are tested again.
      if (curves[i].fixed) continue;
      int k = FindCurveExcess(&curves[i], path);
      if (k < 0) {
        curves[i].fixed = 1;
        continue;
      }
      // With a full table the curve stays as it is and unmarked; the sweep goes on with the
      // others.
      if (*count >= AI_MAX_CURVES) {
        AddMessage("RemoveExcess - Too many curves", &BlinkColourRed);
        continue;
      }
      // Opens a slot behind curve i: with 5 curves and i = 1, entries 2 to 4 move to 3 to 5.
      memmove(&curves[i + 2], &curves[i + 1], sizeof(AiCurve) * (*count - i - 1));
      // Taken before the refit below overwrites last; the second half still needs it.
      int oldLast = curves[i].last;
      FitAiCurve(&curves[i], path, nullptr, curves[i].first, k, 0);
      FitAiCurve(&curves[i + 1], path, nullptr, k, oldLast, 0);
      ++*count;
      // Together with the loop's own step this passes over both halves, which wait for the next
      // sweep.
      ++i;
      split = true;
    }
  }
}

void MergeAiCurves(TrackPath* path, int* count, AiCurve* curves) {
  bool closed = (path->flags & PATH_CLOSED) != 0;
  bool merged = true;
  // Sweeps until nothing merges, since a joined curve may fit a neighbour that was refused before.
  // A merge removes one entry, so this ends.
  while (merged) {
    merged = false;
    // Two curves at least: one curve of a closed path has no neighbour of
    // its own to join.
    int i = 0;
    // Only a closed path pairs the last curve with the first.
    while (*count >= 2 && i < (closed ? *count : *count - 1)) {
      int j = (i + 1) % *count;
      AiCurve trial;
      // A trial that would close on itself is no curve.
      if (curves[i].first == curves[j].last) {
        ++i;
        continue;
      }
      FitAiCurve(&trial, path, nullptr, curves[i].first, curves[j].last, 0);
      if (FindCurveExcess(&trial, path) == -1 && CurveFollowsNodes(&trial, path) == 1) {
        // Here i is the last entry and its partner the first: the joined curve goes to slot 0 and
        // the shorter count drops the old last entry.
        if (j == 0) {
          curves[0] = trial;
        } else {
          curves[i] = trial;
          memmove(&curves[j], &curves[j + 1], sizeof(AiCurve) * (*count - j - 1));
        }
        --*count;
        merged = true;
        // i stays put so that the grown curve tries its next neighbour at once.
        continue;
      }
      ++i;
    }
  }
}

void BuildAIPathCurves(TrackPath* path, PathInfo* info, float halfWidth, int tyreType0,
                       int tyreType1, int level) {
  (void)tyreType0;
  (void)tyreType1;
  (void)level;
  // Must come before the steps below, which measure against it.
  path->aiHalfWidth = halfWidth;
  if (path->nodeCount <= 0) return;
  // Static, so the function can't be run by two threads at once.
  static AiCurve table[AI_MAX_CURVES];
  int count = 0;
  InterpretPath(path, &count, table);
  RemoveExcess(path, &count, table);
  MergeAiCurves(path, &count, table);
  ApplyAiCurves(path, count, table);
  // The info owns its curve array. A path without nodes returned above and leaves the old curves
  // in place.
  delete[] info->curves;
  info->curves = nullptr;
  info->curveCount = count;
  if (count > 0) {
    info->curves = new AiCurve[count];
    memcpy(info->curves, table, sizeof(AiCurve) * count);
  }
}

float EstimateLapTime(const TrackPath* path, const PathInfo* info) {
  int n = info->nodeCount;
  bool closed = (path->flags & PATH_CLOSED) != 0;
  float total = 0.0f;
  // An open path has no segment from its last node back to the first.
  for (int i = 0; i < (closed ? n : n - 1); ++i) {
    const AiPathNode& a = info->nodes[i];
    const AiPathNode& b = info->nodes[(i + 1) % n];
    float d = HorizontalDistance(a.x, a.y, b.x, b.y);
    float sum = a.speed + b.speed;
    // Two standing nodes in a row: a crawl, never a division by zero.
    total += 2.0f * d / (sum > 0.001f ? sum : 0.001f);
  }
  return total;
}

int OptimiseAIPath(TrackPath* path, PathInfo* info, float halfWidth, int tyreType0, int tyreType1,
                   int level, float powerPerMass, float maxBraking, float dragPerMass) {
  path->aiHalfWidth = halfWidth;
  int n = path->nodeCount;
  bool closed = (path->flags & PATH_CLOSED) != 0;
  // FitAiCurve reads the joint offsets from the path, so the info's line is copied there first.
  for (int i = 0; i < n && i < info->nodeCount; ++i) path->nodes[i].lateralOffset = info->nodes[i].offset;
  // Curves read from a file carry no cubics; this gives them some before a trial needs them.
  for (int c = 0; c < info->curveCount; ++c) {
    AiCurve& curve = info->curves[c];
    FitAiCurve(&curve, path, info, curve.first, curve.last, 1);
  }
  // The time to beat comes from the speeds already in the info, so they must have been profiled
  // before the call.
  float best = EstimateLapTime(path, info);
  int joints = closed ? info->curveCount : info->curveCount - 1;
  if (joints < 0) joints = 0;
  // Half a degree in radians.
  static const double TURN = 3.14159265358979323846 / 360.0;
  const float turnCos = (float)DetCos(TURN), turnSin = (float)DetSin(TURN);
  // Rebuilds offsets, positions and curvature from the curves. ResetOffsets clears the speeds and
  // nothing here profiles them again; best still holds the time to beat, so later trials don't
  // need them.
  auto restore = [&]() {
    ApplyAiCurves(path, info->curveCount, info->curves);
    info->ResetOffsets(path);
    return info->Setup(path, halfWidth, tyreType0, tyreType1);
  };
  for (int i = 0; i < joints; ++i) {
    AiCurve& p = info->curves[i];
    AiCurve& q = info->curves[(i + 1) % info->curveCount];
    AiCurve keepP = p, keepQ = q;
    // Values 0 to 5 choose a change; others leave this joint alone.
    int r = (int)(StepRollingRandom() >> 13);
    int j = p.last;
    // The joint's offset and direction are inputs that can't be recomputed from the curves, so
    // they are kept along with both curves.
    float keepOffset = path->nodes[j].lateralOffset;
    float keepDirection[3];
    memcpy(keepDirection, info->nodes[j].direction, sizeof keepDirection);
    const char* failure = nullptr;
    bool trial = false;
    if (r == 0 || r == 1) {
      if (closed || (j != 0 && j != n - 1)) {
        int v = -1;
        if (r == 0) {
          int next = Wrap(j + 1, n);
          // Moving the joint forward shortens q, which must keep a span of at least 2: q from 10
          // to 13 may start at 11, q from 10 to 12 is left alone. The backward move guards p in
          // the same way.
          if (next != q.last && q.last != Wrap(q.first + 2, n)) v = next;
        } else {
          int previous = Wrap(j - 1, n);
          if (previous != p.first && j != Wrap(p.first + 2, n)) v = previous;
        }
        if (v >= 0) {
          // The new joint takes the offset and direction its node already has on the current line.
          FitAiCurve(&p, path, info, p.first, v, 1);
          FitAiCurve(&q, path, info, v, q.last, 1);
          failure = "BUG : AIOPT FB invalid";
          trial = true;
        }
      }
    } else if (r == 2 || r == 3) {
      PathNode& node = path->nodes[j];
      float offset = node.lateralOffset;
      bool moved = false;
      if (r == 3) {
        float upper = node.rightEdge - halfWidth - POINT_MARGIN;
        if (offset < upper) {
          // Steps of 10 cm, the last one cut to the limit: from 3.1 with upper 3.15 the result is
          // 3.15. At the limit there is no trial.
          offset = offset + 0.1f > upper ? upper : offset + 0.1f;
          moved = true;
        }
      } else {
        float lower = node.leftEdge + POINT_MARGIN + halfWidth;
        if (offset > lower) {
          offset = offset - 0.1f < lower ? lower : offset - 0.1f;
          moved = true;
        }
      }
      if (moved) {
        node.lateralOffset = offset;
        FitAiCurve(&p, path, info, p.first, p.last, 1);
        FitAiCurve(&q, path, info, q.first, q.last, 1);
        failure = "BUG : AIOPT LR invalid";
        trial = true;
      }
    } else if (r == 4 || r == 5) {
      float* d = info->nodes[j].direction;
      float s = r == 4 ? turnSin : -turnSin;
      // Rotates the joint's tangent, to the left for r = 4. Both results are computed before
      // either is stored, as y still needs the old d[0].
      float x = d[0] * turnCos - d[1] * s;
      float y = d[0] * s + d[1] * turnCos;
      d[0] = x;
      d[1] = y;
      FitAiCurve(&p, path, info, p.first, p.last, 1);
      FitAiCurve(&q, path, info, q.first, q.last, 1);
      failure = "BUG : AIOPT Dir invalid";
      trial = true;
    }
    if (!trial) continue;
    // The two curves are tested before the whole line is rebuilt and profiled.
    if (FindCurveExcess(&p, path) == -1 && FindCurveExcess(&q, path) == -1 &&
        CurveFollowsNodes(&p, path) == 1 && CurveFollowsNodes(&q, path) == 1) {
      // The order matters: the curves give the path offsets, ResetOffsets copies them to the info,
      // Setup makes positions and curvature of them, and only then can speeds be computed.
      ApplyAiCurves(path, info->curveCount, info->curves);
      info->ResetOffsets(path);
      if (!info->Setup(path, halfWidth, tyreType0, tyreType1)) {
        AddMessage(failure, &ColourPaleRed);
      } else {
        info->ReprofileSpeeds(path, level, powerPerMass, maxBraking, dragPerMass);
        float t = EstimateLapTime(path, info);
        // Only a strictly shorter time is kept; the continue skips the rollback below.
        if (t < best) {
          best = t;
          continue;
        }
      }
    }
    // Offset and direction go back before restore runs. If the joint had moved, node j became an
    // inner node and was overwritten; as an end node again it is not written by ApplyAiCurves, so
    // only this brings its old values back.
    path->nodes[j].lateralOffset = keepOffset;
    memcpy(info->nodes[j].direction, keepDirection, sizeof keepDirection);
    p = keepP;
    q = keepQ;
    if (!restore()) AddMessage("BUG : AIOPT restore path invalid", &ColourPaleRed);
  }
  return joints;
}
