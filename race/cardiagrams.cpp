#include "race/cardiagrams.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/engineinternal.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "world/trackprobe.h"
#include "ui/buttons.h"
#include "vehicle/axlepart.h"
#include "vehicle/car.h"
#include "vehicle/griptables.h"
#include "vehicle/wheel.h"

DiagramText DiagramTexts[DIAGRAM_TEXTS];
int DiagramTextCount = 0;

namespace {

constexpr float PI_F = 3.14159265358979f;
constexpr float DEGREES = 180.0f / PI_F;
// Rubber: density 910 kg/m^3, 2000 J/(kg K); rim: 2700 kg/m^3, 1000 J/(kg K);
// air 1005 J/(kg K).
constexpr float RUBBER = 2000.0f * 910.0f, RIM = 1000.0f * 2700.0f, AIR = 1005.0f;

const uint32_t LINK_FIXED = PackColourXRGB(0, 0, 0);
const uint32_t LINK_MOVING = PackColourXRGB(208, 208, 208);
const uint32_t BLUE = PackColourXRGB(0, 0, 255);
const uint32_t TEAL = PackColourXRGB(0, 128, 128);
const uint32_t DARK_GREY = PackColourXRGB(64, 64, 64);
const uint32_t BAR_GREY = PackColourXRGB(128, 128, 128);
const uint32_t BAR_YELLOW = PackColourXRGB(255, 255, 0);
const uint32_t DAMAGE_ORANGE = PackColourXRGB(255, 128, 0);
const uint32_t DAMAGE_RED = PackColourXRGB(255, 0, 0);
const uint32_t DIRT_BROWN = PackColourXRGB(160, 96, 32);
const uint32_t WHITE = PackColourXRGB(255, 255, 255);

// A quotient whose zero or broken divisor gives NaN, which draws black.
float Quotient(float a, float b) { return b > 0.0f && std::isfinite(b) ? a / b : NAN; }

uint32_t Pack(const Colour& c) { return PackColourXRGB(c.r, c.g, c.b); }

int Round(double v) { return (int)floor(v + 0.5); }

// The screen's aspect for round and square shapes: width over height, a
// third of it while three screens share the width.
float Aspect() {
  if (RenderHeight <= 0 || RenderWidth <= 0) return 1.0f;
  const float a = (float)RenderWidth / (float)RenderHeight;
  return WideView ? a * 0.33333334f : a;
}

// Flat triangles follow: the pending text goes first.
void BeginFlat() {
  if (CurrentFontPage != -1) RenderEngine::FlushScreenBatch();
  CurrentFontPage = -1;
  RenderEngine::SetScreenMaterial(DefaultMaterial);
}

void EndDrawing() {
  RenderEngine::FlushScreenBatch();
  CurrentFontPage = -1;
}

void FlatQuad(float x1, float y1, float x2, float y2, uint32_t colour) {
  const int a = RenderEngine::AddScreenVertex(x1, y1, 0, 0, colour);
  const int b = RenderEngine::AddScreenVertex(x1, y2, 0, 0, colour);
  const int c = RenderEngine::AddScreenVertex(x2, y1, 0, 0, colour);
  const int d = RenderEngine::AddScreenVertex(x2, y2, 0, 0, colour);
  RenderEngine::AddTriangle(a, c, d);
  RenderEngine::AddTriangle(a, d, b);
}

void Text(const char* text, float x, float y, float size, float height, uint32_t colour, int rightAligned) {
  const float left = rightAligned ? x - TextWidth(text, size, 0) : x;
  DrawText2DRaw(text, left, y, size, height, colour, CARET_NONE, 0);
  if (DiagramTextCount < DIAGRAM_TEXTS) {
    DiagramText& t = DiagramTexts[DiagramTextCount++];
    snprintf(t.text, sizeof t.text, "%s", text);
    t.x = left, t.y = y, t.colour = colour;
  }
}

Vec3 SteerTurn(Vec3 v, float angle) {
  const float c = cosf(angle), s = sinf(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// The placement of the race view's per-wheel panels: the centre of the
// 0.24 x 0.16 frame.
void WheelPanelCentre(const Wheel* wheel, int outer, float* x, float* y) {
  *x = (outer ? 0.48f : 0.83f) * wheel->side;
  *y = wheel->axle == 1 ? 0.66f : 0.87f;
}

// A bar's colours: the damaged part red once the item is broken, else
// orange; the rest grey, or yellow on the one frame after a fresh bend.
uint32_t DamageColour(uint8_t state) { return state == DAMAGE_BROKEN ? DAMAGE_RED : DAMAGE_ORANGE; }
uint32_t RestColour(uint8_t* state) {
  if (*state == DAMAGE_BENT) {
    *state = DAMAGE_FROM_NETWORK;
    return BAR_YELLOW;
  }
  return BAR_GREY;
}

float Fraction(float bend, float limit) {
  const float f = Quotient(fabsf(bend), limit);
  return f == f ? (f > 1.0f ? 1.0f : f) : 0.0f;
}

// A horizontal bar centred at (cx, y), 0.12 wide: the damaged part first
// from the left, then the rest.
void HorizontalBar(float cx, float y, float fraction, uint32_t damage, uint32_t rest) {
  const float x1 = cx - 0.06f, x2 = cx + 0.06f, h = 0.012f;
  const float split = x1 + 0.12f * fraction;
  if (split > x1) FlatQuad(x1, y - h, split, y + h, damage);
  if (x2 > split) FlatQuad(split, y - h, x2, y + h, rest);
}

void DrawDot(float x, float y, float radius, uint32_t colour) { DrawDisc(6, x, y, radius, colour, 1); }

// A filled triangle of screen points, wound the way the screen batch shows
// (clockwise with y down) whichever way the points come.
void VisibleTriangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour) {
  const float turn = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
  if (turn == 0.0f) return;
  const int a = RenderEngine::AddScreenVertex(x0, y0, 0, 0, colour);
  const int b = RenderEngine::AddScreenVertex(x1, y1, 0, 0, colour);
  const int c = RenderEngine::AddScreenVertex(x2, y2, 0, 0, colour);
  if (turn > 0.0f) RenderEngine::AddTriangle(a, b, c);
  else RenderEngine::AddTriangle(a, c, b);
}

}  // namespace

// ---- Colours, names and the snapshot.

uint32_t TemperatureColour(float temperature, float optimum) {
  const double d = (double)temperature - (double)optimum;
  int r = 0, g = 0, b = 0;
  if (!(d == d) || d <= -50.0) {
    // black
  } else if (d < -25.0) {
    b = Round((d + 50.0) * 255.0 / 25.0);
  } else if (d < 0.0) {
    g = Round((d + 25.0) * 255.0 / 25.0);
    b = Round((0.0 - d) * 255.0 / 25.0);
  } else if (d < 25.0) {
    r = Round(d * 255.0 / 25.0);
    g = Round((25.0 - d) * 255.0 / 25.0);
  } else {
    r = 255;
  }
  return PackColourXRGB(r, g, b);
}

float TyreOptimum(const AxlePart* axle) {
  const int type = axle->tyreType < 0 || axle->tyreType >= TYRE_TYPE_COUNT ? 0 : axle->tyreType;
  return TyreTypeTable[type].optimumTemperature + 273.15f;
}

int TyreSectionIndex(float angle) {
  const int n = (int)lroundf(16.0f * angle / (2.0f * PI_F)) - 8;
  return ((n % TREAD_SECTIONS) + TREAD_SECTIONS) % TREAD_SECTIONS;
}

const char* SuspensionTypeName(int type) {
  static const int NAMES[6] = {TX_3G_SUSRIGID, TX_3G_SUSTRAIL, TX_3G_SUSFFORK,
                               TX_3G_SUSMACPH, TX_3G_SUSDWISH, TX_3G_SUSTRAIL};
  return type >= 0 && type < 6 ? Texts[NAMES[type]] : "";
}

const char* AxleName(int axle) { return Texts[axle == 1 ? TX_3G_CAPSFRNT : TX_3G_CAPSREAR]; }

void CopyWheelSnapshot(WheelSnapshot* destination, const WheelSnapshot* source) {
  memcpy(destination, source, sizeof *destination);
}

void TakeWheelSnapshot(WheelSnapshot* out, const Car* car, const Wheel* wheel) {
  WheelSnapshot s = {};
  const AxlePart& axle = car->axleParts[wheel->axle == 1 ? 1 : 0];
  // The hub is the wheel's centre; its offset reaches down to the tyre's foot.
  s.centre = wheel->hubPosition;
  s.spinAxis = SteerTurn(wheel->spinAxis, wheel->steerAngle);
  s.touching = wheel->tyreInContact || wheel->tyreTouching;
  s.contact = s.touching ? MatMulTransposed(car->orientation, wheel->contactPoint)
                         : s.centre - Vec3{0.0f, 0.0f, axle.tyreRadius};
  s.force = MatMulTransposed(car->orientation, wheel->wheelForce);
  s.side = wheel->side;
  s.load = wheel->load;
  s.found = 1;
  CopyWheelSnapshot(out, &s);
}

void ClearDiagramTexts() { DiagramTextCount = 0; }

// ---- Drawing operations.

void DrawThickLine(float halfWidth, float verticalFactor, float x1, float y1, float x2, float y2, uint32_t colour) {
  float dx = x2 - x1, dy = y2 - y1;
  const float length = sqrtf(dx * dx + dy * dy);
  if (!(length > 0.0f)) return;
  // The across direction, a quarter turn from the segment.
  const float ax = -dy / length * halfWidth, ay = dx / length * halfWidth * verticalFactor;
  const int a = RenderEngine::AddScreenVertex(x1 - ax, y1 - ay, 0.0f, 0.0f, colour);
  const int b = RenderEngine::AddScreenVertex(x1 + ax, y1 + ay, 0.0f, 1.0f, colour);
  const int c = RenderEngine::AddScreenVertex(x2 - ax, y2 - ay, 1.0f, 0.0f, colour);
  const int d = RenderEngine::AddScreenVertex(x2 + ax, y2 + ay, 1.0f, 1.0f, colour);
  RenderEngine::AddTriangle(a, c, d);
  RenderEngine::AddTriangle(a, d, b);
}

namespace {

void ScreenOf(Vec3 p, const DiagramFrame& f, float* x, float* y) {
  *x = f.originX + p.x * f.scaleX;
  *y = f.originY + (p.z - f.groundZ) * f.scaleY;
}

void DiagramLine(Vec3 a, Vec3 b, float halfWidth, const DiagramFrame& f, uint32_t colour) {
  float x1, y1, x2, y2;
  ScreenOf(a, f, &x1, &y1);
  ScreenOf(b, f, &x2, &y2);
  DrawThickLine(halfWidth, Aspect(), x1, y1, x2, y2, colour);
}

void DiagramDot(Vec3 p, float radius, const DiagramFrame& f, uint32_t colour) {
  float x, y;
  ScreenOf(p, f, &x, &y);
  DrawDot(x, y, radius, colour);
}

}  // namespace

void DrawAxleLinks(const AxlePart* axle, const Wheel* wheel, float halfWidth, const DiagramFrame& frame,
                   const WheelSnapshot& snapshot) {
  // The hub moves with the wheel; the pivots of the arm types, and the
  // body end of the other types' links at the hub's height, stay with the
  // body. Each link is a dark line under a light one.
  const Vec3 hub = wheel->hubPosition;
  Vec3 fixed[3];
  int count = 0;
  if (axle->suspensionType == 3 || axle->suspensionType == 4) {
    for (int k = 0; k < 3; ++k)
      if (LengthSq(wheel->pivots[k]) > 0.0f) fixed[count++] = wheel->pivots[k];
  } else if (axle->suspensionType != 0) {
    fixed[count++] = {hub.x - snapshot.side * axle->track * 0.25f, hub.y, hub.z};
  }
  for (int k = 0; k < count; ++k) {
    DiagramLine(fixed[k], hub, halfWidth * 1.6f, frame, LINK_FIXED);
    DiagramLine(fixed[k], hub, halfWidth, frame, LINK_MOVING);
    DiagramDot(fixed[k], halfWidth * 2.5f, frame, LINK_FIXED);
  }
  DiagramDot(hub, halfWidth * 2.5f, frame, LINK_MOVING);
}

void DrawLoadArrow(const AxlePart* axle, const WheelSnapshot& snapshot, const DiagramFrame& frame) {
  const float fx = snapshot.force.x, fz = snapshot.force.z;
  const float length = sqrtf(fx * fx + fz * fz);
  if (!(length > 0.0f)) return;
  const float ux = fx / length, uz = fz / length, reach = 1.2f * axle->tyreRadius, half = 0.15f * axle->tyreRadius;
  const Vec3 base = snapshot.contact;
  const Vec3 tip = {base.x + ux * reach, base.y, base.z + uz * reach};
  const Vec3 left = {base.x - uz * half, base.y, base.z + ux * half};
  const Vec3 right = {base.x + uz * half, base.y, base.z - ux * half};
  float x[3], y[3];
  ScreenOf(tip, frame, &x[0], &y[0]);
  ScreenOf(left, frame, &x[1], &y[1]);
  ScreenOf(right, frame, &x[2], &y[2]);
  VisibleTriangle(x[0], y[0], x[1], y[1], x[2], y[2], BLUE);
}

void DrawWheelLabel(float x, const char* text, int side, float y) {
  const float size = 0.012f, height = 0.024f;
  if (side < 0) Text(text, x - 0.008f, y - height * 0.5f, size, height, WHITE, 1);
  else Text(text, x + 0.008f, y - height * 0.5f, size, height, WHITE, 0);
}

// ---- The tyre section.

void DrawTyreSection(const AxlePart* axle, const Wheel* wheel, float lineWidth, float verticalFactor, float xScale,
                     float yScale, float originX, float originY, int singleSection) {
  if (!axle || !wheel || axle->profilePointCount <= 0) return;
  BeginFlat();
  const float optimum = TyreOptimum(axle);
  const float side = wheel->side == 0.0f ? 1.0f : wheel->side;
  const float base = axle->rimRadius - 0.005f;
  auto place = [&](int i, float* x, float* y) {
    const ProfilePoint& p = axle->points[i < 0 ? 0 : i >= axle->profilePointCount ? axle->profilePointCount - 1 : i];
    *x = side * p.x * xScale + originX;
    *y = (p.y - base) * yScale + originY;
  };

  // 1. The air: a fan over the first twelve profile points.
  const uint32_t air = wheel->punctured ? PackColourXRGB(0, 0, 0)
                                        : TemperatureColour(Quotient(wheel->airHeat, wheel->airMass * AIR), optimum);
  const int fan = axle->profilePointCount < 12 ? axle->profilePointCount : 12;
  if (fan >= 3) {
    float x0, y0, x1, y1, x2, y2;
    place(0, &x0, &y0);
    place(1, &x1, &y1);
    for (int i = 2; i < fan; ++i) {
      place(i, &x2, &y2);
      VisibleTriangle(x0, y0, x1, y1, x2, y2, air);
      x1 = x2, y1 = y2;
    }
  }

  // 2 and 3. The section shown and its temperatures.
  const int shown = singleSection ? 0 : TyreSectionIndex(wheel->rotationAngle);
  const TreadSection& s = wheel->sections[shown];
  float zone[3], depth[3], wall[2];
  for (int z = 0; z < 3; ++z) {
    zone[z] = Quotient(s.bulkHeat[z], axle->zoneArea * s.depth[z] * RUBBER);
    const float d = Quotient(s.depth[z], 0.03f * axle->tyreRadius);
    depth[z] = d == d ? d : 0.0f;
  }
  for (int k = 0; k < 2; ++k)
    wall[k] = Quotient(s.sidewallHeat[k], axle->tyreRadius * 0.015f * axle->sidewallArea * RUBBER);
  const float rim = Quotient(wheel->rimHeat, axle->rimVolume * RIM);

  // 4. Eleven profile edges; a left wheel sees its sidewalls and zones the
  // other way round.
  const bool left = wheel->side == -1.0f;
  static const int ORDER[11] = {2, 6, 9, 10, 0, 1, 3, 5, 7, 8, 4};
  for (int n = 0; n < 11; ++n) {
    const int e = ORDER[n];
    if (e >= axle->edgeCount) continue;
    uint32_t colour;
    float halfWidth = lineWidth, lift = 0.0f;
    if (e <= 2) colour = TemperatureColour(wall[left ? 1 : 0], optimum);
    else if (e >= 6 && e <= 8) colour = TemperatureColour(wall[left ? 0 : 1], optimum);
    else if (e >= 3 && e <= 5) {
      const int z = left ? 2 - (e - 3) : e - 3;
      colour = TemperatureColour(zone[z], optimum);
      halfWidth = lineWidth * depth[z];
      lift = depth[z] * lineWidth;
    } else {
      colour = TemperatureColour(rim, optimum);
    }
    float x1, y1, x2, y2;
    place(axle->edges[e].first, &x1, &y1);
    place(axle->edges[e].second, &x2, &y2);
    y1 -= lift;
    y2 -= lift;
    if (halfWidth > 0.0f) DrawThickLine(halfWidth, verticalFactor, x1, y1, x2, y2, colour);
    if (n >= 4) {
      DrawDot(x1, y1, lineWidth, colour);
      DrawDot(x2, y2, lineWidth, colour);
    }
  }
  RenderEngine::FlushScreenBatch();
}

// ---- The race view's per-wheel panels.

void DrawWheelDamage(Wheel* wheel, const AxlePart* axle, int outer) {
  if (!wheel || !axle) return;
  float cx, cy;
  WheelPanelCentre(wheel, outer, &cx, &cy);
  DrawButtonBox(Pack(ColourBlack) & 0xFFFFFFu, 0, cx - 0.12f, cy - 0.08f, cx + 0.12f, cy + 0.08f, 1, 0);
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);   // the texts blend
  BeginFlat();
  const float side = wheel->side == 0.0f ? 1.0f : wheel->side;

  // 1. The suspension's bend: a vertical bar at the panel's outer edge.
  const float bx = cx + side * 0.09f, top = cy - 0.06f, bottom = cy + 0.06f;
  const float bend = Fraction(wheel->suspensionBend, 0.03f * axle->tyreRadius);
  const uint32_t bendRest = RestColour(&wheel->suspensionState);
  const float split = bottom - 0.12f * bend;
  if (split < bottom) FlatQuad(bx - 0.008f, split, bx + 0.008f, bottom, DamageColour(wheel->suspensionState));
  if (split > top) FlatQuad(bx - 0.008f, top, bx + 0.008f, split, bendRest);

  // 2. The toe: the damaged part runs from the centre by the toe angle.
  const float tx = cx - side * 0.02f, ty = cy - 0.045f;
  const uint32_t toeRest = RestColour(&wheel->toeState);
  FlatQuad(tx - 0.06f, ty - 0.012f, tx + 0.06f, ty + 0.012f, toeRest);
  if (wheel->toeState != 0) {
    float end = tx - wheel->toeAngle / (PI_F / 8.0f) * side * 0.06f;
    if (end < tx - 0.06f) end = tx - 0.06f;
    if (end > tx + 0.06f) end = tx + 0.06f;
    FlatQuad(fminf(tx, end), ty - 0.012f, fmaxf(tx, end), ty + 0.012f, DamageColour(wheel->toeState));
  }

  // 3. The arms of the strut and wishbone types.
  const int type = axle->suspensionType;
  if (type == 3 || type == 4) {
    const uint32_t rest = RestColour(&wheel->firstArmState);
    HorizontalBar(tx, cy, Fraction(wheel->firstArmBend, 0.333f * axle->firstArmLength),
                  DamageColour(wheel->firstArmState), rest);
  }
  if (type == 4) {
    const uint32_t rest = RestColour(&wheel->secondArmState);
    HorizontalBar(tx, cy + 0.045f, Fraction(wheel->secondArmBend, 0.333f * axle->secondArmLength),
                  DamageColour(wheel->secondArmState), rest);
  }

  // Labels after the bars: the glyph 144 under the bend bar, the names
  // beside the horizontal ones on the panel's inner side.
  const char glyph[2] = {(char)144, 0};
  Text(glyph, bx - 0.008f, bottom, 0.012f, 0.02f, WHITE, 0);
  const int labelSide = side > 0.0f ? -1 : 1;
  const float labelX = tx + (float)labelSide * 0.06f;
  DrawWheelLabel(labelX, "TOE", labelSide, ty);
  if (type == 3 || type == 4) DrawWheelLabel(labelX, "LWR", labelSide, cy);
  if (type == 4) DrawWheelLabel(labelX, "UPR", labelSide, cy + 0.045f);
  EndDrawing();
}

void DrawWheelTyreInfo(const Wheel* wheel, const AxlePart* axle, int outer, int singleSection) {
  if (!wheel || !axle) return;
  float cx, cy;
  WheelPanelCentre(wheel, outer, &cx, &cy);
  DrawButtonBox(Pack(ColourBlack) & 0xFFFFFFu, 0, cx - 0.12f, cy - 0.08f, cx + 0.12f, cy + 0.08f, 1, 0);
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);   // the texts blend

  // The section, 0.1 wide, its rim edge low in the panel.
  const float scale = 0.1f / (axle->tyreWidth > 0.01f ? axle->tyreWidth : 0.01f);
  const float sectionX = cx + (singleSection ? 0.0f : -0.055f);
  DrawTyreSection(axle, wheel, 0.003f, Aspect(), scale, -scale * Aspect(), sectionX, cy + 0.06f, singleSection);

  BeginFlat();
  const int shown = singleSection ? 0 : TyreSectionIndex(wheel->rotationAngle);
  const TreadSection& s = wheel->sections[shown];
  const float barsX = cx + 0.02f, barBottom = cy + 0.06f, barWidth = 0.031992f;
  if (!singleSection) {
    const float perMetre = Quotient(0.12f, axle->tyreWidth * axle->sidewallRatio);
    for (int z = 0; z < 3; ++z) {
      float h = wheel->zoneLoads[z] * perMetre;
      if (!(h > 0.0f)) h = 0.0f;
      if (h > 0.04f) h = 0.04f;
      const float x = barsX + (float)z * barWidth;
      if (h > 0.0f) FlatQuad(x + 0.002f, barBottom - h, x + barWidth - 0.002f, barBottom, BAR_GREY);
    }
  }
  if (s.dirt != 0.0f) {
    const float x = barsX + 3.0f * barWidth + 0.004f;
    FlatQuad(x, barBottom - s.dirt * 0.1f, x + 0.01f, barBottom, DIRT_BROWN);
  }
  if (!singleSection) {
    // Degrees Celsius over each zone bar: the bulk, or while Ctrl and Shift
    // are held the surface.
    const bool surface = CtrlHeld && ShiftHeld;
    for (int z = 0; z < 3; ++z) {
      const float t = surface ? Quotient(s.surfaceHeat[z], axle->tyreRadius * 0.001f * axle->zoneArea * RUBBER)
                              : Quotient(s.bulkHeat[z], axle->zoneArea * s.depth[z] * RUBBER);
      float c = t - 273.15f;
      if (!(c == c)) c = 0.0f;
      if (c < -99.0f) c = -99.0f;
      if (c > 999.0f) c = 999.0f;
      char text[16];
      snprintf(text, sizeof text, "%.0f", (double)c);
      Text(text, barsX + (float)z * barWidth, barBottom - 0.1f, 0.015f, 0.03f, WHITE, 0);
    }
  }
  EndDrawing();
}

// ---- The suspension view.

void DrawSuspensionView(Car* car, int axleIndex, float x, float y, float width, float height) {
  if (!car) return;
  const int a = axleIndex == 1 ? 1 : 0;
  const AxlePart& axle = car->axleParts[a];
  ClearDiagramTexts();
  // The texts blend over the panel (drawn opaque they would be solid boxes);
  // the flat shapes are opaque, so blending changes nothing for them.
  const uint32_t blending = WantedRenderState(RS_ALPHABLENDENABLE);
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);
  BeginFlat();
  FlatQuad(x, y, x + width, y + height, Pack(ColourGrey));
  const float textSize = width * 0.02f, lineHeight = height * 0.04f;

  // The wheels of the axle: the left one first.
  const Wheel* wheels[2] = {nullptr, nullptr};
  for (int i = 0; i < car->wheelCount && car->wheels; ++i) {
    const Wheel& w = car->wheels[i];
    if ((w.axle == 1 ? 1 : 0) != a) continue;
    const int slot = w.side > 0.0f ? 1 : 0;
    if (!wheels[slot]) wheels[slot] = &w;
    else if (!wheels[1 - slot]) wheels[1 - slot] = &w;
  }
  WheelSnapshot snap[2] = {};
  for (int k = 0; k < 2; ++k)
    if (wheels[k]) TakeWheelSnapshot(&snap[k], car, wheels[k]);

  // The ground under the axle's middle, in the car's axes.
  float groundZ = 0.0f;
  int grounds = 0;
  for (int k = 0; k < 2; ++k)
    if (snap[k].found && snap[k].touching) groundZ += snap[k].contact.z, ++grounds;
  if (grounds) {
    groundZ /= (float)grounds;
  } else {
    const Vec3 middle = MatMul(car->orientation, Vec3{0.0f, car->axlePositions[a], 0.0f});
    const FixedVector p = {car->position.x + MetresToFixed(middle.x), car->position.y + MetresToFixed(middle.y),
                           car->position.z + MetresToFixed(middle.z)};
    const Fixed h = TrackObjectHeightBelow(p.x, p.y, p.z, 0);
    const Vec3 ground = MatMulTransposed(car->orientation, Vec3{middle.x, middle.y, FixedToMetres(h - car->position.z)});
    groundZ = ground.z;
  }

  DiagramFrame frame;
  const float span = axle.track + 2.0f * axle.tyreWidth + 0.6f;
  frame.scaleX = width * 0.8f / (span > 0.5f ? span : 0.5f);
  frame.scaleY = -frame.scaleX * Aspect();
  frame.originX = x + width * 0.5f;
  frame.originY = y + height * 0.75f;
  frame.groundZ = groundZ;
  const float line = width * 0.004f;

  // The ground line.
  DiagramLine({-span * 0.5f, 0, groundZ}, {span * 0.5f, 0, groundZ}, line * 0.5f, frame, DARK_GREY);

  for (int k = 0; k < 2; ++k) {
    if (!snap[k].found) continue;
    // The first wheel's values left their font page bound: lines go flat.
    BeginFlat();
    const WheelSnapshot& s = snap[k];
    const Wheel& w = *wheels[k];
    const float side = s.side == 0.0f ? 1.0f : s.side;
    // The outward axle and the wheel's upright direction in the x-z plane.
    Vec3 out = s.spinAxis;
    out.y = 0.0f;
    if (out.x * side < 0.0f) out = -out;
    const float ol = Length(out);
    out = ol > 0.0f ? out * (1.0f / ol) : Vec3{side, 0, 0};
    const Vec3 upright = side > 0.0f ? Vec3{-out.z, 0.0f, out.x} : Vec3{out.z, 0.0f, -out.x};
    const float hw = axle.tyreWidth * 0.5f, r = axle.tyreRadius;
    const Vec3 c = s.centre;
    auto corner = [&](float across, float along) { return c + out * across + upright * along; };
    // The tyre's outline.
    const Vec3 p0 = corner(-hw, -r), p1 = corner(hw, -r), p2 = corner(hw, r), p3 = corner(-hw, r);
    DiagramLine(p0, p1, line, frame, DARK_GREY);
    DiagramLine(p1, p2, line, frame, DARK_GREY);
    DiagramLine(p2, p3, line, frame, DARK_GREY);
    DiagramLine(p3, p0, line, frame, DARK_GREY);
    DrawAxleLinks(&axle, &w, line, frame, s);
    DrawLoadArrow(&axle, s, frame);
    // The centre line, and the steering axis through the hub down to the ground.
    DiagramLine(corner(0, -r * 1.1f), corner(0, r * 1.1f), line * 0.6f, frame, TEAL);
    const Vec3 axis = w.steeringAxis;
    Vec3 foot = w.hubPosition;
    if (fabsf(axis.z) > 1e-4f) foot = w.hubPosition + axis * ((s.contact.z - w.hubPosition.z) / axis.z);
    DiagramLine(foot, w.hubPosition + axis * (r * 0.8f), line * 0.6f, frame, BLUE);
    if (s.touching) {
      const float patch = w.contactWidth > 0.0f ? w.contactWidth * 0.5f : hw;
      DiagramLine(s.contact - Vec3{patch, 0, 0}, s.contact + Vec3{patch, 0, 0}, line * 1.5f, frame, DARK_GREY);
    }

    // The values, at the wheel's side of the rectangle.
    const float camber = -atan2f(out.z, fabsf(out.x)) * DEGREES;
    const float inclination = atan2f(-axis.x * side, axis.z) * DEGREES;
    const float caster = atan2f(-axis.y, axis.z) * DEGREES;
    const float scrub = (s.contact.x - foot.x) * side;
    const bool right = side > 0.0f;
    const float tx = right ? x + width * 0.98f : x + width * 0.02f;
    float ty = y + lineHeight * 0.5f;
    char text[48];
    const float values[4] = {camber, inclination, caster, scrub};
    const int labels[4] = {TX_3G_LIVE_CMB, TX_3G_LIVE_INC, TX_3G_LIVE_CST, TX_3G_LIVE_SCR};
    const char* const formats[4] = {"%s : %+.2f", "%s : %.2f", "%s : %.2f", "%s : %.3f"};
    for (int n = 0; n < 4; ++n) {
      snprintf(text, sizeof text, formats[n], Texts[labels[n]], (double)values[n]);
      Text(text, tx, ty, textSize, lineHeight, WHITE, right);
      ty += lineHeight;
    }
  }

  // The axle and its type, then the track between the contact points.
  char text[48];
  snprintf(text, sizeof text, "%s : %s", AxleName(a), SuspensionTypeName(axle.suspensionType));
  const float centre = x + width * 0.5f;
  float ty = y + height - lineHeight * 2.5f;
  Text(text, centre - TextWidth(text, textSize, 0) * 0.5f, ty, textSize, lineHeight, WHITE, 0);
  if (snap[0].found && snap[1].found) {
    snprintf(text, sizeof text, "%s : %.3f", Texts[TX_3G_LIVE_TRK], (double)Length(snap[1].contact - snap[0].contact));
    ty += lineHeight * 1.2f;
    Text(text, centre - TextWidth(text, textSize, 0) * 0.5f, ty, textSize, lineHeight, WHITE, 0);
  }
  EndDrawing();
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, blending);
}
