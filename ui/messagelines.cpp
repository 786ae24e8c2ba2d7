/*
 * Lays out message lines as a stack, for the rendered screen and for a GDI window. Drawn is the
 * common filter, so hidden or empty lines take up no height in either. On the screen,
 * ForEachDrawnLine runs twice from the same top, which keeps each text on its own box.
 */
#include "ui/messagelines.h"

#include "core/config.h"
#include "core/messages.h"
#include "core/colours.h"
#include "graphics/text.h"
#include "ui/buttons.h"

namespace {

constexpr uint32_t BACKING_BOX = 0x70000000u;   // black at alpha 0x70
constexpr int GDI_LINE_HEIGHT = 12;             // the window font's 11 and a pixel
constexpr int GDI_FONT_HEIGHT = 11;
constexpr int GDI_WIDTH_LIMIT = 4096;

bool Drawn(const MessageLine& line) { return line.text[0] && !line.hidden; }

// The lines in drawing order: the history first when shown, then the
// current lines.
template <class F>
void ForEachDrawnLine(F f) {
  if (MessageHistoryShown)
    for (const MessageLine& line : MessageHistory)
      if (Drawn(line)) f(line);
  for (const MessageLine& line : CurrentLines)
    if (Drawn(line)) f(line);
}

uint32_t Opaque(const Colour* c) { return c ? PackColourXRGB(c->r, c->g, c->b) : 0xFFFFFFFFu; }

}  // namespace

float MessageLinesBelow = -1.0f;

void DrawMessageLines() {
  const float s = Config.msgTextSize;
  // Larger y is lower, so -0.5 wins over -0.83. The reset that follows means a screen must set its
  // value again each frame.
  const float top = MessageLinesBelow > MESSAGE_LINES_TOP ? MessageLinesBelow : MESSAGE_LINES_TOP;
  MessageLinesBelow = -1.0f;
  float y = top;
  ForEachDrawnLine([&](const MessageLine& line) {
    DrawQuad(-1.0f, y, -1.0f + TextWidth(line.text, s / 2, line.codepage) + 0.1f * s, y + s, BACKING_BOX);
    y += s;
  });
  // Boxes are flushed before the texts are drawn so that they lie behind them.
  FlushQuads();
  y = top;
  ForEachDrawnLine([&](const MessageLine& line) {
    DrawText2DRaw(line.text, -1.0f, y, s / 2, s, Opaque(line.colour), CARET_NONE, line.codepage);
    y += s;
  });
}

void DrawMessageLinesGdi(TextDeviceContext* dc, int topY, int bottomLimit) {
  int y = topY;
  for (int k = 8; k < MESSAGE_LINES; ++k) {
    const MessageLine& line = CurrentLines[k];
    if (!Drawn(line)) continue;
    // With topY 0 and a limit of 36, lines at 0, 12 and 24 fit.
    if (y + GDI_FONT_HEIGHT >= bottomLimit) break;
    const Colour* c = line.colour;
    // GDI expects red in the low byte: 255, 128, 0 becomes 0x0080FF.
    uint32_t bgr = c ? ((uint32_t)c->b << 16) | ((uint32_t)c->g << 8) | c->r : 0xFFFFFF;
    DrawTextGdi(dc, line.text, 0, y, bgr, GDI_WIDTH_LIMIT, CARET_NONE, TextCodepage);
    y += GDI_LINE_HEIGHT;
  }
}
