// The vehicle body models of data\veh: simple closed bodies of our own
// design, lofted through a few cross sections along the car. x is right, y
// forward, z up, the origin on the ground midway along the car; the right
// half is stored and mirrored.
//
// What the car code reads from a body model:
// - the root's levels of detail: level 0 near, 1 middle, 2 far; the last is
//   also the collision hull, within 24 vertices and 42 triangles;
// - colour slots "M1" to "M4" (the car's colours) and "M2spoke", the lights'
//   slots ("l_head", "l_brk" and the rest), the number plates' "s_plate"
//   surfaces, the shared "G_" and "K_" slots and the derived "D1", "E1" and
//   "D3";
// - children: wheel places of kinds 1 and 5, the steering wheel (kind 2),
//   the driver's dash (kind 4) and the interior mirror (kind 10) on the
//   driver's side, the inside of the cabin (kind 3), and the wings of kinds 6
//   (rear) and 7 (front);
// - parts: 0 "main", then the options' parts ("spoiler", "fwing", "rwing").
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/cartables.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/kitcars.h"
#include "tools/datakit/objectmodelwriter.h"

namespace {

// One cross section along the car: its place, the heights of the floor, the
// belt line and the top, the half-widths of the body and of the top.
struct Key {
  float y, zBottom, zBelt, zTop, width, topWidth;
};

enum BodyStyle { CLOSED, OPEN, FORMULA };

struct Body {
  const char* code;
  BodyStyle style;
  std::vector<Key> keys;   // front to back
  int hullKeys[5];
  float frontAxle, rearAxle, halfTrack, wheelRadius;
  int spoiler;             // 0 none, 1 on the boot or deck, 2 at the back of the roof
  bool frontWing, rearWing;
};

const Body Bodies[NUM_BODY_CODES] = {
    {"HA", CLOSED,
     {{1.95f, .22f, .62f, .66f, .78f, .62f}, {1.55f, .18f, .78f, .82f, .84f, .66f}, {.85f, .18f, .86f, .90f, .84f, .66f},
      {.15f, .18f, .90f, 1.40f, .84f, .66f}, {-1.55f, .18f, .92f, 1.37f, .84f, .64f}, {-1.93f, .26f, .90f, 1.04f, .80f, .60f}},
     {0, 2, 3, 4, 5}, 1.23f, -1.22f, .72f, .29f, 2, false, false},
    {"SA", CLOSED,
     {{2.25f, .24f, .64f, .68f, .80f, .64f}, {1.80f, .19f, .80f, .84f, .87f, .68f}, {.95f, .19f, .88f, .92f, .87f, .68f},
      {.25f, .19f, .92f, 1.40f, .87f, .68f}, {-.95f, .19f, .93f, 1.38f, .87f, .66f}, {-1.55f, .19f, .94f, .99f, .87f, .68f},
      {-2.25f, .26f, .92f, .97f, .82f, .66f}},
     {0, 2, 3, 4, 6}, 1.40f, -1.30f, .75f, .31f, 1, false, false},
    {"CO", CLOSED,
     {{2.15f, .22f, .60f, .64f, .80f, .62f}, {1.70f, .17f, .74f, .78f, .88f, .66f}, {.80f, .17f, .84f, .88f, .88f, .66f},
      {.05f, .17f, .88f, 1.30f, .88f, .64f}, {-.80f, .17f, .90f, 1.28f, .88f, .62f}, {-1.60f, .17f, .92f, .98f, .88f, .66f},
      {-2.15f, .24f, .90f, .95f, .82f, .64f}},
     {0, 2, 3, 4, 6}, 1.30f, -1.25f, .76f, .32f, 1, false, false},
    // The roadster's cockpit lies open from the windscreen's base (the third
    // section) to the section behind the seats, on the line between its
    // neighbours.
    {"RO", OPEN,
     {{2.00f, .22f, .58f, .62f, .80f, .62f}, {1.50f, .17f, .72f, .76f, .86f, .66f}, {.55f, .17f, .80f, .84f, .86f, .66f},
      {-.60f, .17f, .82f, .86f, .86f, .66f}, {-.95f, .17f, .84f, .89f, .86f, .66f}, {-1.30f, .17f, .86f, .92f, .86f, .66f},
      {-2.00f, .24f, .84f, .90f, .82f, .64f}},
     {0, 1, 2, 5, 6}, 1.22f, -1.18f, .74f, .31f, 0, false, false},
    {"TU", CLOSED,
     {{2.30f, .20f, .62f, .66f, .82f, .64f}, {1.85f, .16f, .78f, .82f, .89f, .68f}, {.98f, .16f, .88f, .92f, .89f, .68f},
      {.28f, .16f, .92f, 1.38f, .89f, .68f}, {-1.95f, .16f, .94f, 1.36f, .89f, .66f}, {-2.30f, .24f, .92f, 1.06f, .84f, .62f}},
     {0, 2, 3, 4, 5}, 1.38f, -1.32f, .77f, .32f, 2, false, false},
    {"FS", FORMULA,
     {{1.75f, .10f, .22f, .26f, .10f, .06f}, {1.10f, .08f, .36f, .42f, .20f, .14f}, {.45f, .06f, .46f, .56f, .30f, .22f},
      {-.25f, .06f, .48f, .52f, .36f, .26f}, {-.45f, .06f, .50f, .92f, .36f, .12f}, {-1.10f, .08f, .42f, .52f, .30f, .16f},
      {-1.65f, .12f, .30f, .36f, .16f, .10f}},
     {0, 1, 3, 4, 6}, 1.10f, -1.00f, .65f, .27f, 0, true, true},
    {"F8", FORMULA,
     {{2.25f, .10f, .24f, .28f, .11f, .07f}, {1.45f, .07f, .38f, .44f, .22f, .15f}, {.60f, .05f, .48f, .58f, .32f, .24f},
      {-.20f, .05f, .50f, .54f, .40f, .28f}, {-.45f, .05f, .52f, .98f, .40f, .13f}, {-1.35f, .07f, .44f, .54f, .32f, .17f},
      {-2.05f, .12f, .30f, .36f, .17f, .10f}},
     {0, 1, 3, 4, 6}, 1.55f, -1.35f, .80f, .33f, 0, true, true},
    {"FZ", FORMULA,
     {{2.35f, .09f, .22f, .26f, .11f, .07f}, {1.50f, .06f, .38f, .44f, .22f, .15f}, {.65f, .05f, .48f, .58f, .33f, .24f},
      {-.20f, .05f, .50f, .54f, .42f, .28f}, {-.45f, .05f, .52f, 1.00f, .42f, .13f}, {-1.40f, .07f, .44f, .54f, .33f, .17f},
      {-2.15f, .12f, .30f, .36f, .17f, .10f}},
     {0, 1, 3, 4, 6}, 1.60f, -1.40f, .83f, .33f, 0, true, true},
    {"G1", CLOSED,
     {{2.20f, .20f, .56f, .60f, .86f, .66f}, {1.70f, .14f, .70f, .74f, .95f, .70f}, {.60f, .14f, .80f, .84f, .95f, .70f},
      {-.10f, .14f, .84f, 1.18f, .95f, .66f}, {-.85f, .14f, .86f, 1.15f, .95f, .62f}, {-1.60f, .14f, .88f, .94f, .95f, .70f},
      {-2.20f, .22f, .84f, .90f, .88f, .66f}},
     {0, 2, 3, 4, 6}, 1.35f, -1.30f, .80f, .33f, 1, false, false},
    {"G2", CLOSED,
     {{2.25f, .18f, .48f, .52f, .85f, .64f}, {1.50f, .13f, .62f, .66f, .96f, .70f}, {.85f, .13f, .74f, .78f, .96f, .70f},
      {.20f, .13f, .80f, 1.15f, .96f, .64f}, {-.45f, .13f, .82f, 1.12f, .96f, .60f}, {-1.60f, .13f, .88f, .96f, .98f, .72f},
      {-2.25f, .22f, .86f, .92f, .90f, .68f}},
     {0, 2, 3, 4, 6}, 1.30f, -1.35f, .82f, .33f, 1, false, false},
    {"G3", CLOSED,
     {{2.30f, .16f, .46f, .50f, .88f, .66f}, {1.55f, .11f, .60f, .64f, 1.00f, .72f}, {.85f, .11f, .72f, .76f, 1.00f, .72f},
      {.20f, .11f, .78f, 1.12f, 1.00f, .64f}, {-.45f, .11f, .80f, 1.09f, 1.00f, .60f}, {-1.65f, .11f, .86f, .94f, 1.02f, .74f},
      {-2.30f, .20f, .84f, .90f, .94f, .70f}},
     {0, 2, 3, 4, 6}, 1.32f, -1.38f, .86f, .34f, 0, false, true},
};

// Distances at which the body's levels end: near detail, the middle level,
// and the far level beyond which the car is not drawn.
const std::vector<float> BodyLevels = {24.0f, 70.0f, 600.0f};
constexpr int HULL_LEVEL = 2;
// A part's children are drawn at every level of the body.
const std::vector<float> PartLevels = {600.0f};

const char* const LightSlots[12] = {"l_brk",  "l_sbrk",  "l_cbrk",  "l_head", "l_tail", "l_rind",
                                    "l_find", "l_rsind", "l_fsind", "l_rfog", "l_ffog", "l_rev"};
const int LightOffColours[12][3] = {{120, 20, 20}, {120, 20, 20}, {120, 20, 20}, {190, 190, 180},
                                    {110, 15, 15}, {180, 100, 20}, {180, 100, 20}, {180, 100, 20},
                                    {180, 100, 20}, {120, 20, 20}, {190, 190, 150}, {180, 180, 180}};

// The shared tables of a body: materials, surfaces, mappings and slots.
struct BodyTables {
  int skinMapping, plainMapping, rearPlateMapping, frontPlateMapping;
};

BodyTables AddBodyTables(ModelMaker& m, const Body& body) {
  float front = body.keys.front().y, rear = body.keys.back().y;
  float height = 0.0f;
  for (const Key& k : body.keys) height = std::max(height, k.zTop);
  int skin = m.AddMaterial(1, "skin");
  int plain = m.AddMaterial(0, "");
  int plate = m.AddMaterial(0, "s_plate");
  int skinSurface = m.AddSurface(skin);
  int plainSurface = m.AddSurface(plain);
  int rearPlateSurface = m.AddSurface(plate);
  int frontPlateSurface = m.AddSurface(plate);
  BodyTables t;
  // The skin is seen from the side: its picture runs from the tail (left)
  // to the nose (right) and from the ground up.
  t.skinMapping = m.AddMapping("skin", 3, rear, front, 0.0f, height, skinSurface, skinSurface);
  t.plainMapping = m.AddMapping("plain", 0, 0, 0, 0, 0, plainSurface, plainSurface);
  const Key& r = body.keys.back();
  const Key& f = body.keys.front();
  // Plates read from behind (x to the right) and from the front (-x).
  t.rearPlateMapping = m.AddMapping("U_plate", 2, -.26f, .26f, r.zBottom + .16f, r.zBottom + .27f, rearPlateSurface,
                                    rearPlateSurface);
  t.frontPlateMapping = m.AddMapping("U_plate_f", 1, -.26f, .26f, f.zBottom + .12f, f.zBottom + .23f,
                                     frontPlateSurface, frontPlateSurface);
  m.AddSlot("M1", 200, 40, 40, t.skinMapping);
  m.AddSlot("M2", 230, 230, 230, t.skinMapping);
  m.AddSlot("M3", 60, 60, 60, t.plainMapping);
  m.AddSlot("M4", 40, 40, 40, t.plainMapping);
  m.AddSlot("M2spoke", 180, 180, 180, t.plainMapping);
  m.AddSlot("D1", 120, 24, 24, t.skinMapping);
  m.AddSlot("E1", 80, 16, 16, t.plainMapping);
  m.AddSlot("D3", 72, 12, 12, t.plainMapping);
  m.AddSlot("G_glass", 40, 50, 60, t.plainMapping);
  m.AddSlot("K_trim", 25, 25, 25, t.plainMapping);
  for (int i = 0; i < 12; ++i)
    m.AddSlot(LightSlots[i], LightOffColours[i][0], LightOffColours[i][1], LightOffColours[i][2], t.plainMapping);
  m.AddSlot("plate", 255, 255, 255, t.rearPlateMapping);
  m.AddSlot("plate_f", 255, 255, 255, t.frontPlateMapping);
  return t;
}

bool IsCabin(const Body& body, const Key& k) { return body.style == CLOSED && k.zTop - k.zBelt > .15f; }

// An open body's cockpit: from the windscreen's base back to the section
// behind the seats. Its top is left open but for a narrow deck along each
// side, and its inside is lined (the body's own panels face outward).
constexpr float COCKPIT_BACK = -.95f, COCKPIT_RIM = .10f;
bool InCockpit(const Body& body, const Key& k) {
  return body.style == OPEN && k.y <= body.keys[2].y + .001f && k.y >= COCKPIT_BACK - .001f;
}

// The right half of one cross section at a level, from the floor to the top.
std::vector<ModelVec> SectionPoints(const Key& k, int level) {
  if (level == HULL_LEVEL) return {{k.width, k.y, k.zBottom}, {k.topWidth, k.y, k.zTop}};
  if (level == 1)
    return {{k.width - .04f, k.y, k.zBottom}, {k.width, k.y, k.zBottom + .12f}, {k.width, k.y, k.zBelt},
            {k.topWidth, k.y, k.zTop}};
  return {{k.width - .06f, k.y, k.zBottom},        {k.width - .01f, k.y, k.zBottom + .08f},
          {k.width, k.y, k.zBottom + .20f},        {k.width, k.y, k.zBelt - .04f},
          {k.width - .03f, k.y, k.zBelt},          {k.topWidth, k.y, k.zTop}};
}

// The shell of one level: sides between neighbouring sections, the floor and
// the top across the middle, and the two ends.
void Loft(ModelMaker& m, const Body& body, const std::vector<Key>& keys, int level) {
  // The sills along the sides and the bumpers across the ends, low on the
  // body, are plain paint: the car's first plain colour ("M3"), the sills a
  // shade darker ("D3").
  const int M1 = m.Slot("M1"), sill = m.Slot("D3"), E1 = m.Slot("E1"), glass = m.Slot("G_glass"),
            bumper = m.Slot("M3");
  bool plainHull = level == HULL_LEVEL;
  std::vector<std::vector<int>> sections;
  for (const Key& k : keys) {
    std::vector<int> row;
    for (const ModelVec& p : SectionPoints(k, level)) row.push_back(m.Point(p));
    sections.push_back(row);
  }
  const int n = (int)sections[0].size();
  float zMid = 0.0f;
  for (const Key& k : keys) zMid += (k.zBottom + k.zBelt) / 2 / (float)keys.size();
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    const Key &a = keys[i], &b = keys[i + 1];
    ModelVec inside = {0, (a.y + b.y) / 2, zMid};
    bool cabinA = IsCabin(body, a), cabinB = IsCabin(body, b);
    const std::vector<int>&sa = sections[i], &sb = sections[i + 1];
    for (int j = 0; j + 1 < n; ++j) {
      int slot = M1;
      if (!plainHull) {
        float zUpper = m.Position(R(sa[j + 1])).z;
        if (zUpper <= a.zBottom + .13f) slot = sill;
        if (j == n - 2 && cabinA && cabinB) slot = glass;
      }
      m.Quad(level, slot, R(sa[j]), R(sb[j]), R(sb[j + 1]), R(sa[j + 1]), inside);
    }
    m.Quad(level, E1, R(sa[0]), R(sb[0]), L(sb[0]), L(sa[0]), inside);
    int top = M1;
    if (!plainHull && cabinA != cabinB) top = glass;   // windscreen and rear window
    if (!plainHull && InCockpit(body, a) && InCockpit(body, b)) {
      // The hull stays closed; the drawn body is open above the seats.
      const int ia = m.Point({a.topWidth - COCKPIT_RIM, a.y, a.zTop}), ib = m.Point({b.topWidth - COCKPIT_RIM, b.y, b.zTop});
      m.Quad(level, top, R(sa[n - 1]), R(sb[n - 1]), R(ib), R(ia), inside);
      continue;
    }
    m.Quad(level, top, R(sa[n - 1]), R(sb[n - 1]), L(sb[n - 1]), L(sa[n - 1]), inside);
  }
  float yMid = (keys.front().y + keys.back().y) / 2;
  for (int end = 0; end < 2; ++end) {
    const std::vector<int>& s = end ? sections.back() : sections.front();
    const Key& k = end ? keys.back() : keys.front();
    ModelVec inside = {0, yMid, (k.zBottom + k.zBelt) / 2};
    for (int j = 0; j + 1 < n; ++j) {
      int slot = M1;
      if (!plainHull && m.Position(R(s[j + 1])).z <= k.zBottom + .13f) slot = bumper;
      m.Quad(level, slot, R(s[j]), R(s[j + 1]), L(s[j + 1]), L(s[j]), inside);
    }
  }
}

float WidthAt(const Body& body, float y) {
  const std::vector<Key>& k = body.keys;
  for (size_t i = 0; i + 1 < k.size(); ++i)
    if (y <= k[i].y && y >= k[i + 1].y) {
      float t = (k[i].y - y) / (k[i].y - k[i + 1].y);
      return k[i].width + (k[i + 1].width - k[i].width) * t;
    }
  return k.back().width;
}

// A flat lamp or plate just proud of an end of the body, facing along y.
void EndQuad(ModelMaker& m, int level, int slot, float y, float facing, float x0, float x1, float z0, float z1) {
  ModelVec c[4] = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
  m.FacingQuad(level, slot, c, {0, facing, 0});
}

void Lamps(ModelMaker& m, const Body& body, int level) {
  const Key &f = body.keys.front(), &r = body.keys.back();
  float yf = f.y + .004f, yr = r.y - .004f;
  if (body.style == FORMULA) {
    // The rain light at the back of the gearbox.
    EndQuad(m, level, m.Slot("l_rfog"), yr, -1, -.05f, .05f, r.zBottom + .08f, r.zBottom + .14f);
    return;
  }
  float w = f.width, zb = f.zBelt;
  EndQuad(m, level, m.Slot("l_head"), yf, 1, w - .36f, w - .10f, zb - .13f, zb - .03f);
  EndQuad(m, level, m.Slot("l_find"), yf, 1, w - .09f, w - .03f, zb - .13f, zb - .03f);
  EndQuad(m, level, m.Slot("plate_f"), yf, 1, -.26f, .26f, f.zBottom + .12f, f.zBottom + .23f);
  w = r.width;
  zb = r.zBelt;
  EndQuad(m, level, m.Slot("l_tail"), yr, -1, w - .34f, w - .10f, zb - .15f, zb - .09f);
  EndQuad(m, level, m.Slot("l_brk"), yr, -1, w - .34f, w - .10f, zb - .09f, zb - .03f);
  EndQuad(m, level, m.Slot("l_rind"), yr, -1, w - .09f, w - .03f, zb - .15f, zb - .03f);
  EndQuad(m, level, m.Slot("plate"), yr, -1, -.26f, .26f, r.zBottom + .16f, r.zBottom + .27f);
  if (level > 0) return;
  EndQuad(m, level, m.Slot("l_ffog"), yf, 1, f.width - .34f, f.width - .20f, f.zBottom + .14f, f.zBottom + .20f);
  EndQuad(m, level, m.Slot("l_rev"), yr, -1, w - .44f, w - .36f, zb - .15f, zb - .03f);
  EndQuad(m, level, m.Slot("l_rfog"), yr, -1, w - .34f, w - .20f, r.zBottom + .14f, r.zBottom + .20f);
  if (r.zTop - r.zBelt > .05f)
    EndQuad(m, level, m.Slot("l_cbrk"), yr, -1, -.18f, .18f, r.zTop - .045f, r.zTop - .015f);
  // Side repeaters behind the front wheels.
  float y = body.frontAxle - body.wheelRadius - .12f;
  float x = WidthAt(body, y) + .004f, z = body.keys[1].zBelt - .12f;
  ModelVec c[4] = {{x, y, z}, {x, y - .08f, z}, {x, y - .08f, z + .04f}, {x, y, z + .04f}};
  m.FacingQuad(level, m.Slot("l_fsind"), c, {1, 0, 0});
}

// A closed box centred on (0, y, z) across the car, of half-width h, length
// (along y) c and height t, as triangles of one level and part.
void Box(ModelMaker& m, int level, int slot, int part, float h, float y, float c, float z, float t) {
  int p[2][2];
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) p[a][b] = m.Point({h, y + (a ? c / 2 : -c / 2), z + (b ? t / 2 : -t / 2)}, 0);
  ModelVec inside = {0, y, z};
  m.Quad(level, slot, R(p[0][1]), R(p[1][1]), L(p[1][1]), L(p[0][1]), inside, part);   // top
  m.Quad(level, slot, R(p[0][0]), R(p[1][0]), L(p[1][0]), L(p[0][0]), inside, part);   // bottom
  m.Quad(level, slot, R(p[1][0]), R(p[1][1]), L(p[1][1]), L(p[1][0]), inside, part);   // front
  m.Quad(level, slot, R(p[0][0]), R(p[0][1]), L(p[0][1]), L(p[0][0]), inside, part);   // back
  m.Quad(level, slot, R(p[0][0]), R(p[1][0]), R(p[1][1]), R(p[0][1]), inside, part);   // the two ends
}

// The spoiler is plain paint in the car's second plain colour ("M4").
void Spoiler(ModelMaker& m, const Body& body) {
  int slot = m.Slot("M4");
  for (int level = 0; level < 2; ++level) {
    if (body.spoiler == 1) {
      const Key& r = body.keys.back();
      Box(m, level, slot, 1, r.topWidth, r.y + .12f, .20f, r.zTop + .025f, .05f);
    } else {
      // At the back of the roof, reaching past it.
      const Key* roof = nullptr;
      for (const Key& k : body.keys)
        if (IsCabin(body, k)) roof = &k;
      Box(m, level, slot, 1, roof->topWidth, roof->y - .05f, .24f, roof->zTop + .01f, .04f);
    }
  }
}

// A child's own small tables: one plain surface and a few slots.
void PlainTables(ModelMaker& m, int r, int g, int b) {
  int material = m.AddMaterial(0, "");
  int surface = m.AddSurface(material);
  int mapping = m.AddMapping("plain", 0, 0, 0, 0, 0, surface, surface);
  m.AddSlot("K_part", r, g, b, mapping);
}

ObjectNode* Wing(const char* name, int kind, int part, const ModelVec& at, float halfSpan, float chord, float thickness) {
  ModelMaker m(name, kind);
  m.SetLods(PartLevels);
  m.SetPosition(at);
  PlainTables(m, 30, 30, 30);
  Box(m, 0, 0, part, halfSpan, 0, chord, 0, thickness);
  // End plates.
  int plate[2][2];
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      plate[a][b] = m.Point({halfSpan + .01f, a ? chord / 2 : -chord / 2, b ? thickness * 3 : -thickness * 2});
  ModelVec c[4] = {m.Position(R(plate[0][0])), m.Position(R(plate[1][0])), m.Position(R(plate[1][1])),
               m.Position(R(plate[0][1]))};
  m.SetGroup(1);
  m.FacingQuad(0, 0, c, {1, 0, 0}, part);
  m.SetGroup(2);
  m.FacingQuad(0, 0, c, {-1, 0, 0}, part);
  return m.Finish();
}

ObjectNode* WheelPlace(const char* name, int kind, const ModelVec& at) {
  ModelMaker m(name, kind);
  m.SetLods(PartLevels);
  m.SetPosition(at);
  m.SetHidden(true);
  return m.Finish();
}

// The steering wheel: a flat rim in its own x-y plane, y toward its top,
// both faces; +z is its column toward the driver. The car stands it on its
// column by the definition's tilt and turns it about the column (z) as the
// driver steers. A light mark at the top of the rim shows the turn.
ObjectNode* SteeringWheel(const ModelVec& at, float radius) {
  ModelMaker m("steer", 2);
  m.SetLods(PartLevels);
  m.SetPosition(at);
  PlainTables(m, 20, 20, 20);
  const int mark = m.AddSlot("K_mark", 200, 200, 200, 0);
  const int steps = 8;
  int outer[steps + 1], inner[steps + 1];
  for (int i = 0; i <= steps; ++i) {
    float a = 3.14159265f / 2 - 3.14159265f * (float)i / steps;
    outer[i] = m.Point({radius * std::cos(a) + 0.0f, radius * std::sin(a), 0});
    inner[i] = m.Point({radius * .82f * std::cos(a) + 0.0f, radius * .82f * std::sin(a), 0});
  }
  const float half = radius * .06f;
  for (int face = 0; face < 2; ++face) {
    m.SetGroup(face);
    const float toward = face ? -1.0f : 1.0f;
    ModelVec inside = {0, 0, -toward};
    for (int i = 0; i < steps; ++i) m.Quad(0, 0, R(outer[i]), R(outer[i + 1]), R(inner[i + 1]), R(inner[i]), inside);
    // The mark stands a little off the rim on each side.
    const int a = m.Point({half, radius * 1.01f, toward * .004f}), b = m.Point({half, radius * .81f, toward * .004f});
    m.Quad(0, mark, R(a), R(b), L(b), L(a), inside);
  }
  return m.Finish();
}

// The instrument face, facing the driver (toward -y) at the given place of
// the node, twice as wide as high, showing the upper half of one of the
// clock textures the race view draws the instruments into: the engine-speed
// dial with the gear, the speed and the lamps, round on the face.
void ClockFace(ModelMaker& m, float y, float z, const char* texture, float half) {
  int material = m.AddMaterial(0, texture);
  int surface = m.AddSurface(material);
  const float w = half, h = half / 2;
  // Seen from behind: u runs with x, so the instruments read the right way
  // round from the seat; the texture's lower half falls below the face.
  int mapping = m.AddMapping("U_clocks", 2, -w, w, z - 3 * h, z + h, surface, surface);
  int slot = m.AddSlot("clocks", 255, 255, 255, mapping, 1);
  ModelVec c[4] = {{-w, y, z - h}, {w, y, z - h}, {w, y, z + h}, {-w, y, z + h}};
  m.FacingQuad(0, slot, c, {0, -1, 0});
}

// The instrument binnacle in front of the driver: the face (of the given
// half-width) toward the seat at the node's place, the box behind it.
ObjectNode* Dash(const ModelVec& at, const char* clocks, float half) {
  ModelMaker m("dash", 4);
  m.SetLods(PartLevels);
  m.SetPosition(at);
  PlainTables(m, 30, 30, 32);
  Box(m, 0, 0, 0, half + .02f, .07f, .14f, 0, half + .04f);
  ClockFace(m, -.005f, 0.0f, clocks, half);
  return m.Finish();
}

// A formula car's instruments: a face on the cockpit rim, seen through the
// middle of the wheel.
ObjectNode* FormulaClocks(const ModelVec& at, float half) {
  ModelMaker m("clocks", 0);
  m.SetLods(PartLevels);
  m.SetPosition(at);
  ClockFace(m, 0.0f, 0.0f, "s_clock_formula", half);
  return m.Finish();
}

// How wide the instruments' face is: its half-width is this share of its
// distance from the driver's eye (its half-height half that). Seen through
// the steering wheel, the gear, the speed and the engine speed with their
// numbers stand inside the wheel's opening, large enough to read at the
// usual field of view; the face's blank corners may lie behind the rim.
constexpr float FACE_SPREAD = .21f;

ObjectNode* InteriorMirror(const ModelVec& at) {
  ModelMaker m("mirror", 10);
  m.SetLods(PartLevels);
  m.SetPosition(at);
  int material = m.AddMaterial(0, "s_mirr");
  int surface = m.AddSurface(material);
  int mapping = m.AddMapping("U_mirror", 1, -.12f, .12f, -.035f, .035f, surface, surface);
  m.AddSlot("mirror", 255, 255, 255, mapping, 1);
  ModelVec c[4] = {{-.12f, 0, -.035f}, {.12f, 0, -.035f}, {.12f, 0, .035f}, {-.12f, 0, .035f}};
  m.FacingQuad(0, 0, c, {0, -1, 0});
  return m.Finish();
}

// The inside of the cabin, facing in: door panels, floor and headlining,
// so the cockpit view is not open to the road. A light grey lining: the
// headlining and the panels turned from the sun take the ambient light
// alone, about a quarter of their colour, and a darker lining read as
// black from the seat.
ObjectNode* CabinInside(const Body& body) {
  ModelMaker m("interior", 3);
  m.SetLods(PartLevels);
  PlainTables(m, 140, 134, 126);
  std::vector<Key> cabin;
  for (size_t i = 0; i < body.keys.size(); ++i) {
    bool near = IsCabin(body, body.keys[i]) || (i + 1 < body.keys.size() && IsCabin(body, body.keys[i + 1])) ||
                (i > 0 && IsCabin(body, body.keys[i - 1]));
    if (near) cabin.push_back(body.keys[i]);
  }
  for (size_t i = 0; i + 1 < cabin.size(); ++i) {
    const Key &a = cabin[i], &b = cabin[i + 1];
    float ym = (a.y + b.y) / 2;
    int a0 = m.Point({a.width - .05f, a.y, a.zBottom + .05f}), a1 = m.Point({a.width - .05f, a.y, a.zBelt - .02f});
    int b0 = m.Point({b.width - .05f, b.y, b.zBottom + .05f}), b1 = m.Point({b.width - .05f, b.y, b.zBelt - .02f});
    m.Quad(0, 0, R(a0), R(b0), R(b1), R(a1), {a.width + 5, ym, a.zBelt});
    m.Quad(0, 0, R(a0), R(b0), L(b0), L(a0), {0, ym, a.zBottom - 5});
    if (IsCabin(body, a) && IsCabin(body, b)) {
      int r0 = m.Point({a.topWidth - .03f, a.y, a.zTop - .04f}), r1 = m.Point({b.topWidth - .03f, b.y, b.zTop - .04f});
      m.Quad(0, 0, R(r0), R(r1), L(r1), L(r0), {0, ym, a.zTop + 5});
    }
  }
  return m.Finish();
}

// The lining of an open cockpit, facing in: its sides up to the deck, the
// floor, and the bulkheads before the feet and behind the seats.
ObjectNode* CockpitInside(const Body& body) {
  ModelMaker m("interior", 3);
  m.SetLods(PartLevels);
  PlainTables(m, 140, 134, 126);
  std::vector<Key> tub;
  for (const Key& k : body.keys)
    if (InCockpit(body, k)) tub.push_back(k);
  // Each section's points made in turn, before any triangle names them: a
  // point made inside a call's arguments would take its number in the
  // order the compiler evaluates them.
  std::vector<int> low, high;
  for (const Key& k : tub) {
    low.push_back(m.Point({k.width - .05f, k.y, k.zBottom + .05f}));
    high.push_back(m.Point({k.topWidth - COCKPIT_RIM, k.y, k.zTop - .01f}));
  }
  for (size_t i = 0; i + 1 < tub.size(); ++i) {
    const Key& a = tub[i];
    const float ym = (a.y + tub[i + 1].y) / 2;
    m.Quad(0, 0, R(low[i]), R(low[i + 1]), R(high[i + 1]), R(high[i]), {a.width + 5, ym, a.zBelt});
    m.Quad(0, 0, R(low[i]), R(low[i + 1]), L(low[i + 1]), L(low[i]), {0, ym, a.zBottom - 5});
  }
  const size_t last = tub.size() - 1;
  const Key &front = tub.front(), &back = tub.back();
  m.Quad(0, 0, R(low[0]), R(high[0]), L(high[0]), L(low[0]), {0, front.y + 5, front.zBelt});
  m.Quad(0, 0, R(low[last]), R(high[last]), L(high[last]), L(low[last]), {0, back.y - 5, back.zBelt});
  return m.Finish();
}

ObjectNode* MakeBody(const Body& body) {
  ModelMaker m(body.code, 0);
  m.SetLods(BodyLevels);
  m.SetPartName(0, "main");
  AddBodyTables(m, body);
  std::vector<Key> hull;
  for (int k : body.hullKeys) hull.push_back(body.keys[k]);
  Loft(m, body, hull, HULL_LEVEL);
  Loft(m, body, body.keys, 1);
  Loft(m, body, body.keys, 0);
  for (int level = 0; level < 2; ++level) Lamps(m, body, level);
  if (body.spoiler) {
    m.SetPartName(1, "spoiler");
    Spoiler(m, body);
  }

  const char* wheelNames[4][2] = {{"wheel_rl", "hub_rl"}, {"wheel_rr", "hub_rr"}, {"wheel_fl", "hub_fl"},
                                  {"wheel_fr", "hub_fr"}};
  for (int i = 0; i < 4; ++i) {
    ModelVec at = {(i & 1) ? body.halfTrack : -body.halfTrack, i >= 2 ? body.frontAxle : body.rearAxle,
               body.wheelRadius};
    m.AddChild(WheelPlace(wheelNames[i][0], 1, at));
    m.AddChild(WheelPlace(wheelNames[i][1], 5, at));
  }
  // The driver sits on the left; a car driven from the right mirrors the
  // driver-side children.
  const Key& screenBase = body.keys[2];
  if (body.style == FORMULA) {
    // The wheel stands high enough that the display seen through it lies
    // well inside the driver's view, its top just below his eye.
    const ModelVec wheel = {0, screenBase.y - .25f, screenBase.zTop + .12f};
    m.AddChild(SteeringWheel(wheel, .13f));
    m.SetPartName(1, "fwing");
    m.SetPartName(2, "rwing");
    const Key &nose = body.keys.front(), &tail = body.keys.back();
    m.AddChild(Wing("front wing", 7, 1, {0, nose.y - .12f, .09f}, body.halfTrack - .05f, .30f, .03f));
    m.AddChild(Wing("rear wing", 6, 2, {0, tail.y + .10f, .82f}, .45f, .30f, .06f));
    // The small display is seen through the middle of the wheel from the
    // driver's eye.
    const bool small = body.code[1] == 'S';
    const float eyeY = small ? -.18f : -.25f, eyeZ = small ? .85f : .86f, clocksY = screenBase.y - .18f;
    const float clocksZ = eyeZ - (eyeZ - wheel.z) * (clocksY - eyeY) / (wheel.y - eyeY);
    m.AddChild(FormulaClocks({0, clocksY, clocksZ}, .9f * FACE_SPREAD * (clocksY - eyeY)));
  } else {
    float driverX = -.37f;
    // The instruments are seen through the wheel, as a driver sees them:
    // the line from the driver's eye through the middle of the wheel meets
    // the middle of the instrument face, which stands clear behind the
    // wheel's top (the wheel leans forward on its column).
    const bool gt = body.code[0] == 'G';
    const float eyeY = gt ? -.50f : -.41f, eyeZ = gt ? 1.04f : 1.06f;
    // The wheel stands well short of a closed car's windscreen; an open
    // car's windscreen stands further back, and its wheel keeps the coupe's
    // reach from the seat (nearer, the wheel and the instruments behind it
    // fell below the view).
    const float wheelY = body.style == OPEN ? eyeY + .66f : screenBase.y - .55f;
    const ModelVec wheel = {driverX, wheelY, screenBase.zBelt - .06f};
    const float wheelRadius = .18f, dashY = screenBase.y - .25f;
    m.AddChild(SteeringWheel(wheel, wheelRadius));
    const float faceY = std::max(dashY - .2f, wheel.y + wheelRadius * std::cos(KIT_WHEEL_TILT) + .06f);
    const float faceZ = eyeZ - (eyeZ - wheel.z) * (faceY - eyeY) / (wheel.y - eyeY);
    m.AddChild(Dash({driverX, faceY, faceZ}, body.style == CLOSED ? "s_clock" : "s_clock_white",
                    FACE_SPREAD * (faceY - eyeY)));
    if (body.style == CLOSED) {
      const Key* roofFront = nullptr;
      for (const Key& k : body.keys)
        if (!roofFront && IsCabin(body, k)) roofFront = &k;
      // The mirror hangs from the roof, low enough that from the seat it
      // shows below the timing texts at the top right of the screen: its top
      // edge rises 0.48 of its distance ahead of the eye, which is 0.64 above
      // the middle of a 4:3 screen at the usual 90 degree field of view.
      const float mirrorY = roofFront->y - .12f;
      const float mirrorZ = std::min(roofFront->zTop - .10f, eyeZ + .48f * (mirrorY - eyeY) - .035f);
      m.AddChild(InteriorMirror({0, mirrorY, mirrorZ}));
      m.AddChild(CabinInside(body));
    } else {
      m.AddChild(CockpitInside(body));
      // The roadster's windscreen stands on the scuttle, its glass seen from
      // outside, as a closed car's is: the driver looks through it.
      int glass = m.Slot("G_glass");
      float y0 = screenBase.y, z0 = screenBase.zTop, w = screenBase.topWidth;
      ModelVec c[4] = {{-w, y0, z0}, {w, y0, z0}, {w - .04f, y0 - .30f, z0 + .34f}, {-w + .04f, y0 - .30f, z0 + .34f}};
      for (int level = 0; level < 2; ++level) m.FacingQuad(level, glass, c, {0, .75f, .66f});
    }
    if (body.rearWing) {
      m.SetPartName(1, "rwing");
      const Key& tail = body.keys.back();
      m.AddChild(Wing("rear wing", 6, 1, {0, tail.y + .25f, tail.zTop + .22f}, tail.width - .06f, .28f, .05f));
    }
  }
  return m.Finish();
}

}  // namespace

ObjectNode* MakeBodyModel(int index) {
  if (index < 0 || index >= NUM_BODY_CODES) return nullptr;
  return MakeBody(Bodies[index]);
}

int WriteBodyModels(const std::string& vehFolder, std::string* error) {
  for (int i = 0; i < NUM_BODY_CODES; ++i) {
    ObjectNode* model = MakeBodyModel(i);
    std::string path = vehFolder + "/" + BodyCodes[i] + ".vob";
    int ok = WriteObjectModel(path, *model);
    FreeObjectModel(model);
    delete model;
    if (!ok) {
      *error = "cannot write " + path;
      return 0;
    }
  }
  return 1;
}
