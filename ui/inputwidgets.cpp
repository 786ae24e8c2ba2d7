/*
 * Draws two read-outs from plain numbers: a curved scale with two needles, and four upright bars.
 * For the dial, ArcPoint turns an angle and radii into a screen position and ArcQuad joins four
 * such points into two triangles; scale segments and needles alike are made of these quads. They
 * gather in the render engine's screen batch until DrawSteeringDial flushes it, while the bars use
 * the separate quad batch and FlushQuads.
 */
#include "ui/inputwidgets.h"

#include <cmath>

#include "core/app.h"
#include "core/config.h"
#include "core/colours.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "ui/buttons.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float SCALE_HALF_ANGLE = 0.12f * PI;
constexpr int SCALE_SEGMENTS = 12;
constexpr float OUTER_RADIUS = 1.716f;
constexpr float INNER_RADIUS = 1.704f;
// The needle's vertical radii reach 0.002 past both edges of the scale, so it stands out from the
// band.
constexpr float NEEDLE_INNER = 1.702f;
constexpr float NEEDLE_OUTER = 1.718f;
constexpr float NEEDLE_HALF_WIDTH = 0.004f * PI;

struct Arc {
  float cx, cy;
  float horizontal;   // horizontal radius per unit of vertical radius
};

// Angle 0 points straight up; a negative angle lies to the left.
void ArcPoint(const Arc& arc, float angle, float horizontalRadius, float verticalRadius, float* x, float* y) {
  *x = arc.cx + horizontalRadius * arc.horizontal * std::sin(angle);
  *y = arc.cy - verticalRadius * std::cos(angle);
}

// One quad between two angles and two pairs of radii.
void ArcQuad(const Arc& arc, float a1, float a2, float innerH, float innerV, float outerH, float outerV,
             uint32_t colour) {
  float x[4], y[4];
  ArcPoint(arc, a1, innerH, innerV, &x[0], &y[0]);
  ArcPoint(arc, a1, outerH, outerV, &x[1], &y[1]);
  ArcPoint(arc, a2, outerH, outerV, &x[2], &y[2]);
  ArcPoint(arc, a2, innerH, innerV, &x[3], &y[3]);
  // The triangles count on from this index, so the four vertices must be added in one unbroken
  // run.
  int first = RenderEngine::AddScreenVertex(x[0], y[0], 0.0f, 0.0f, colour);
  for (int i = 1; i < 4; ++i) RenderEngine::AddScreenVertex(x[i], y[i], 0.0f, 0.0f, colour);
  RenderEngine::AddTriangle(first, first + 1, first + 2);
  RenderEngine::AddTriangle(first, first + 2, first + 3);
}

void Needle(const Arc& arc, float value, float lock, uint32_t colour) {
  // A positive value turns the needle left: value = lock gives -0.12 PI, the left end, and half
  // the lock -0.06 PI. A lock of 0 centres the needle instead of dividing by zero.
  const float angle = lock != 0.0f ? -SCALE_HALF_ANGLE * value / lock : 0.0f;
  ArcQuad(arc, angle - NEEDLE_HALF_WIDTH, angle + NEEDLE_HALF_WIDTH, INNER_RADIUS, NEEDLE_INNER, OUTER_RADIUS,
          NEEDLE_OUTER, colour);
}

uint32_t Pack(const Colour& c) { return PackColourXRGB(c.r, c.g, c.b); }
uint32_t Pack(const uint8_t rgb[3]) { return PackColourXRGB(rgb[0], rgb[1], rgb[2]); }

}  // namespace

void DrawSteeringDial(const SteeringDial* dial, float scale) {
  // No render area yet (or a minimised window): there is no aspect to draw with.
  if (RenderWidth <= 0 || RenderHeight <= 0) return;
  const float aspect = (float)RenderWidth / (float)RenderHeight;
  // Dividing by the aspect keeps the arc round: at 1600 x 800 one vertical unit spans 0.5
  // horizontally.
  Arc arc{0.0f, 2.5f - (1.0f - scale), (WideView ? 3.0f : 1.0f) / aspect};

  RenderEngine::SetScreenMaterial(DefaultMaterial);
  const uint32_t text = Pack(Config.clockText);
  const float step = 2.0f * SCALE_HALF_ANGLE / SCALE_SEGMENTS;
  for (int i = 0; i < SCALE_SEGMENTS; ++i) {
    const float a1 = -SCALE_HALF_ANGLE + step * (float)i;
    ArcQuad(arc, a1, a1 + step, INNER_RADIUS, INNER_RADIUS, OUTER_RADIUS, OUTER_RADIUS, text);
  }
  Needle(arc, dial->reference, dial->lock, Pack(ColourBlack));
  Needle(arc, dial->value, dial->lock, Pack(Config.clockNeedle));
  RenderEngine::FlushScreenBatch();
}

void DrawInputBars(float handbrake, float clutch, float brake, float throttle, float x, float y) {
  const float values[4] = {throttle, brake, clutch, handbrake};
  const Colour* colours[4] = {&ColourPaleGreen, &ColourPaleRed, &ColourPaleBlue, &ColourGrey};
  for (int i = 0; i < 4; ++i) {
    // Each bar is 0.03 wide, so the handbrake's right edge is x - 0.09. Smaller y is higher: a
    // value of 0.5 rises 0.1 above y.
    const float right = x - 0.03f * (float)i;
    DrawQuad(right - 0.03f, y - 0.2f * values[i], right, y, Pack(*colours[i]));
  }
  FlushQuads();
}
