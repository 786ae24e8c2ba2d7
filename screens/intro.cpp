#include "screens/intro.h"

#include <cstring>

#include "core/app.h"
#include "core/window.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "screens/credits.h"
#include "screens/entry.h"
#include "screens/plainpage.h"
#include "ui/pages.h"
#include "ui/popups.h"

const char* const ProductNameLine = "VORAX K2";
const char* const ProductVersionLine = "0.5P5";

namespace {

// Until the attract sequence comes, the intro gives way to the entry screen
// on its first frame; the entry screen becomes the root page.
Page* IntroStep(Page* page) {
  Page* entry = OpenEntryScreen(page->Owner);
  delete page;
  return entry;
}

void DrawLine(const char* text, float y, uint32_t colour) {
  const float size = 0.05f, height = 0.025f;
  float width = TextWidth(text, size, TextCodepage);
  DrawText2D(text, -width * 0.5f, y, size, height, colour, CARET_NONE, TextCodepage);
}

bool IsPopupRecord(const Page* page) {
  return page == &MessagePopup || page == &TextEntryPopup || page == &YesNoPopup || page == &ChoicePopup;
}

}  // namespace

Page* OpenIntroScreen() {
  Page* intro = new Page;
  intro->Init(nullptr, IntroStep, nullptr, "intro", 0);
  // The intro takes the keys, and with them its menu picture.
  SetInputFocus(intro);
  return intro;
}

void FreeRootPage(Page* root) {
  // Each page of the chain is freed as the kind it was made; a page of an
  // unknown kind (and what lies under it) is left to the program's end.
  while (root && !IsPopupRecord(root)) {
    Page* child = root->Child;
    if (!FreeScreenPage(root)) return;
    root = child;
  }
}

int FreeScreenPage(Page* page) {
  if (!page || !page->Name) return 0;
  if (IsPlainPage(page)) {
    FreePlainPage(page);
  } else if (!strcmp(page->Name, "entry")) {
    if (CurrentEntryScreen == page) CurrentEntryScreen = nullptr;
    delete (EntryScreen*)page;
  } else if (!strcmp(page->Name, "final")) {
    FreeFinalScreen(page);
  } else if (!strcmp(page->Name, "intro") || !strcmp(page->Name, "credits")) {
    delete page;
  } else {
    return 0;
  }
  return 1;
}

void LogoQuad(int type, int renderWidth, int renderHeight, int wideView, float* centreY, float* halfWidth,
              float* halfHeight) {
  float aspect = renderHeight > 0 ? (float)renderWidth / (float)renderHeight : 4.0f / 3.0f;
  if (wideView) aspect /= 3.0f;
  float w = 0.88f, h = 0.88f * 0.32f * aspect;
  float y = 0.0f;
  if (type != 0) {
    y = -0.54f;
    if (h > 0.32f) {
      w *= 0.32f / h;
      h = 0.32f;
    }
  }
  *centreY = y;
  *halfWidth = w;
  *halfHeight = h;
}

void DrawLogoScreen(uint32_t colour, int type) {
  if (LogoMaterial && LogoMaterial->texture && EngineDevice) {
    float y, w, h;
    LogoQuad(type, RenderWidth, RenderHeight, WideView, &y, &w, &h);
    RenderEngine::SetBlendMode(1, 0, 0, 1);
    RenderEngine::SetScreenMaterial(LogoMaterial);
    int a = RenderEngine::AddScreenVertex(-w, y - h, 0.0f, 0.0f, colour);
    int b = RenderEngine::AddScreenVertex(w, y - h, 1.0f, 0.0f, colour);
    int c = RenderEngine::AddScreenVertex(-w, y + h, 0.0f, 0.32f, colour);
    int d = RenderEngine::AddScreenVertex(w, y + h, 1.0f, 0.32f, colour);
    RenderEngine::AddTriangle(a, b, c);
    RenderEngine::AddTriangle(b, d, c);
    RenderEngine::FlushScreenBatch();
    RenderEngine::SetBlendMode(0, 1, 1, 1);
  }
  if (type == 2) DrawLine(ProductNameLine, 0.76f, 0xFFB4B4B4u);
  else if (type == 0 || type == 1) DrawLine(ProductNameLine, 0.76f, colour);
  if (type != 3) DrawLine(ProductVersionLine, 0.89f, colour);
}
