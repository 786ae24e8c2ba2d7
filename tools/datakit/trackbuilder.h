// The track builder: turns a compact description of a track (the centre
// line of each configuration as a polygon of rounded corners, the road's
// widths and sides, the pit lane, where the timing lines lie) into a world
// of attachments and strips, timing lines, paths, the start grid, the pit
// lane's markers and zone, trackside cameras, scenery and the ground out to
// the horizon.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "core/fixedmath.h"
#include "tools/datakit/trackart.h"
#include "tools/datakit/trackcentreline.h"

class World;

// The units the track builder's files share.
namespace trackunits {
// Metres as a fixed-point coordinate.
inline Fixed M(double metres) { return RoundToInt(metres * 65536.0); }
// Radians into -pi..pi, as the angle tables take a heading.
inline double Wrap(double a) {
  constexpr double PI = 3.14159265358979323846;
  a = std::fmod(a, 2 * PI);
  if (a > PI) a -= 2 * PI;
  if (a <= -PI) a += 2 * PI;
  return a;
}
}  // namespace trackunits

// The pit lane (or, off circuits, the paddock) beside the start straight.
struct PitSpec {
  int side = 0;               // 1: right of the forward direction, -1: left, 0: none
  double start = 0, end = 0;  // metres along the line: the lane at full width
  double taper = 50.0;        // metres over which it opens and closes
  double divider = 2.0, lane = 7.0, apron = 8.0;  // metres across
  bool speedZone = true;      // an 80 km/h pit lane; else a paddock
};

// One configuration: a closed circuit or an open stage on its own line.
struct ConfigSpec {
  const char* name;
  std::vector<CornerPoint> corners;
  bool closed = true;
  bool timed = true;
  bool reversible = false;
  bool usesPit = true;        // runs along the start straight with the pit lane
  std::vector<double> checkpoints;  // fractions of the length
  double finish = 0.0;        // metres along the line: the finish line
  // Stretches of loose surface (metres along, from-to); the rest is the road's own.
  std::vector<std::pair<double, double>> loose;
  bool looseRoad = false;     // the whole road is loose
  bool ownRoad = true;        // 0: drives on ground another configuration lays
};

struct TrackSpec {
  const char* name;
  std::vector<ConfigSpec> configs;
  double halfWidth = 6.0;
  double transition = 30.0;   // metres of easing into and out of corners
  double cornerKerb = 1.2, line = 0.3;
  double runoff = 6.0, cornerRunoff = 14.0;   // metres beyond the kerbs
  double wallHeight = 1.2;
  double groundReach = 80.0;  // metres from the wall that the ground falls away over
  PitSpec pit;
  bool grandstand = true;
  int treeSeed = 1;
  // A flat apron (the airfield's open area): centre, size and heading, metres and radians.
  bool apron = false;
  double apronX = 0, apronY = 0, apronLength = 0, apronWidth = 0;
};

// Builds the world of the description (replacing what it held).
void BuildTrack(World* world, const TrackSpec& spec);

// The seven tracks of the product, by their index in the track table.
TrackSpec DefaultTrackSpec(int index);

// ---- the builder's working state, shared by its parts
class TrackObject;
struct CrossSection;
struct SideBands;

struct BuiltConfig {
  const ConfigSpec* spec = nullptr;
  Centreline line;
  int mask = 0;                 // the configuration's bit in object masks
  double finish = 0.0;          // metres along the line of the finish line
  std::vector<double> stations; // metres along the line of each cross-section
  std::vector<int> cameraOfStretch;  // by 25 m stretch: the camera object
  // By metre along, how much of each side (left, right) lies on the outside
  // of a bend, 0..1, eased over 50 m: the run-off widens with it.
  std::vector<double> outside[2];
  double Outside(int side, double s) const;
};

struct TrackBuild {
  World* world = nullptr;
  const TrackSpec* spec = nullptr;
  TrackArt art{};
  std::vector<BuiltConfig> configs;
  std::vector<TrackObject*> objects;
  int allMask = 0, pitMask = 0;
  double groundHeight = 0.0;

  int Add(TrackObject* object);
  // The section of a configuration's road at s.
  CrossSection Section(const BuiltConfig& config, double s) const;
  // Metres from (x, y) to the nearest point of any configuration's line
  // that lays its own road, less that line's wall distance there (< 0: inside a wall).
  double Clearance(double x, double y) const;
};

// The pit lane's bands on its side at s (zero widths elsewhere).
void PitBands(const TrackSpec& spec, double s, SideBands* bands);
// The pit lane's speed-limit zone, boxes and markers.
void AddPitLane(TrackBuild* build);
// The start grids: behind the finish line of each direction.
void AddStartGrids(TrackBuild* build);
// Trackside cameras and the camera-area map; fills cameraOfStretch.
void AddTrackCameras(TrackBuild* build);
// Grandstand, crowd, trees, flags on their poles, windsock, tyre walls and
// marker cones.
void AddScenery(TrackBuild* build);
// Advertising boards on the walls of the start straight and the bends,
// chevron boards at the tight bends.
void AddSigns(TrackBuild* build);
// The pit wall's concrete blocks and the row that closes a stage's end.
void AddBarriers(TrackBuild* build);
// A path node's echo table: the walls beside the road at s, as the race's
// echo lines hear them from eight places across it (its limits set).
struct PathNode;
void SetEchoTable(PathNode* node, const CrossSection& x);
// The flat apron with its walls, in the configurations of the mask.
void AddApron(TrackBuild* build, int mask);

// Texels across a path's light maps, between its outer limits.
constexpr int LIGHT_MAP_ACROSS = 16;
// The path's light maps, one per light scheme of the build's world: one row
// per node (places: the nodes' metres along the line), LIGHT_MAP_ACROSS
// texels across, the sun light each texel has of the scheme under the
// shadows of the walls and of what stands beside and over the road.
struct TrackPath;
void BakePathLightMaps(const TrackBuild& build, const BuiltConfig& config, const std::vector<double>& places,
                       TrackPath* path);

// The layouts of the product into <dataFolder>/layout.
int WriteDefaultLayouts(const std::string& dataFolder, std::string* error);
