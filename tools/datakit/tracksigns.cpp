// Boards along a track: advertising signs standing on the wall tops of
// the start straight and on the outside of the bends, facing the road, and
// chevron boards on the outside wall of the tight bends.
#include <cmath>

#include "core/detmath.h"
#include "tools/datakit/trackbuilder.h"
#include "tools/datakit/trackcrosssection.h"
#include "world/placedobject.h"
#include "world/world.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double STRAIGHT_SPACING = 24.0;   // metres between the boards of the start straight
constexpr double SIGNED_BEND = 1.0 / 250.0; // curvature from which a bend gets boards
constexpr double TIGHT_BEND = 1.0 / 40.0;   // and from which a chevron board as well
constexpr double STAND_BEFORE = 50.0;       // the grandstand's stretch before the finish: no boards
constexpr double GANTRY_AFTER = 10.0;       // nor under the gantry after it

using trackunits::M;
using trackunits::Wrap;

// A board on the middle of the wall top of a side (1 right, -1 left) at s,
// its front toward the road.
void Board(TrackBuild* build, const BuiltConfig& config, double s, int side, int role, int mask) {
  const CrossSection x = build->Section(config, s);
  const int top = side > 0 ? SP_WALL_TOP_R : SP_WALL_TOP_L;
  const double lateral = x.offset[top] + side * WALL_TOP / 2;
  const CentreSample c = config.line.At(s);
  PlacedObject* o = new PlacedObject(M(c.x + DetSin(c.angle) * lateral), M(c.y - DetCos(c.angle) * lateral));
  o->templateIndex = (int16_t)build->art.templates[role];
  // At heading angle - pi/2 a model's +y runs along the road and its front
  // (-y) faces back; a quarter turn more faces it across, toward the road.
  o->heading = (float)Wrap(c.angle - PI / 2 - side * PI / 2);
  o->height = (float)(c.z + c.slope * lateral + build->spec->wallHeight);
  o->configMask = (int16_t)mask;
  build->Add(o);
}

// Straight within a few metres of s.
bool Straight(const Centreline& line, double s) {
  for (double d = -4.0; d <= 4.0; d += 1.0)
    if (line.At(s + d).curvature != 0.0) return false;
  return true;
}

}  // namespace

void AddSigns(TrackBuild* build) {
  const TrackSpec& spec = *build->spec;
  // The start straight of each circuit along the pit lane: boards along the
  // wall across from the pit lane, clear of the grandstand and the gantry.
  for (const BuiltConfig& config : build->configs) {
    if (!config.spec->ownRoad || !config.line.Closed() || !Straight(config.line, config.finish)) continue;
    if (spec.pit.side && !config.spec->usesPit) continue;
    const int away = spec.pit.side > 0 ? -1 : 1;
    const double length = config.line.Length();
    for (int direction : {1, -1}) {
      for (double d = direction > 0 ? GANTRY_AFTER : STAND_BEFORE; d < length / 2; d += STRAIGHT_SPACING) {
        const double s = config.finish + direction * d;
        if (!Straight(config.line, s)) break;
        Board(build, config, s, away, TM_SIGN, config.mask);
      }
    }
  }
  // The bends of every configuration with its own road: two boards on the
  // outside wall, and a chevron board at the middle of the tight ones.
  for (const BuiltConfig& config : build->configs) {
    if (!config.spec->ownRoad) continue;
    for (int i = 0; i < config.line.CornerCount(); ++i) {
      const double start = config.line.CornerStart(i), end = config.line.CornerEnd(i);
      const double k = config.line.At((start + end) / 2).curvature;
      if (std::fabs(k) < SIGNED_BEND) continue;
      const int outside = k > 0 ? 1 : -1;
      for (double f : {0.25, 0.75}) Board(build, config, start + (end - start) * f, outside, TM_SIGN, config.mask);
      if (std::fabs(k) >= TIGHT_BEND) Board(build, config, (start + end) / 2, outside, TM_CHEVRON, config.mask);
    }
  }
}
