// Synthetic track paths for the AI line and path-info tests: nodes laid out
// from a parametric curve with a road of a given half width either side.
#pragma once
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/app.h"
#include "core/messages.h"
#include "core/colours.h"
#include "platform/clock.h"
#include "race/aipathinfo.h"
#include "vehicle/griptables.h"
#include "world/path.h"

struct Point2 {
  double x, y;
};

// n nodes at shape(i / n) (closed) or shape(i / (n - 1)) (open), metres.
inline void MakePath(TrackPath* path, int n, bool closed, float roadHalfWidth,
                     const std::function<Point2(double)>& shape) {
  path->Free();
  path->flags = PATH_TIMING | (closed ? PATH_CLOSED : 0);
  path->nodeCount = n;
  path->nodes = new PathNode[n];
  std::vector<Point2> points(n);
  for (int i = 0; i < n; ++i) points[i] = shape(closed ? (double)i / n : (double)i / (n - 1));
  for (int i = 0; i < n; ++i) {
    PathNode& node = path->nodes[i];
    node.position = {MetresToFixed((float)points[i].x), MetresToFixed((float)points[i].y), 0};
    int a = closed ? (i + n - 1) % n : (i > 0 ? i - 1 : i);
    int b = closed ? (i + 1) % n : (i < n - 1 ? i + 1 : i);
    double dx = points[b].x - points[a].x, dy = points[b].y - points[a].y;
    double length = std::sqrt(dx * dx + dy * dy);
    node.direction[0] = length > 0 ? (float)(dx / length) : 0.0f;
    node.direction[1] = length > 0 ? (float)(dy / length) : 1.0f;
    node.direction[2] = 0.0f;
    node.leftEdge = node.leftLimit = -roadHalfWidth;
    node.rightEdge = node.rightLimit = roadHalfWidth;
    node.lateralOffset = 0.0f;
  }
}

constexpr double TWO_PI = 6.283185307179586;

// A stadium: two 200 m straights, two 60 m radius ends, driven
// anticlockwise (turning left); ClockwiseOval mirrors it.
inline Point2 Oval(double t) {
  const double straight = 200.0, radius = 60.0, half = 3.14159265358979 * radius;
  double s = t * 2 * (straight + half);
  if (s < straight) return {radius, s - straight / 2};
  s -= straight;
  if (s < half) {
    double a = s / radius;
    return {radius * std::cos(a), straight / 2 + radius * std::sin(a)};
  }
  s -= half;
  if (s < straight) return {-radius, straight / 2 - s};
  s -= straight;
  double a = 3.14159265358979 + s / radius;
  return {radius * std::cos(a), -straight / 2 + radius * std::sin(a)};
}

inline Point2 ClockwiseOval(double t) {
  Point2 p = Oval(t);
  return {-p.x, p.y};
}

inline Point2 FigureEight(double t) {
  double a = TWO_PI * t;
  return {150.0 * std::sin(a), 150.0 * std::sin(a) * std::cos(a)};
}

// An S-bend stage: left, then right.
inline Point2 SBend(double t) { return {40.0 * std::sin(TWO_PI * t), 400.0 * t}; }

// Out and back along one line.
inline Point2 Shuttle(double t) { return {0.0, t < 0.5 ? 400.0 * t : 400.0 * (1.0 - t)}; }

class AiPathTest {
 public:
  AiPathTest() {
    InitNamedColours();
    InitGripTable();
    SysUseFakeClock(true, 1000);
    memset(CurrentLines, 0, sizeof CurrentLines);
  }
  ~AiPathTest() { SysUseFakeClock(false); }
  static bool Shown(const char* text) {
    for (const MessageLine& line : CurrentLines)
      if (strstr(line.text, text)) return true;
    return false;
  }
};

// A fresh line for a path, as a driver builds it the first time.
inline void BuildFreshLine(TrackPath* path, PathInfo* info, float halfWidth) {
  info->Free();
  info->Allocate(path);
  BuildAIPathCurves(path, info, halfWidth, 0, 0, 4);
  info->ResetOffsets(path);
  info->CopyDirections(path);
}
