/*
 * Turns a track specification into a finished world of sections, strips, timing lines, ground and
 * driving paths. BuildTrack first prepares each configuration's centreline, mask and bend tables
 * and the common ground height, because TrackBuild::Section works from them and nearly everything
 * later asks it for the road's shape. New objects gather in one list, and strips name their end
 * sections by the index that Add returned, so entries must keep their places. The paths are filled
 * last, since each lists all objects by index. Positions are worked out in metres and become fixed
 * point through M.
 */
#include "tools/datakit/trackbuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/detmath.h"
#include "graphics/meshbuilder.h"
#include "tools/datakit/trackcrosssection.h"
#include "world/attachment.h"
#include "world/strip.h"
#include "world/world.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TIMING_DEPTH = 2.5;     // metres along the road
constexpr double TIMING_LIFT = 0.005;    // above the road, so that it wins the ground probe
constexpr double NODE_SPACING = 3.0;     // metres
constexpr double LIMIT_INSET = 0.3;      // the outer limits lie this far inside the walls

using trackunits::M;

using trackunits::Wrap;

// The heading of a section whose line runs to the right of travel.
double AcrossHeading(const CentreSample& c) { return Wrap(c.angle - PI / 2); }

// Offsets count positive to the right of travel, because the section's heading is a quarter turn
// right of the road's. Heights are used as given and c.z is not added, so callers pass finished
// heights. The count must fit in a byte.
AttachmentObject* MakeSectionObject(const CentreSample& c, const double* offsets, const double* heights,
                                    int count) {
  AttachmentObject* a = new AttachmentObject(M(c.x), M(c.y));
  a->heading = (float)AcrossHeading(c);
  a->pointCount = (uint8_t)count;
  a->points = new AttachmentPoint[count]();
  for (int i = 0; i < count; ++i) {
    a->points[i].offset = M(offsets[i]);
    a->points[i].height = M(heights[i]);
  }
  return a;
}

// The left and right members are curve numbers within the strip, not point numbers of the section.
// A solid of 0 is used for ground that is seen but not probed.
struct Surface {
  int left, right, texture, solid;
};

// A strip from section a to section b joining point first + k of both for
// each of its curves (b is seen turned about, its points paired in order).
StripObject* MakeStrip(int a, int b, int pointCount, int first, int curves, const std::vector<Surface>& surfaces,
                       uint32_t flags, float segmentLength) {
  StripObject* s = new StripObject;
  s->flags = flags;
  s->sides[0] = 1;
  s->sides[1] = 0;
  s->endIndices[0] = a;
  s->endIndices[1] = b;
  s->segmentLength = segmentLength;
  s->textureRepeat = 10.0f;
  s->levelDistance = 400.0f;
  s->curveCount = curves;
  s->curves = new StripCurve[curves]();
  for (int c = 0; c < curves; ++c) {
    s->curves[c].points[0] = first + c;
    // The far section is read from its other end, so point p there becomes pointCount - 1 - p.
    // With two points, curve 0 joins point 0 to point 1. Without the reversal the strip would
    // cross over itself.
    s->curves[c].points[1] = pointCount - 1 - (first + c);
    s->curves[c].kind = CURVE_ATTACHED;
  }
  s->surfaceCount = (int32_t)surfaces.size();
  s->surfaces = new StripSurface[surfaces.size()]();
  for (size_t i = 0; i < surfaces.size(); ++i)
    s->surfaces[i] = {surfaces[i].left, surfaces[i].right, (int16_t)surfaces[i].texture, (int16_t)surfaces[i].solid,
                      {LANE_TWO_TRIANGLES, 0}};
  return s;
}

// The largest curvature within the next few metres.
double CurvatureAhead(const Centreline& line, double s, double reach) {
  double k = 0.0;
  // Samples every metre, both ends included, and ignores the direction of the bend: a reach of 8
  // looks at nine places.
  for (double d = 0.0; d <= reach; d += 1.0) k = std::max(k, std::fabs(line.At(s + d).curvature));
  return k;
}

// A stretch includes its start but not its end, so two that meet share no point. A configuration
// that is loose throughout needs no stretches.
bool InLoose(const ConfigSpec& config, double s) {
  if (config.looseRoad) return true;
  for (const auto& stretch : config.loose)
    if (s >= stretch.first && s < stretch.second) return true;
  return false;
}

// Metres along the line of each cross-section: closer where it bends,
// one at each edge of every timing line, and 2 m apart where the walls
// move in or out (so that the straight strips between keep them in place).
std::vector<double> PlaceStations(const TrackBuild& build, const BuiltConfig& config,
                                  const std::vector<double>& forced) {
  const Centreline& line = config.line;
  std::vector<double> stations = {0.0};
  const double length = line.Length();
  double s = 0.0;
  // Tells whether either wall shifts sideways by more than limit metres between two places on the
  // line.
  auto moves = [&](double from, double to, double limit) {
    CrossSection a = build.Section(config, from), b = build.Section(config, to);
    return std::fabs(a.offset[SP_WALL_R] - b.offset[SP_WALL_R]) > limit ||
           std::fabs(a.offset[SP_WALL_L] - b.offset[SP_WALL_L]) > limit;
  };
  for (;;) {
    double k = CurvatureAhead(line, s, 8.0);
    // A step of 0.4 times the root of the radius keeps a straight strip within about 2 cm of the
    // curve, since the gap is the step squared over eight radii. A 100 m radius gives 4 m steps;
    // the limits of 2 m and 8 m are reached at radii of 25 m and 400 m.
    double step = k > 0.0 ? 0.4 * std::sqrt(1.0 / k) : 8.0;
    step = std::clamp(step, 2.0, 8.0);
    if (moves(s, s + 4.0, 0.1) || moves(s, s + 8.0, 0.2)) step = 2.0;
    double next = s + step;
    // A forced place inside the step shortens it, and the nearest one wins whatever their order.
    // Places within 0.25 m of the last station are passed over, which also keeps a station just
    // set from being chosen again.
    for (double f : forced)
      if (f > s + 0.25 && f < next) next = f;
    // Stops a metre short of the end to avoid a sliver of a strip. A closed line then runs from
    // its last station back to the first, while an open one gets a station exactly at its end.
    if (next > length - 1.0) break;
    stations.push_back(next);
    s = next;
  }
  if (!line.Closed()) stations.push_back(length);
  return stations;
}

// Every configuration's timing lines: the finish, then the checkpoints.
std::vector<double> TimingPlaces(const BuiltConfig& config) {
  std::vector<double> places;
  if (!config.spec->timed) return places;
  places.push_back(config.finish);
  // Checkpoints are given as fractions of the line's length, unlike the finish, which is in
  // metres: 0.5 on a 3000 m line lies at 1500 m.
  for (double f : config.spec->checkpoints) places.push_back(f * config.line.Length());
  return places;
}

}  // namespace

// The table has one entry for each metre. On a closed line the index wraps, below zero too: with
// 1000 entries, -1 becomes 999. On an open line it stays at the nearest end. An empty table counts
// as no bend.
double BuiltConfig::Outside(int side, double s) const {
  const std::vector<double>& table = outside[side];
  if (table.empty()) return 0.0;
  int n = (int)table.size();
  int i = (int)std::floor(s);
  i = line.Closed() ? ((i % n) + n) % n : std::clamp(i, 0, n - 1);
  return table[i];
}

// The list takes the object over, and the returned index is the number it will have in the world.
int TrackBuild::Add(TrackObject* object) {
  objects.push_back(object);
  return (int)objects.size() - 1;
}

// Works out the road's shape at s, with side 0 on the left and 1 on the right. Positive curvature
// bends left, which puts the right side on the outside. It needs the line, the outside tables and
// groundHeight to be ready.
CrossSection TrackBuild::Section(const BuiltConfig& config, double s) const {
  const TrackSpec& t = *spec;
  CentreSample c = config.line.At(s);
  double k = c.curvature;
  // Bends tighter than a 300 m radius get kerbs; elsewhere a painted line takes their place.
  bool kerbs = std::fabs(k) > 1.0 / 300.0;
  SideBands bands[2];
  double wide[2];
  for (int side = 0; side < 2; ++side) {
    bool outside = (side == 1) == (k > 0.0);
    SideBands& b = bands[side];
    wide[side] = config.Outside(side, s);
    b.kerb = kerbs ? t.cornerKerb : t.line;
    // Blends from the straight's run-off to the corner's by the smoothed bend value: 4 m and 12 m
    // at 0.5 give 8 m.
    b.runoff = t.runoff + (t.cornerRunoff - t.runoff) * wide[side];
    if (!outside && std::fabs(k) > 0.0) {
      // Inside a tight bend the section must not reach past the bend's centre.
      double room = 0.85 / std::fabs(k) - t.halfWidth - t.cornerKerb;
      // With a 20 m radius, a 5 m half width and a 1 m kerb, the room is 17 - 5 - 1 = 11 m. The
      // run-off is cut to that if it was wider, but not below half a metre.
      b.runoff = std::clamp(room, 0.5, b.runoff);
    }
    // Kerbs take their width from the run-off, so that the wall stays put
    // where they begin.
    b.runoff = std::max(0.5, b.runoff + t.cornerKerb - b.kerb);
    // The sign of the pit side becomes a band index. The pit bands are applied after the run-off
    // is settled, and just for configurations that use the pit lane.
    int pitSide = t.pit.side > 0 ? 1 : 0;
    if (t.pit.side != 0 && side == pitSide && config.spec->usesPit) PitBands(t, s, &b);
  }
  CrossSection x = MakeCrossSection(c, t.halfWidth, bands[0], bands[1], t.wallHeight, groundHeight, t.groundReach);
  for (int side = 0; side < 2; ++side) {
    x.kerbs[side] = kerbs;
    x.runoff[side] = wide[side] > 0.5 ? TT_GRAVEL : TT_GRASS;
  }
  return x;
}

// Gives the distance from a point to the nearest wall or apron edge, negative inside. With no
// apron and no roads the answer stays at the huge starting value.
double TrackBuild::Clearance(double x, double y) const {
  double best = 1e9;
  if (spec->apron) {
    // The larger overhang decides: 3 m beyond the apron in x and 10 m inside it in y gives 3.
    double dx = std::fabs(x - spec->apronX) - spec->apronLength / 2;
    double dy = std::fabs(y - spec->apronY) - spec->apronWidth / 2;
    best = std::max(dx, dy);
  }
  for (const BuiltConfig& config : configs) {
    if (!config.spec->ownRoad) continue;
    const double length = config.line.Length();
    for (double s = 0.0; s < length; s += 4.0) {
      CentreSample c = config.line.At(s);
      double d = std::sqrt((c.x - x) * (c.x - x) + (c.y - y) * (c.y - y));
      // Skips the costly section where it cannot improve the result, which holds as long as no
      // wall stands more than 40 m from the centre line.
      if (d - 40.0 > best) continue;
      CrossSection section = Section(config, s);
      // Takes the wider side for both, so on the narrower side the answer errs towards too little
      // room.
      double wall = std::max(-section.offset[SP_WALL_L], section.offset[SP_WALL_R]);
      best = std::min(best, d - wall);
    }
  }
  return best;
}

namespace {

void AddRoad(TrackBuild* build, BuiltConfig* config) {
  const TrackArt& art = build->art;
  const ConfigSpec& spec = *config->spec;
  const std::vector<double>& stations = config->stations;
  std::vector<int> sections;
  for (double s : stations) {
    CrossSection x = build->Section(*config, s);
    AttachmentObject* a = MakeSectionObject(config->line.At(s), x.offset, x.height, SP_COUNT);
    a->configMask = (int16_t)config->mask;
    sections.push_back(build->Add(a));
  }
  const int count = (int)stations.size();
  // A closed line has as many strips as sections, the last leading back to section 0; an open one
  // has one fewer.
  const int strips = config->line.Closed() ? count : count - 1;
  for (int i = 0; i < strips; ++i) {
    const int a = sections[i], b = sections[(i + 1) % count];
    // The closing strip is measured to the line's length rather than to station 0: from 995 m on a
    // 1000 m line its middle is 997.5 m.
    double mid = i + 1 < count ? (stations[i] + stations[i + 1]) / 2 : (stations[i] + config->line.Length()) / 2;
    // Textures are picked at the strip's middle, so each strip keeps one set for its whole length
    // and changes fall on a station.
    CrossSection x = build->Section(*config, mid);
    int road = InLoose(spec, mid) ? art.textures[TT_DIRT] : art.textures[TT_TARMAC];
    // Section sets both kerb flags alike, so the left one serves for both sides.
    int kerb = x.kerbs[0] ? art.textures[TT_KERB] : art.textures[TT_LINE];
    // Curves are the points from the back of the left wall to the back of the right.
    auto c = [](int point) { return point - SP_WALL_BACK_L; };
    std::vector<Surface> surfaces = {
        {c(SP_EDGE_L), c(SP_EDGE_R), road, 1},
        {c(SP_KERB_L), c(SP_EDGE_L), kerb, 1},
        {c(SP_EDGE_R), c(SP_KERB_R), kerb, 1},
        {c(SP_RUNOFF_L), c(SP_KERB_L), art.textures[x.runoff[0]], 1},
        {c(SP_KERB_R), c(SP_RUNOFF_R), art.textures[x.runoff[1]], 1},
        {c(SP_DIVIDER_L), c(SP_RUNOFF_L), art.textures[TT_CONCRETE], 1},
        {c(SP_RUNOFF_R), c(SP_DIVIDER_R), art.textures[TT_CONCRETE], 1},
        {c(SP_PIT_L), c(SP_DIVIDER_L), art.textures[TT_PIT_TARMAC], 1},
        {c(SP_DIVIDER_R), c(SP_PIT_R), art.textures[TT_PIT_TARMAC], 1},
        {c(SP_WALL_L), c(SP_PIT_L), art.textures[TT_PIT_TARMAC], 1},
        {c(SP_PIT_R), c(SP_WALL_R), art.textures[TT_PIT_TARMAC], 1},
        {c(SP_WALL_TOP_L), c(SP_WALL_L), art.textures[TT_WALL], 1},
        {c(SP_WALL_R), c(SP_WALL_TOP_R), art.textures[TT_WALL], 1},
        {c(SP_WALL_BACK_L), c(SP_WALL_TOP_L), art.textures[TT_WALL], 1},
        {c(SP_WALL_TOP_R), c(SP_WALL_BACK_R), art.textures[TT_WALL], 1},
    };
    StripObject* strip = MakeStrip(a, b, SP_COUNT, SP_WALL_BACK_L, SP_WALL_BACK_R - SP_WALL_BACK_L + 1, surfaces,
                                   STRIP_SURFACE, 10.0f);
    strip->configMask = (int16_t)config->mask;
    build->Add(strip);
    // The ground beyond the walls: seen, never probed.
    std::vector<Surface> ground = {{0, 1, art.textures[TT_GROUND], 0}, {2, 3, art.textures[TT_GROUND], 0}};
    // MakeStrip can only join consecutive points, and the ground needs four separate ones. It is
    // asked for no curves, and its empty array is freed and replaced by the four set here.
    StripObject* outer = MakeStrip(a, b, SP_COUNT, 0, 0, ground, 0, 10.0f);
    delete[] outer->curves;
    outer->curveCount = 4;
    outer->curves = new StripCurve[4]();
    const int points[4] = {SP_FAR_L, SP_WALL_BACK_L, SP_WALL_BACK_R, SP_FAR_R};
    for (int k = 0; k < 4; ++k) {
      outer->curves[k].points[0] = points[k];
      outer->curves[k].points[1] = SP_COUNT - 1 - points[k];
      outer->curves[k].kind = CURVE_ATTACHED;
    }
    outer->configMask = (int16_t)config->mask;
    build->Add(outer);
  }
}

// A timing line 2.5 m deep across the road at s, 5 mm above it.
void AddTimingLine(TrackBuild* build, const BuiltConfig& config, double s, int number, int configMask) {
  int ends[2];
  for (int e = 0; e < 2; ++e) {
    double at = s + e * TIMING_DEPTH;
    CrossSection x = build->Section(config, at);
    double offsets[2] = {x.offset[SP_EDGE_L], x.offset[SP_EDGE_R]};
    double heights[2] = {x.height[SP_EDGE_L] + TIMING_LIFT, x.height[SP_EDGE_R] + TIMING_LIFT};
    AttachmentObject* a = MakeSectionObject(config.line.At(at), offsets, heights, 2);
    a->configMask = (int16_t)configMask;
    ends[e] = build->Add(a);
  }
  // Number 1 is the finish line; checkpoints count from 2.
  const int paint = build->art.textures[number == 1 ? TT_FINISH : TT_LINE];
  StripObject* strip = MakeStrip(ends[0], ends[1], 2, 0, 2, {{0, 1, paint, 1}}, STRIP_SURFACE, 10.0f);
  strip->timingLine = (uint8_t)number;
  strip->timingDirections = config.spec->reversible ? 3 : 1;
  strip->timingConfigs = (uint16_t)configMask;
  strip->configMask = (int16_t)configMask;
  build->Add(strip);
}

// Timing lines: one finish line for the configurations that share it, and
// each configuration's own checkpoints.
void AddTimingLines(TrackBuild* build) {
  // Marks the configurations whose finish line already exists. Two with masks 2 and 8 that use the
  // pit lane and agree on finish and direction get one line with mask 10, and the second then adds
  // just its checkpoints.
  std::vector<int> done(build->configs.size(), 0);
  for (size_t i = 0; i < build->configs.size(); ++i) {
    BuiltConfig& config = build->configs[i];
    if (!config.spec->timed) continue;
    if (!done[i]) {
      int mask = 0;
      for (size_t j = i; j < build->configs.size(); ++j) {
        const BuiltConfig& other = build->configs[j];
        if (!done[j] && other.spec->timed && other.spec->usesPit == config.spec->usesPit &&
            config.spec->usesPit && other.spec->finish == config.spec->finish &&
            other.spec->reversible == config.spec->reversible) {
          mask |= other.mask;
          done[j] = 1;
        }
      }
      // The mask stays empty for a configuration that does not use the pit lane, which therefore
      // gets a finish line of its own.
      if (!mask) {
        mask = config.mask;
        done[i] = 1;
      }
      AddTimingLine(build, config, config.finish, 1, mask);
    }
    for (size_t k = 0; k < config.spec->checkpoints.size(); ++k)
      AddTimingLine(build, config, config.spec->checkpoints[k] * config.line.Length(), (int)k + 2, config.mask);
  }
}

// The path of a configuration: nodes about every 3 m along the road's centre,
// one in the middle of each timing line.
void FillPath(TrackBuild* build, const BuiltConfig& config, TrackPath* path) {
  const Centreline& line = config.line;
  const double length = line.Length();
  std::vector<double> keys;
  // Half the depth of the line is added so that the node falls in its middle: a line at 100 m
  // gives a node at 101.25 m.
  for (double t : TimingPlaces(config)) keys.push_back(t + TIMING_DEPTH / 2);
  // Sorted because the spans below run from each key to the next, and checkpoints may be listed in
  // another order.
  std::sort(keys.begin(), keys.end());
  std::vector<double> places;
  // Without timing lines a closed course still needs one key, which makes a single span all the
  // way round.
  if (keys.empty()) keys.push_back(0.0);
  if (line.Closed()) {
    for (size_t k = 0; k < keys.size(); ++k) {
      double from = keys[k], to = k + 1 < keys.size() ? keys[k + 1] : keys[0] + length;
      // Each span is divided evenly, so its spacing is only near 3 m: 100 m gives 33 steps of 3.03
      // m. The span's end is left out because the next span starts there.
      int steps = std::max(1, (int)std::lround((to - from) / NODE_SPACING));
      for (int j = 0; j < steps; ++j) places.push_back(std::fmod(from + (to - from) * j / steps, length));
    }
    // Node 0 is the finish line's.
  } else {
    std::vector<double> marks = {0.0};
    for (double k : keys)
      if (k > 0.0) marks.push_back(k);
    marks.push_back(length);
    // The ends of an open line are marks like the timing lines. The last mark begins no span, so
    // its node is added after the loop.
    for (size_t k = 0; k + 1 < marks.size(); ++k) {
      double from = marks[k], to = marks[k + 1];
      int steps = std::max(1, (int)std::lround((to - from) / NODE_SPACING));
      for (int j = 0; j < steps; ++j) places.push_back(from + (to - from) * j / steps);
    }
    places.push_back(length);
  }
  path->Free();
  path->flags = (config.line.Closed() ? PATH_CLOSED : 0) | (config.spec->timed ? PATH_TIMING : 0) |
                (config.spec->reversible ? PATH_REVERSIBLE : 0) | PATH_NODE_BLOCKS;
  if (!config.line.Closed() && config.spec->timed) path->flags |= PATH_TIMING;
  path->nodeCount = (int32_t)places.size();
  path->nodes = new PathNode[places.size()];
  for (size_t i = 0; i < places.size(); ++i) {
    double s = places[i];
    CentreSample c = line.At(s);
    // The two samples lie 1 m apart, so their height difference is the slope itself. Dividing by
    // norm makes the direction a unit vector: a slope of 0.75 gives 0.8 along the ground and 0.6
    // upward.
    CentreSample ahead = line.At(s + 0.5), behind = line.At(s - 0.5);
    CrossSection x = build->Section(config, s);
    PathNode& n = path->nodes[i];
    n.position = {M(c.x), M(c.y), M(c.z)};
    double dz = (ahead.z - behind.z) / 1.0;
    double norm = std::sqrt(1.0 + dz * dz);
    n.direction[0] = (float)(DetCos(c.angle) / norm);
    n.direction[1] = (float)(DetSin(c.angle) / norm);
    n.direction[2] = (float)(dz / norm);
    n.leftEdge = (float)x.offset[SP_EDGE_L];
    n.rightEdge = (float)x.offset[SP_EDGE_R];
    // Just inside the walls: the cross-sections lie close enough where the
    // walls move that the straight strips between keep them in place.
    double left = x.offset[SP_WALL_L], right = x.offset[SP_WALL_R];
    n.leftLimit = (float)(left + LIMIT_INSET);
    n.rightLimit = (float)(right - LIMIT_INSET);
    if (!config.spec->ownRoad) {
      // On the apron the course is as wide as its cones make it.
      n.leftLimit = n.leftEdge - 4.0f;
      n.rightLimit = n.rightEdge + 4.0f;
    }
    SetEchoTable(&n, x);
    // Cameras are listed for each 25 m of road, so s = 60 reads entry 2. Beyond the end of the
    // list the node gets -1.
    int stretch = (int)(s / 25.0);
    n.camera = stretch < (int)config.cameraOfStretch.size() ? config.cameraOfStretch[stretch] : -1;
  }
  // Along a straight the nodes step by one whole vector of the fixed-point
  // grid, so that they lie exactly in line: rounding alone would bend the
  // line a hair either way from node to node, and the AI line builder reads
  // every change of bend as a new curve.
  const int count = (int)places.size();
  std::vector<int> straight(count);
  // The exact comparison is meant for stretches whose curvature is precisely zero; the slightest
  // bend keeps its own node positions.
  for (int i = 0; i < count; ++i) straight[i] = line.At(places[i]).curvature == 0.0;
  for (int i = 0; i < count;) {
    if (!straight[i]) {
      ++i;
      continue;
    }
    int j = i;
    while (j + 1 < count && straight[j + 1]) ++j;
    // Two nodes are in line anyway, so a run needs at least three.
    if (j - i >= 2) {
      PathNode* run = path->nodes;
      const FixedVector a = run[i].position, b = run[j].position;
      // The step is rounded once and then multiplied, so all steps are equal. The last node may
      // move by up to half a unit a step, 20 units after 40 steps. Heights are left alone.
      const Fixed dx = RoundToInt((double)(b.x - a.x) / (j - i)), dy = RoundToInt((double)(b.y - a.y) / (j - i));
      for (int k = i + 1; k <= j; ++k) {
        run[k].position.x = a.x + dx * (k - i);
        run[k].position.y = a.y + dy * (k - i);
      }
    }
    i = j + 1;
  }
  // Drawing by state array shows every object.
  for (KeyList& list : path->initial)
    for (size_t i = 0; i < build->objects.size(); ++i) list.Add((uint16_t)i);
  // Runs after the straightening, when the nodes have their final positions.
  BakePathLightMaps(*build, config, places, path);
}

// Wide flat tiles of ground under everything, out to the horizon.
void AddGroundTiles(TrackBuild* build) {
  // The area is taken from the centre lines of all configurations, sampled every 10 m, and widened
  // by the reach on each side.
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const BuiltConfig& config : build->configs) {
    for (double s = 0.0; s < config.line.Length(); s += 10.0) {
      CentreSample c = config.line.At(s);
      minX = std::min(minX, c.x);
      maxX = std::max(maxX, c.x);
      minY = std::min(minY, c.y);
      maxY = std::max(maxY, c.y);
    }
  }
  const double tile = 500.0, reach = 1800.0;
  // The corner is rounded down to a whole tile: with minX at -120, -1920 becomes -2000. The tile
  // counts are rounded up, so the far side is covered as well.
  const double x0 = std::floor((minX - reach) / tile) * tile, y0 = std::floor((minY - reach) / tile) * tile;
  const int columns = (int)std::ceil((maxX + reach - x0) / tile), rows = (int)std::ceil((maxY + reach - y0) / tile);
  // The tiles lie 0.3 m under the roads' own outer ground, so the two never share a plane where
  // they overlap.
  const double z = build->groundHeight - 0.3;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      int ends[2];
      // Each tile has its own two sections, on its low and high y edges, and shares none with its
      // neighbours.
      for (int e = 0; e < 2; ++e) {
        CentreSample c{};
        c.x = x0 + (column + 0.5) * tile;
        c.y = y0 + (row + e) * tile;
        c.angle = PI / 2;   // the section's line runs along +x
        double offsets[2] = {-tile / 2, tile / 2};
        double heights[2] = {z, z};
        AttachmentObject* a = MakeSectionObject(c, offsets, heights, 2);
        a->configMask = (int16_t)build->allMask;
        ends[e] = build->Add(a);
      }
      StripObject* strip = MakeStrip(ends[0], ends[1], 2, 0, 2, {{0, 1, build->art.textures[TT_GROUND], 0}}, 0,
                                     (float)tile);
      strip->configMask = (int16_t)build->allMask;
      strip->levelDistance = 3000.0f;
      strip->flags |= STRIP_SINGLE_LEVEL;
      build->Add(strip);
    }
  }
}

}  // namespace

// Replaces whatever the world held. The first pass over the configurations must finish before any
// road is built, as the ground height depends on the lowest point of all their lines.
void BuildTrack(World* world, const TrackSpec& spec) {
  world->Release();
  TrackBuild build;
  build.world = world;
  build.spec = &spec;
  AddTrackArt(world, &build.art);
  for (int i = 0; i < 12; ++i) world->textureParameters[i] = 1.0f;
  world->domeRadius = 1000.0f;
  world->domeHeight = 500.0f;
  world->decorationDensity = 0.5f;

  // Sized once here; the list must not grow later, while references into it are in use.
  build.configs.resize(spec.configs.size());
  double lowest = 1e9;
  for (size_t i = 0; i < spec.configs.size(); ++i) {
    BuiltConfig& config = build.configs[i];
    config.spec = &spec.configs[i];
    config.line.Build(config.spec->corners, config.spec->closed, spec.transition);
    // Configuration 0 gets bit 1, so the masks run 2, 4, 8 and bit 0 stays free. Objects store
    // them in 16 bits, which limits how many configurations fit.
    config.mask = 1 << (i + 1);
    // A stage finishes short of its end.
    config.finish = config.spec->closed ? config.spec->finish : std::min(config.spec->finish, config.line.Length() - 60.0);
    build.allMask |= config.mask;
    if (config.spec->usesPit) build.pitMask |= config.mask;
    const int metres = (int)std::ceil(config.line.Length());
    std::vector<double> raw[2];
    for (int m = 0; m < metres; ++m) {
      double k = config.line.At(m).curvature;
      // The left side is outside when the curvature is negative, the right side when it is
      // positive. The value is full at a 150 m radius or tighter and 0.5 at 300 m.
      raw[0].push_back(std::clamp(-k * 150.0, 0.0, 1.0));
      raw[1].push_back(std::clamp(k * 150.0, 0.0, 1.0));
    }
    for (int side = 0; side < 2; ++side) {
      config.outside[side].assign(metres, 0.0);
      for (int m = 0; m < metres; ++m) {
        double sum = 0.0;
        // Averages over 51 m centred on each metre, so that the run-off begins to widen before a
        // bend and narrows gradually after it. Without this the walls would jump where the
        // curvature changes.
        for (int d = -25; d <= 25; ++d) {
          int j = m + d;
          j = config.line.Closed() ? ((j % metres) + metres) % metres : std::clamp(j, 0, metres - 1);
          sum += raw[side][j];
        }
        config.outside[side][m] = sum / 51.0;
      }
    }
    for (double s = 0.0; s < config.line.Length(); s += 2.0) lowest = std::min(lowest, config.line.At(s).z);
  }
  build.groundHeight = lowest - 1.0;
  for (BuiltConfig& config : build.configs) {
    std::vector<double> forced;
    // Both edges of each timing line get a station, so that the road's sections lie exactly under
    // the line's own two.
    for (double t : TimingPlaces(config)) {
      forced.push_back(t);
      forced.push_back(t + TIMING_DEPTH);
    }
    config.stations = PlaceStations(build, config, forced);
    // A configuration without a road of its own is driven on the apron added below.
    if (config.spec->ownRoad) AddRoad(&build, &config);
  }
  if (spec.apron) {
    int mask = 0;
    for (const BuiltConfig& config : build.configs)
      if (!config.spec->ownRoad) mask |= config.mask;
    AddApron(&build, mask);
  }
  AddTimingLines(&build);
  AddStartGrids(&build);
  AddPitLane(&build);
  AddTrackCameras(&build);
  AddScenery(&build);
  AddSigns(&build);
  AddBarriers(&build);
  AddGroundTiles(&build);

  // The world takes the objects over at the same indices they had in the build's list, which keeps
  // the strips' end numbers valid. Objects beyond the limit are deleted.
  world->objects = new TrackObject*[WORLD_MAX_OBJECTS]();
  world->objectCount = (int)std::min(build.objects.size(), (size_t)WORLD_MAX_OBJECTS);
  for (int i = 0; i < world->objectCount; ++i) world->objects[i] = build.objects[i];
  for (size_t i = WORLD_MAX_OBJECTS; i < build.objects.size(); ++i) delete build.objects[i];

  world->configCount = (int)spec.configs.size();
  world->configs = new TrackConfig[world->configCount];
  for (int c = 0; c < world->configCount; ++c) {
    // Names are cut to 15 characters and always terminated.
    snprintf(world->configs[c].name, 16, "%s", spec.configs[c].name);
    FillPath(&build, build.configs[c], &world->configs[c].path);
    // The light maps' rows lie on the nodes: reversed end for end they lie
    // on the reversed nodes without a turn.
    world->configs[c].lightMapWidth = LIGHT_MAP_ACROSS;
    world->configs[c].lightMapHeight = 0;
  }
}
