// The airfield's open area: a flat tarmac apron with a wall all round, the
// ground for the configurations that drive on it rather than on a road of
// their own.
#include <cmath>

#include "graphics/meshbuilder.h"
#include "tools/datakit/trackbuilder.h"
#include "world/attachment.h"
#include "world/strip.h"
#include "world/world.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double SECTION_SPACING = 10.0;

using trackunits::M;

// A section across the apron at x: its line runs toward -y (the right of +x).
AttachmentObject* Section(double x, double y, double heading, const double* offsets, const double* heights,
                          int count, int mask) {
  AttachmentObject* a = new AttachmentObject(M(x), M(y));
  a->heading = (float)heading;
  a->pointCount = (uint8_t)count;
  a->points = new AttachmentPoint[count]();
  for (int i = 0; i < count; ++i) {
    a->points[i].offset = M(offsets[i]);
    a->points[i].height = M(heights[i]);
  }
  a->configMask = (int16_t)mask;
  return a;
}

StripObject* Strip(int a, int b, int points, const int* curves, int curveCount, const int (*surfaces)[4],
                   int surfaceCount, uint32_t flags, int mask) {
  StripObject* s = new StripObject;
  s->flags = flags;
  s->sides[0] = 1;
  s->sides[1] = 0;
  s->endIndices[0] = a;
  s->endIndices[1] = b;
  s->segmentLength = (float)SECTION_SPACING;
  s->textureRepeat = 10.0f;
  s->levelDistance = 600.0f;
  s->curveCount = curveCount;
  s->curves = new StripCurve[curveCount]();
  for (int c = 0; c < curveCount; ++c) {
    s->curves[c].points[0] = curves[c];
    s->curves[c].points[1] = points - 1 - curves[c];
    s->curves[c].kind = CURVE_ATTACHED;
  }
  s->surfaceCount = surfaceCount;
  s->surfaces = new StripSurface[surfaceCount]();
  for (int k = 0; k < surfaceCount; ++k)
    s->surfaces[k] = {surfaces[k][0], surfaces[k][1], (int16_t)surfaces[k][2], (int16_t)surfaces[k][3],
                      {LANE_TWO_TRIANGLES, 0}};
  s->configMask = (int16_t)mask;
  return s;
}

}  // namespace

void AddApron(TrackBuild* build, int mask) {
  const TrackSpec& spec = *build->spec;
  const TrackArt& art = build->art;
  const double half = spec.apronWidth / 2, wall = spec.wallHeight, reach = spec.groundReach;
  const double x0 = spec.apronX - spec.apronLength / 2;
  const int sections = (int)std::ceil(spec.apronLength / SECTION_SPACING);
  const double z = 0.0, ground = build->groundHeight;
  // Far left, wall back, wall top, wall foot, wall foot, wall top, wall
  // back, far right: the wall's flat top reaches a metre behind its face.
  const double offsets[8] = {-half - reach, -half - 1.0, -half, -half, half, half, half + 1.0, half + reach};
  const double heights[8] = {ground, z + wall, z + wall, z, z, z + wall, z + wall, ground};
  int previous = -1;
  for (int i = 0; i <= sections; ++i) {
    double x = x0 + spec.apronLength * i / sections;
    int index = build->Add(Section(x, spec.apronY, -PI / 2, offsets, heights, 8, mask));
    if (previous >= 0) {
      const int curves[6] = {1, 2, 3, 4, 5, 6};
      const int wallTexture = art.textures[TT_WALL];
      const int surfaces[5][4] = {{0, 1, wallTexture, 1},
                                  {1, 2, wallTexture, 1},
                                  {2, 3, art.textures[TT_TARMAC], 1},
                                  {3, 4, wallTexture, 1},
                                  {4, 5, wallTexture, 1}};
      build->Add(Strip(previous, index, 8, curves, 6, surfaces, 5, STRIP_SURFACE, mask));
      const int outer[4] = {0, 1, 6, 7};
      const int grass[2][4] = {{0, 1, art.textures[TT_GROUND], 0}, {2, 3, art.textures[TT_GROUND], 0}};
      build->Add(Strip(previous, index, 8, outer, 4, grass, 2, 0, mask));
    }
    previous = index;
  }
  // The walls across both ends, each a strip from corner to corner: its
  // face, whose two curves stand one above the other, and its flat top.
  for (int end = 0; end < 2; ++end) {
    double x = x0 + end * spec.apronLength;
    const double across[2][3] = {{-1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}};
    const double rise[2][3] = {{z + wall, z + wall, z}, {z, z + wall, z + wall}};
    int a = build->Add(Section(x, spec.apronY - half, 0.0, across[end], rise[end], 3, mask));
    int b = build->Add(Section(x, spec.apronY + half, 0.0, across[end], rise[end], 3, mask));
    const int curves[3] = {0, 1, 2};
    const int faces[2][4] = {{0, 1, art.textures[TT_WALL], 1}, {1, 2, art.textures[TT_WALL], 1}};
    build->Add(Strip(a, b, 3, curves, 3, faces, 2, STRIP_SURFACE, mask));
  }
}
