// The baked light of a path: for each light scheme one light grid along the
// path, LIGHT_MAP_ACROSS texels across between the outer limits and one row
// per node. A texel holds the scheme's sun light there, halved as the
// program keeps it (its light map doubles it back), less what the walls, the
// start-light gantry, the grandstand, the barriers and the tree crowns keep
// off it; beside it the sun's direction, how much of the sun is hidden
// (0..1 as 0..25.5) and the sky light. The bake is a handful of rays a texel
// against the few objects whose shadow can reach it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/detmath.h"
#include "graphics/containers.h"
#include "tools/datakit/trackbuilder.h"
#include "tools/datakit/trackcrosssection.h"
#include "tools/datakit/trackpictures.h"
#include "world/path.h"
#include "world/placedobject.h"
#include "world/trees.h"
#include "world/world.h"

namespace {

constexpr double CELL = 16.0;        // metres: the side of a square of the occluder grid
constexpr double LONGEST = 150.0;    // metres: no shadow is taken further than this

double Metres(Fixed f) { return (double)f / 65536.0; }

// Something that keeps the sun off: a box turned by a heading about its
// foot, or a ball (a tree's crown).
struct Occluder {
  bool ball = false;
  double x = 0, y = 0, z = 0;        // the box's foot or the ball's centre
  double ch = 1, sh = 0;             // the box's heading
  double lo[3] = {}, hi[3] = {};     // the box in its own axes
  double radius = 0;
  double opacity = 1.0;
  double reach = 0, top = 0;         // metres across the plan from (x, y); highest z
};

bool RayHitsBox(const Occluder& o, const double* p, const double* d) {
  const double rx = p[0] - o.x, ry = p[1] - o.y;
  const double from[3] = {o.ch * rx + o.sh * ry, -o.sh * rx + o.ch * ry, p[2] - o.z};
  const double dir[3] = {o.ch * d[0] + o.sh * d[1], -o.sh * d[0] + o.ch * d[1], d[2]};
  double near = 0.0, far = 1e30;
  for (int a = 0; a < 3; ++a) {
    if (std::fabs(dir[a]) < 1e-12) {
      if (from[a] < o.lo[a] || from[a] > o.hi[a]) return false;
      continue;
    }
    double t0 = (o.lo[a] - from[a]) / dir[a], t1 = (o.hi[a] - from[a]) / dir[a];
    if (t0 > t1) std::swap(t0, t1);
    near = std::max(near, t0);
    far = std::min(far, t1);
    if (near > far) return false;
  }
  return true;
}

bool RayHitsBall(const Occluder& o, const double* p, const double* d) {
  const double v[3] = {o.x - p[0], o.y - p[1], o.z - p[2]};
  const double along = v[0] * d[0] + v[1] * d[1] + v[2] * d[2];
  if (along <= 0.0) return false;
  const double square = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - along * along;
  return square < o.radius * o.radius;
}

Occluder Box(const PlacedObject& p, double x0, double x1, double y0, double y1, double z0, double z1) {
  Occluder o;
  o.x = Metres(p.x);
  o.y = Metres(p.y);
  o.z = p.height;
  o.ch = DetCos(p.heading);
  o.sh = DetSin(p.heading);
  o.lo[0] = x0, o.hi[0] = x1, o.lo[1] = y0, o.hi[1] = y1, o.lo[2] = z0, o.hi[2] = z1;
  o.reach = std::sqrt(std::max(x0 * x0, x1 * x1) + std::max(y0 * y0, y1 * y1));
  o.top = o.z + z1;
  return o;
}

// What of the build can shade a road: the boxes of the models that stand
// beside or over it and the crowns of the trees.
std::vector<Occluder> Occluders(const TrackBuild& build, int mask) {
  std::vector<Occluder> list;
  const int* t = build.art.templates;
  const World& world = *build.world;
  for (int i = 0; i < world.objectCount; ++i) {
    const TrackObject* object = world.objects[i];
    if (!object || !(object->configMask & mask)) continue;
    if (const PlacedObject* p = dynamic_cast<const PlacedObject*>(object)) {
      if (p->templateIndex < 0) continue;
      if (p->templateIndex == t[TM_GANTRY]) {
        list.push_back(Box(*p, -8.8, 8.8, -0.2, 0.2, 5.0, 5.5));   // the beam and its panel
        list.back().lo[2] = 4.2;
        list.push_back(Box(*p, -8.8, -8.5, -0.15, 0.15, 0.0, 5.5));
        list.push_back(Box(*p, 8.5, 8.8, -0.15, 0.15, 0.0, 5.5));
      } else if (p->templateIndex == t[TM_GRANDSTAND]) {
        list.push_back(Box(*p, -12.3, 12.3, -1.2, 5.3, 0.0, 6.25));
      } else if (p->templateIndex == t[TM_BARRIER]) {
        list.push_back(Box(*p, -1.0, 1.0, -0.3, 0.3, 0.0, 0.8));
      }
    } else if (const TreeObject* tree = dynamic_cast<const TreeObject*>(object)) {
      // The crown about the top of the trunk; the leaves let a little through.
      Occluder o;
      o.ball = true;
      o.radius = 3.5;
      o.x = Metres(tree->x);
      o.y = Metres(tree->y);
      o.z = tree->baseHeight + tree->trunkLength + 2.5;
      o.opacity = 0.8;
      o.reach = o.radius;
      o.top = o.z + o.radius;
      list.push_back(o);
    }
  }
  return list;
}

int64_t CellKey(int64_t cx, int64_t cy) { return (cx << 32) ^ (cy & 0xFFFFFFFF); }

uint8_t Byte(double v) { return (uint8_t)std::clamp((int)std::lround(v), 0, 255); }

}  // namespace

void BakePathLightMaps(const TrackBuild& build, const BuiltConfig& config, const std::vector<double>& places,
                       TrackPath* path) {
  const World& world = *build.world;
  const int schemes = world.lightSchemeCount;
  path->lightMapCount = schemes;
  path->lightMaps = new GridTable[schemes > 0 ? schemes : 1];
  const int rows = path->nodeCount, across = LIGHT_MAP_ACROSS;
  if (rows <= 0 || schemes <= 0) return;
  const std::vector<Occluder> occluders = Occluders(build, config.mask);
  std::vector<CrossSection> sections;
  std::vector<double> slopes;
  sections.reserve(rows);
  for (int i = 0; i < rows; ++i) {
    sections.push_back(build.Section(config, places[i]));
    slopes.push_back(config.line.At(places[i]).slope);
  }
  for (int m = 0; m < schemes; ++m) {
    const LightScheme& s = world.lightSchemes[m];
    // The light as the program makes it of the scheme (see its light scheme
    // code): the sun and sky colours by their intensities. The sky colour
    // the race lights with is the sky picture's average, which replaces the
    // scheme's stand-in once the picture loads.
    const int32_t sunScale = RoundToInt((double)s.sunIntensity * 65536.0);
    const int32_t skyScale = RoundToInt((double)s.ambientIntensity * 65536.0);
    const uint8_t sunColour[3] = {s.colours[2].r, s.colours[2].g, s.colours[2].b};
    uint8_t skyColour[4] = {s.colours[0].r, s.colours[0].g, s.colours[0].b, 0};
    TrackSkyAverage(s.sky, skyColour);
    double sun[3], sky[3];
    for (int c = 0; c < 3; ++c) {
      sun[c] = (double)(((int64_t)sunColour[c] * sunScale) >> 16) / 2.0;
      sky[c] = std::min(255.0, (double)(((int64_t)skyColour[c] * skyScale) >> 16) * 255.0 / 200.0 / 2.0);
    }
    const double ce = DetCos(s.sunElevation), se = DetSin(s.sunElevation);
    const double toSun[3] = {-(ce * DetSin(s.sunHeading)), ce * DetCos(s.sunHeading), se};
    // The plan offset of a shadow per metre of height; a sun at or below the
    // horizon lights nothing.
    const bool up = toSun[2] > 0.01;
    const double perMetre[2] = {up ? -toSun[0] / toSun[2] : 0.0, up ? -toSun[1] / toSun[2] : 0.0};
    std::unordered_map<int64_t, std::vector<int>> cells;
    if (up) {
      for (size_t k = 0; k < occluders.size(); ++k) {
        const Occluder& o = occluders[k];
        double fall = std::max(0.0, o.top - build.groundHeight);
        const double length = std::sqrt(perMetre[0] * perMetre[0] + perMetre[1] * perMetre[1]) * fall;
        if (length > LONGEST) fall *= LONGEST / length;
        const double ex = o.x + perMetre[0] * fall, ey = o.y + perMetre[1] * fall;
        const int64_t x0 = (int64_t)std::floor((std::min(o.x, ex) - o.reach) / CELL);
        const int64_t x1 = (int64_t)std::floor((std::max(o.x, ex) + o.reach) / CELL);
        const int64_t y0 = (int64_t)std::floor((std::min(o.y, ey) - o.reach) / CELL);
        const int64_t y1 = (int64_t)std::floor((std::max(o.y, ey) + o.reach) / CELL);
        for (int64_t cx = x0; cx <= x1; ++cx)
          for (int64_t cy = y0; cy <= y1; ++cy) cells[CellKey(cx, cy)].push_back((int)k);
      }
    }
    GridTable& map = path->lightMaps[m];
    map.width = across;
    map.height = rows;
    map.values = new uint32_t[(size_t)across * rows];
    map.cells = new uint8_t[(size_t)across * rows][8];
    for (int i = 0; i < rows; ++i) {
      const PathNode& n = path->nodes[i];
      const CrossSection& x = sections[i];
      const double nx = Metres(n.position.x), ny = Metres(n.position.y);
      const double nz = Metres(n.position.z);
      const double dx = n.direction[0], dy = n.direction[1];
      const double flat = std::sqrt(dx * dx + dy * dy);
      const double ax = flat > 0 ? dy / flat : 0.0, ay = flat > 0 ? -dx / flat : 0.0;   // across, to the right
      const double fx = flat > 0 ? dx / flat : 1.0, fy = flat > 0 ? dy / flat : 0.0;
      const double sunAcross = toSun[0] * ax + toSun[1] * ay;
      const double width = n.rightLimit - n.leftLimit;
      for (int j = 0; j < across; ++j) {
        // Four rays a texel, a quarter of a texel across and 0.75 m along
        // from its middle, so that thin things (the gantry's beam) still
        // leave part of a shadow.
        double lit = 0.0;
        for (int k = 0; k < 4; ++k) {
          const double lateral = n.leftLimit + width * (j + 0.25 + 0.5 * (k & 1)) / across;
          const double along = (k & 2) ? 0.75 : -0.75;
          const double z = nz + lateral * slopes[i] + 0.05;
          if (!up) continue;
          double light = 1.0;
          // The walls of the road's own section, taken as long as the road.
          for (int side = 0; side < 2 && light > 0.0; ++side) {
            const double face = x.offset[side ? SP_WALL_R : SP_WALL_L];
            const double top = x.height[side ? SP_WALL_TOP_R : SP_WALL_TOP_L];
            if ((face - lateral) * sunAcross <= 0.0 || sunAcross == 0.0) continue;
            if (z + (face - lateral) / sunAcross * toSun[2] < top) light = 0.0;
          }
          const double p[3] = {nx + ax * lateral + fx * along, ny + ay * lateral + fy * along, z};
          auto found = cells.find(CellKey((int64_t)std::floor(p[0] / CELL), (int64_t)std::floor(p[1] / CELL)));
          if (found != cells.end())
            for (int index : found->second) {
              if (light <= 0.0) break;
              const Occluder& o = occluders[index];
              if (o.top <= z) continue;
              if (o.ball ? RayHitsBall(o, p, toSun) : RayHitsBox(o, p, toSun)) light *= 1.0 - o.opacity;
            }
          lit += light / 4.0;
        }
        const size_t cell = (size_t)i * across + j;
        const uint8_t r = Byte(sun[0] * lit), g = Byte(sun[1] * lit), b = Byte(sun[2] * lit);
        // Bytes in file order: red, green, blue, unused.
        map.values[cell] = (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16);
        uint8_t* e = map.cells[cell];
        for (int c = 0; c < 3; ++c) e[c] = Byte(127.0 + 127.0 * toSun[c]);
        e[3] = Byte((1.0 - lit) * 25.5);
        for (int c = 0; c < 3; ++c) e[4 + c] = Byte(sky[c]);
        e[7] = 0;
      }
    }
  }
}
