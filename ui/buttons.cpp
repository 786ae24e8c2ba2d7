// The button list and the mouse: hit tests, clicks, slider and scroll drags,
// copy and paste between Buttons, and typed values.
#include "ui/buttons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "core/app.h"
#include "core/messagebox.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"

// Turns mouse events on a page's controls into changed values and callbacks. The Add functions
// append Buttons to ButtonList, and HandleControlEvent tests the pointer against them. A press on
// an ordinary Button is only remembered, and the release over the same Button runs Act; sliders
// and scroll tracks start a drag at the press instead. Drag, press and clipboard state live in
// ButtonList beside the Buttons, so they outlast ClearButtons. Values are written straight through
// the pointers the Buttons carry, so that storage must stay valid as long as a drag or a typed
// entry can still write to it.
ButtonListRecord ButtonList;
int InterfaceHidden = 0;
// A copy instead of a pointer into the list, because the list may be made anew while the entry box
// is open. TypedValueEntered takes the type, range and value pointer from here.
Button TypedValueButton;
// Act works on this copy, so a callback may clear or refill the list without changing the fields
// Act still reads after it.
Button ActingButton;

namespace {

constexpr float PI = 3.14159265f;
constexpr float DEGREES_PER_RADIAN = 180.0f / PI;
constexpr int TYPED_VALUE_CHARACTERS = 16;

// The common end of the Add functions. A full list drops the Button without a report, so a caller
// that wants to set more fields must first check that Count grew.
void Append(Page* owner, float x1, float y1, float x2, float y2, ButtonWord value, ButtonWord text, ButtonWord arg1,
            ButtonWord arg2, int type, const Colour* colour, ButtonCallback callback, int codepage) {
  if (ButtonList.Count >= BUTTON_LIMIT) return;
  Button& b = ButtonList.Buttons[ButtonList.Count++];
  // The slot may still hold a Button of an earlier list. The reset matters most for Sub1, Sub2 and
  // Sub3, which are not set below and would otherwise pass on an old slider's range.
  b = Button{};
  b.X1 = x1;
  b.Y1 = y1;
  b.X2 = x2;
  b.Y2 = y2;
  b.Value = value;
  b.Text = text;
  b.Arg1 = arg1;
  b.Arg2 = arg2;
  b.Type = (uint8_t)type;
  b.Codepage = (uint8_t)codepage;
  b.Colour = colour;
  b.Owner = owner;
  b.Callback = callback;
}

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }
float Clamp(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

// The pointer in screen units.
float PointerX(int px) {
  // The screen runs from -1 at the left to 1 at the right, and from -3 to 3 in the wide view. With
  // a width of 800, pixel 600 gives (600 - 400) / 400 = 0.5, or 1.5 when wide. A width of 0 gives
  // 0 instead of a division by zero.
  float half = (float)RenderWidth * 0.5f;
  float x = half > 0 ? ((float)px - half) / half : 0.0f;
  return WideView ? x * 3.0f : x;
}
float PointerY(int py) {
  float half = (float)RenderHeight * 0.5f;
  return half > 0 ? ((float)py - half) / half : 0.0f;
}

// The edges count as inside, so a point on the border shared by two Buttons hits both, and the
// order of the search decides between them.
bool Hit(const Button& b, float x, float y) { return b.X1 <= x && x <= b.X2 && b.Y1 <= y && y <= b.Y2; }

void Call(ButtonCallback callback, Page* owner, int a, int b) {
  if (callback) callback(owner, a, b);
}

// The furthest a list's first visible index goes: the last full page, never
// below 0 (a list shorter than its view does not move).
int ScrollLimit(const Button& b) {
  // Text is the first index shown, Arg1 the one after the last, Arg2 the total. With 20 entries
  // and 5 to 15 shown, the limit is 20 - 15 + 5 = 10.
  int limit = b.Arg2.Int() - b.Arg1.Int() + b.Text.Int();
  return limit < 0 ? 0 : limit;
}

// The integer range of the byte and 16-bit sliders.
void IntegerRange(const Button& b, int* low, int* high) {
  switch (b.Type) {
    case BT_BYTE_SLIDER:
      *low = b.Text.Int();
      *high = b.Arg1.Int();
      break;
    // Text and Arg1 hold this slider's range in the units shown, so the range of the stored byte
    // has to come from Sub2 and Sub3.
    case BT_SCALED_BYTE_SLIDER:
      *low = b.Sub2;
      *high = b.Sub3;
      break;
    default:
      // With Sub1 set, the stored word is a position along the range and Text and Arg1 are only
      // its shown ends. Without it the word is the number itself, and the ends are rounded to
      // whole numbers.
      if (b.Sub1) {
        *low = 0;
        *high = 65534;
      } else {
        *low = (int)std::lround(b.Text.Float());
        *high = (int)std::lround(b.Arg1.Float());
      }
      break;
  }
}

int ReadInteger(const Button& b) {
  return b.Type == BT_WORD_SLIDER ? *b.Value.As<uint16_t>() : *b.Value.As<uint8_t>();
}
// The cast keeps only the low bits, so callers clamp first: 300 written to a byte would become 44.
void WriteInteger(const Button& b, int v) {
  if (b.Type == BT_WORD_SLIDER) *b.Value.As<uint16_t>() = (uint16_t)v;
  else *b.Value.As<uint8_t>() = (uint8_t)v;
}

int SliderPixels(const Button& b) {
  // The screen is 2 units wide, or 6 in the wide view, hence the half and the sixth. A slider 0.5
  // wide on 800 pixels covers 0.5 * 800 * 0.5 = 200 pixels.
  float pixels = (b.X2 - b.X1) * (float)RenderWidth * (WideView ? (1.0f / 6.0f) : 0.5f);
  return pixels > 0 ? (int)pixels : 0;
}

// A slider drag; a slider without width starts none.
void StartDrag(const Button& b, int kind, int px) {
  // Everything the drag needs is copied into the list record, since the Button itself may be gone
  // by the next event. ContinueDrag divides by the pixel count, so it must not be 0.
  int pixels = SliderPixels(b);
  if (pixels <= 0) return;
  ButtonListRecord& l = ButtonList;
  l.DragKind = kind;
  l.DragPixels = pixels;
  l.DragStartX = l.DragLastX = px;
  l.DragValue = b.Value.pointer;
  l.DragOwner = b.Owner;
  l.DragCallback = b.Callback;
  if (kind == DRAG_FLOAT) {
    l.DragSavedFloat = *b.Value.As<float>();
    l.DragMinimum = b.Text.Float();
    l.DragMaximum = b.Arg1.Float();
  } else {
    l.DragSavedInt = ReadInteger(b);
    IntegerRange(b, &l.DragIntMinimum, &l.DragIntMaximum);
  }
}

void StartScrollDrag(const Button& b, int py) {
  int first = b.Text.Int(), end = b.Arg1.Int(), total = b.Arg2.Int();
  if (total <= 0 || end - first <= 0 || !b.Value.pointer) return;
  // The thumb's height in pixels is the shown share of the track. For 10 of 40 entries on a track
  // 1.0 high with 600 pixels: 10 * 0.5 / 40 * 1.0 * 600 = 75.
  float thumb = (float)(end - first) * 0.5f / (float)total * (b.Y2 - b.Y1) * (float)RenderHeight;
  // Written as a negation so that a NaN is refused along with zero and negative heights;
  // ContinueDrag divides by this number.
  if (!(thumb > 0.0f)) return;
  ButtonListRecord& l = ButtonList;
  l.DragKind = DRAG_SCROLL;
  l.DragStartY = py;
  l.DragIndex = b.Value.As<int>();
  l.DragStartIndex = *l.DragIndex;
  l.DragFirst = first;
  l.DragEnd = end;
  l.DragTotal = total;
  l.DragThumbPixels = thumb;
  l.DragOwner = b.Owner;
  l.DragCallback = b.Callback;
}

// A drag in progress follows the pointer.
int ContinueDrag(const MouseStateRecord* mouse) {
  ButtonListRecord& l = ButtonList;
  if (mouse->right) {
    CancelControlDrag();
    return 1;
  }
  // The value already holds the last position, so ending the drag needs no write.
  // HandleControlEvent returns this 0 at once, and the release is not tried on the Buttons.
  if (!mouse->left) {
    l.DragKind = DRAG_NONE;
    return 0;
  }
  if (l.DragKind == DRAG_SCROLL) {
    int span = l.DragEnd - l.DragFirst;
    // Moving by one thumb height moves the list by one page: with 10 entries shown and a thumb of
    // 75 pixels, 30 pixels give 4 entries. The distance counts from the start of the drag, so
    // rounding does not add up over many events.
    int d = (int)((float)(mouse->y - l.DragStartY) * (float)span / l.DragThumbPixels);
    if (d != 0) {
      int limit = l.DragTotal - span;
      *l.DragIndex = Clamp(l.DragStartIndex + d, 0, limit < 0 ? 0 : limit);
    }
    return 1;
  }
  // Without a sideways move there is nothing to write or report, but the event still belongs to
  // the drag.
  if (mouse->x == l.DragLastX) return 1;
  l.DragLastX = mouse->x;
  int dx = mouse->x - l.DragStartX;
  if (l.DragKind == DRAG_FLOAT) {
    // The full width stands for the full range: with 0 to 10 over 200 pixels, 50 pixels to the
    // right add 2.5. The move is added to the saved value, so pressing a slider does not make it
    // jump to the pointer.
    float v = l.DragSavedFloat + (l.DragMaximum - l.DragMinimum) * (float)dx / (float)l.DragPixels;
    *(float*)l.DragValue = Clamp(v, l.DragMinimum, l.DragMaximum);
    Call(l.DragCallback, l.DragOwner, 0, 0);
    return 1;
  }
  // Multiplied before it is divided, as the integer division drops the fraction: 10 pixels of 200
  // over a range of 255 give 2550 / 200 = 12.
  int v = l.DragSavedInt + dx * (l.DragIntMaximum - l.DragIntMinimum) / l.DragPixels;
  v = Clamp(v, l.DragIntMinimum, l.DragIntMaximum);
  int old;
  if (l.DragKind == DRAG_WORD) {
    old = *(uint16_t*)l.DragValue;
    *(uint16_t*)l.DragValue = (uint16_t)v;
  } else {
    old = *(uint8_t*)l.DragValue;
    *(uint8_t*)l.DragValue = (uint8_t)v;
  }
  // Several pixels can fall on the same integer, so the owner hears only of real changes.
  if (old != v) Call(l.DragCallback, l.DragOwner, 0, 0);
  return 1;
}

// The right press on a slider with a format: the value in the units shown,
// into an entry of 16 characters whose answer goes to TypedValueEntered.
void AskTypedValue(const Button& b) {
  const char* format = b.Arg2.Text();
  if (!format) return;
  float shown;
  switch (b.Type) {
    case BT_MILLI_SLIDER: shown = *b.Value.As<float>() * 0.001f; break;
    case BT_ANGLE_SLIDER: shown = *b.Value.As<float>() * DEGREES_PER_RADIAN; break;
    // The byte becomes a share of its own range, then a number in the shown range: 50 in 0 to 200,
    // shown as 0 to 1, reads 0.25.
    case BT_SCALED_BYTE_SLIDER: {
      int span = b.Sub3 - b.Sub2;
      float part = span != 0 ? (float)(*b.Value.As<uint8_t>() - b.Sub2) / (float)span : 0.0f;
      shown = part * (b.Arg1.Float() - b.Text.Float()) + b.Text.Float();
      break;
    }
    case BT_WORD_SLIDER: {
      float v = *b.Value.As<uint16_t>();
      shown = b.Sub1 ? v * (b.Arg1.Float() - b.Text.Float()) / 65535.0f + b.Text.Float() : v;
      break;
    }
    default: shown = *b.Value.As<float>(); break;
  }
  char value[64], title[128];
  snprintf(value, sizeof value, format, (double)shown);
  snprintf(title, sizeof title, Texts[TX_3A_NEWVALFX], value);
  TypedValueButton = b;
  // The type goes along as the tag, and TypedValueEntered ignores an answer whose tag differs from
  // the type kept in TypedValueButton.
  ShowTextEntryBox(b.Owner, TypedValueEntered, title, TYPED_VALUE_CHARACTERS, b.Type, nullptr, 0, 0);
}

void CopyColour(const Button& b) { memcpy(ButtonList.ClipColour, b.Colour, 4); }

// ClipInt is shared by byte and 16-bit sliders, so a copied number may lie outside the target's
// range. The callback gets 10, the press code that pastes.
void PasteInteger(const Button& b, int low, int high) {
  WriteInteger(b, Clamp(ButtonList.ClipInt, low, high));
  Call(b.Callback, b.Owner, 10, 0);
}

// The +/- Buttons of 16-bit values whose mode is set: a code 0..65534 for a
// number 0.5..7.5, stepped in thousandths.
int StepCodedWord(int value, int step) {
  // The code is turned into whole thousandths, stepped, limited and turned back. From 0 with a
  // step of 10: 500 + 10 = 510, so 0.51, which gives 0.01 * 65534 / 7, rounded to 94.
  int n = (int)std::lround(((double)value / 65535.0 * 7.0 + 0.5) * 1000.0) + step;
  double f = n * 0.001;
  if (f < 0.5) f = 0.5;
  if (f > 7.5) f = 7.5;
  return (int)std::lround((f - 0.5) * 65534.0 / 7.0);
}

// What a click (a press and a release on the same Button) does.
void Act(const Button& clicked, int pressKind) {
  ActingButton = clicked;
  const Button& b = ActingButton;
  // Only the two low bits choose the step, so presses 2, 6 and 10 all step by ten.
  const int step = (pressKind & 3) == 2 ? 10 : 1;
  switch (b.Type) {
    case BT_FIELD:
    case BT_HIDDEN_FIELD:
      OpenTextFieldEntry(b.Owner, b.Arg1.Int(), b.Value.As<char>(), b.Arg2.Text(), b.Type == BT_HIDDEN_FIELD ? 2 : 0);
      break;
    case BT_CYCLE:
    case BT_TOGGLE:
    case BT_CHOICE:
      Call(b.Callback, b.Owner, b.Arg1.Int(), b.Value.Int());
      // Arg2 carries a second callback for these types; it runs after the first and gets zeros.
      Call((ButtonCallback)b.Arg2.pointer, b.Owner, 0, 0);
      break;
    case BT_TEXT:
    case BT_BOX:
    case BT_VERTICAL_CODE:
    case BT_GLYPH:
      Call(b.Callback, b.Owner, pressKind, b.Value.Int());
      break;
    case BT_NUMBER:
      Call(b.Callback, b.Owner, pressKind, b.Arg1.Int());
      break;
    case BT_SCROLL_UP:
      if (int* index = b.Value.As<int>()) *index = *index - 1 < 0 ? 0 : *index - 1;
      break;
    case BT_SCROLL_DOWN:
      if (int* index = b.Value.As<int>()) *index = Clamp(*index + 1, 0, ScrollLimit(b));
      break;
    case BT_BYTE_PLUS:
    case BT_BYTE_MINUS: {
      uint8_t* value = b.Value.As<uint8_t>();
      // Arg2 limits only the direction of travel: the most for plus, the least for minus. From 195
      // with a step of 10 and a limit of 200, plus stops at 200. The clamp after it keeps the
      // result within a byte whatever Arg2 is.
      int v = b.Type == BT_BYTE_PLUS ? std::min(*value + step, b.Arg2.Int()) : std::max(*value - step, b.Arg2.Int());
      *value = (uint8_t)Clamp(v, 0, 255);
      Call(b.Callback, b.Owner, 0, 0);
      break;
    }
    case BT_WORD_PLUS:
    case BT_WORD_MINUS: {
      uint16_t* value = b.Value.As<uint16_t>();
      int signedStep = b.Type == BT_WORD_PLUS ? step : -step;
      int v;
      // Arg1 of 0 means a plain number limited by Arg2. Otherwise the word is a code, and
      // StepCodedWord brings its own limits, so Arg2 is not read.
      if (b.Arg1.Int() == 0) {
        v = *value + signedStep;
        v = b.Type == BT_WORD_PLUS ? std::min(v, b.Arg2.Int()) : std::max(v, b.Arg2.Int());
      } else {
        v = StepCodedWord(*value, signedStep);
      }
      *value = (uint16_t)Clamp(v, 0, 65535);
      Call(b.Callback, b.Owner, 0, 0);
      break;
    }
    case BT_FLOAT_PLUS:
    case BT_FLOAT_MINUS: {
      float* value = b.Value.As<float>();
      float unit = b.Arg1.Float();
      if (unit != 0.0f) {
        // The value is first rounded to a whole multiple of the unit, so steps land on a grid: 0.6
        // with a unit of 0.25 counts as 2, and one step up gives 0.75. A unit of 0 changes
        // nothing, yet the callback still runs.
        long n = std::lround(*value / unit) + (b.Type == BT_FLOAT_PLUS ? step : -step);
        float v = (float)n * unit;
        *value = b.Type == BT_FLOAT_PLUS ? std::min(v, b.Arg2.Float()) : std::max(v, b.Arg2.Float());
      }
      Call(b.Callback, b.Owner, 0, 0);
      break;
    }
    default:
      Call(b.Callback, b.Owner, b.Arg1.Int(), b.Value.Int());
      break;
  }
}

}  // namespace

// Only the count and the back button mark are reset. A drag or a remembered press goes on, which
// lets it span the rebuilding of the list.
void ClearButtons() {
  ButtonList.Count = 0;
  ButtonList.BackButtonShown = 0;
}

void AddButton(Page* owner, float x1, float y1, float x2, float y2, ButtonWord value, ButtonWord text,
               ButtonWord arg1, ButtonWord arg2, int type, const Colour* colour, ButtonCallback callback) {
  Append(owner, x1, y1, x2, y2, value, text, arg1, arg2, type, colour, callback, TextCodepage);
}

void AddButtonInputCodepage(Page* owner, float x1, float y1, float x2, float y2, ButtonWord value,
                            ButtonWord text, ButtonWord arg1, ButtonWord arg2, int type, const Colour* colour,
                            ButtonCallback callback) {
  Append(owner, x1, y1, x2, y2, value, text, arg1, arg2, type, colour, callback, InputCodepage);
}

void AddButtonCodepage0(Page* owner, float x1, float y1, float x2, float y2, ButtonWord value, ButtonWord text,
                        ButtonWord arg1, ButtonWord arg2, int type, const Colour* colour, ButtonCallback callback) {
  Append(owner, x1, y1, x2, y2, value, text, arg1, arg2, type, colour, callback, 0);
}

void AddScaledWordSlider(Page* owner, float x1, float y1, float x2, float y2, uint16_t* value, float minimum,
                         float maximum, const char* format, int scaled, const Colour* colour,
                         ButtonCallback callback) {
  int before = ButtonList.Count;
  AddButton(owner, x1, y1, x2, y2, value, minimum, maximum, format, BT_WORD_SLIDER, colour, callback);
  // When the list was full nothing was added, and the slot at the old count is no Button of this
  // call.
  if (ButtonList.Count > before) ButtonList.Buttons[before].Sub1 = (uint8_t)(scaled != 0);
}

void AddScaledByteSlider(Page* owner, float x1, float y1, float x2, float y2, uint8_t* value, float minimum,
                         float maximum, const char* format, int byteMinimum, int byteMaximum,
                         const Colour* colour, ButtonCallback callback) {
  int before = ButtonList.Count;
  AddButton(owner, x1, y1, x2, y2, value, minimum, maximum, format, BT_SCALED_BYTE_SLIDER, colour, callback);
  if (ButtonList.Count > before) {
    ButtonList.Buttons[before].Sub2 = (uint8_t)byteMinimum;
    ButtonList.Buttons[before].Sub3 = (uint8_t)byteMaximum;
  }
}

int CancelControlDrag() {
  ButtonListRecord& l = ButtonList;
  if (l.DragKind == DRAG_NONE) return 0;
  switch (l.DragKind) {
    case DRAG_FLOAT: *(float*)l.DragValue = l.DragSavedFloat; break;
    case DRAG_BYTE: *(uint8_t*)l.DragValue = (uint8_t)l.DragSavedInt; break;
    case DRAG_WORD: *(uint16_t*)l.DragValue = (uint16_t)l.DragSavedInt; break;
    case DRAG_SCROLL: *l.DragIndex = l.DragStartIndex; break;
  }
  // Cleared before the callback, so a callback that cancels again finds no drag. The old value is
  // already back by then, and the owner reads that one.
  l.DragKind = DRAG_NONE;
  Call(l.DragCallback, l.DragOwner, 0, 0);
  return 1;
}

int HandleControlEvent(Page* page, const MouseStateRecord* mouse) {
  (void)page;
  ButtonListRecord& l = ButtonList;
  if (!mouse) return 0;
  // 1. A drag in progress.
  if (l.DragKind != DRAG_NONE) return ContinueDrag(mouse);
  // 2. Nothing pressed, released or turned.
  if (!mouse->press && !mouse->release && !mouse->wheel) return 0;

  const float x = PointerX(mouse->x), y = PointerY(mouse->y);
  const int press = mouse->press;
  if (l.Count > 0) {
    // 4. The wheel: the first scroll area under the pointer.
    if (mouse->wheel) {
      for (int i = 0; i < l.Count; ++i) {
        const Button& b = l.Buttons[i];
        // Wheel areas are found only in this loop; the search for presses below passes over them,
        // so they can lie over other Buttons without blocking clicks.
        if (b.Type != BT_SCROLL_WHEEL || !Hit(b, x, y) || !b.Value.pointer) continue;
        int* index = b.Value.As<int>();
        *index = mouse->wheel == 1 ? std::max(*index - 1, 0) : std::min(*index + 1, ScrollLimit(b));
        return 1;
      }
    }
    // 5. The Buttons from the last added to the first.
    for (int i = l.Count - 1; i >= 0; --i) {
      // Boxes are drawn from the first to the last, so searching backwards gives the event to the
      // Button seen on top.
      const Button& b = l.Buttons[i];
      if (!Hit(b, x, y)) continue;
      switch (b.Type) {
        case BT_FLOAT_SLIDER:
        case BT_MILLI_SLIDER:
        case BT_ANGLE_SLIDER:
          if (!press) continue;
          // A left press is known by its two low bits alone, whatever higher bits are set. The
          // codes 2, 6 and 10 share the same low bits and are compared whole: type a value, copy,
          // paste.
          if ((press & 3) == 1) {
            StartDrag(b, DRAG_FLOAT, mouse->x);
          } else if (press == 2) {
            AskTypedValue(b);
          } else if (press == 6) {
            l.ClipFloat = *b.Value.As<float>();
          } else if (press == 10) {
            *b.Value.As<float>() = Clamp(l.ClipFloat, b.Text.Float(), b.Arg1.Float());
            Call(b.Callback, b.Owner, 10, 0);
          }
          return 1;
        case BT_BYTE_SLIDER:
        case BT_SCALED_BYTE_SLIDER:
        case BT_WORD_SLIDER: {
          int low, high;
          IntegerRange(b, &low, &high);
          if ((press & 3) == 1) StartDrag(b, b.Type == BT_WORD_SLIDER ? DRAG_WORD : DRAG_BYTE, mouse->x);
          else if (press == 2 && b.Type != BT_BYTE_SLIDER) AskTypedValue(b);
          else if (press == 6) l.ClipInt = ReadInteger(b);
          else if (press == 10) PasteInteger(b, low, high);
          continue;
        }
        case BT_SCROLL_TRACK:
          if ((press & 3) == 1) StartScrollDrag(b, mouse->y);
          continue;
        case BT_SWATCH:
          if (!b.Colour) continue;
          if (press == 6) {
            CopyColour(b);
          } else if (press == 10) {
            // A swatch keeps its value in the Colour it points to, so the cast drops the const to
            // write there. Everything else drawn from the same Colour changes with it.
            memcpy((void*)b.Colour, ButtonList.ClipColour, 4);
            Call(b.Callback, b.Owner, 10, 0);
          }
          continue;
        case BT_SCROLL_WHEEL:
          continue;
        default:
          break;
      }
      // A Button without an owner is only shown: it takes no press, and the search goes on to what
      // lies beneath.
      if (!b.Owner) continue;
      if (press) {
        PlaySample(SND_BUTTON_CLICK, 0.5f - x / 4.0f, 0.5f + x / 4.0f);
        // The point is kept instead of an index, since the list may be made anew before the
        // release. The release then tests that point against the Button under the pointer.
        l.PressKind = press;
        l.PressX = x;
        l.PressY = y;
        return 1;
      }
      if (mouse->release) {
        int kind = l.PressKind;
        bool click = kind != 0 && Hit(b, l.PressX, l.PressY);
        // Cleared before Act runs its callbacks, and also when the release comes over a different
        // Button, so one press gives at most one click.
        l.PressKind = 0;
        if (click) Act(b, kind);
        return 1;
      }
    }
  }
  // 7. No Button used the event. The list stays: the clicks that follow in
  // the same drain (a frame drawn slowly gathers several) are matched against
  // the frame just drawn as well, and the next frame makes the list anew.
  if (mouse->release) l.PressKind = 0;
  return 0;
}

void TypedValueEntered(Page* page, const char* text, int tag) {
  const Button& b = TypedValueButton;
  if (!text || !text[0] || tag != b.Type || !b.Value.pointer) return;
  char* end = nullptr;
  // The number ends where strtof stops, so "12 km" counts as 12. It also accepts words for
  // infinity and NaN, which is why the result must be finite too.
  float x = strtof(text, &end);
  // Text that is no number changes nothing, as empty text does.
  if (end == text || !std::isfinite(x)) return;
  // Undoes the scaling AskTypedValue applied for display, so 1.5 becomes 1500 again. This has to
  // come before the range check, as the limits of these two types are in stored units.
  if (b.Type == BT_MILLI_SLIDER) x *= 1000.0f;
  if (b.Type == BT_ANGLE_SLIDER) x *= PI / 180.0f;
  const float low = b.Text.Float(), high = b.Arg1.Float();
  // A number out of range is refused with a message instead of clamped, and neither the value nor
  // the owner is touched.
  if (x < low) {
    ShowMessageBox(page, Texts[TX_3A_VALTOOLO]);
    return;
  }
  if (x > high) {
    ShowMessageBox(page, Texts[TX_3A_VALTOOHI]);
    return;
  }
  switch (b.Type) {
    case BT_SCALED_BYTE_SLIDER: {
      float span = high - low;
      // The way back from the shown number to the byte: 0.25 in a shown range of 0 to 1, with
      // bytes 0 to 200, is stored as 50.
      float part = span != 0.0f ? (x - low) / span : 0.0f;
      *b.Value.As<uint8_t>() = (uint8_t)Clamp((int)std::lround(part * (float)(b.Sub3 - b.Sub2) + (float)b.Sub2), 0, 255);
      break;
    }
    case BT_WORD_SLIDER: {
      float span = high - low;
      // With Sub1 set, the typed number becomes a position from 0 to 65534: 5 in a range of 0 to
      // 10 is stored as 32767. A range without width gives 0.
      long v = b.Sub1 ? (span != 0.0f ? std::lround((x - low) * 65534.0f / span) : 0) : std::lround(x);
      *b.Value.As<uint16_t>() = (uint16_t)Clamp((int)v, 0, 65535);
      break;
    }
    default:
      *b.Value.As<float>() = x;
      break;
  }
  Call(b.Callback, b.Owner, 0, 0);
}

