/*
 * Builds menu screens out of Buttons, adding them afresh for each frame. ScreenTitle comes first,
 * because it selects the row layout from which the option rows take their columns and height. A
 * row adds a passive label, a control holding a pointer to the caller's variable, and a help
 * button if there is a key. When a control is clicked, its callback finds that pointer in
 * ActingButton and changes the variable directly, so the variable must outlive the Button. Text
 * fields instead go through an entry box, with the destination buffer remembered in EditedField.
 */
#include "ui/menutoolkit.h"

#include <cstring>

#include "core/texts.h"
#include "core/colours.h"
#include "graphics/text.h"
#include "ui/buttons.h"
#include "ui/helptext.h"
#include "ui/interfacecolours.h"
#include "ui/pages.h"
#include "ui/popups.h"

// The values follow RowLayout's field order: set 0 has labels from -0.85 to -0.1, controls from
// 0.05 to 0.65, help from 0.7 to 0.8 and rows 0.1 high. Screens select a set by its index, so the
// order of the sets matters. In set 9 the help column lies left of the label.
const RowLayout RowLayouts[ROW_LAYOUTS] = {
    {-0.85f, -0.1f, 0.05f, 0.65f, 0.7f, 0.8f, 0.1f},   {0.1f, 0.85f, 0.05f, 0.65f, 0.7f, 0.8f, 0.12f},
    {-0.85f, -0.1f, 0.05f, 0.65f, 0.7f, 0.8f, 0.12f},  {-0.95f, -0.55f, -0.5f, 0.1f, 0.15f, 0.25f, 0.1f},
    {0.65f, 0.95f, -0.25f, 0.25f, 0.3f, 0.4f, 0.12f},  {-0.85f, -0.35f, -0.3f, 0.2f, 0.25f, 0.35f, 0.08f},
    {-0.65f, -0.25f, -0.2f, 0.2f, 0.25f, 0.35f, 0.06f}, {-1.0f, -0.6f, -0.6f, -0.2f, -0.2f, -0.1f, 0.06f},
    {-1.0f, -0.25f, -0.2f, 0.1f, 0.15f, 0.25f, 0.1f},  {0.2f, 0.6f, 0.6f, 1.0f, -0.2f, -0.1f, 0.06f},
};
const RowLayout* CurrentRowLayout = &RowLayouts[0];

namespace {

// The buffer the text-field entry writes to when accepted.
char* EditedField = nullptr;

// Looked up at each use, so rows added after a ScreenTitle follow its layout at once.
const RowLayout& L() { return *CurrentRowLayout; }

// Passing neither a page nor a callback makes the label display only; the control beside it takes
// the clicks.
void RowLabel(const char* label, float y, const Colour* colour) {
  AddButton(nullptr, L().LabelX1, y, L().LabelX2, y + L().RowHeight, 0, label, 0, 0, BT_LABEL, colour, nullptr);
}
const Colour* LabelColour(int highlight) { return highlight ? &ColourSalmon : &InterfaceColours.TextUnselected; }

void FrameButton(Page* page, float x1, float y1, float x2, float y2, int type, int value, const char* text,
                 const Colour* colour, ButtonCallback callback) {
  AddButton(page, x1, y1, x2, y2, value, text, 0, 0, type, colour, callback);
}

}  // namespace

// The chosen layout stays in force until the next call, so this has to run before the screen's
// rows. An index outside the table, such as -1 or 10, falls back to set 0.
void ScreenTitle(const char* title, int layoutSet, float rightEdge, int codepage0) {
  CurrentRowLayout = &RowLayouts[layoutSet >= 0 && layoutSet < ROW_LAYOUTS ? layoutSet : 0];
  if (codepage0)
    AddButtonCodepage0(nullptr, -1.0f, -1.0f, rightEdge, -0.83f, 0, title, 0, 0, BT_TITLE,
                       &InterfaceColours.TitleGrey, nullptr);
  else
    AddButton(nullptr, -1.0f, -1.0f, rightEdge, -0.83f, 0, title, 0, 0, BT_TITLE, &InterfaceColours.TitleGrey,
              nullptr);
}

void BackButton(Page* page, int value, ButtonCallback callback, const char* text) {
  FrameButton(page, -1.0f, 0.83f, -0.75f, 1.0f, BT_BIG, value, text ? text : Texts[TX_3A_BACKBUTT],
              &InterfaceColours.ButtonRed, callback);
  // Raised here so that BackButtonOk, which passes through this function, reports a back button
  // too.
  ButtonList.BackButtonShown = 1;
}

void BackButtonOk(Page* page, int value, ButtonCallback callback) {
  BackButton(page, value, callback, Texts[TX_3A_CAPITLOK]);
}

float OkButtonLeft(const char* text) {
  // A text too long for the button ("first lesson") widens it to the left
  // rather than being squeezed: the big text is 0.6 of the button's height.
  const float width = TextWidth(text ? text : Texts[TX_3A_CAPITLGO], 0.17f * 0.6f / 2.0f, 0) + 0.04f;
  // The usual button is 0.25 wide. A text 0.30 wide needs 0.34 with its margin, so the left edge
  // moves to 0.66; one 0.15 wide needs 0.19 and the edge stays at 0.75.
  return 1.0f - width < 0.75f ? 1.0f - width : 0.75f;
}

// The text may be null: OkButtonLeft and the Button then use the same default, so the measured
// width fits what is shown.
void OkButton(Page* page, int value, ButtonCallback callback, const char* text) {
  FrameButton(page, OkButtonLeft(text), 0.83f, 1.0f, 1.0f, BT_BIG, value, text ? text : Texts[TX_3A_CAPITLGO],
              &InterfaceColours.ButtonGreen, callback);
}

void BottomRightButton(Page* page, int value, ButtonCallback callback, const char* text, const Colour* colour) {
  FrameButton(page, 0.7f, 0.83f, 0.95f, 0.95f, BT_TEXT_ARG, value, text, colour, callback);
}

// Both buttons share one callback, which tells them apart by the value: 0 for previous, 1 for
// next. The texts are static so that they stay valid after this function returns.
void PrevNextButtons(Page* page, ButtonCallback callback) {
  static const char previous[2] = {(char)0x8B, 0};
  static const char next[2] = {(char)0x9B, 0};
  FrameButton(page, -0.15f, 0.83f, 0.0f, 0.95f, BT_TEXT_ARG, 0, previous, &InterfaceColours.TextUnselected,
              callback);
  FrameButton(page, 0.0f, 0.83f, 0.15f, 0.95f, BT_TEXT_ARG, 1, next, &InterfaceColours.TextUnselected, callback);
}

void LabelRow(Page* page, const char* text, float y, int value, ButtonCallback callback) {
  FrameButton(page, L().LabelX1, y, L().LabelX2, y + L().RowHeight, BT_TEXT_ARG, value, text,
              &InterfaceColours.BigText, callback);
}

void LabelRowSelected(Page* page, const char* text, float y, int value, ButtonCallback callback) {
  FrameButton(page, L().LabelX1, y, L().LabelX2, y + L().RowHeight, BT_TEXT_ARG, value, text,
              &InterfaceColours.TextSelected, callback);
}

// The label and the key travel in the Button's Value and Arg1, where HelpButtonCallback reads them
// back; the two must be changed together.
void HelpButton(Page* page, const char* label, float y, const char* helpKey) {
  if (!helpKey) return;
  AddButton(page, L().HelpX1, y, L().HelpX2, y + L().RowHeight, label, 0, helpKey, 0, BT_HELP,
            &InterfaceColours.TextUnselected, HelpButtonCallback);
}

// The count travels with the Button and comes back as the first number of CycleCallback, which
// wraps the value by it.
void CycleRow(Page* page, const char* label, float y, int* value, int count, const TextReference* texts,
              ButtonCallback second, const char* helpKey, int highlight) {
  RowLabel(label, y, LabelColour(highlight));
  AddButton(page, L().ControlX1, y, L().ControlX2, y + L().RowHeight, value, texts, count, second, BT_CYCLE,
            &InterfaceColours.TextUnselected, CycleCallback);
  HelpButton(page, label, y, helpKey);
}

// The mask takes the place that the count has in a cycle row, and ToggleBitCallback flips those
// bits. Several rows can thus share one flags variable, each with its own mask.
void ToggleRow(Page* page, const char* label, float y, int* flags, int mask, const TextReference* texts,
               ButtonCallback second, const char* helpKey) {
  RowLabel(label, y, &InterfaceColours.TextUnselected);
  AddButton(page, L().ControlX1, y, L().ControlX2, y + L().RowHeight, flags, texts, mask, second, BT_TOGGLE,
            &InterfaceColours.TextUnselected, ToggleBitCallback);
  HelpButton(page, label, y, helpKey);
}

// Adds one Button per choice, each carrying its index for SetValueCallback to store. With no
// choices or no texts, the label and the help button still appear.
void ChoiceRow(Page* page, const char* label, float y, int* value, int count, const TextReference* texts,
               ButtonCallback second, const char* helpKey, int highlight) {
  RowLabel(label, y, LabelColour(highlight));
  if (count > 0 && texts) {
    float x1 = L().ControlX1, x2 = L().ControlX2;
    float width = (x2 - x1) / (float)count;
    // Equal shares, unless a choice's text would not fit its share: then
    // each takes a share in proportion to its text, so that no text is
    // squeezed more than it must be; a row without a help button beside it
    // reaches on to the right (not past 0.95) until its texts fit.
    float shares[16], total = 0.0f;
    bool squeezed = false;
    const float size = L().RowHeight * 0.85f / 2.0f;
    // Only the first 16 texts are measured, which is all that shares can hold; a longer row keeps
    // equal widths. The 0.03 is room around each text, and a null text counts as empty.
    for (int i = 0; i < count && i < 16; i++) {
      shares[i] = TextWidth(texts[i] && *texts[i] ? *texts[i] : "", size, 0) + 0.03f;
      total += shares[i];
      squeezed = squeezed || shares[i] > width;
    }
    squeezed = squeezed && count <= 16 && total > 0.0f;
    // From x1 = 0.05, texts totalling 0.75 move the right end from 0.65 to 0.80. A total of 1.0
    // stops at 0.95, and every share then shrinks to 0.9 of its size. A layout already reaching
    // past 0.95 keeps its own end.
    if (squeezed && !helpKey && x1 + total > x2) x2 = x1 + total < 0.95f ? x1 + total : (x2 > 0.95f ? x2 : 0.95f);
    float edge = x1;
    for (int i = 0; i < count; i++) {
      bool chosen = value && *value == i;
      float left = squeezed ? edge : x1 + width * (float)i;
      // With x1 = 0.05, x2 = 0.65 and shares of 0.10, 0.15 and 0.35, the edges fall at 0.05, 0.15,
      // 0.30 and 0.65. The left side must be taken before this step and the right side after it.
      if (squeezed) edge += (x2 - x1) * shares[i] / total;
      // The last choice ends exactly at x2, whatever rounding has gathered in the running edge.
      float right = i == count - 1 ? x2 : squeezed ? edge : x1 + width * (float)(i + 1);
      // The choice already in force gets no second callback, so that one is attached only where a
      // click would change the value.
      AddButton(page, left, y, right, y + L().RowHeight, value, texts[i], i, chosen ? nullptr : (void*)second,
                BT_CHOICE, chosen ? &InterfaceColours.TextSelected : &InterfaceColours.TextUnselected,
                SetValueCallback);
    }
  }
  HelpButton(page, label, y, helpKey);
}

// The buffer is passed twice, as the value to edit and as the text to show, with its size and the
// label alongside.
void TextEditRow(Page* page, const char* label, float y, char* buffer, int size, const char* helpKey) {
  RowLabel(label, y, &InterfaceColours.TextUnselected);
  AddButtonCodepage0(page, L().ControlX1, y, L().ControlX2, y + L().RowHeight, buffer, buffer, size, label,
                     BT_FIELD, &InterfaceColours.TextString, nullptr);
  HelpButton(page, label, y, helpKey);
}

void PasswordRow(Page* page, const char* label, float y, char* buffer, int size, const char* helpKey) {
  RowLabel(label, y, &InterfaceColours.TextUnselected);
  AddButton(page, L().ControlX1, y, L().ControlX2, y + L().RowHeight, buffer, buffer, size, label,
            BT_HIDDEN_FIELD, &InterfaceColours.TextString, nullptr);
  HelpButton(page, label, y, helpKey);
}

namespace {
// One format string serves the label, the slider and the help title. The label takes the number
// itself, 0 when value is null, whereas the slider takes the pointer so that it can change it.
void AnySliderRow(Page* page, const char* format, float y, float* value, float minimum, float maximum,
                  const char* helpKey, ButtonCallback callback, int labelType, int sliderType) {
  AddButton(nullptr, L().LabelX1, y, L().LabelX2, y + L().RowHeight, value ? *value : 0.0f, format, 0, 0,
            labelType, &InterfaceColours.TextUnselected, nullptr);
  AddButton(page, L().ControlX1, y, L().ControlX2, y + L().RowHeight, value, minimum, maximum, format,
            sliderType, &InterfaceColours.BigText, callback);
  HelpButton(page, format, y, helpKey);
}
}  // namespace

void SliderRow(Page* page, const char* format, float y, float* value, float minimum, float maximum,
               const char* helpKey, ButtonCallback callback) {
  AnySliderRow(page, format, y, value, minimum, maximum, helpKey, callback, BT_FLOAT_LABEL, BT_FLOAT_SLIDER);
}

void AngleSliderRow(Page* page, const char* format, float y, float* value, float minimum, float maximum,
                    const char* helpKey, ButtonCallback callback) {
  AnySliderRow(page, format, y, value, minimum, maximum, helpKey, callback, BT_ANGLE_LABEL, BT_ANGLE_SLIDER);
}

void ColourRow(Page* page, const char* label, float y, Colour* colour, int minimum, int maximum,
               const char* helpKey, ButtonCallback callback) {
  RowLabel(label, y, &InterfaceColours.TextUnselected);
  // The colour control is two rows high, so the caller should place the next row at y + 2 *
  // RowHeight.
  ColourEditRow(page, label, L().ControlX1, y, L().ControlX2, y + 2.0f * L().RowHeight, colour, minimum, maximum,
                callback);
  HelpButton(page, label, y, helpKey);
}

// The left half shows the colour, and the right half stacks three sliders for red, green and blue.
// The sliders point at the bytes of the caller's Colour, so edits land there directly. A null
// colour adds nothing.
void ColourEditRow(Page* page, const char* text, float x1, float y1, float x2, float y2, Colour* colour,
                   int minimum, int maximum, ButtonCallback callback) {
  if (!colour) return;
  float middle = (x1 + x2) / 2.0f;
  AddButton(page, x1, y1, middle, y2, 0, text, 0, 0, BT_SWATCH, colour, callback);
  float third = (y2 - y1) / 3.0f;
  uint8_t* bytes[3] = {&colour->r, &colour->g, &colour->b};
  const Colour* shades[3] = {&ColourSalmon, &ColourLeafGreen, &ColourMidBlue};
  for (int i = 0; i < 3; i++)
    AddButton(page, middle, y1 + third * (float)i, x2, i == 2 ? y2 : y1 + third * (float)(i + 1), bytes[i],
              minimum, maximum, 0, BT_BYTE_SLIDER, shades[i], callback);
}

// Every part gets the pointer to the first visible row and the same range: first 5, visible 10 and
// total 40 give 5, 15 and 40. The arrows take 0.04 at each end with the track between them, while
// the wheel area also covers the list from listX1. A null pointer counts as row 0.
void ScrollBar(Page* page, float listX1, float barX1, float y1, float barX2, float y2, int* first, int visible,
               int total) {
  int f = first ? *first : 0;
  const Colour* colour = &InterfaceColours.TextUnselected;
  AddButtonCodepage0(page, barX1, y1, barX2, y1 + 0.04f, first, f, f + visible, total, BT_SCROLL_UP, colour,
                     nullptr);
  AddButton(nullptr, barX1, y1 + 0.04f, barX2, y2 - 0.04f, first, f, f + visible, total, BT_SCROLL_TRACK, colour,
            nullptr);
  AddButtonCodepage0(page, barX1, y2 - 0.04f, barX2, y2, first, f, f + visible, total, BT_SCROLL_DOWN, colour,
                     nullptr);
  AddButton(nullptr, listX1, y1, barX2, y2, first, f, f + visible, total, BT_SCROLL_WHEEL, &ColourGrey, nullptr);
}

// Only one destination is remembered, so opening another entry redirects the accepted text. Typing
// is capped at TEXT_ENTRY_LIMIT, but the full buffer size goes along as the tag by which
// TextFieldDone bounds its copy.
void OpenTextFieldEntry(Page* page, int size, char* buffer, const char* title, int mode) {
  EditedField = buffer;
  int limit = size > TEXT_ENTRY_LIMIT ? TEXT_ENTRY_LIMIT : size;
  ShowTextEntryBox(page, TextFieldDone, title, limit, size, buffer, 0, mode);
}

void TextFieldDone(Page*, const char* text, int tag) {
  // The field is tag bytes; the text is at most its own length: copy no more
  // than either holds, and always end the field.
  if (!EditedField || tag <= 0 || !text) return;
  size_t length = strlen(text);
  // One byte is kept for the terminator: a field of 8 takes at most 7 characters. A tag of 0 must
  // be refused beforehand, since subtracting 1 from it as size_t would wrap to a huge length.
  size_t n = length < (size_t)tag - 1 ? length : (size_t)tag - 1;
  memcpy(EditedField, text, n);
  EditedField[n] = 0;
}

// With a count of 3 the value runs 0, 1, 2, 0. A count of 0 or less stores 0, which avoids a
// remainder by zero.
void CycleCallback(Page*, int count, int) {
  int* value = ActingButton.Value.As<int>();
  if (!value) return;
  *value = count > 0 ? (*value + 1) % count : 0;
}

void ToggleBitCallback(Page*, int mask, int) {
  if (int* flags = ActingButton.Value.As<int>()) *flags ^= mask;
}

void SetValueCallback(Page*, int value, int) {
  if (int* target = ActingButton.Value.As<int>()) *target = value;
}

void HelpButtonCallback(Page* page, int, int) {
  if (!page) return;
  // SetChild ignores null, so a help text that does not open leaves the page's present child in
  // place.
  page->SetChild(OpenHelpText(page, ActingButton.Value.Text(), ActingButton.Arg1.Text(), 0));
}
