// The centre line of a road: a polygon of corner points whose corners are
// rounded by arcs of their own radius, joined by straights, with the
// curvature eased in and out over a transition length; heights and banking
// blend from corner to corner. Sampled every quarter metre from core/detmath
// alone, so every machine builds the same line.
#pragma once
#include <vector>

struct CornerPoint {
  double x, y;        // metres
  double radius;      // of the arc that rounds the corner; ends of an open line take none
  double height;      // metres, at the middle of the arc
  double bank;        // rise across per metre toward the outside of the corner
};

struct CentreSample {
  double x, y, z;     // metres
  double angle;       // direction of travel, radians from +x (continuous)
  double curvature;   // 1/m, positive to the left
  double slope;       // rise across per metre toward the right
};

class Centreline {
 public:
  // closed: the corners form a ring and the line starts where the arc of
  // the last corner ends; open: from the first corner to the last.
  // transition: metres over which curvature changes.
  void Build(const std::vector<CornerPoint>& corners, bool closed, double transition);
  double Length() const { return length_; }
  bool Closed() const { return closed_; }
  // The line at s metres (wrapped on a closed line, clamped on an open one).
  CentreSample At(double s) const;
  // Where the straight before corner i ends and the one after it begins.
  double CornerStart(int i) const { return cornerStart_[i]; }
  double CornerEnd(int i) const { return cornerEnd_[i]; }
  int CornerCount() const { return (int)cornerStart_.size(); }

  static constexpr double STEP = 0.25;

 private:
  std::vector<CentreSample> table_;
  std::vector<double> cornerStart_, cornerEnd_;
  double length_ = 0.0;
  double step_ = STEP;
  bool closed_ = true;
};
