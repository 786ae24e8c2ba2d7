/*
 * Shows two pages in turn as the program ends: a list of credits, then a row of pictures with one
 * line of text. Input only closes a page. The page's next step finds it no longer open, frees it
 * and returns what takes its place: normally the final page after the credits, and null after the
 * final page. Pictures are picked and loaded once, when the final page opens, while the layout is
 * added again at each drawn step.
 */
#include "screens/credits.h"

#include <cstdio>

#include "core/app.h"
#include "core/config.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "graphics/texture.h"
#include "screens/intro.h"
#include "screens/screenstate.h"
#include "ui/buttons.h"
#include "ui/pages.h"

namespace {

Colour HeadingColour, RoleColour;

// One row of the credits: a heading (may be null), a name and a role (may
// be null), and a web address right of the name (may be null).
struct CreditRow {
  const char* heading;
  const char* name;
  const char* role;
  const char* web;
};

// The credits: six sections, every name invented.
const CreditRow CreditRows[] = {
    {"Development", "Mara Quillfeather", "physics, networking, lead", nullptr},
    {nullptr, "Tobin Harrowgate", "graphics, tracks, interface", nullptr},
    {nullptr, "Elsie Vantremont", "cars, sound, artwork", nullptr},
    {"Early work", "Pell Ashdown, Corrin Mayweather, Idris Fallowfield", nullptr, nullptr},
    {"Special thanks", "Brackenridge Motor Club", "test days and advice", "www.brackenridge.example"},
    {nullptr, "Nessa Tallowby", "tyre measurements", nullptr},
    {nullptr, "Oswin Crake", "wheel and pedal testing", nullptr},
    {nullptr, "The Larkhill Sim League", "league racing feedback", "www.larkhill-league.example"},
    {nullptr, "Wren Holloway", "engine sound recordings", nullptr},
    {nullptr, "Dunmore Karting Centre", "karting days", nullptr},
    {nullptr, "Fenwick Ormsby", "server hosting", nullptr},
    {nullptr, "Hollis Pemberton", "track surveys", nullptr},
    {"Beta testing", "Arlo Brisk, Juno Calloway, Teague Marrow, Sable Fennimore", nullptr, nullptr},
    {nullptr, "Odile Ferncastle, Rufus Penhallow, Nyla Stroud, Caspar Wrenfield", nullptr, nullptr},
    {nullptr, "Ivo Greaves, Linnea Marsh, Thaddeus Cole, Perpetua Vane", nullptr, nullptr},
    {nullptr, "Bram Tolliver, Zosia Quarry, Emrys Dale, Hester Longmire", nullptr, nullptr},
    {"Translations", "Amadou Keita-Brandt, Livia Sorensen, Tomasz Ridel", nullptr, nullptr},
    {nullptr, "Hana Okonkwo-Pryce, Matteo Valdane, Sigrun Ahl", nullptr, nullptr},
    {nullptr, "Paulo Estrela, Yuki Marrin, Dorota Vesk", nullptr, nullptr},
    {"Music player", "Ogg Vorbis decoder: libogg and libvorbis, Xiph.Org Foundation", nullptr, nullptr},
};
constexpr int CREDIT_ROW_COUNT = (int)(sizeof CreditRows / sizeof CreditRows[0]);

// Lays the rows out downwards from -0.18: each takes 0.05, and each heading but the first adds
// 0.01. With 20 rows and six headings y ends at -0.18 + 1.00 + 0.05 = 0.87, so another row would
// pass the limit given below. TextCodepage is global and must be restored on every way out.
void AddCredits() {
  const int saved = TextCodepage;
  TextCodepage = 0;
  float y = -0.18f;
  for (int i = 0; i < CREDIT_ROW_COUNT; ++i) {
    const CreditRow& r = CreditRows[i];
    // A little space before each section; the last row ends by 0.88.
    if (r.heading && i > 0) y += 0.01f;
    if (r.heading) AddButton(nullptr, -0.85f, y, -0.85f, y + 0.05f, 0, r.heading, 0, 0, BT_LABEL, &HeadingColour, nullptr);
    AddButton(nullptr, -0.55f, y, -0.55f, y + 0.05f, 0, r.name, 0, 0, BT_LABEL, &ColourWhite, nullptr);
    if (r.role) AddButton(nullptr, 0.0f, y, 0.0f, y + 0.05f, 0, r.role, 0, 0, BT_LABEL, &RoleColour, nullptr);
    if (r.web) AddButton(nullptr, 0.3f, y, 0.3f, y + 0.05f, 0, r.web, 0, 0, BT_LABEL, &ColourWhite, nullptr);
    y += 0.05f;
  }
  TextCodepage = saved;
}

// Any key closes; a mouse event closes when it is a press.
int CloseOnInput(Page* page, int kind, void* data) {
  // Data is read only for kind 2 and after the null test, so a key closes the page even when data
  // is null. Mouse moves and releases return 0 and leave it open.
  if (kind == 1 || (kind == 2 && data && ((const MouseStateRecord*)data)->press)) {
    page->Close();
    return 1;
  }
  return 0;
}

Page* CreditsStep(Page* page) {
  if (!page->IsOpen) {
    // Owner is read before the delete because the final page still needs it.
    Page* owner = page->Owner;
    delete page;
    if (Config.editorOptions & EDITOR_SKIP_INTRO_EXIT) return nullptr;
    return OpenFinalScreen(owner);
  }
  page->StepChild();
  if (page->Child || SkipDrawing) return page;
  DrawLogoScreen(0xFFFFFFFFu, 3);
  AddCredits();
  return page;
}

void DrawPicture(Material* material, float x1, float y1, float x2, float y2) {
  if (!material || !material->texture || !EngineDevice) return;
  const float lo = 1.0f / 256.0f, hi = 255.0f / 256.0f;
  const uint32_t white = 0xFFFFFFFFu;
  RenderEngine::SetScreenMaterial(material);
  int a = RenderEngine::AddScreenVertex(x1, y1, lo, lo, white);
  int b = RenderEngine::AddScreenVertex(x2, y1, hi, lo, white);
  int c = RenderEngine::AddScreenVertex(x1, y2, lo, hi, white);
  int d = RenderEngine::AddScreenVertex(x2, y2, hi, hi, white);
  RenderEngine::AddTriangle(a, b, c);
  RenderEngine::AddTriangle(b, d, c);
  RenderEngine::FlushScreenBatch();
}

const char* const WebServicesLine = "www.vorax.example  -  online racing, league tables, replays and skins";

Page* FinalStep(Page* page) {
  FinalPage* f = (FinalPage*)page;
  if (!f->IsOpen) {
    FreeFinalScreen(f);
    return nullptr;
  }
  f->StepChild();
  if (f->Child || SkipDrawing) return f;
  DrawLogoScreen(0xFFFFFFFFu, 2);
  const float e = FinalPictureHalfHeight(RenderWidth, RenderHeight, WideView);
  for (int i = 0; i < FINAL_PICTURES; ++i) {
    // The left edges come out at -0.92, -0.44, 0.04 and 0.52; the last picture ends at 0.92, so
    // the row is centred with gaps of 0.08.
    const float x = -0.92f + 0.48f * (float)i;
    DrawPicture(f->Materials[i], x, 0.38f - e, x + 0.4f, 0.38f + e);
  }
  AddButton(nullptr, -1.0f, -0.05f, 1.0f, 0.01f, 0, WebServicesLine, CARET_NONE, 0, BT_TEXT_LINE, &ColourLightGrey, nullptr);
  return f;
}

}  // namespace

Page* OpenCreditsScreen(Page* owner) {
  Page* page = new Page;
  page->Init(owner, CreditsStep, CloseOnInput, "credits", 0);
  SetColour(&HeadingColour, 150, 180, 250);
  SetColour(&RoleColour, 250, 200, 80);
  SetInputFocus(page);
  return page;
}

void ChooseFinalPictures(int picture[FINAL_PICTURES]) {
  for (int i = 0; i < FINAL_PICTURES; ++i) {
    bool used;
    do {
      // The division comes before the remainder, so a random value of 5000 gives 19, and 19 % 14
      // gives picture 5. A number already in an earlier place is drawn again; this can end only
      // while FINAL_PICTURES does not exceed SMALL_PICTURE_NAMES.
      picture[i] = (int)((StepRollingRandom() / 256) % SMALL_PICTURE_NAMES);
      used = false;
      for (int j = 0; j < i; ++j) used = used || picture[j] == picture[i];
    } while (used);
  }
}

// Each picture is 0.4 wide, so half its width, 0.2, is scaled by the aspect ratio to make it
// square in pixels: 1280 x 1024 gives 0.25. A wide view divides by three, and 0.33 is the cap,
// reached at 1920 x 1080 (0.356). A height of zero or less skips the division and starts from 0.2.
float FinalPictureHalfHeight(int renderWidth, int renderHeight, int wideView) {
  float e = renderHeight > 0 ? 0.2f * (float)renderWidth / (float)renderHeight : 0.2f;
  if (wideView) e /= 3.0f;
  return e > 0.33f ? 0.33f : e;
}

Page* OpenFinalScreen(Page* owner) {
  FinalPage* f = new FinalPage();
  f->Init(owner, FinalStep, CloseOnInput, "final", 0);
  ChooseFinalPictures(f->Picture);
  // The setting is global, so it is put back after the loop; otherwise later texture loads would
  // run with it at 0.
  const int savedDds = TextureUseDdsFolder;
  TextureUseDdsFolder = 0;
  for (int i = 0; i < FINAL_PICTURES; ++i) {
    char name[32];
    // Picture numbers count from 0 and file names from 1: 0 gives small_01.jpg and 13 gives
    // small_14.jpg.
    snprintf(name, sizeof name, "small_%02d.jpg", f->Picture[i] + 1);
    // A picture that did not load leaves its place empty.
    f->Materials[i] = EngineDevice ? FindSpecialTexture(name) : nullptr;
  }
  TextureUseDdsFolder = savedDds;
  SetInputFocus(f);
  return f;
}

// The materials go first because their pointers live inside the page. The page must come from
// OpenFinalScreen, as the cast relies on it.
void FreeFinalScreen(Page* page) {
  FinalPage* f = (FinalPage*)page;
  for (Material*& m : f->Materials) FreeMaterial(&m);
  delete f;
}

