// The echo table of each path node: what the walls beside the road give
// back to a car at eight places across it. The race's eight echo lines
// delay the engine's sound by 11 ms to 727 ms; a wall d metres to one side
// returns it after the sound's way there and back, so its level goes to the
// line (or the two lines) of that delay on its side, weaker the farther it
// stands.
#include <algorithm>
#include <cmath>

#include "tools/datakit/trackbuilder.h"
#include "tools/datakit/trackcrosssection.h"
#include "world/path.h"

namespace {

constexpr int LINES = 8, PLACES = 8;
// The race's echo lines in frames at 44,100 a second.
constexpr double LINE_FRAMES[LINES] = {486, 885, 1609, 2928, 5327, 9690, 17629, 32073};
constexpr double SPEED_OF_SOUND = 343.0;   // m/s
// A wall 3 m away gives the strongest return; one 120 m away a sixtieth of it.
constexpr double NEAR_LEVEL = 40.0, NEAR_DISTANCE = 3.0;

// Metres to a wall whose return a line's delay matches.
double LineDistance(int line) { return LINE_FRAMES[line] / 44100.0 * SPEED_OF_SOUND / 2.0; }

// A wall `distance` metres away, added to one side's eight levels.
void AddWall(double distance, double levels[LINES]) {
  const double d = std::max(distance, 1.0);
  const double level = NEAR_LEVEL * std::min(1.0, NEAR_DISTANCE / d);
  if (d <= LineDistance(0)) {
    levels[0] += level;
    return;
  }
  for (int l = 0; l + 1 < LINES; ++l) {
    const double a = LineDistance(l), b = LineDistance(l + 1);
    if (d <= b) {
      const double t = (d - a) / (b - a);
      levels[l] += level * (1.0 - t);
      levels[l + 1] += level * t;
      return;
    }
  }
  levels[LINES - 1] += level;
}

uint8_t Byte(double level) { return (uint8_t)std::lround(std::clamp(level, 0.0, 255.0)); }

}  // namespace

void SetEchoTable(PathNode* node, const CrossSection& x) {
  // The places across the road as the race's mix reads them: from 0.4 m
  // inside the left limit to 0.4 m inside the right one, in sevenths.
  double lo = node->leftLimit + 0.4, hi = node->rightLimit - 0.4;
  if (hi - lo < 0.6) {
    const double widen = (0.6 - (hi - lo)) / 2;
    lo -= widen;
    hi += widen;
  }
  // The pit wall's blocks stand on the divider where it is wide enough.
  const double dividers[2] = {(x.offset[SP_RUNOFF_L] + x.offset[SP_DIVIDER_L]) / 2,
                              (x.offset[SP_RUNOFF_R] + x.offset[SP_DIVIDER_R]) / 2};
  const bool divided[2] = {std::fabs(x.offset[SP_DIVIDER_L] - x.offset[SP_RUNOFF_L]) >= 1.0,
                           std::fabs(x.offset[SP_DIVIDER_R] - x.offset[SP_RUNOFF_R]) >= 1.0};
  for (int p = 0; p < PLACES; ++p) {
    const double at = lo + (hi - lo) * p / (PLACES - 1);
    double left[LINES] = {}, right[LINES] = {};
    // The nearest wall on each side of the place: a place in the pit lane
    // has the divider on its other side.
    const double leftWall = divided[0] && dividers[0] < at ? dividers[0] : x.offset[SP_WALL_L];
    const double rightWall = divided[1] && dividers[1] > at ? dividers[1] : x.offset[SP_WALL_R];
    AddWall(at - leftWall, left);
    AddWall(rightWall - at, right);
    for (int l = 0; l < LINES; ++l) {
      node->block[16 * p + l] = Byte(left[l]);
      node->block[16 * p + 8 + l] = Byte(right[l]);
    }
  }
}
