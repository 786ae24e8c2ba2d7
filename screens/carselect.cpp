/*
 * Shows the cars as a grid and passes the one picked to the garage page that owns this one.
 * OpenCarSelectScreen loads the names and pictures by car type and hides the menu picture;
 * CarSelectStep draws the grid each step and undoes all of that once the page is closed.
 * CarGridOrder turns a grid entry into a car type, and that type is the value the name buttons
 * hand to ChooseCar or RefuseCar.
 */
#include "screens/carselect.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/window.h"
#include "core/messagebox.h"
#include "core/texts.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "net/session.h"
#include "graphics/frameclear.h"
#include "screens/garage.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"

// Must hold each type from 0 to 17 exactly once; a type left out could not be picked in the grid.
const int CarGridOrder[NUM_CAR_TYPES] = {8, 0, 1, 2, 3, 4, 5, 6, 9, 10, 7, 12, 13, 11, 14, 15, 16, 17};

namespace {

constexpr int PAGE_STEP = 9;
// The rows add up to 18, the size of CarSelectPage::places, which is written once for each place.
const int ROW_SIZES[5] = {3, 4, 4, 4, 3};

// Bit n of AllowedCars stands for car type n; outside a session the mask is not looked at.
int Allowed(int type) { return !MultiplayerActive || (AllowedCars & (1u << type)) != 0; }

void DrawThumbnail(Material* material, float x1, float y1, float x2, float y2, int brightness) {
  if (!material || !material->texture || !EngineDevice) return;
  // The multiplication copies the brightness into red, green and blue: 80 gives 0xFF505050. A
  // value above 255 would carry into the next channel.
  const uint32_t colour = 0xFF000000u | (uint32_t)brightness * 0x010101u;
  RenderEngine::SetScreenMaterial(material);
  // The texture runs from 0.3 to 0.7 vertically, so only the middle 40% of the picture's height is
  // shown, over its full width.
  int a = RenderEngine::AddScreenVertex(x1, y1, 0.0f, 0.3f, colour);
  int b = RenderEngine::AddScreenVertex(x2, y1, 1.0f, 0.3f, colour);
  int c = RenderEngine::AddScreenVertex(x1, y2, 0.0f, 0.7f, colour);
  int d = RenderEngine::AddScreenVertex(x2, y2, 1.0f, 0.7f, colour);
  RenderEngine::AddTriangle(a, b, c);
  RenderEngine::AddTriangle(b, d, c);
  RenderEngine::FlushScreenBatch();
}

void Back(Page* page, int, int) { page->Close(); }

}  // namespace

int CarBrightness(int type) { return Allowed(type) ? 255 : 80; }

float ThumbnailHalfHeight(int width, int height, int wide) {
  // At 1600 by 900 this gives about 0.142, and a third of that in wide view. A height of zero
  // falls back to 0.08 instead of dividing by it.
  const float h = height > 0 ? 0.08f * (float)width / (float)height : 0.08f;
  return wide ? h / 3.0f : h;
}

void ChooseCar(Page* page, int, int type) {
  if (type < 0 || type >= NUM_CAR_TYPES || !page) return;
  // Choosing the car already selected only closes the page, without a call to the garage.
  if (strcmp(SelectedCar, CarNames[type]) != 0) GarageSelectCar(page->Owner, CarNames[type]);
  page->Close();
}

void RefuseCar(Page* page, int, int type) {
  if (type < 0 || type >= NUM_CAR_TYPES) return;
  char text[128];
  snprintf(text, sizeof text, Texts[TX_3G_NO_X_CAR], CarNames[type]);
  ShowMessageBox(page, text);
}

Page* OpenCarSelectScreen(Page* owner) {
  CarSelectPage* p = new CarSelectPage();
  p->Init(owner, CarSelectStep, CarSelectInput, "garage", 1);
  p->list.Init();
  p->list.entries = new FileListEntry[NUM_CAR_TYPES]();
  p->list.count = NUM_CAR_TYPES;
  p->list.nameWidth = 64;
  for (int t = 0; t < NUM_CAR_TYPES; ++t) snprintf(p->list.entries[t].name, 64, "%s", CarNames[t]);
  // Must follow the filling of the names. As the entries stand in car type order, the selected
  // index can be compared with a type when drawing.
  p->list.Find(SelectedCar);
  for (int t = 0; t < NUM_CAR_TYPES; ++t) {
    char name[32];
    snprintf(name, sizeof name, "x_%s.jpg", CarCodes[t]);
    p->pictures[t] = EngineDevice ? FindSpecialTexture(name) : nullptr;
  }
  // The thumbnails stand on black, not on the menu's picture.
  MenuPictureHidden = 1;
  SetInputFocus(p);
  return p;
}

Page* CarSelectStep(Page* page) {
  CarSelectPage* p = static_cast<CarSelectPage*>(page);
  if (!p->IsOpen) {
    for (Material*& m : p->pictures) FreeMaterial(&m);
    MenuPictureHidden = 0;
    p->list.Free();
    delete p;
    return nullptr;
  }
  p->StepChild();
  if (p->Child || SkipDrawing) return p;
  ScreenTitle("Car", 0, 1.0f, 0);
  BackButtonOk(p, 0, Back);
  const float half = ThumbnailHalfHeight(RenderWidth, RenderHeight, WideView);
  int place = 0;
  for (int row = 0; row < 5; ++row) {
    const float y = -0.64f + 0.38f * (float)row;
    // Rows of three start one column further in, so their cars line up with the last three columns
    // of the rows of four.
    const float x0 = ROW_SIZES[row] == 3 ? -0.23f : -0.69f;
    for (int column = 0; column < ROW_SIZES[row]; ++column, ++place) {
      // With first at 9, place 8 shows entry 17 and the places from 9 on are empty, marked -1.
      const int shown = p->first + place;
      p->places[place] = shown < NUM_CAR_TYPES ? shown : -1;
      // Places past the last car stay empty.
      if (shown >= NUM_CAR_TYPES) continue;
      const int type = CarGridOrder[shown];
      const float x = x0 + 0.46f * (float)column;
      const int allowed = Allowed(type);
      DrawThumbnail(p->pictures[type], x - 0.2f, y - 0.15f - half, x + 0.2f, y - 0.15f + half, CarBrightness(type));
      // A car that is not allowed keeps the unavailable colour even when it is the selected one.
      const Colour* colour = !allowed ? &InterfaceColours.TextUnavailable
                             : type == p->list.selected ? &InterfaceColours.TextSelected
                                                        : &InterfaceColours.TextUnselected;
      AddButton(p, x - 0.15f, y, x + 0.15f, y + 0.06f, type, CarNames[type], 0, 0, BT_TEXT, colour,
                allowed ? ChooseCar : RefuseCar);
    }
  }
  return p;
}

int CarSelectInput(Page* page, int kind, void* data) {
  CarSelectPage* p = static_cast<CarSelectPage*>(page);
  if (kind == 1) {
    const int code = *static_cast<int*>(data);
    if (code == 33) {   // Page Up
      p->first = p->first - PAGE_STEP < 0 ? 0 : p->first - PAGE_STEP;
      return 1;
    }
    if (code == 34) {   // Page Down
      // Moves from 0 to 9 and then stops, since 9 + 18 is more than 18.
      if (p->first + 2 * PAGE_STEP <= NUM_CAR_TYPES)
        p->first += PAGE_STEP;
      return 1;
    }
  }
  return Page::DefaultKey(page, kind, data);
}
