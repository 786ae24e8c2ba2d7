// What stands beside a track: the grandstand and its crowd by the start
// straight, the start-light gantry, flags and a windsock, tyre walls at the
// exits of corners, marker cones before them and trees beyond the walls.
#include <algorithm>
#include <cmath>

#include "core/detmath.h"
#include "tools/datakit/trackbuilder.h"
#include "tools/datakit/trackcrosssection.h"
#include "tools/datakit/trackmodels.h"
#include "world/decoration.h"
#include "world/placedobject.h"
#include "world/softbody.h"
#include "world/trees.h"
#include "world/windmodel.h"
#include "world/world.h"

namespace {

constexpr double PI = 3.14159265358979323846;

using trackunits::M;
using trackunits::Wrap;

struct Spot {
  double x, y, z, heading;
};

Spot Beside(const Centreline& line, double s, double lateral) {
  CentreSample c = line.At(s);
  return {c.x + DetSin(c.angle) * lateral, c.y - DetCos(c.angle) * lateral, c.z + c.slope * lateral,
          Wrap(c.angle - PI / 2)};
}

PlacedObject* Place(TrackBuild* build, int role, const Spot& at, double turn, int mask) {
  PlacedObject* o = new PlacedObject(M(at.x), M(at.y));
  o->templateIndex = (int16_t)build->art.templates[role];
  o->heading = (float)Wrap(at.heading + turn);
  o->height = (float)at.z;
  o->configMask = (int16_t)mask;
  build->Add(o);
  return o;
}

uint32_t NextRandom(uint32_t* state) {
  *state = *state * 1103515245u + 12345u;
  return (*state >> 16) & 0x7FFF;
}

}  // namespace

void AddScenery(TrackBuild* build) {
  const TrackSpec& spec = *build->spec;
  const BuiltConfig* main = nullptr;
  for (const BuiltConfig& c : build->configs)
    if (c.spec->ownRoad && (!main || (c.spec->usesPit && !main->spec->usesPit))) main = &c;
  if (!main) return;
  const Centreline& line = main->line;
  const int mask = build->allMask;
  const double away = spec.pit.side > 0 ? -1.0 : 1.0;   // the side away from the pit lane
  const double finish = main->line.Closed() ? main->finish : 150.0;
  CrossSection atFinish = build->Section(*main, finish);
  const double wallAway = away > 0 ? atFinish.offset[SP_WALL_R] : -atFinish.offset[SP_WALL_L];

  if (spec.grandstand) {
    // The stand faces the road across the wall, its crowd in three rows.
    Spot stand = Beside(line, finish - 20.0, away * (wallAway + 14.0));
    Place(build, TM_GRANDSTAND, stand, away > 0 ? PI / 2 : -PI / 2, mask);
    for (int row = 0; row < 3; ++row) {
      Spot start = Beside(line, finish - 40.0, away * (wallAway + 9.0 + 2.0 * row));
      DecorationRow* crowd = new DecorationRow(M(start.x), M(start.y));
      crowd->heading = (float)Wrap(start.heading + PI);
      crowd->length = 40.0f;
      crowd->startHeight = crowd->endHeight = (float)(start.z + 1.0 + 1.2 * row);
      crowd->configMask = (int16_t)mask;
      build->Add(crowd);
    }
  }
  // The start-light gantry over the road just past the line, its lamps
  // facing the grid.
  {
    Spot gantry = Beside(line, finish + 4.0, 0.0);
    PlacedObject* lights = Place(build, TM_GANTRY, gantry, 0.0, mask);
    lights->flags = PLACED_START_LIGHT;
  }
  // Flags on their poles along the straight, a windsock at its end.
  for (int k = 0; k < 4; ++k) {
    Spot pole = Beside(line, finish + 30.0 + 25.0 * k, away * (wallAway + 1.5));
    Place(build, TM_FLAG_POLE, pole, 0.0, mask);
    SoftBodyObject* flag = new SoftBodyObject(M(pole.x), M(pole.y));
    flag->top = (float)(pole.z + FLAG_POLE_HEIGHT);
    flag->width = 1.8f;
    flag->height = 1.0f;
    flag->texture = (uint16_t)build->art.textures[TT_FLAG];
    flag->configMask = (int16_t)mask;
    build->Add(flag);
  }
  {
    Spot sock = Beside(line, finish + 160.0, away * (wallAway + 6.0));
    WindModelObject* windsock = new WindModelObject(M(sock.x), M(sock.y));
    windsock->templateIndex = build->art.templates[TM_WINDSOCK];
    windsock->height = (float)sock.z;
    windsock->configMask = (int16_t)mask;
    build->Add(windsock);
  }

  // Corners of every configuration with its own road: marker cones on the
  // outside before them, tyre walls at the outside wall after them.
  for (const BuiltConfig& config : build->configs) {
    if (!config.spec->ownRoad) continue;
    for (int i = 0; i < config.line.CornerCount(); ++i) {
      double start = config.line.CornerStart(i), end = config.line.CornerEnd(i);
      double k = config.line.At((start + end) / 2).curvature;
      if (std::fabs(k) < 1.0 / 250.0) continue;
      double outside = k > 0 ? 1.0 : -1.0;
      for (double before : {100.0, 50.0}) {
        double s = start - before;
        CrossSection x = build->Section(config, s);
        double edge = outside > 0 ? x.offset[SP_KERB_R] : -x.offset[SP_KERB_L];
        Place(build, TM_CONE, Beside(config.line, s, outside * (edge + 1.5)), 0.0, config.mask);
      }
      for (int t = 0; t < 6; ++t) {
        double s = end + 5.0 + 1.2 * t;
        CrossSection x = build->Section(config, s);
        double wall = outside > 0 ? x.offset[SP_WALL_R] : -x.offset[SP_WALL_L];
        Place(build, TM_TYRE, Beside(config.line, s, outside * (wall - 0.6)), 0.0, config.mask);
      }
    }
  }

  // Trees beyond the walls where no configuration's road comes near.
  uint32_t random = (uint32_t)spec.treeSeed;
  for (const BuiltConfig& config : build->configs) {
    if (!config.spec->ownRoad) continue;
    for (double s = 0.0; s < config.line.Length(); s += 45.0) {
      for (double side : {-1.0, 1.0}) {
        double lateral = side * (30.0 + (double)(NextRandom(&random) % 40));
        Spot at = Beside(config.line, s + (double)(NextRandom(&random) % 20), lateral);
        if (build->Clearance(at.x, at.y) < 12.0) continue;
        TreeObject* tree = new TreeObject(M(at.x), M(at.y));
        tree->seed = (int32_t)(NextRandom(&random) & 0xFFFF);
        tree->leafTexture = (int32_t)(NextRandom(&random) % 4);
        tree->baseHeight = (float)(build->groundHeight + (at.z - build->groundHeight) * 0.3);
        tree->trunkLength = 2.0f + (float)(NextRandom(&random) % 20) * 0.1f;
        tree->branchCount = 32;
        tree->configMask = (int16_t)mask;
        build->Add(tree);
      }
    }
  }
}
