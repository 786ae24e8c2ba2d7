// What every menu screen is built from: the title bar, the back and go
// buttons, and option rows (a label, a control, an optional "?" help button)
// placed in the columns of one of ten row layouts that the screen picks with
// its title each frame. Each builder adds Buttons for the current frame.
#pragma once
#include <cstdint>

struct Colour;
struct Page;
typedef void (*ButtonCallback)(Page* owner, int a, int b);

struct RowLayout {
  float LabelX1, LabelX2, ControlX1, ControlX2, HelpX1, HelpX2, RowHeight;
};
constexpr int ROW_LAYOUTS = 10;
extern const RowLayout RowLayouts[ROW_LAYOUTS];
// The set chosen by the last ScreenTitle (set 0 before any).
extern const RowLayout* CurrentRowLayout;

// The text reference type of cycle, toggle and choice rows: a pointer to a
// text pointer, so that translated texts follow the language.
typedef const char* const* TextReference;

// Screen frame.
void ScreenTitle(const char* title, int layoutSet, float rightEdge, int codepage0);
void BackButton(Page* page, int value, ButtonCallback callback, const char* text);
void BackButtonOk(Page* page, int value, ButtonCallback callback);
void OkButton(Page* page, int value, ButtonCallback callback, const char* text);
// The OK button's left edge for its text: 0.75, or further left for a text
// that would not fit.
float OkButtonLeft(const char* text);
void BottomRightButton(Page* page, int value, ButtonCallback callback, const char* text, const Colour* colour);
void PrevNextButtons(Page* page, ButtonCallback callback);

// Option rows: y is the row's top; the row spans y .. y + the row height.
void LabelRow(Page* page, const char* text, float y, int value, ButtonCallback callback);
void LabelRowSelected(Page* page, const char* text, float y, int value, ButtonCallback callback);
void CycleRow(Page* page, const char* label, float y, int* value, int count, const TextReference* texts,
              ButtonCallback second, const char* helpKey, int highlight);
void ToggleRow(Page* page, const char* label, float y, int* flags, int mask, const TextReference* texts,
               ButtonCallback second, const char* helpKey);
void ChoiceRow(Page* page, const char* label, float y, int* value, int count, const TextReference* texts,
               ButtonCallback second, const char* helpKey, int highlight);
void TextEditRow(Page* page, const char* label, float y, char* buffer, int size, const char* helpKey);
void PasswordRow(Page* page, const char* label, float y, char* buffer, int size, const char* helpKey);
void SliderRow(Page* page, const char* format, float y, float* value, float minimum, float maximum,
               const char* helpKey, ButtonCallback callback);
void AngleSliderRow(Page* page, const char* format, float y, float* value, float minimum, float maximum,
                    const char* helpKey, ButtonCallback callback);
void ColourRow(Page* page, const char* label, float y, Colour* colour, int minimum, int maximum,
               const char* helpKey, ButtonCallback callback);
void ColourEditRow(Page* page, const char* text, float x1, float y1, float x2, float y2, Colour* colour,
                   int minimum, int maximum, ButtonCallback callback);
// The "?" button of a row, when a key is given.
void HelpButton(Page* page, const char* label, float y, const char* helpKey);
void ScrollBar(Page* page, float listX1, float barX1, float y1, float barX2, float y2, int* first, int visible,
               int total);

// Text fields: the entry edits a copy; the accepted text goes to the buffer.
void OpenTextFieldEntry(Page* page, int size, char* buffer, const char* title, int mode);
void TextFieldDone(Page* page, const char* text, int tag);

// Button callbacks. The Button clicked (ActingButton) gives the pointers.
void CycleCallback(Page* page, int count, int);
void ToggleBitCallback(Page* page, int mask, int);
void SetValueCallback(Page* page, int value, int);
void HelpButtonCallback(Page* page, int, int);
