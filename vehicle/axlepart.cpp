/*
 * Turns an axle's definition values into the figures the tyre model uses and a cross-section of
 * points joined by edges. The dimensions and tyreType must be set before BuildTyre runs. It lays
 * down 16 fixed points and 11 or 12 edges, lets AddRimFace append the car's own rim records, then
 * works out the normals over the whole list. Points 0 to 15 are addressed by number, so their
 * order must not change.
 */
#include "vehicle/axlepart.h"

#include <cmath>

#include "core/datafile.h"
#include "graphics/containers.h"
#include "graphics/meshobject.h"
#include "graphics/pointlist.h"
#include "vehicle/griptables.h"

namespace {

constexpr float TAN_PI_6 = 0.577350269f;

void SetPoint(ProfilePoint* p, float x, float y, float v, Colour colour, uint8_t kind, uint8_t n0 = 0,
              uint8_t n1 = 0) {
  p->x = x;
  p->y = y;
  p->normal[0] = p->normal[1] = 0.0f;
  p->v = v;
  p->colour = colour;
  p->kind = kind;
  p->neighbour[0] = n0;
  p->neighbour[1] = n1;
  p->weight = 1.0f;
}

void NormaliseSafe(float n[2]) {
  Vec2 v = {n[0], n[1]};
  if (v.LengthSq() > 0.0f) v.Normalise();   // a degenerate rim edge keeps a zero normal
  n[0] = v.x;
  n[1] = v.y;
}

// The rim face of a car's rim profile, added as profile points and edges.
// Points 2 and 3 of the profile are the rim's two edges; they set the
// lateral and radial scale. Records naming points or colours the profile
// does not have are skipped; the arrays stop at their capacity.
void AddRimFace(AxlePart* axle, const KeyedPointList& k, int row, float m, float q) {
  if (k.count < 4 || !k.points) return;
  float x2 = k.points[2][0], x3 = k.points[3][0];
  float xc = (x2 + x3) / 2.0f;
  if (!(x3 - xc != 0.0f)) return;
  // Maps point 3 to x = m and point 2 to -m. With x2 = -2, x3 = 2 and m = 0.1 the factor is 0.05,
  // so x = 1 lands at 0.05 m.
  float lateral = m / (x3 - xc), radial = q / 4.0f;
  int columns = row >= 0 ? k.colourSlots.columns : 0;
  // Points shared between records: the point, third value and colour that made them.
  int32_t madeFrom[MAX_PROFILE_POINTS][3];
  for (uint32_t i = 0; i < k.recordCount; ++i) {
    const int32_t* rec = k.records[i];
    int32_t third = rec[2], colourIndex = rec[3];
    if (colourIndex < 0 || colourIndex >= columns) continue;
    if (rec[0] < 0 || (uint32_t)rec[0] >= k.count || rec[1] < 0 || (uint32_t)rec[1] >= k.count) continue;
    if (axle->edgeCount >= MAX_PROFILE_EDGES) return;
    Colour colour = k.colourSlots.At(row, colourIndex)->colour;
    int ends[2];
    for (int e = 0; e < 2; ++e) {
      int32_t point = rec[e];
      // A rim edge in the base colour uses the fixed points 12 and 13, so its normals blend with
      // the rim lip's; other colours get a copy at the same place.
      if ((point == 2 || point == 3) && third == 0 && colourIndex == 0) {
        ends[e] = point == 2 ? 12 : 13;
        continue;
      }
      int found = -1;
      if (point != 2 && point != 3)
        for (int p = 16; p < axle->profilePointCount && found < 0; ++p)
          if (madeFrom[p][0] == point && madeFrom[p][1] == third && madeFrom[p][2] == colourIndex) found = p;
      if (found < 0) {
        if (axle->profilePointCount >= MAX_PROFILE_POINTS) return;
        found = axle->profilePointCount++;
        ProfilePoint* made = &axle->points[found];
        if (point == 2 || point == 3) {
          const ProfilePoint& edge = axle->points[point == 2 ? 12 : 13];
          SetPoint(made, edge.x, edge.y, 0.125f, colour, PROFILE_RIM_FACE);
          madeFrom[found][0] = -1;   // never shared
        } else {
          SetPoint(made, (k.points[point][0] - xc) * lateral, k.points[point][1] * radial, 0.125f, colour,
                   PROFILE_RIM_FACE);
          madeFrom[found][0] = point;
        }
        madeFrom[found][1] = third;
        madeFrom[found][2] = colourIndex;
      }
      ends[e] = found;
    }
    ProfileEdge& edge = axle->edges[axle->edgeCount++];
    edge = {};
    edge.first = ends[0];
    edge.second = ends[1];
  }
}

}  // namespace

AxlePart::AxlePart() = default;

AxlePart::~AxlePart() {
  if (hubModel) {
    hubModel->DestroyTree();
    delete hubModel;
  }
}

// The reads follow the stream's order; the two values not kept must still be read, or the later
// ones would shift.
void AxlePart::ReadDefinition(DataFile* stream) {
  tyreWidth = stream->ReadFloat();
  sidewallRatio = stream->ReadFloat();
  rimRadius = stream->ReadFloat();
  rimWidth = stream->ReadFloat();
  suspensionType = stream->ReadInt();
  referenceTravel = stream->ReadFloat();
  casterAngle = stream->ReadFloat();
  stream->ReadFloat();
  inclination = stream->ReadFloat();
  armBaseAngle = stream->ReadFloat();
  wheelOffset = stream->ReadFloat();
  track = stream->ReadFloat();
  stream->ReadFloat();
  firstArmLength = stream->ReadFloat();
  secondArmLength = stream->ReadFloat();
  uprightLength = stream->ReadFloat();
  hubModel = nullptr;
}

void AxlePart::BuildTyre(float o, int row, const KeyedPointList* rimProfile, int detail, int round) {
  roundProfile = round;
  // An empty profile leaves the row at -1: the rim keeps the tyre's grey.
  int rows = rimProfile ? rimProfile->colourSlots.rows : 0;
  // Row 5 of 3 becomes 2 and a negative row 0. With no rows it ends at -1, which also keeps a null
  // rimProfile from being read below.
  if (row > rows - 1) row = rows - 1;
  if (row < 0 && rows > 0) row = 0;
  Colour rimColour = ColourDarkGrey;
  if (row >= 0 && rimProfile->colourSlots.columns > 0) rimColour = rimProfile->colourSlots.At(row, 0)->colour;

  float w = tyreWidth;
  float r = sidewallRatio * w + rimRadius;
  tyreRadius = r;
  float w2 = w / 2.0f, m = rimWidth / 2.0f, e = rimRadius + 0.015f, q = rimRadius - 0.005f;
  float t, k, sh, n, ni, g, c;
  if (!round) {
    // treadRadius is that of the circle through the tread's top (0, r) and the shoulders at w2 and
    // height sh. For w = 0.2, r = 0.3 and e = 0.215, k is 0.0243 and the radius about 0.19 m.
    float f = 0.02f * w;
    t = r - f;
    k = 0.3f * (t - e);
    sh = t - k;
    n = w2 - k;
    ni = n / 3.0f;
    treadRadius = (w2 * w2 + (k + f) * (k + f)) / (2.0f * (k + f));
    g = sh - e;
    c = r;
  } else {
    // The points lie on a circle of radius R at 9, 27 and 45 degrees from its top: 0.4539 is sin
    // 27 and 0.109 is 1 - cos 27.
    float R = w2 * 1.4142f;
    treadRadius = R;
    ni = 0.1564f * R;
    t = r - 0.109f * R;
    n = 0.4539f * R;
    sh = r - 0.2929f * R;
    g = sh - e;
    k = g / 2.0f;
    c = r - 0.0123f * R;
  }
  int type = tyreType >= 0 && tyreType < TYRE_TYPE_COUNT ? tyreType : 0;
  stiffnessPerPressure = 1.8f * w / sqrtf(g) * TyreTypeTable[type].stiffnessFactor;
  contactAreaFactor = 2.0f * 3.14159265f * sqrtf(treadRadius) * sqrtf(r);
  treadWidth = 2.0f * n;
  tyreDamping = 3000.0f * sqrtf(r * w);

  // Types from 4 up start at their own eighth of the texture: type 5 starts at 0.625 and its tread
  // runs from 0.6375 to 0.7375.
  float b = tyreType >= 4 ? (float)tyreType * 0.125f : 0.0f;
  const Colour grey = ColourDarkGrey;
  SetPoint(&points[0], -m, e, 0.125f, grey, PROFILE_RIM_EDGE);
  SetPoint(&points[1], -w2, e + k, 0.125f, grey, PROFILE_SIDEWALL, 0, 8);
  SetPoint(&points[2], -n, t, b + 0.0125f, grey, PROFILE_TREAD);
  SetPoint(&points[3], -ni, c, b + 0.045f, grey, PROFILE_TREAD);
  SetPoint(&points[4], ni, c, b + 0.08f, grey, PROFILE_TREAD);
  SetPoint(&points[5], n, t, b + 0.1125f, grey, PROFILE_TREAD);
  SetPoint(&points[6], w2, e + k, 0.125f, grey, PROFILE_SIDEWALL, 9, 7);
  SetPoint(&points[7], m, e, 0.125f, grey, PROFILE_RIM_EDGE);
  SetPoint(&points[8], -w2, sh, 0.125f, grey, PROFILE_SIDEWALL, 1, round ? 8 : 2);
  SetPoint(&points[9], w2, sh, 0.125f, grey, PROFILE_SIDEWALL, round ? 9 : 5, 6);
  SetPoint(&points[10], -m, e, 0.125f, rimColour, PROFILE_RIM_FACE);
  SetPoint(&points[11], m, e, 0.125f, rimColour, PROFILE_RIM_FACE);
  SetPoint(&points[12], -m, q, 0.125f, rimColour, PROFILE_RIM_FACE);
  SetPoint(&points[13], m, q, 0.125f, rimColour, PROFILE_RIM_FACE);
  // Points 14 and 15 repeat the positions of 8 and 9 because the tread side needs another texture
  // v than the sidewall.
  SetPoint(&points[14], -w2, sh, b, grey, PROFILE_SIDEWALL, round ? 14 : 1, 2);
  SetPoint(&points[15], w2, sh, b + 0.125f, grey, PROFILE_SIDEWALL, 5, round ? 15 : 6);
  profilePointCount = 16;

  // Entries 0 to 8 are the tyre and those from 9 on the rim, which the i >= 9 test below relies
  // on. The last closes the rim straight across when detail 2 leaves out the rim face.
  static const int32_t TYRE_EDGES[12][2] = {{0, 1}, {1, 8}, {14, 2}, {2, 3},   {3, 4},   {4, 5},
                                            {5, 15}, {9, 6}, {6, 7},  {12, 10}, {11, 13}, {13, 12}};
  edgeCount = detail == 2 ? 12 : 11;
  for (int i = 0; i < edgeCount; ++i) {
    edges[i] = {};
    edges[i].first = TYRE_EDGES[i][0];
    edges[i].second = TYRE_EDGES[i][1];
  }
  detailLevel = detail;
  if (detail != 2 && rimProfile) AddRimFace(this, *rimProfile, row, m, q);

  for (int i = 0; i < edgeCount; ++i) {
    ProfileEdge& edge = edges[i];
    ProfilePoint& p = points[edge.first];
    ProfilePoint& pq = points[edge.second];
    float dy = pq.y - p.y;
    // The edge turned by 90 degrees, so the order of its ends matters: a level tread edge running
    // towards +x gets (0, 1), away from the axle.
    edge.normal[0] = -dy;
    edge.normal[1] = pq.x - p.x;
    NormaliseSafe(edge.normal);
    p.normal[0] += edge.normal[0];
    p.normal[1] += edge.normal[1];
    pq.normal[0] += edge.normal[0];
    pq.normal[1] += edge.normal[1];
    edge.intercept = edge.slope = 0.0f;
    if (i >= 9 && fabsf(dy) > 0.0001f) {
      float dx = pq.x - p.x;
      // The rim lips are upright, so their dx of 0 becomes -0.0001; with dy = 0.02 the slope is
      // -200 instead of a division by zero.
      if (dx > 0.0f && dx < 0.0001f) dx = 0.0001f;
      else if (dx > -0.0001f && dx <= 0.0f) dx = -0.0001f;
      float slope = dy / dx;
      // The edge's line meets the axle at the intercept. From (0.1, 0.2) to (0.05, 0.1) that is 0
      // and the stored slope is -2, so a viewer on the axle sees the band from x = 1 but not from
      // x = -1.
      edge.intercept = p.x - p.y / slope;
      edge.slope = dx > 0.0f ? slope : -slope;
    }
  }
  for (int i = 0; i < profilePointCount; ++i) NormaliseSafe(points[i].normal);
  // Gives each doubled shoulder point one shared normal, so the shading shows no seam there; the
  // round profile keeps them apart.
  if (!round) {
    for (int pair = 0; pair < 2; ++pair) {
      ProfilePoint& a = points[pair == 0 ? 8 : 9];
      ProfilePoint& s = points[pair == 0 ? 14 : 15];
      a.normal[0] += s.normal[0];
      a.normal[1] += s.normal[1];
      NormaliseSafe(a.normal);
      s.normal[0] = a.normal[0];
      s.normal[1] = a.normal[1];
    }
  }

  boundingRadius = MetresToFixed(sqrtf((w2 + o) * (w2 + o) + r * r));
  // w * 32768 is half the width in 1/65536 m: a width of 0.2 m gives 11351, about 0.173 m.
  halfWidthReach = RoundToInt((double)(w * 32768.0f / TAN_PI_6));
  sideOffset = wheelOffset;
  probeDepth = r + 0.1f;
}
