// The pit lane beside the start straight: its bands in the road's cross-
// section, its speed-limit zone, the pit boxes and the 24 pit markers.
#include <algorithm>
#include <cmath>

#include "core/detmath.h"
#include "tools/datakit/trackbuilder.h"
#include "tools/datakit/trackcrosssection.h"
#include "world/placedobject.h"
#include "world/speedlimitzone.h"
#include "world/world.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int PIT_PLACES = 24;

using trackunits::M;
using trackunits::Wrap;
double Smooth(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// The pit lane's opening: 0 outside it, 1 where it has its full width.
double Opening(const PitSpec& pit, double s) {
  if (s < pit.start) return Smooth((s - (pit.start - pit.taper)) / pit.taper);
  if (s > pit.end) return Smooth(((pit.end + pit.taper) - s) / pit.taper);
  return 1.0;
}

const BuiltConfig* PitConfig(const TrackBuild& build) {
  for (const BuiltConfig& config : build.configs)
    if (config.spec->usesPit && config.spec->ownRoad) return &config;
  return nullptr;
}

// A point beside the line at s, lateral metres to the right.
void Beside(const Centreline& line, double s, double lateral, double* x, double* y, double* z, double* heading) {
  CentreSample c = line.At(s);
  *x = c.x + DetSin(c.angle) * lateral;
  *y = c.y - DetCos(c.angle) * lateral;
  *z = c.z + c.slope * lateral;
  *heading = Wrap(c.angle - PI / 2);
}

}  // namespace

void PitBands(const TrackSpec& spec, double s, SideBands* bands) {
  const PitSpec& pit = spec.pit;
  double f = Opening(pit, s);
  if (f <= 0.0) return;
  double boxes = Smooth(std::min(s - pit.start, pit.end - s) / 25.0);
  bands->runoff = bands->runoff * (1.0 - f) + 1.0 * f;
  bands->divider = pit.divider * f;
  bands->pitLane = pit.lane * f;
  bands->apron = pit.apron * boxes;
}

void AddPitLane(TrackBuild* build) {
  const TrackSpec& spec = *build->spec;
  const PitSpec& pit = spec.pit;
  const BuiltConfig* config = PitConfig(*build);
  if (!pit.side || !config) return;
  const Centreline& line = config->line;
  const double sign = pit.side > 0 ? 1.0 : -1.0;
  // Metres from the centre line to the lane's inner edge, at full width.
  const double laneIn = spec.halfWidth + spec.line + 1.0 + pit.divider;
  const double middle = (pit.start + pit.end) / 2;
  double x, y, z, heading;
  if (pit.speedZone) {
    Beside(line, middle, sign * (laneIn + (pit.lane + pit.apron) / 2), &x, &y, &z, &heading);
    SpeedLimitZone* zone = new SpeedLimitZone(M(x), M(y));
    zone->flags = 1;
    zone->speedLimit = 80;
    zone->heading = (float)heading;
    zone->halfWidth = (float)((pit.lane + pit.apron) / 2 + 0.5);
    zone->halfLength = (float)((pit.end - pit.start) / 2 + pit.taper / 2);
    double rx, ry, rz, rh;
    Beside(line, middle, sign * (laneIn + pit.lane / 2), &rx, &ry, &rz, &rh);
    zone->reference = {M(rx), M(ry), M(rz)};
    zone->configMask = (int16_t)build->pitMask;
    build->Add(zone);
  }
  // The boxes stand in a row along the apron, the cars' places in front.
  const double first = pit.start + 12.0;
  const double spacing = std::min(8.0, (pit.end - pit.start - 24.0) / (PIT_PLACES - 1));
  bool reversible = false;
  int reverseMask = 0;
  for (const BuiltConfig& c : build->configs)
    if (c.spec->usesPit && c.spec->reversible) {
      reversible = true;
      reverseMask |= c.mask;
    }
  for (int k = 0; k < PIT_PLACES; ++k) {
    double s = first + spacing * k;
    // The box is the place painted on the apron where the car stops.
    Beside(line, s, sign * (laneIn + pit.lane + 2.0), &x, &y, &z, &heading);
    PlacedObject* box = new PlacedObject(M(x), M(y));
    box->templateIndex = (int16_t)build->art.templates[TM_PIT_BOX];
    box->heading = (float)heading;
    box->height = (float)z;
    box->configMask = (int16_t)build->pitMask;
    build->Add(box);
    for (int direction = 0; direction < (reversible ? 2 : 1); ++direction) {
      PlacedObject* marker = new PlacedObject(M(x), M(y));
      marker->flags = PLACED_MARKER | PLACED_PIT_MARKER | PLACED_OWN_HEADING;
      marker->markerIndex = (uint8_t)(k + 1);
      marker->heading = (float)(direction ? Wrap(heading + PI) : heading);
      marker->height = (float)z;
      marker->directionMask = (uint8_t)(1 << direction);
      marker->configMask = (int16_t)(direction ? reverseMask : build->pitMask);
      build->Add(marker);
    }
  }
}
