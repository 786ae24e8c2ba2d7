/*
 * Draws one dashboard instrument through the shared screen batch, either as digits or as labels,
 * ticks and needle. An analog dial is cut into equal divisions, and the label, tick and needle
 * steps all place themselves from that count, the start angle and the sweep. Text is flushed
 * before the untextured shapes are added, because both use the same batch under different
 * materials. The clock type takes its hands from a cached local time instead of the dial's value.
 */
#include "race/dial.h"

#include <cmath>
#include <cstdio>

#include "core/app.h"
#include "core/config.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "platform/clock.h"

void (*DialReadLocalTime)(SysLocalTime* out) = SysGetLocalTime;

// The local time the clock dial last read, and when.
int DialClockHour = -1, DialClockMinute = 0;
uint32_t DialClockReadMs = 0;

namespace {

// Halving is done on each channel before packing, so 200 becomes 100; the alpha bits are then set
// so that a dimmed dial stays opaque.
uint32_t Colour3(const uint8_t rgb[3], int half) {
  if (half) return PackColour(rgb[0] / 2, rgb[1] / 2, rgb[2] / 2) | 0xFF000000u;
  return PackColour(rgb[0], rgb[1], rgb[2]);
}

uint32_t RedColour(int half) {
  const uint8_t red[3] = {200, 16, 16};
  return Colour3(red, half);
}

// A quad of two triangles from the corners in order around it.
// Clockwise on the screen (y down), as the cull mode keeps them, whichever
// way round the corners come.
void Quad(const float px[4], const float py[4], uint32_t colour) {
  // The sign of the cross product tells which way the corners run. With y down, (0,0), (1,0),
  // (1,1) gives +1, which is clockwise, and the order stays 0, 1, 2, 3; a negative result swaps
  // corners 1 and 3.
  const float cross = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
  const int order[4] = {0, cross >= 0.0f ? 1 : 3, 2, cross >= 0.0f ? 3 : 1};
  int v[4];
  for (int k = 0; k < 4; ++k) v[k] = RenderEngine::AddScreenVertex(px[order[k]], py[order[k]], 0, 0, colour);
  RenderEngine::AddTriangle(v[0], v[1], v[2]);
  RenderEngine::AddTriangle(v[0], v[2], v[3]);
}

// A radial bar at angle a from radius (r1x, r1y) to (r2x, r2y), half-width w.
void Tick(float cx, float cy, float a, float r1x, float r1y, float r2x, float r2y, float w, uint32_t colour) {
  const float c = cosf(a), s = sinf(a);
  // Screen y grows down: the angle turns counter-clockwise as seen.
  const float nx = -s * w, ny = -c * w;
  const float ix = cx + r1x * c, iy = cy - r1y * s;
  const float ox = cx + r2x * c, oy = cy - r2y * s;
  const float px[4] = {ix - nx, ox - nx, ox + nx, ix + nx};
  const float py[4] = {iy - ny, oy - ny, oy + ny, iy + ny};
  Quad(px, py, colour);
}

// Pending glyphs must be drawn while their font page still applies; -1 then records that no page
// is in use.
void EndText() {
  if (CurrentFontPage != -1) RenderEngine::FlushScreenBatch();
  CurrentFontPage = -1;
}

void ReadClock() {
  if (DialClockHour >= 0 && TotalTimeMs - DialClockReadMs <= 60000u) return;
  SysLocalTime t = {};
  DialReadLocalTime(&t);
  // A negative hour is stored as 0, because a negative cached hour means not read yet and would
  // cause a new read at every draw.
  DialClockHour = t.hour < 0 ? 0 : t.hour;
  DialClockMinute = t.minute;
  DialClockReadMs = TotalTimeMs;
}

}  // namespace

// Sets a plain analog dial with a label at each division; the owner changes type, place and
// redValue afterwards. The label pointer is kept, not copied, so its text must outlive the dial.
void Dial::Init(int full, int step, const char* text, float start, float sweepAngle) {
  fullScale = full;
  majorStep = step;
  redValue = -1;
  x = y = 0.0f;
  type = 0;
  needleShown = 1;
  unused[0] = unused[1] = 0;
  radiusX = radiusY = 0.1f;
  startAngle = start;
  sweep = sweepAngle;
  label = text;
  value = 0.0f;
}

int DialDivisions(const Dial& dial) {
  // A step of 0 or a scale that rounds to nothing (a turbo of tiny boost)
  // gives no divisions rather than a division by zero.
  if (dial.majorStep <= 0 || dial.fullScale <= 0) return 0;
  // Whole division: 8000 by 1000 gives 8. The scale should be a multiple of the step, since the
  // divisions are spread over the full sweep while the needle is placed by fullScale.
  int n = dial.fullScale / dial.majorStep;
  if (dial.type == DIAL_HALF_STEPS) n *= 2;
  return n;
}

int DialLabel(const Dial& dial, int i, char* out, int size) {
  // Half steps have two ticks for each step, so with a step of 1 tick 6 stands for 3.
  const int v = dial.majorStep * (dial.type == DIAL_HALF_STEPS ? i / 2 : i);
  switch (dial.type) {
    case DIAL_CLOCK:
      if (i != 3 && i != 6 && i != 9) return 0;
      snprintf(out, (size_t)size, "%d", v);
      return 1;
    case DIAL_TENTHS:
      if (i % 10 != 0) return 0;
      snprintf(out, (size_t)size, "%d", v / 10);
      return 1;
    case DIAL_FOURTH_LABELS:
      if (i % 4 != 0) return 0;
      snprintf(out, (size_t)size, "%d", v);
      return 1;
    case DIAL_DECIMAL:
      if (i % 4 != 0) return 0;
      // The value counts tenths: with a step of 5, division 4 is 20 and reads 2.0.
      snprintf(out, (size_t)size, "%d.%d", v / 10, v % 10);
      return 1;
    case DIAL_HALF_STEPS:
      if (i % 2 != 0) return 0;
      snprintf(out, (size_t)size, "%d", v);
      return 1;
    default:
      snprintf(out, (size_t)size, "%d", v);
      return 1;
  }
}

// Long ticks are not the same as labelled ones: with fourth labels, division 2 is long but has no
// number.
int DialTickIsShort(int type, int i) {
  switch (type) {
    case DIAL_CLOCK: return i % 3 != 0;
    case DIAL_TENTHS: return i % 10 != 0;
    case DIAL_FOURTH_LABELS:
    case DIAL_HALF_STEPS:
    case DIAL_DECIMAL: return i % 2 != 0;
    default: return 0;
  }
}

int DialDigitalSpeed(float metresPerSecond, int milesKm) {
  const float shown = metresPerSecond * (milesKm ? 3.6f : 2.237f);
  // Compared before it becomes a whole number: a huge or broken value can
  // not overflow the conversion.
  if (!(shown < 1000.0f)) return -1;
  return (int)shown;
}

float DialLabelLine(float size) {
  const float line = size * 0.032f * 1.6f;
  // The screen is 2 units high, so pixels become units by 2 / height. At 1080 lines the least is
  // 42 / 1080, about 0.039, which overrides the 0.0256 of a dial of size 0.5.
  const float least = RenderHeight > 0 ? DIAL_LABEL_LEAST_PIXELS * 2.0f / (float)RenderHeight : 0.0f;
  return line > least ? line : least;
}

int DialLabelPlace(const Dial& dial, int i, float size, float thickness, float* x, float* y, float* width,
                   float* line) {
  char buffer[24];
  const int n = DialDivisions(dial);
  if (n <= 0 || i < 0 || i > n || !DialLabel(dial, i, buffer, sizeof buffer)) return 0;
  const float a = dial.startAngle + dial.sweep / (float)n * (float)i;
  const float h = DialLabelLine(size);
  // The anchor ring is pulled in by half the text width, so the text's outer edge meets it: at
  // angle 0 the right edge lies at x + labelX, and at a half turn the left edge lies at x -
  // labelX.
  const float labelX = dial.radiusX * 1.36f * (1.0f - thickness * 0.15f);
  const float labelY = dial.radiusY * 1.36f * (1.0f - thickness * 0.15f);
  const float w = TextWidth(buffer, h / 3.2f, 0);
  *x = (labelX - w / 2) * cosf(a) + dial.x - w / 2;
  *y = dial.y - (labelY - 0.4f * h) * sinf(a) - 0.4f * h;
  *width = w;
  *line = h;
  return 1;
}

void Dial::DrawNeedle(float angle, float lengthX, float lengthY, float width, uint32_t colour) const {
  const float c = cosf(angle), s = sinf(angle);
  const float tailX = x - 0.16f * lengthX * c, tailY = y + 0.16f * lengthY * s;
  const float tipX = x + lengthX * c, tipY = y - lengthY * s;
  const float nx = -s, ny = -c;
  // The half-width is larger at the tail than at the tip, so the needle tapers.
  const float tw = 0.033f * width, hw = 0.022f * width;
  const float px[4] = {tailX - nx * tw, tipX - nx * hw, tipX + nx * hw, tailX + nx * tw};
  const float py[4] = {tailY - ny * tw, tipY - ny * hw, tipY + ny * hw, tailY + ny * tw};
  Quad(px, py, colour);
}

void Dial::Draw(float size, float thickness, int half) {
  const uint32_t text = Colour3(Config.clockText, half);
  const uint32_t needle = Colour3(Config.clockNeedle, half);

  if (type == DIAL_DIGITAL_SPEED) {
    const int speed = DialDigitalSpeed(value, Config.milesKm);
    if (speed < 0) return;
    char digit[2] = {0, 0};
    const int hundreds = speed / 100, tens = speed / 10 % 10, units = speed % 10;
    const float w = radiusX, h = radiusY;
    if (hundreds) {
      digit[0] = (char)('0' + hundreds);
      DrawText2DRightRaw(digit, x - 1.2f * w, y, w, h, text, 0);
    }
    // A zero in the tens is drawn only behind a hundreds digit: 105 shows all three digits, 7 just
    // one.
    if (hundreds || tens) {
      digit[0] = (char)('0' + tens);
      DrawText2DRightRaw(digit, x - 0.6f * w, y, w, h, text, 0);
    }
    digit[0] = (char)('0' + units);
    DrawText2DRightRaw(digit, x, y, w, h, text, 0);
    DrawText2DRaw(Config.milesKm ? "km/h" : "mph", x + w / 4, y + 0.6f * h, w / 4, h / 4, text, CARET_NONE, 0);
    EndText();
    return;
  }

  const int n = DialDivisions(*this);
  const float step = n > 0 ? sweep / (float)n : 0.0f;
  const float outerX = radiusX * 1.36f, outerY = radiusY * 1.36f;
  const float longX = outerX * (1.0f - thickness * 0.1f), longY = outerY * (1.0f - thickness * 0.1f);
  const float shortX = outerX * (1.0f - thickness * 0.05f), shortY = outerY * (1.0f - thickness * 0.05f);

  // Labels: none on a dial without divisions.
  char buffer[24];
  for (int i = 0; i <= n && n > 0; ++i) {
    float lx, ly, w, line;
    if (!DialLabelPlace(*this, i, size, thickness, &lx, &ly, &w, &line)) continue;
    // DialLabelPlace has already established that this division has a label, so the result needs
    // no test here.
    DialLabel(*this, i, buffer, sizeof buffer);
    DrawText2DRaw(buffer, lx, ly, line / 3.2f, line, text, CARET_NONE, 0);
  }
  if (label) {
    if (type == DIAL_TENTHS) {
      const float th = size * 0.04f;
      const float w = TextWidth(label, th / 2, 0);
      DrawText2DRaw(label, x - w / 2, y - 1.6f * th, th / 2, th, text, CARET_NONE, 0);
    } else {
      const float th = size * 0.1f;
      const float w = TextWidth(label, th / 2, 0);
      DrawText2DRaw(label, x + radiusX / 2 - w / 2, y + 1.36f * radiusY - 1.6f * th, th / 2, th, text,
                    CARET_NONE, 0);
    }
  }
  EndText();
  RenderEngine::SetScreenMaterial(DefaultMaterial);

  // Ticks.
  const int last = type == DIAL_CLOCK ? n - 1 : n;
  for (int i = 0; i <= last && n > 0; ++i) {
    const float a = startAngle + step * (float)i;
    // redValue is compared with the tick index, not the scale: with a step of 1000, 7 starts the
    // red at 7000.
    const uint32_t colour = redValue >= 0 && i >= redValue ? RedColour(half) : text;
    if (DialTickIsShort(type, i))
      Tick(x, y, a, shortX, shortY, outerX, outerY, thickness * 0.015f, colour);
    else
      Tick(x, y, a, longX, longY, outerX, outerY, thickness * 0.02f, colour);
  }

  // Needle.
  if (needleShown && n > 0) {
    if (type == DIAL_CLOCK) {
      ReadClock();
      // This assumes a fullScale of 12. At 3:30 the hour hand stands at about 3.5 twelfths of the
      // sweep and the minute hand at 30 * 0.2 = 6 twelfths, which is half.
      const float hourAngle =
          ((float)DialClockMinute * 0.01667f + (float)(DialClockHour % 12)) * sweep / (float)fullScale + startAngle;
      const float minuteAngle = (float)DialClockMinute * 0.2f * sweep / (float)fullScale + startAngle;
      DrawNeedle(hourAngle, outerX * 0.6f, outerY * 0.6f, thickness, needle);
      DrawNeedle(minuteAngle, longX, longY, thickness, needle);
    } else if (value != -1.0f) {
      // The value is not clamped, so one above fullScale carries the needle past the end of the
      // sweep. The n > 0 test also guarantees a fullScale above 0 for this division.
      DrawNeedle(value / (float)fullScale * sweep + startAngle, longX, longY, thickness, needle);
    }
  }
  RenderEngine::FlushScreenBatch();
}
