#include "screens/intro.h"

#include "core/window.h"
#include "ui/pages.h"

namespace {

Page* RootStep(Page* page) {
  page->StepChild();
  return page;
}

Page* IntroStep(Page* page) {
  // The attract replay comes with the intro work; the page waits.
  return page->IsOpen ? page : nullptr;
}

}  // namespace

Page* OpenIntroScreen() {
  Page* root = new Page;
  root->Init(nullptr, RootStep, nullptr, "root", 0);
  Page* intro = new Page;
  intro->Init(root, IntroStep, nullptr, "intro", 0);
  root->SetChild(intro);
  // The intro takes the keys, and with them its menu picture.
  SetInputFocus(intro);
  return root;
}

void FreeRootPage(Page* root) {
  if (!root) return;
  FreeRootPage(root->Child);
  delete root;
}
