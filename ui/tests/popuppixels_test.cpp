// Two main-loop frames of a menu screen on a real OpenGL device (SDL's
// offscreen driver, Mesa), read back: the screen's own Buttons, then the text
// entry open over it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/font.h"
#include "graphics/frameclear.h"
#include "graphics/renderengine.h"
#include "platform/clock.h"
#include "platform/drawwindow.h"
#include "platform/graphicsdevice.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/interfacerig.h"
#include "tools/testing/pixelcheck.h"
#include "tools/testing/testutil.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/pages.h"
#include "ui/popups.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace popuppixels_tests {

namespace {

constexpr int W = 640, H = 480;
constexpr uint32_t CLEAR = 0xFF406080u;

std::vector<uint32_t> Frame((size_t)W * H);
int Frames = 0;
void ReadFrame(void*) {
  EngineDevice->ReadPixels(0, 0, W, H, Frame.data());
  ++Frames;
}

uint32_t ClearColour = CLEAR;
Page* RootStep(Page* page) {
  // The clear colour under everything, so translucent boxes show over it.
  RenderEngine::Clear(ClearColour, 1, 1);
  page->StepChild();
  return page;
}
Page* ScreenStep(Page* page) {
  page->StepChild();
  if (page->Child) return page;
  ScreenTitle("Screen", 0, 0.5f, 0);
  BackButton(page, 0, nullptr, nullptr);
  OkButton(page, 0, nullptr, nullptr);
  return page;
}

int Px(float x) { return (int)((x + 1.0f) * (W / 2)); }
int Py(float y) { return (int)((y + 1.0f) * (H / 2)); }
uint32_t At(float x, float y) { return Frame[(size_t)Py(y) * W + (size_t)Px(x)]; }

// The pixels of an area in a colour.
int CountIn(float x1, float y1, float x2, float y2, const Colour& c) {
  int n = 0;
  for (int y = Py(y1); y < Py(y2); ++y)
    for (int x = Px(x1); x < Px(x2); ++x) n += PixelWithin(Frame[(size_t)y * W + (size_t)x], c.r, c.g, c.b);
  return n;
}
int Area(float x1, float y1, float x2, float y2) { return (Px(x2) - Px(x1)) * (Py(y2) - Py(y1)); }

void Check(bool entryOpen) {
  const InterfaceColoursRecord& ic = InterfaceColours;
  if (!entryOpen) {
    // Most of each button is its own colour, opaque.
    EXPECT_GT(CountIn(-1.0f, 0.84f, -0.75f, 1.0f, ic.ButtonRed), Area(-1.0f, 0.84f, -0.75f, 1.0f) / 3);
    EXPECT_GT(CountIn(0.75f, 0.84f, 1.0f, 1.0f, ic.ButtonGreen), Area(0.75f, 0.84f, 1.0f, 1.0f) / 3);
    EXPECT_TRUE(PixelNear(At(-0.99f, 0.98f), ic.ButtonRed.r, ic.ButtonRed.g, ic.ButtonRed.b));
    return;
  }
  // The screen added nothing: the back button's place is the clear colour.
  EXPECT_TRUE(PixelNear(At(-0.99f, 0.98f), 0x40, 0x60, 0x80));
  EXPECT_EQ(CountIn(-1.0f, 0.84f, -0.75f, 1.0f, ic.ButtonRed), 0);
  // The panel: "Button Col" at 0.4 over the clear colour.
  const double a = 102.0 / 255.0;
  for (float y : {-0.185f, 0.185f})
    EXPECT_TRUE(PixelNear(At(0.0f, y), BlendOver(ic.ButtonCol.r, a, 0x40), BlendOver(ic.ButtonCol.g, a, 0x60),
                          BlendOver(ic.ButtonCol.b, a, 0x80)));
  // The typed text's glyphs are green.
  EXPECT_GT(CountIn(-0.4f, -0.05f, 0.4f, 0.05f, ColourGreen), 10);
}

TEST(PopupPixels, TheTextEntryOverAScreen) {
  TempFolder folder;
  void* window = nullptr;
  ASSERT_TRUE(StartInterfaceOnHiddenDevice(folder.path(), W, H, &window));
  TextScale = 1.0f;

  Page root, screen;
  root.Init(nullptr, RootStep, Page::DefaultKey, nullptr, 1);
  screen.Init(&root, ScreenStep, Page::DefaultKey, nullptr, 1);
  root.Child = &screen;
  RootPage = &root;
  FrameHook = ReadFrame;
  for (int frame = 0; frame < 2; ++frame) {
    if (frame == 1) {
      ShowTextEntryBox(&screen, nullptr, "Title", 96, 0, nullptr, 0, 0);
      for (char c : std::string("WWWWWW")) TextEntryPopup.Entry.Key(c);
    }
    Frames = 0;
    RunMainLoopFrame();
    ASSERT_EQ(Frames, 1);
    SCOPED_TRACE(frame);
    Check(frame == 1);
    if (::testing::Test::HasFailure()) {
      std::string path = std::string(ZVR_BINARY_DIR) + "/Testing/Temporary/popup_frame" + std::to_string(frame) + ".ppm";
      WritePpm(path, Frame, W, H);
      ADD_FAILURE() << "the frame is in " << path;
      break;
    }
  }
  FrameHook = nullptr;
  RootPage = nullptr;
  SetInputFocus(nullptr);
  PopupOpen = 0;
  StopInterfaceOnHiddenDevice(window);
}

// A screen with an editable text field and a button in the third answer
// colour.
char FieldText[16] = "WWWW";
Page* FieldScreenStep(Page* page) {
  page->StepChild();
  if (page->Child) return page;
  AddButton(page, -0.5f, -0.3f, 0.5f, -0.24f, FieldText, FieldText, (int)sizeof FieldText, "field", BT_FIELD,
            &InterfaceColours.TextString, nullptr);
  BottomRightButton(page, 0, nullptr, "WWWW", &InterfaceColours.ButtonAlt);
  return page;
}

// A label as the race's lists and the layout editor's rows put them over
// the 3D view.
Page* LabelScreenStep(Page* page) {
  page->StepChild();
  if (page->Child) return page;
  AddButton(nullptr, -0.5f, 0.3f, 0.5f, 0.36f, 0, "WWWW", 0, 0, BT_LABEL, &ColourWhite, nullptr);
  return page;
}

// Every text a user must read stands out from what is behind it: the
// popups' question in black, their answer buttons and the other answer
// colours filled and lettered in black, an editable field's light text on a
// dark box, a label over a white 3D view on its dark box.
TEST(PopupPixels, AnswersAndFieldsAreReadable) {
  TempFolder folder;
  void* window = nullptr;
  ASSERT_TRUE(StartInterfaceOnHiddenDevice(folder.path(), W, H, &window));
  TextScale = 1.0f;

  Page root, screen, fields, labels;
  root.Init(nullptr, RootStep, Page::DefaultKey, nullptr, 1);
  screen.Init(&root, ScreenStep, Page::DefaultKey, nullptr, 1);
  fields.Init(&root, FieldScreenStep, Page::DefaultKey, nullptr, 1);
  labels.Init(&root, LabelScreenStep, Page::DefaultKey, nullptr, 1);
  RootPage = &root;
  FrameHook = ReadFrame;
  const ScreenFrame f{Frame, W, H};
  const InterfaceColoursRecord& ic = InterfaceColours;
  const uint32_t black = 0x000000,
                 string = ((uint32_t)ic.TextString.r << 16) | ((uint32_t)ic.TextString.g << 8) | ic.TextString.b,
                 big = ((uint32_t)ic.BigText.r << 16) | ((uint32_t)ic.BigText.g << 8) | ic.BigText.b,
                 green = ((uint32_t)ColourGreen.r << 16) | ((uint32_t)ColourGreen.g << 8) | ColourGreen.b;
  struct Area {
    float x1, y1, x2, y2;
    uint32_t ink;
  };
  struct Case {
    const char* what;
    Page* page;
    std::function<void()> open;
    std::vector<Area> texts;
    bool overScene = false;   // a bright 3D view behind, labels boxed
  } cases[] = {
      {"message", &screen, [&] { ShowMessageBoxWith(&screen, "WWWW", nullptr); },
       {{-0.4f, -0.15f, 0.4f, -0.05f, black}, {-0.1f, 0.05f, 0.1f, 0.15f, black}}},
      {"yes or no", &screen, [&] { ShowYesNoBox(&screen, nullptr, "WWWW", "", 0, 0); },
       {{-0.4f, -0.15f, 0.4f, -0.05f, black}, {-0.3f, 0.05f, -0.1f, 0.15f, black}, {0.1f, 0.05f, 0.3f, 0.15f, black}}},
      {"field and third answer", &fields, [] {}, {{-0.5f, -0.3f, 0.5f, -0.24f, string}, {0.7f, 0.83f, 0.95f, 0.95f, black}}},
      {"label over a bright scene", &labels, [] {}, {{-0.5f, 0.3f, 0.5f, 0.36f, big}}, true},
      {"typed text over a bright scene", &screen, [&] { ShowTextEntryBox(&screen, nullptr, "WWWW", 96, 0, "WWWW", 0, 0); },
       {{-0.4f, -0.05f, 0.4f, 0.05f, green}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    root.Child = c.page;
    c.open();
    if (c.overScene) {
      ClearColour = 0xFFFFFFFFu;
      PushBackgroundMode(2);
    }
    Frames = 0;
    RunMainLoopFrame();
    if (c.overScene) {
      PopBackgroundMode();
      ClearColour = CLEAR;
    }
    ASSERT_EQ(Frames, 1);
    for (const Area& a : c.texts) EXPECT_TRUE(TextReadable(f, a.x1, a.y1, a.x2, a.y2, a.ink));
    if (::testing::Test::HasFailure())
      WritePpm(std::string(ZVR_BINARY_DIR) + "/Testing/Temporary/popup_texts.ppm", Frame, W, H);
    c.page->Child = nullptr;
    PopupOpen = 0;
    SetInputFocus(nullptr);
  }
  FrameHook = nullptr;
  RootPage = nullptr;
  StopInterfaceOnHiddenDevice(window);
}

// The text entry's field shows before anything is typed, in a menu and over
// the race's scene alike (the replay-name, number-plate and layout-name
// entries open over the scene): an opaque field across the edited line.
TEST(PopupPixels, TheTextEntrysFieldShowsBeforeAnythingIsTyped) {
  TempFolder folder;
  void* window = nullptr;
  ASSERT_TRUE(StartInterfaceOnHiddenDevice(folder.path(), W, H, &window));
  TextScale = 1.0f;
  Page root, screen;
  root.Init(nullptr, RootStep, Page::DefaultKey, nullptr, 1);
  screen.Init(&root, ScreenStep, Page::DefaultKey, nullptr, 1);
  root.Child = &screen;
  RootPage = &root;
  FrameHook = ReadFrame;
  const Colour field = {0, 0, 0, 0};
  for (int overScene = 0; overScene < 2; ++overScene) {
    SCOPED_TRACE(overScene ? "over the scene" : "in a menu");
    if (overScene) {
      ClearColour = 0xFFFFFFFFu;
      PushBackgroundMode(2);
    }
    ShowTextEntryBox(&screen, nullptr, "Enter name", 32, 0, nullptr, 0, 0);
    Frames = 0;
    RunMainLoopFrame();
    if (overScene) {
      PopBackgroundMode();
      ClearColour = CLEAR;
    }
    ASSERT_EQ(Frames, 1);
    EXPECT_GT(CountIn(-0.38f, -0.04f, 0.38f, 0.04f, field), Area(-0.38f, -0.04f, 0.38f, 0.04f) * 9 / 10);
    if (::testing::Test::HasFailure())
      WritePpm(std::string(ZVR_BINARY_DIR) + "/Testing/Temporary/popup_empty_field.ppm", Frame, W, H);
    TextEntryPopup.IsOpen = 0;
    screen.Child = nullptr;
    PopupOpen = 0;
    SetInputFocus(nullptr);
  }
  FrameHook = nullptr;
  RootPage = nullptr;
  StopInterfaceOnHiddenDevice(window);
}

}  // namespace

}  // namespace popuppixels_tests
