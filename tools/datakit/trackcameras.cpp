// Trackside cameras: one about every 150 m beside each configuration's
// road, and the camera-area map that hands each stretch to its camera.
#include <algorithm>
#include <cmath>

#include "core/detmath.h"
#include "tools/datakit/trackbuilder.h"
#include "tools/datakit/trackcrosssection.h"
#include "world/trackcamera.h"
#include "world/world.h"

namespace {

// The spacing aimed for: each line takes the nearest whole number of cameras, at least one, and
// spreads them evenly. A 1000 m line gets 7, about 143 m apart.
constexpr double CAMERA_SPACING = 150.0;
constexpr double STRETCH = 25.0;   // metres a camera-of-stretch entry covers

using trackunits::M;

struct Corner2 {
  double x, y;
};

// True when p lies within or on the edge of a triangle whose corners run counter-clockwise; given
// clockwise, an inner point fails. For (0,0), (10,0), (0,10) and p (2,2) the three sides are -20,
// -20 and -60.
bool Inside(const Corner2& p, const Corner2& a, const Corner2& b, const Corner2& c) {
  auto side = [](const Corner2& p, const Corner2& a, const Corner2& b) {
    return (p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x);
  };
  return side(p, c, a) <= 0 && side(p, a, b) <= 0 && side(p, b, c) <= 0;
}

}  // namespace

// Places each configuration's cameras first, since both the stretch table and the area map look
// them up by distance. Configurations are taken in order, so where roads overlap the earlier one's
// triangles keep the ground. The corner points are shared across all configurations, because
// triangles refer to them by index.
void AddTrackCameras(TrackBuild* build) {
  World* world = build->world;
  world->cameraPointCount = 0;
  world->cameraTriangleCount = 0;
  std::vector<Corner2> points;
  for (BuiltConfig& config : build->configs) {
    const Centreline& line = config.line;
    const double length = line.Length();
    // Cameras, evenly spaced, on the side away from the pit lane.
    const int cameras = std::max(1, (int)std::lround(length / CAMERA_SPACING));
    const double spacing = length / cameras;
    std::vector<int> index(cameras);
    for (int k = 0; k < cameras; ++k) {
      double s = (k + 0.5) * spacing;
      CentreSample c = line.At(s);
      CrossSection x = build->Section(config, s);
      int side = build->spec->pit.side > 0 ? -1 : 1;
      double lateral = side > 0 ? x.offset[SP_WALL_R] + 6.0 : x.offset[SP_WALL_L] - 6.0;
      // On the inside of a bend the camera stays within 0.8 of the radius, or it would pass the
      // bend's centre. With curvature 0.05 (radius 20 m), a camera due 20 m out stands at 16 m.
      if (std::fabs(c.curvature) > 0.0 && (side > 0) == (c.curvature < 0))
        lateral = side * std::min(std::fabs(lateral), 0.8 / std::fabs(c.curvature));
      TrackCamera* camera = new TrackCamera(M(c.x + DetSin(c.angle) * lateral), M(c.y - DetCos(c.angle) * lateral));
      camera->mode = CAMERA_AIMED_ZOOM;
      camera->height = (float)(c.z + build->spec->wallHeight + 5.0);
      camera->farFov = 0.35f;
      camera->farDistance = 160.0f;
      camera->nearFov = 1.0f;
      camera->nearDistance = 20.0f;
      camera->configMask = (int16_t)config.mask;
      index[k] = build->Add(camera);
    }
    auto cameraAt = [&](double s) {
      int k = (int)(s / spacing);
      // The clamp serves distances past the end, which the stretch table below asks for.
      return index[std::clamp(k, 0, cameras - 1)];
    };
    config.cameraOfStretch.clear();
    // Runs one stretch past the end: a 1000 m line gets 41 entries, the last asked for at 1012.5
    // m.
    for (double s = 0.0; s < length + STRETCH; s += STRETCH) config.cameraOfStretch.push_back(cameraAt(s + STRETCH / 2));

    // The area map: quads between cross lines along the road, where no
    // earlier configuration's quad already covers it.
    std::vector<double> marks = {0.0};
    for (double s = 0.0;;) {
      double k = 0.0;
      for (double d = 0.0; d <= 80.0; d += 2.0) k = std::max(k, std::fabs(line.At(s + d).curvature));
      // An arc this long bows about 2 m from its chord, so straight-edged quads follow the bend:
      // radius 100 m gives 40 m steps. The look-ahead spans the longest step.
      double step = std::clamp(k > 0.0 ? 4.0 * std::sqrt(1.0 / k) : 80.0, 15.0, 80.0);
      s += step;
      // Leaves no sliver under 5 m before the closing mark at the full length.
      if (s >= length - 5.0) break;
      marks.push_back(s);
    }
    marks.push_back(line.Closed() ? length : length);
    int lastLeft = -1, lastRight = -1;
    Corner2 previousLeft{}, previousRight{};
    for (size_t m = 0; m < marks.size(); ++m) {
      double s = marks[m];
      CentreSample c = line.At(s);
      CrossSection x = build->Section(config, s);
      double left = -x.offset[SP_WALL_L] + 15.0, right = x.offset[SP_WALL_R] + 15.0;
      // Inside a bend the line must not reach past its centre, nor past the
      // centre of a bend just ahead or behind.
      double bendLeft = 0.0, bendRight = 0.0;
      for (double d = -40.0; d <= 40.0; d += 2.0) {
        double k = line.At(s + d).curvature;
        bendLeft = std::max(bendLeft, k);
        bendRight = std::max(bendRight, -k);
      }
      // Cross lines reaching past the centre would cross each other and fold the quad.
      if (bendLeft > 0.0) left = std::min(left, 0.9 / bendLeft);
      if (bendRight > 0.0) right = std::min(right, 0.9 / bendRight);
      Corner2 l = {c.x - DetSin(c.angle) * left, c.y + DetCos(c.angle) * left};
      Corner2 r = {c.x + DetSin(c.angle) * right, c.y - DetCos(c.angle) * right};
      if (m > 0) {
        // Covered when every point of the road's centre along it is.
        bool covered = true;
        for (double along = marks[m - 1]; along <= s && covered; along += 1.0) {
          CentreSample mid = line.At(along);
          for (double lateral = -2.0; lateral <= 2.0 && covered; lateral += 2.0) {
            Corner2 centre = {mid.x + DetSin(mid.angle) * lateral, mid.y - DetCos(mid.angle) * lateral};
            bool inside = false;
            for (int t = 0; t < world->cameraTriangleCount && !inside; ++t) {
              const CameraAreaTriangle& tri = world->cameraTriangles[t];
              inside = Inside(centre, points[tri.points[0]], points[tri.points[1]], points[tri.points[2]]);
            }
            covered = inside;
          }
        }
        // Four points is the worst case, when a run of quads starts afresh. With a table full, the
        // stretch is passed over like a covered one.
        if (!covered && world->cameraTriangleCount + 2 <= CAMERA_AREA_LIMIT &&
            (int)points.size() + 4 <= CAMERA_AREA_LIMIT) {
          // Neighbouring quads share their cross line's points; after a gap the previous pair must
          // be added anew.
          if (lastLeft < 0) {
            lastLeft = (int)points.size();
            points.push_back(previousLeft);
            lastRight = (int)points.size();
            points.push_back(previousRight);
          }
          int nl = (int)points.size();
          points.push_back(l);
          int nr = (int)points.size();
          points.push_back(r);
          int camera = cameraAt((marks[m - 1] + s) / 2);
          // Both triangles run counter-clockwise, as Inside needs when later stretches are tested
          // against them.
          world->cameraTriangles[world->cameraTriangleCount++] = {{lastRight, nr, nl}, camera, -1000.0f};
          world->cameraTriangles[world->cameraTriangleCount++] = {{lastRight, nl, lastLeft}, camera, -1000.0f};
          lastLeft = nl;
          lastRight = nr;
        } else {
          lastLeft = lastRight = -1;
        }
      }
      // Kept for covered stretches too, so that the next uncovered one can start here.
      previousLeft = l;
      previousRight = r;
    }
  }
  world->cameraPointCount = (int)points.size();
  // Points stay in metres until now because the coverage test works in metres.
  for (size_t i = 0; i < points.size(); ++i) world->cameraPoints[i] = {M(points[i].x), M(points[i].y)};
}
