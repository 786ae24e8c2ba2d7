/*
 * Provides a stand-alone page with a title and a back button, which frees itself on the step after
 * it is closed.
 */
#include "screens/plainpage.h"

#include "core/app.h"
#include "core/window.h"
#include "ui/menutoolkit.h"
#include "ui/pages.h"

namespace {

struct PlainPage : Page {
  const char* Title;
};

void BackPressed(Page* page, int, int) { page->Close(); }

Page* PlainStep(Page* page) {
  PlainPage* p = (PlainPage*)page;
  if (!p->IsOpen) {
    delete p;
    return nullptr;
  }
  p->StepChild();
  if (p->Child || SkipDrawing) return p;
  ScreenTitle(p->Title, 0, 1.0f, 0);
  BackButton(p, 0, BackPressed, nullptr);
  return p;
}

}  // namespace

Page* OpenPlainPage(Page* owner, const char* name, const char* title) {
  PlainPage* p = new PlainPage();
  p->Init(owner, PlainStep, Page::DefaultKey, name, 0);
  // The pointer is kept, not the text, so the title must outlive the page.
  p->Title = title;
  SetInputFocus(p);
  return p;
}

// PlainStep is local to this code, so no other page can match.
int IsPlainPage(const Page* page) { return page && page->Step == PlainStep; }

void FreePlainPage(Page* page) { delete (PlainPage*)page; }
