/*
 * Gives the options tabs one common step, so that a tab has to supply little more than its title,
 * its rows and what to do on closing.
 */
#include "screens/options.h"

#include "core/app.h"
#include "core/window.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"

void InitOptionPage(OptionPage* page, Page* owner, const char* const* title, void (*build)(OptionPage*),
                    void (*closing)(OptionPage*), void (*free)(OptionPage*)) {
  page->Init(owner, OptionPageStep, Page::DefaultKey, "options", 0);
  page->Title = title;
  page->Build = build;
  page->Closing = closing;
  page->Free = free;
  SetInputFocus(page);
}

Page* OptionPageStep(Page* page) {
  auto* p = static_cast<OptionPage*>(page);
  if (!p->IsOpen) {
    if (p->Closing) p->Closing(p);
    SaveAllSettings();
    // Free comes last because it deletes the page that Closing still uses. It is called without a
    // null test, unlike Build and Closing, so a tab must supply it.
    p->Free(p);
    return nullptr;
  }
  p->StepChild();
  if (p->Child || SkipDrawing) return p;
  ScreenTitle(p->Title ? *p->Title : "", OPTION_ROW_LAYOUT, 1.0f, 0);
  if (p->Build) p->Build(p);
  return p;
}

void OptionSubPageButton(Page* page, int value, ButtonCallback callback, const char* text) {
  AddButton(page, OPTION_SUBPAGE_X1, OPTION_SUBPAGE_Y1, OPTION_SUBPAGE_X2, OPTION_SUBPAGE_Y2, value, text, 0, 0,
            BT_TEXT_ARG, &InterfaceColours.BigText, callback);
}

void OptionLabel(float x1, float y1, float x2, float y2, const char* text, const Colour* colour) {
  AddButton(nullptr, x1, y1, x2, y2, 0, text, 0, 0, BT_LABEL, colour, nullptr);
}
