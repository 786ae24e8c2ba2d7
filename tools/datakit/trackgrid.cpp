// The start grids: 2 x 12 places behind the finish line of each direction
// driven (a stage's at its start), on the flat of the start straight.
#include <cmath>

#include "core/detmath.h"
#include "tools/datakit/trackbuilder.h"
#include "world/startgrid.h"
#include "world/world.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double ROW_SPACING = 8.0, STAGGER = 4.0, GRID_WIDTH = 5.0;
constexpr double LINE_GAP = 8.0;   // from the line back to the first place
constexpr double TIMING_DEPTH = 2.5;

double Wrap(double a) {
  a = std::fmod(a, 2 * PI);
  if (a > PI) a -= 2 * PI;
  if (a <= -PI) a += 2 * PI;
  return a;
}

void AddGrid(TrackBuild* build, const Centreline& line, double s, int reverse, int mask) {
  CentreSample c = line.At(s);
  StartGridObject* grid = new StartGridObject(RoundToInt(c.x * 65536.0), RoundToInt(c.y * 65536.0));
  grid->columns = 2;
  grid->rows = 12;
  grid->width = (float)GRID_WIDTH;
  grid->rowSpacing = (float)ROW_SPACING;
  grid->stagger = (float)STAGGER;
  grid->heading = (float)Wrap(c.angle + (reverse ? PI / 2 : -PI / 2));
  grid->height = (float)c.z;
  grid->directionMask = (uint8_t)(reverse ? 2 : 1);
  grid->configMask = (int16_t)mask;
  build->Add(grid);
}

}  // namespace

void AddStartGrids(TrackBuild* build) {
  std::vector<int> done(build->configs.size(), 0);
  for (size_t i = 0; i < build->configs.size(); ++i) {
    if (done[i]) continue;
    const BuiltConfig& config = build->configs[i];
    // Configurations on one start straight share its grids.
    int forward = 0, reverse = 0;
    for (size_t j = i; j < build->configs.size(); ++j) {
      const BuiltConfig& other = build->configs[j];
      bool same = j == i || (config.spec->usesPit && other.spec->usesPit && other.spec->finish == config.spec->finish);
      if (!same || done[j]) continue;
      done[j] = 1;
      forward |= other.mask;
      if (other.spec->reversible) reverse |= other.mask;
    }
    const Centreline& line = config.line;
    if (!line.Closed()) {
      AddGrid(build, line, 11 * ROW_SPACING + STAGGER + LINE_GAP, 0, forward);
      continue;
    }
    AddGrid(build, line, config.finish - LINE_GAP, 0, forward);
    if (reverse) AddGrid(build, line, config.finish + TIMING_DEPTH + LINE_GAP, 1, reverse);
  }
}
