/*
 * Turns a polygon of corner points into an evenly spaced table of samples and reads places between
 * them. Build works in passes that feed each other: turns and tangent lengths, a list of straights
 * and arcs, their curvature sampled and averaged, then heading and position summed from that
 * curvature, and last the heights. At only interpolates in the table, so Build has to run first;
 * both share closed_, length_ and step_.
 */
#include "tools/datakit/trackcentreline.h"

#include <cmath>

#include "core/detmath.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// Runs from 0 to 1 with no slope at either end, so heights meet without a kink at corner middles;
// 0.25 gives 0.156.
double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

// An open line needs at least two corners, a closed one enough to give its edges length, as the
// code divides by edge and line length.
void Centreline::Build(const std::vector<CornerPoint>& corners, bool closed, double transition) {
  closed_ = closed;
  const int n = (int)corners.size();
  // Each corner's tangent points and turn; the pieces run straight, arc,
  // straight, arc ... from the end of the last corner (closed) or from the
  // first point (open).
  struct Piece {
    double length, curvature, slope;
  };
  std::vector<Piece> pieces;
  std::vector<double> turn(n, 0.0), tangent(n, 0.0);
  auto at = [&](int i) { return corners[(i % n + n) % n]; };
  for (int i = 0; i < n; ++i) {
    if (!closed && (i == 0 || i == n - 1)) continue;
    CornerPoint p = at(i - 1), v = at(i), q = at(i + 1);
    double ax = v.x - p.x, ay = v.y - p.y, bx = q.x - v.x, by = q.y - v.y;
    // Cross and dot product give the signed turn, positive to the left. The arc touches each edge
    // radius * tan(turn / 2) from the corner: a right-angle turn of radius 20 takes 20 m of both
    // edges.
    turn[i] = DetAtan2(ax * by - ay * bx, ax * bx + ay * by);
    tangent[i] = v.radius * DetTan(std::fabs(turn[i]) / 2.0);
  }
  auto edge = [&](int i) {  // from corner i to i + 1
    CornerPoint a = at(i), b = at(i + 1);
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  };
  double startX, startY, startAngle;
  int first = closed ? 0 : 1, last = closed ? n - 1 : n - 2;
  std::vector<double> cornerMid;
  std::vector<double> midHeight;
  if (closed) {
    CornerPoint v = at(-1), q = at(0);
    double len = edge(-1);
    startAngle = DetAtan2(q.y - v.y, q.x - v.x);
    startX = v.x + (q.x - v.x) / len * tangent[n - 1];
    startY = v.y + (q.y - v.y) / len * tangent[n - 1];
  } else {
    startAngle = DetAtan2(at(1).y - at(0).y, at(1).x - at(0).x);
    startX = at(0).x;
    startY = at(0).y;
  }
  double s = 0.0;
  cornerStart_.clear();
  cornerEnd_.clear();
  for (int i = first; i <= last; ++i) {
    double before = closed ? tangent[(i - 1 + n) % n] : (i == 1 ? 0.0 : tangent[i - 1]);
    double straight = edge(i - 1) - before - tangent[i];
    // Where neighbouring arcs use up the whole edge, s must still not run backwards.
    if (straight < 0.0) straight = 0.0;
    pieces.push_back({straight, 0.0, 0.0});
    s += straight;
    double arc = corners[i].radius * std::fabs(turn[i]);
    // Bank is given toward the outside, slope toward the right. The outside of a left turn is the
    // right, so a right turn flips the sign.
    pieces.push_back({arc, turn[i] > 0 ? 1.0 / corners[i].radius : -1.0 / corners[i].radius,
                      turn[i] > 0 ? corners[i].bank : -corners[i].bank});
    cornerStart_.push_back(s);
    cornerMid.push_back(s + arc / 2);
    midHeight.push_back(corners[i].height);
    s += arc;
    cornerEnd_.push_back(s);
  }
  if (!closed) {
    pieces.push_back({edge(n - 2) - tangent[n - 2], 0.0, 0.0});
    s += pieces.back().length;
  }
  length_ = s;

  // Curvature on the quarter-metre grid, eased by a running mean.
  const int count = (int)std::ceil(length_ / STEP) + 1;
  step_ = length_ / (count - 1);
  std::vector<double> raw(count, 0.0), rawSlope(count, 0.0);
  {
    double at0 = 0.0;
    size_t k = 0;
    for (int j = 0; j < count; ++j) {
      double sj = j * step_;
      while (k + 1 < pieces.size() && sj >= at0 + pieces[k].length) at0 += pieces[k++].length;
      raw[j] = pieces[k].curvature;
      rawSlope[j] = pieces[k].slope;
    }
  }
  // Samples on each side of the middle: a 10 m transition at 0.25 m steps gives 20, a window of
  // 41. Zero leaves the curvature sharp.
  const int half = (int)(transition / step_ / 2);
  std::vector<double> curve(count, 0.0), slopes(count, 0.0);
  for (int j = 0; j < count; ++j) {
    double sum = 0.0, slopeSum = 0.0;
    for (int d = -half; d <= half; ++d) {
      int k = j + d;
      // On a ring the last sample is the same place as the first, so indices wrap at count - 1 to
      // avoid counting it twice. An open line repeats its end values.
      if (closed) k = ((k % (count - 1)) + (count - 1)) % (count - 1);
      else k = k < 0 ? 0 : k >= count ? count - 1 : k;
      sum += raw[k];
      slopeSum += rawSlope[k];
    }
    curve[j] = sum / (2 * half + 1);
    slopes[j] = slopeSum / (2 * half + 1);
  }
  // The eased line leaves s = 0 still turning out of the last corner: its
  // heading there is the mean over the easing window of the sharp line's.
  if (closed) {
    // Sums the sharp heading relative to s = 0, first ahead and then behind; the middle sample
    // adds nothing but counts in the divisor.
    double sum = 0.0, turned = 0.0;
    for (int d = 1; d <= half; ++d) {
      turned += raw[d - 1] * step_;
      sum += turned;
    }
    turned = 0.0;
    for (int d = 1; d <= half; ++d) {
      turned -= raw[((-d) % (count - 1) + (count - 1)) % (count - 1)] * step_;
      sum += turned;
    }
    startAngle += sum / (2 * half + 1);
  }
  table_.assign(count, CentreSample{});
  double x = startX, y = startY, angle = startAngle;
  for (int j = 0; j < count; ++j) {
    table_[j].x = x;
    table_[j].y = y;
    table_[j].angle = angle;
    table_[j].curvature = curve[j];
    // Stepping along the heading at the middle of the step follows the bend more closely than its
    // starting heading would.
    double mid = angle + curve[j] * step_ / 2;
    x += DetCos(mid) * step_;
    y += DetSin(mid) * step_;
    angle += curve[j] * step_;
  }
  if (closed) {
    // Spread what the ring misses of closing over its length.
    double ex = table_[count - 1].x - table_[0].x, ey = table_[count - 1].y - table_[0].y;
    double turned = table_[count - 1].angle - table_[0].angle;
    // The distance from the nearest whole turn: 6.30 radians leaves 0.017 to spread, and the full
    // turn itself stays in the angles.
    double ea = turned - 2 * PI * std::floor(turned / (2 * PI) + 0.5);
    for (int j = 0; j < count; ++j) {
      double f = (double)j / (count - 1);
      table_[j].x -= ex * f;
      table_[j].y -= ey * f;
      table_[j].angle -= ea * f;
    }
  }
  // Heights from corner middle to corner middle; banking eases in and out
  // with the curvature.
  const int corners2 = (int)cornerMid.size();
  for (int j = 0; j < count; ++j) {
    double sj = j * step_;
    int k = 0;
    while (k < corners2 && cornerMid[k] <= sj) ++k;
    double z;
    if (corners2 == 0) {
      z = corners[0].height;
    } else if (closed) {
      int a = (k - 1 + corners2) % corners2, b = k % corners2;
      double sa = cornerMid[a], sb = cornerMid[b];
      // Before the first corner middle or after the last, the neighbour lies across the start and
      // is moved by one lap. With length 1000 and middles at 100 and 700, s = 40 blends from -300
      // to 100.
      if (k == 0) sa -= length_;
      if (k == corners2) sb += length_;
      double t = sb > sa ? Smooth((sj - sa) / (sb - sa)) : 0.0;
      z = midHeight[a] + (midHeight[b] - midHeight[a]) * t;
    } else {
      double sa = k == 0 ? 0.0 : cornerMid[k - 1], sb = k == corners2 ? length_ : cornerMid[k];
      double za = k == 0 ? corners[0].height : midHeight[k - 1];
      double zb = k == corners2 ? corners[n - 1].height : midHeight[k];
      double t = sb > sa ? Smooth((sj - sa) / (sb - sa)) : 0.0;
      z = za + (zb - za) * t;
    }
    table_[j].z = z;
    table_[j].slope = slopes[j];
  }
}

CentreSample Centreline::At(double s) const {
  const int count = (int)table_.size();
  if (closed_) {
    s = std::fmod(s, length_);
    // fmod keeps the sign, so a negative s needs one length added.
    if (s < 0) s += length_;
  } else {
    s = s < 0 ? 0 : s > length_ ? length_ : s;
  }
  double f = s / step_;
  int j = (int)f;
  // The last sample has no successor to blend with.
  if (j >= count - 1) return table_[count - 1];
  double t = f - j;
  const CentreSample& a = table_[j];
  const CentreSample& b = table_[j + 1];
  CentreSample c;
  c.x = a.x + (b.x - a.x) * t;
  c.y = a.y + (b.y - a.y) * t;
  c.z = a.z + (b.z - a.z) * t;
  c.angle = a.angle + (b.angle - a.angle) * t;
  c.curvature = a.curvature + (b.curvature - a.curvature) * t;
  c.slope = a.slope + (b.slope - a.slope) * t;
  return c;
}
