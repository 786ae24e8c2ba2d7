// Every kind of float a world file holds, set on the fixture world
// (BuildFixtureWorld, whose objects stand at known indices), with what the
// loader does with a damaged value there: the floats the program computes
// with refuse the file, the ones it only keeps load as they are.
#pragma once
#include <cmath>
#include <limits>
#include <vector>

#include "world/attachment.h"
#include "world/decoration.h"
#include "world/duplicator.h"
#include "world/lodmeshobject.h"
#include "world/placedobject.h"
#include "world/potobject.h"
#include "world/softbody.h"
#include "world/speedlimitzone.h"
#include "world/startgrid.h"
#include "world/strip.h"
#include "world/trackcamera.h"
#include "world/trees.h"
#include "world/windmodel.h"
#include "world/world.h"

// The damaged values of the table: NaN, both infinities and both signs of a
// value far beyond any track.
inline std::vector<float> DamagedFloats() {
  const float inf = std::numeric_limits<float>::infinity();
  // Each value gets past a different incomplete check. NaN compares false with everything, so a
  // test such as v < low || v > high lets it through. The infinities are not NaN, so a test for
  // NaN alone misses them. 1e30 is finite and needs a real upper bound, and its negative a real
  // lower one.
  return {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f};
}

// What the loader is expected to do with a damaged value in one field. RefusesValue turns a fate
// and a value into the expected result, so a new fate needs a rule there as well.
enum WorldFloatFate {
  FLOAT_REFUSED,        // every damaged value refuses the file
  FLOAT_KEPT,           // the program only keeps it: every value loads
  // Of the five values of DamagedFloats, three refuse the file under this fate (NaN and both
  // infinities), while 1e30 and -1e30 load.
  FLOAT_FINITE_KEPT,    // kept, but the file must hold a number: NaN and the infinities refuse
};

// One row of the float table: a field, its expected fate and the way to damage it. The test builds
// a fresh fixture world for each row and value, so a row changes its one field and need not put
// anything back.
struct WorldFloatCase {
  // Goes into the failure trace together with the value, so it should tell this row from the
  // others.
  const char* name;
  WorldFloatFate fate;
  // A plain function pointer, so a row's lambda cannot capture; the world and the value arrive as
  // arguments. It runs before the world is written, which puts the damage into the file through
  // the ordinary writer.
  void (*set)(World* world, float value);
};

// 1 when the loader refuses the case's value v.
inline bool RefusesValue(const WorldFloatCase& c, float v) {
  // FLOAT_KEPT falls through both conditions and gives false for every value. For
  // FLOAT_FINITE_KEPT the value decides: infinity is refused, 1e30 is finite and loads.
  return c.fate == FLOAT_REFUSED || (c.fate == FLOAT_FINITE_KEPT && !std::isfinite(v));
}

// Gives a fixture object as the class the caller names. The rows below rely on this order: 0 and 1
// attachments, 2 the strip, 3 a placed object, 4 a wind model, 5 a decoration, 6 a speed limit
// zone, 7 a camera, 8 a tree, 9 a decoration row, 10 a soft body, 11 the start grid. Reordering
// the fixture means changing these indices.
template <class T>
T* FixtureObject(World* w, int index) {
  // The cast is unchecked: a wrong index for T would write into an object of another class without
  // any error. A base class is fine for T, as the mesh lighting row does with LodMeshObject on the
  // placed object at index 3.
  return static_cast<T*>(w->objects[index]);
}

// The table behind the test of every float kind. Each row costs five complete write and load
// rounds, one for each damaged value. A float added to the world file needs a row here, with the
// fate that matches how the loader treats it.
inline const std::vector<WorldFloatCase>& WorldFloatCases() {
  // Built on the first call and kept until the program ends, which is why a reference can be
  // returned. The rows also presume what the fixture contains: a pot on template 1, a second light
  // scheme, at least four path nodes in the first configuration and at least two lighting sets on
  // the placed object.
  static const std::vector<WorldFloatCase> cases = {
      // Header rows.
      {"texture parameter", FLOAT_REFUSED, [](World* w, float v) { w->textureParameters[5] = v; }},
      {"path node direction", FLOAT_REFUSED, [](World* w, float v) { w->configs[0].path.nodes[2].direction[1] = v; }},
      {"path node limit", FLOAT_REFUSED, [](World* w, float v) { w->configs[0].path.nodes[1].leftLimit = v; }},
      {"path node edge", FLOAT_REFUSED, [](World* w, float v) { w->configs[0].path.nodes[3].rightEdge = v; }},
      {"sky dome radius", FLOAT_REFUSED, [](World* w, float v) { w->domeRadius = v; }},
      {"sky dome height", FLOAT_REFUSED, [](World* w, float v) { w->domeHeight = v; }},
      // Templates: the scale and body coefficients, a pot's distance and profile.
      {"template scale", FLOAT_REFUSED, [](World* w, float v) { w->duplicators[0].scale = v; }},
      {"template stiffness", FLOAT_REFUSED, [](World* w, float v) { w->duplicators[0].stiffness = v; }},
      {"template friction", FLOAT_REFUSED, [](World* w, float v) { w->duplicators[0].friction = v; }},
      {"template damping", FLOAT_REFUSED, [](World* w, float v) { w->duplicators[0].damping = v; }},
      {"template density", FLOAT_REFUSED, [](World* w, float v) { w->duplicators[1].density = v; }},
      {"pot switch distance", FLOAT_REFUSED, [](World* w, float v) { w->duplicators[1].pot->switchDistance = v; }},
      {"pot profile radius", FLOAT_REFUSED, [](World* w, float v) { w->duplicators[1].pot->points[0].radius = v; }},
      {"pot profile height", FLOAT_REFUSED, [](World* w, float v) { w->duplicators[1].pot->points[1].height = v; }},
      // Light schemes: the last two floats are the scheme's own to keep.
      {"scheme sun intensity", FLOAT_REFUSED, [](World* w, float v) { w->lightSchemes[0].sunIntensity = v; }},
      {"scheme ambient intensity", FLOAT_REFUSED,
       [](World* w, float v) { w->lightSchemes[1].ambientIntensity = v; }},
      {"scheme view range", FLOAT_REFUSED, [](World* w, float v) { w->lightSchemes[0].viewRange = v; }},
      {"scheme sun heading", FLOAT_REFUSED, [](World* w, float v) { w->lightSchemes[0].sunHeading = v; }},
      {"scheme sun elevation", FLOAT_REFUSED, [](World* w, float v) { w->lightSchemes[1].sunElevation = v; }},
      {"scheme sky turn (kept)", FLOAT_KEPT, [](World* w, float v) { w->lightSchemes[0].skyHeading = v; }},
      {"scheme fog range (kept)", FLOAT_KEPT, [](World* w, float v) { w->lightSchemes[1].fogRange = v; }},
      // Objects.
      {"attachment heading", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<AttachmentObject>(w, 0)->heading = v; }},
      {"attachment point slope", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<AttachmentObject>(w, 1)->points[0].slope = v; }},
      {"attachment point angle", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<AttachmentObject>(w, 0)->points[1].angle = v; }},
      {"strip segment length", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<StripObject>(w, 2)->segmentLength = v; }},
      {"strip texture repeat", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<StripObject>(w, 2)->textureRepeat = v; }},
      {"strip curve slope", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<StripObject>(w, 2)->curves[1].slopes[0] = v; }},
      {"strip curve angle", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<StripObject>(w, 2)->curves[0].angles[1] = v; }},
      {"strip level distance", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<StripObject>(w, 2)->levelDistance = v; }},
      {"placed object heading", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<PlacedObject>(w, 3)->heading = v; }},
      {"placed object pitch", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<PlacedObject>(w, 3)->pitch = v; }},
      {"placed object roll", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<PlacedObject>(w, 3)->roll = v; }},
      {"placed object height", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<PlacedObject>(w, 3)->height = v; }},
      {"mesh lighting value (kept)", FLOAT_FINITE_KEPT,
       [](World* w, float v) { FixtureObject<LodMeshObject>(w, 3)->lighting[1].value = v; }},
      {"wind model height", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<WindModelObject>(w, 4)->height = v; }},
      {"figure heading", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<DecorationObject>(w, 5)->heading = v; }},
      {"figure height", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<DecorationObject>(w, 5)->height = v; }},
      {"zone heading", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<SpeedLimitZone>(w, 6)->heading = v; }},
      {"zone half width", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<SpeedLimitZone>(w, 6)->halfWidth = v; }},
      {"zone half length", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<SpeedLimitZone>(w, 6)->halfLength = v; }},
      {"zone spare float (kept)", FLOAT_KEPT, [](World* w, float v) { FixtureObject<SpeedLimitZone>(w, 6)->value = v; }},
      {"zone reference float (kept)", FLOAT_KEPT,
       [](World* w, float v) { FixtureObject<SpeedLimitZone>(w, 6)->referenceValue = v; }},
      {"camera height", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<TrackCamera>(w, 7)->height = v; }},
      {"camera heading", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<TrackCamera>(w, 7)->heading = v; }},
      {"camera pitch", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<TrackCamera>(w, 7)->pitch = v; }},
      {"camera far field of view", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<TrackCamera>(w, 7)->farFov = v; }},
      {"camera far distance", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<TrackCamera>(w, 7)->farDistance = v; }},
      {"camera near field of view", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<TrackCamera>(w, 7)->nearFov = v; }},
      {"camera near distance", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<TrackCamera>(w, 7)->nearDistance = v; }},
      {"tree trunk length", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<TreeObject>(w, 8)->trunkLength = v; }},
      {"tree trunk width", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<TreeObject>(w, 8)->trunkHalfWidth = v; }},
      {"tree length factor", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<TreeObject>(w, 8)->lengthFactor = v; }},
      {"tree leaf length", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<TreeObject>(w, 8)->leafLength = v; }},
      {"tree leaf width", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<TreeObject>(w, 8)->leafWidth = v; }},
      {"tree base height", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<TreeObject>(w, 8)->baseHeight = v; }},
      {"tree detail distance", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<TreeObject>(w, 8)->detailDistance = v; }},
      {"row heading", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<DecorationRow>(w, 9)->heading = v; }},
      {"row length", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<DecorationRow>(w, 9)->length = v; }},
      {"row start height", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<DecorationRow>(w, 9)->startHeight = v; }},
      {"row end height", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<DecorationRow>(w, 9)->endHeight = v; }},
      {"row start level", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<DecorationRow>(w, 9)->startLevel = v; }},
      {"row end level", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<DecorationRow>(w, 9)->endLevel = v; }},
      {"soft body top", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<SoftBodyObject>(w, 10)->top = v; }},
      {"soft body width", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<SoftBodyObject>(w, 10)->width = v; }},
      {"soft body height", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<SoftBodyObject>(w, 10)->height = v; }},
      {"grid heading", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<StartGridObject>(w, 11)->heading = v; }},
      {"grid height", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<StartGridObject>(w, 11)->height = v; }},
      {"grid width", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<StartGridObject>(w, 11)->width = v; }},
      {"grid row spacing", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<StartGridObject>(w, 11)->rowSpacing = v; }},
      {"grid stagger", FLOAT_REFUSED, [](World* w, float v) { FixtureObject<StartGridObject>(w, 11)->stagger = v; }},
      {"grid end heading", FLOAT_REFUSED,
       [](World* w, float v) { FixtureObject<StartGridObject>(w, 11)->endHeading = v; }},
      // The rows after the objects.
      {"camera area height", FLOAT_REFUSED, [](World* w, float v) { w->cameraTriangles[0].height = v; }},
      {"decoration density", FLOAT_REFUSED, [](World* w, float v) { w->decorationDensity = v; }},
  };
  return cases;
}

// The counts that no bytes of the file back, at values a damaged file
// holds; each either refuses the file or is bounded where it is used.
struct WorldCountCase {
  // Names the case in the failure trace.
  const char* name;
  // True when the load must fail. False means that the world must load with all its objects in
  // spite of the count, so the code that uses the count has to limit it.
  bool refused;
  // Takes no value, unlike the float rows: a count is damaged in one particular way, sometimes
  // together with a second field that it depends on.
  void (*set)(World* world);
};

// The counts here cannot be caught by running out of file, since no data follows in proportion to
// them. A loader or a user that trusted them would loop or allocate for about a billion items.
inline const std::vector<WorldCountCase>& WorldCountCases() {
  // 1 << 30 is 1073741824, which is still positive in a 32-bit int, so a check for negative counts
  // does not stop it.
  static const std::vector<WorldCountCase> cases = {
      // Rows without breakpoints take no bytes: their count bounds nothing.
      {"palette rows without breakpoints", false,
       [](World* w) {
         // A reference, so the two assignments change the world's own texture and reach the file.
         TrackTexture& t = w->textures.entries[0];
         t.paletteRows = 1090519040;
         // Needed together with the row count: it is the lack of breakpoints that lets the rows
         // take no bytes, so without this line the case would test something else.
         t.breakpointCount = 0;
       }},
      {"pot sides around the axis", true, [](World* w) { w->duplicators[1].pot->segments = 1 << 30; }},
      {"tree branches", false, [](World* w) { FixtureObject<TreeObject>(w, 8)->branchCount = 1 << 30; }},
  };
  return cases;
}
