// The options screen opened over another page, and what every one of its tab
// pages has in common: the default keys and the input focus, the child page
// stepped first, the title and rows added only while nothing covers the page,
// the rows' places, the settings saved when the page closes.
#pragma once

#include "ui/menutoolkit.h"
#include "ui/pages.h"

// The options as the owner's child; null when none opened.
Page* OpenOptions(Page* owner);

// The rows of a tab page: the first row's top and the row height of the
// page's row layout (set 6).
constexpr int OPTION_ROW_LAYOUT = 6;
constexpr float OPTION_FIRST_ROW = -0.72f;
constexpr float OPTION_ROW = 0.06f;
// The sub-page button.
constexpr float OPTION_SUBPAGE_X1 = 0.6f, OPTION_SUBPAGE_Y1 = 0.83f;
constexpr float OPTION_SUBPAGE_X2 = 0.95f, OPTION_SUBPAGE_Y2 = 0.95f;

// The head of every tab page. Build adds the page's rows below its title;
// Closing runs once when the page closes, before the settings are saved.
struct OptionPage : Page {
  const char* const* Title;     // the title's text, read each frame (it follows the language)
  void (*Build)(OptionPage* page);
  void (*Closing)(OptionPage* page);
  void (*Free)(OptionPage* page);
};

// Sets up a new tab page with the default keys and gives it the focus.
void InitOptionPage(OptionPage* page, Page* owner, const char* const* title, void (*build)(OptionPage*),
                    void (*closing)(OptionPage*), void (*free)(OptionPage*));
// A new tab page of type T.
template <class T>
T* CreateOptionPage(Page* owner, const char* const* title, void (*build)(OptionPage*), void (*closing)(OptionPage*)) {
  T* page = new T();
  InitOptionPage(page, owner, title, build, closing, [](OptionPage* p) { delete static_cast<T*>(p); });
  return page;
}
// The step of every tab page: once closed, Closing, SaveAllSettings and the
// page freed (null returned); else the child stepped and, unless it has a
// child or nothing is drawn, the title and the rows.
Page* OptionPageStep(Page* page);

// The top of row n (0 the first) of a tab page.
inline float OptionRowTop(float n) { return OPTION_FIRST_ROW + OPTION_ROW * n; }
// A plain button in the "Big Text" colour at the sub-page place.
void OptionSubPageButton(Page* page, int value, ButtonCallback callback, const char* text);
// A label without a callback.
void OptionLabel(float x1, float y1, float x2, float y2, const char* text, const struct Colour* colour);
