// Concrete barriers: the pit wall, a row of blocks end to end along the
// divider between the start straight and the pit lane where the lane runs
// at its full width, and a row across the road where an open stage ends.
#include <algorithm>
#include <cmath>

#include "core/detmath.h"
#include "tools/datakit/trackbuilder.h"
#include "tools/datakit/trackcrosssection.h"
#include "world/placedobject.h"
#include "world/world.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double BLOCK_LENGTH = 2.0;   // metres: the barrier model's length along its x
constexpr double STAGE_END_GAP = 3.0;  // metres from a stage's end to its closing row

using trackunits::M;
using trackunits::Wrap;

// A block lateral metres right of the line at s; along: its length runs
// with the road, else across it.
void Block(TrackBuild* build, const Centreline& line, double s, double lateral, bool along, int mask) {
  const CentreSample c = line.At(s);
  PlacedObject* o = new PlacedObject(M(c.x + DetSin(c.angle) * lateral), M(c.y - DetCos(c.angle) * lateral));
  o->templateIndex = (int16_t)build->art.templates[TM_BARRIER];
  o->heading = (float)Wrap(c.angle - PI / 2 + (along ? PI / 2 : 0.0));
  o->height = (float)(c.z + c.slope * lateral);
  o->configMask = (int16_t)mask;
  build->Add(o);
}

}  // namespace

void AddBarriers(TrackBuild* build) {
  const TrackSpec& spec = *build->spec;
  const PitSpec& pit = spec.pit;
  // Each configuration along the pit lane has its own wall, on its own
  // line: lines that share the straight still differ by a hair.
  for (const BuiltConfig& config : build->configs) {
    if (!pit.side || !config.spec->usesPit || !config.spec->ownRoad) continue;
    // Blocks on the middle of the divider, from the end of the lane's
    // opening to the start of its closing.
    const int side = pit.side > 0 ? 1 : -1;
    for (double s = pit.start + BLOCK_LENGTH; s <= pit.end - BLOCK_LENGTH; s += BLOCK_LENGTH) {
      const CrossSection x = build->Section(config, s);
      const double inner = side > 0 ? x.offset[SP_RUNOFF_R] : x.offset[SP_RUNOFF_L];
      const double outer = side > 0 ? x.offset[SP_DIVIDER_R] : x.offset[SP_DIVIDER_L];
      if (std::fabs(outer - inner) < 1.0) continue;
      Block(build, config.line, s, (inner + outer) / 2, true, config.mask);
    }
  }
  // An open stage is closed off across its whole width where it ends.
  for (const BuiltConfig& config : build->configs) {
    if (config.line.Closed() || !config.spec->ownRoad) continue;
    const double s = config.line.Length() - STAGE_END_GAP;
    const CrossSection x = build->Section(config, s);
    const double left = x.offset[SP_WALL_L] + BLOCK_LENGTH / 2, right = x.offset[SP_WALL_R] - BLOCK_LENGTH / 2;
    // Evenly from wall to wall, touching or overlapping a little.
    const int gaps = std::max(1, (int)std::ceil((right - left) / BLOCK_LENGTH));
    for (int k = 0; k <= gaps; ++k) Block(build, config.line, s, left + (right - left) * k / gaps, false, config.mask);
  }
}
