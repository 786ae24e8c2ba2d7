// The layout of one frame's Buttons as the user sees it: every Button inside
// the screen and none drawn over another. The title bar is measured by the
// tab it draws, not by its Button, which spans the screen's width; a wheel
// area is an invisible region over its list and is left out.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/text.h"
#include "ui/buttons.h"

namespace layoutcheck {

struct Box {
  float x1, y1, x2, y2;
  std::string what;
};

inline std::string Describe(const Button& b) {
  char where[96];
  snprintf(where, sizeof where, " type %d (%.3f, %.3f)-(%.3f, %.3f)", (int)b.Type, b.X1, b.Y1, b.X2, b.Y2);
  // Only these types hold a plain text in Text.
  const bool plain = b.Type <= BT_TITLE || (b.Type >= BT_LABEL && b.Type <= BT_TEXT_LINE) || b.Type == BT_NUMBER;
  const char* text = plain ? b.Text.Text() : nullptr;
  return "\"" + std::string(text ? text : "") + "\"" + where;
}

// An empty box that frames the Buttons inside it (the garage's colour
// schemes: two swatches on the box that chooses them).
inline bool Framing(const Button& b) {
  if (b.Type != BT_BOX || (b.Text.Text() && b.Text.Text()[0])) return false;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& c = ButtonList.Buttons[i];
    if (&c != &b && c.X1 >= b.X1 && c.X2 <= b.X2 && c.Y1 >= b.Y1 && c.Y2 <= b.Y2) return true;
  }
  return false;
}

// The drawn extent of each Button of this frame (a frame's is its content's).
inline std::vector<Box> DrawnBoxes() {
  std::vector<Box> boxes;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    if (b.Type == BT_SCROLL_WHEEL || Framing(b)) continue;
    Box box{b.X1, b.Y1, b.X2, b.Y2, Describe(b)};
    if (b.Type == BT_TITLE) {
      const float h = 0.6f * (b.Y2 - b.Y1), slant = 0.125f * h;
      const char* text = b.Text.Text();
      float w = (text ? TextWidth(text, h / 2.0f, b.Codepage) : 0.0f) + slant;
      if (w > b.X2 - b.X1) w = b.X2 - b.X1;
      box.x2 = -1.0f + w + 0.01f + 4.0f / 3.0f * slant;
    }
    if (box.x1 == box.x2) continue;   // a label drawn at a point has no box to collide
    boxes.push_back(box);
  }
  return boxes;
}

constexpr float EDGE = 0.001f;

inline bool Overlap(const Box& a, const Box& b) {
  return a.x1 < b.x2 - EDGE && b.x1 < a.x2 - EDGE && a.y1 < b.y2 - EDGE && b.y1 < a.y2 - EDGE;
}

// Each fault of this frame, one a line: a Button outside the screen, or two
// Buttons over each other. Empty when the frame is laid out cleanly.
inline std::string Faults() {
  const std::vector<Box> boxes = DrawnBoxes();
  std::string out;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& a = boxes[i];
    if (a.x1 < -1.0f - EDGE || a.x2 > 1.0f + EDGE || a.y1 < -1.0f - EDGE || a.y2 > 1.0f + EDGE)
      out += "off the screen: " + a.what + "\n";
    for (size_t j = i + 1; j < boxes.size(); ++j)
      if (Overlap(a, boxes[j])) out += "over each other: " + a.what + " and " + boxes[j].what + "\n";
  }
  return out;
}

// Each boxed text of this frame drawn narrower than the given share of its
// own width to fit its Button (a choice, cycle, toggle or text button), one
// a line: such a text is squeezed past reading.
inline std::string Squeezed(float least) {
  std::string out;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    const char* text = nullptr;
    char value[160];
    switch (b.Type) {
      case BT_CHOICE: text = b.Text.pointer ? *(const char* const*)b.Text.pointer : nullptr; break;
      case BT_TEXT: case BT_TEXT_ARG: case BT_BIG: text = b.Text.Text(); break;
      default: break;
    }
    if (!text || !text[0]) continue;
    const float height = b.Y2 - b.Y1;
    const float h = height * (b.Type == BT_BIG ? 0.6f : height >= 0.099f ? 0.7f : 0.85f);
    const float width = TextWidth(text, h / 2, b.Codepage), room = b.X2 - b.X1 - 0.02f;
    if (width > 0 && room / width < least) {
      snprintf(value, sizeof value, " at %.0f%% of its width", 100.0f * room / width);
      out += "squeezed: " + Describe(b) + value + "\n";
    }
  }
  return out;
}

}  // namespace layoutcheck
