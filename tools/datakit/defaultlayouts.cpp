// The layouts that come with the tracks: an autocross course of cones,
// tyres and timing markers on the airfield's open area, and a lane of cones
// along Ashgrove's start straight.
#include <cmath>
#include <string>
#include <vector>

#include "core/detmath.h"
#include "tools/datakit/layoutwriter.h"
#include "tools/datakit/trackbuilder.h"
#include "world/layout.h"
#include "world/world.h"

namespace {

constexpr double PI = 3.14159265358979323846;

struct LayoutMaker {
  const Centreline* line;
  std::vector<LayoutObjectRecord> records;

  // A record beside the line at s, lateral metres to the right.
  void Add(double s, double lateral, int flags, int templateIndex) {
    CentreSample c = line->At(s);
    double x = c.x + DetSin(c.angle) * lateral, y = c.y - DetCos(c.angle) * lateral;
    double z = c.z + c.slope * lateral;
    LayoutObjectRecord r;
    r.x = (int16_t)std::lround(x * 16.0);
    r.y = (int16_t)std::lround(y * 16.0);
    r.z = (int8_t)(RoundToInt(z * 65536.0) >> 14);
    r.flags = (uint8_t)flags;
    r.templateIndex = (uint8_t)templateIndex;
    double heading = std::fmod(c.angle - PI / 2 + 3 * PI, 2 * PI) - PI;
    r.heading = LayoutHeadingByte((float)heading);
    records.push_back(r);
  }
};

// Marker flags: a line of the half width (metres) and index (0 finish, 1-3
// checkpoints), or the start position.
int LineFlags(int halfWidth, int index) { return 0x80 | (halfWidth << 2 & 0x3C) | (index & 3); }
constexpr int START_FLAGS = 0x80;

}  // namespace

int WriteDefaultLayouts(const std::string& dataFolder, std::string* error) {
  World scratch;
  TrackArt art;
  AddTrackArt(&scratch, &art);
  const int cone = art.templates[TM_CONE], tyre = art.templates[TM_TYRE];

  // Tarnfield's open area: start, finish line, two checkpoints, cones
  // either side of the course and tyres on the inside of its corners.
  {
    TrackSpec spec = DefaultTrackSpec(3);
    Centreline line;
    line.Build(spec.configs[0].corners, spec.configs[0].closed, spec.transition);
    LayoutMaker m{&line, {}};
    const double length = line.Length();
    m.Add(30.0, 0.0, START_FLAGS, 0);
    m.Add(80.0, 0.0, LineFlags(8, 0), 0);
    m.Add(length * 0.35, 0.0, LineFlags(8, 1), 0);
    m.Add(length * 0.7, 0.0, LineFlags(8, 2), 0);
    for (double s = 0.0; s < length - 10.0; s += 20.0) {
      m.Add(s, -7.0, 0, cone);
      m.Add(s, 7.0, 0, cone);
    }
    for (int i = 0; i < line.CornerCount(); ++i) {
      double apex = (line.CornerStart(i) + line.CornerEnd(i)) / 2;
      double inside = line.At(apex).curvature > 0 ? -1.0 : 1.0;
      for (int k = -1; k <= 1; ++k) m.Add(apex + 1.5 * k, inside * 8.5, 0, tyre);
    }
    if (!WriteLayoutFile(dataFolder + "/layout/TA1_autocross.lyt", m.records, 0)) {
      *error = "cannot write the layout TA1_autocross";
      return 0;
    }
  }
  // Ashgrove GP: a lane of cones along the start straight.
  {
    TrackSpec spec = DefaultTrackSpec(0);
    Centreline line;
    line.Build(spec.configs[0].corners, spec.configs[0].closed, spec.transition);
    LayoutMaker m{&line, {}};
    for (double s = 360.0; s <= 560.0; s += 10.0) {
      m.Add(s, -4.0, 0, cone);
      m.Add(s, 4.0, 0, cone);
    }
    if (!WriteLayoutFile(dataFolder + "/layout/AS1_cones.lyt", m.records, 0)) {
      *error = "cannot write the layout AS1_cones";
      return 0;
    }
  }
  return 1;
}
