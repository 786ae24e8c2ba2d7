// The Buttons as the user works them: scripted mouse and key events through
// the real window layer, one main-loop frame between events, so every event
// meets the button list of the frame before it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "audio/sound.h"
#include "core/app.h"
#include "core/config.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "tools/testing/windowrig.h"
#include "ui/buttons.h"
#include "ui/pages.h"
#include "tools/testing/testutil.h"

namespace {

struct Call {
  Page* owner;
  int a, b;
  bool operator==(const Call& o) const { return owner == o.owner && a == o.a && b == o.b; }
};
std::vector<Call> Calls;
void Record(Page* owner, int a, int b) { Calls.push_back({owner, a, b}); }

// The page adds what the test asks for, every frame.
std::function<void(Page*)> AddControls;
Page* TestStep(Page* page) {
  if (!page->IsOpen) return nullptr;
  if (AddControls) AddControls(page);
  return page;
}

class ButtonEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartWindowTest();
    ResetButtonList();
    SetConfigDefaults();
    ResetTranslations();
    InitNamedColours();
    Calls.clear();
    AddControls = nullptr;
    RenderWidth = 640;
    RenderHeight = 480;
    ASSERT_TRUE(OpenMainWindowForTest());
    page.Init(nullptr, TestStep, Page::DefaultKey, nullptr, 1);
    RootPage = &page;
    SetInputFocus(&page);
    LastPlayedSample = PlayedSample{-1, 0, 0};
  }
  void TearDown() override {
    RootPage = nullptr;
    AddControls = nullptr;
    SetInputFocus(nullptr);
    DestroyMainWindow();
    SysUseFakeClock(false);
  }
  // One frame: the page adds its Buttons, then the waiting events are handled.
  void Frame() { RunMainLoopFrame(); }
  void Press(int button, int x, int y) {
    SysScriptMouseButton(button, true, x, y);
    Frame();
  }
  void Release(int button, int x, int y) {
    SysScriptMouseButton(button, false, x, y);
    Frame();
  }
  void Move(int x, int y) {
    SysScriptMouseMove(x, y);
    Frame();
  }
  Page page;
  TempFolder folder;
};

// Pixels of the 640 x 480 render area for screen units.
int Px(float x) { return (int)((x + 1.0f) * 320.0f); }
int Py(float y) { return (int)((y + 1.0f) * 240.0f); }

TEST_F(ButtonEventTest, AClickCallsBackOnceAndClicksPannedByX) {
  AddControls = [](Page* p) {
    AddButton(p, -0.5f, -0.5f, 0.5f, 0.0f, 7, "Go", 0, 0, BT_TEXT, &ColourWhite, Record);
    AddButton(p, -0.5f, 0.1f, 0.5f, 0.5f, 8, "Other", 0, 0, BT_TEXT, &ColourWhite, Record);
  };
  Frame();
  Press(1, Px(0.25f), Py(-0.25f));
  EXPECT_EQ(LastPlayedSample.sample, SND_BUTTON_CLICK);
  EXPECT_FLOAT_EQ(LastPlayedSample.left, 0.5f - 0.25f / 4);
  EXPECT_FLOAT_EQ(LastPlayedSample.right, 0.5f + 0.25f / 4);
  EXPECT_TRUE(Calls.empty());
  Release(1, Px(0.25f), Py(-0.25f));
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0], (Call{&page, 1, 7}));

  // Pressed on one Button and released on another: nothing, the press forgotten.
  Calls.clear();
  Press(1, Px(0.0f), Py(-0.25f));
  Release(1, Px(0.0f), Py(0.3f));
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(ButtonList.PressKind, 0);

  // A right click gives its press kind.
  Press(3, Px(-0.4f), Py(0.3f));
  Release(3, Px(-0.4f), Py(0.3f));
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0], (Call{&page, 2, 8}));
}

TEST_F(ButtonEventTest, SlidersFollowThePointer) {
  static float f = 0.5f;
  static uint8_t byte = 5;
  f = 0.5f;
  byte = 5;
  // Both 320 pixels wide: 0.1 of the float range, or one byte step, is 32 pixels.
  AddControls = [](Page* p) {
    AddButton(p, -0.5f, -0.5f, 0.5f, -0.3f, &f, 0.0f, 1.0f, nullptr, BT_FLOAT_SLIDER, &ColourWhite, Record);
    AddButton(p, -0.5f, 0.3f, 0.5f, 0.5f, &byte, 0, 10, nullptr, BT_BYTE_SLIDER, &ColourWhite, Record);
  };
  Frame();
  Press(1, 320, Py(-0.4f));
  EXPECT_EQ(ButtonList.DragKind, DRAG_FLOAT);
  Move(352, Py(-0.4f));
  Move(384, Py(-0.2f));   // off the Button still drags
  EXPECT_NEAR(f, 0.7f, 1e-5);
  EXPECT_EQ(Calls.size(), 2u);   // every move
  Release(1, 384, Py(-0.2f));
  Move(400, Py(-0.2f));
  EXPECT_EQ(ButtonList.DragKind, DRAG_NONE);
  EXPECT_NEAR(f, 0.7f, 1e-5);

  Calls.clear();
  Press(1, 320, Py(0.4f));
  EXPECT_EQ(ButtonList.DragKind, DRAG_BYTE);
  Move(330, Py(0.4f));    // less than a step
  Move(340, Py(0.4f));
  EXPECT_TRUE(Calls.empty());
  Move(352, Py(0.4f));
  EXPECT_EQ(byte, 6);
  EXPECT_EQ(Calls.size(), 1u);
  Move(2000, Py(0.4f));   // outside the window: the position stays
  Move(639, Py(0.4f));
  EXPECT_EQ(byte, 10);     // held at the maximum
  Release(1, 639, Py(0.4f));
}

TEST_F(ButtonEventTest, ARightPressOrACodeMidDragRestoresAndIsNothingMore) {
  static float f = 0.5f;
  f = 0.5f;
  AddControls = [](Page* p) {
    AddButton(p, -0.5f, -0.5f, 0.5f, -0.3f, &f, 0.0f, 1.0f, "%.2f", BT_FLOAT_SLIDER, &ColourWhite, Record);
  };
  Frame();
  Press(1, 320, Py(-0.4f));
  Move(384, Py(-0.4f));
  EXPECT_NEAR(f, 0.7f, 1e-5);
  Press(3, 384, Py(-0.4f));
  EXPECT_FLOAT_EQ(f, 0.5f);
  EXPECT_EQ(ButtonList.DragKind, DRAG_NONE);
  EXPECT_EQ(Calls.back(), (Call{&page, 0, 0}));
  Release(3, 384, Py(-0.4f));
  Release(1, 384, Py(-0.4f));

  // A key that becomes a code (an arrow) mid-drag only cancels the drag.
  Press(1, 320, Py(-0.4f));
  Move(352, Py(-0.4f));
  SysScriptKey("Up", true);
  SysScriptKey("Up", false);
  Frame();
  EXPECT_FLOAT_EQ(f, 0.5f);
  EXPECT_EQ(ButtonList.DragKind, DRAG_NONE);
  EXPECT_EQ(page.IsOpen, 1);
  Release(1, 352, Py(-0.4f));

  // Q, an ordinary key of this page that takes keys, reaches it mid-drag
  // (it closes the page) and the dragged value stays.
  Press(1, 320, Py(-0.4f));
  Move(352, Py(-0.4f));
  SysScriptKey("Q", true);
  SysScriptKey("Q", false);
  Frame();
  EXPECT_NEAR(f, 0.6f, 1e-5);
  EXPECT_EQ(page.IsOpen, 0);
  Release(1, 352, Py(-0.4f));
}

TEST_F(ButtonEventTest, CopyAndPasteBetweenSlidersOfOtherRanges) {
  static float wide = 8.0f, narrow = 1.0f;
  static uint8_t big = 200, small = 3;
  wide = 8.0f;
  narrow = 1.0f;
  big = 200;
  small = 3;
  AddControls = [](Page* p) {
    AddButton(p, -0.5f, -0.9f, 0.5f, -0.7f, &wide, 0.0f, 10.0f, nullptr, BT_FLOAT_SLIDER, &ColourWhite, Record);
    AddButton(p, -0.5f, -0.5f, 0.5f, -0.3f, &narrow, 0.0f, 5.0f, nullptr, BT_FLOAT_SLIDER, &ColourWhite, Record);
    AddButton(p, -0.5f, 0.1f, 0.5f, 0.3f, &big, 0, 255, nullptr, BT_BYTE_SLIDER, &ColourWhite, Record);
    AddButton(p, -0.5f, 0.5f, 0.5f, 0.7f, &small, 2, 9, nullptr, BT_BYTE_SLIDER, &ColourWhite, Record);
  };
  Frame();
  auto click = [&](const char* modifier, float y) {
    SysScriptKey(modifier, true);
    Press(3, 320, Py(y));
    Release(3, 320, Py(y));
    SysScriptKey(modifier, false);
    Frame();
  };
  click("Left Ctrl", -0.8f);
  click("Left Shift", -0.4f);
  EXPECT_FLOAT_EQ(narrow, 5.0f);
  EXPECT_FLOAT_EQ(wide, 8.0f);
  click("Left Ctrl", 0.2f);
  click("Left Shift", 0.6f);
  EXPECT_EQ(small, 9);
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[0], (Call{&page, 10, 0}));
}

TEST_F(ButtonEventTest, TheWheelMovesAListByOne) {
  static int first = 0, total = 8;
  first = 0;
  total = 8;
  // Five rows in view.
  AddControls = [](Page* p) {
    AddButton(p, -0.5f, -0.5f, 0.5f, 0.5f, &first, first, first + 5, total, BT_SCROLL_WHEEL, nullptr, nullptr);
  };
  Frame();
  Move(320, 240);
  SysScriptWheel(1);   // forward: up the list, not below 0
  Frame();
  EXPECT_EQ(first, 0);
  for (int i = 0; i < 5; ++i) {
    SysScriptWheel(-1);
    Frame();
  }
  EXPECT_EQ(first, 3);   // the last full page
  SysScriptWheel(1);
  Frame();
  EXPECT_EQ(first, 2);
  // Not over the list: nothing.
  Move(10, 10);
  SysScriptWheel(1);
  Frame();
  EXPECT_EQ(first, 2);

  // A list shorter than its view never moves.
  first = 0;
  total = 3;
  Move(320, 240);
  SysScriptWheel(-1);
  Frame();
  EXPECT_EQ(first, 0);
}

}  // namespace
