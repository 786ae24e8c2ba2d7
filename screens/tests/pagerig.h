// A screen page as the user works it: the main window fed by scripted keys
// and clicks, a recording device so the main loop draws, and one main-loop
// frame between events, so every event meets the Buttons of the frame
// before it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/app.h"
#include "core/config.h"
#include "core/messagebox.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/engineinternal.h"
#include "graphics/font.h"
#include "graphics/renderengine.h"
#include "platform/window.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/testutil.h"
#include "tools/testing/windowrig.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/pages.h"
#include "ui/popups.h"

class PageRig : public ::testing::Test {
 protected:
  void SetUp() override {
    StartWindowTest();
    ResetButtonList();
    SetConfigDefaults();
    ResetTranslations();
    InitNamedColours();
    SetInterfaceColourDefaults();
    InstallPopups();
    std::filesystem::create_directories("data/misc");
    ASSERT_TRUE(LoadKitFont());
    ASSERT_TRUE(OpenRecordingDevice());
    ASSERT_EQ(CreateSpecialTextures(), 1);
    RenderWidth = ScreenWidth = 640;
    RenderHeight = ScreenHeight = 480;
    ASSERT_TRUE(OpenMainWindowForTest());
    memset(&PendingMessageBox, 0, sizeof PendingMessageBox);
    root.Init(nullptr, RootStep, Page::DefaultKey, "root", 0);
    RootPage = &root;
  }
  void TearDown() override {
    // Pages still open close and free themselves over a few frames.
    for (int i = 0; i < 4 && root.Child; ++i) {
      for (Page* p = root.Child; p; p = p->Child) p->IsOpen = 0;
      root.StepChild();
    }
    RootPage = nullptr;
    SetInputFocus(nullptr);
    DestroyMainWindow();
    CloseRecordingDevice();
    FreeFont();
    SysUseFakeClock(false);
  }

  static Page* RootStep(Page* page) {
    page->StepChild();
    return page;
  }
  // The page becomes the root's child and is drawn once.
  void Show(Page* page) {
    root.SetChild(page);
    Frame();
  }
  void Frame() { RunMainLoopFrame(); }
  void Click(float x, float y) {
    SysScriptMouseButton(1, true, Px(x), Py(y));
    Frame();
    SysScriptMouseButton(1, false, Px(x), Py(y));
    Frame();
    Frame();   // the frame that shows the click's effect
  }
  void Key(const char* name) {
    SysScriptKey(name, true);
    Frame();
    SysScriptKey(name, false);
    Frame();
  }
  void Hold(const char* name, bool down) {
    SysScriptKey(name, down);
    Frame();
  }
  void Type(const char* text) {
    SysScriptText(text);
    Frame();
  }
  static int Px(float x) { return (int)((x + 1.0f) * 320.0f); }
  static int Py(float y) { return (int)((y + 1.0f) * 240.0f); }

  // The text a Button shows (cycle rows hold references to their texts).
  static const char* Shown(const Button& b) {
    if (b.Type == BT_CYCLE) {
      const int* value = b.Value.As<int>();
      auto table = static_cast<const char* const* const*>(b.Text.pointer);
      if (!value || !table || *value < 0 || *value >= b.Arg1.Int()) return nullptr;
      return *table[*value];
    }
    if (b.Type == BT_TOGGLE || b.Type >= BT_FLOAT_SLIDER) return nullptr;
    return b.Text.Text();
  }
  // The nth Button of this frame showing the text, or null.
  static const Button* Find(const char* text, int nth = 0) {
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      const char* shown = Shown(b);
      if (shown && strcmp(shown, text) == 0 && nth-- == 0) return &b;
    }
    return nullptr;
  }
  static int Count(const char* text) {
    int n = 0;
    while (Find(text, n)) ++n;
    return n;
  }
  // Clicks the nth clickable Button showing the text.
  void ClickOn(const char* text, int nth = 0) {
    const Button* b = nullptr;
    for (int i = 0; i < ButtonList.Count && !b; ++i) {
      const Button& c = ButtonList.Buttons[i];
      const char* shown = Shown(c);
      if (c.Owner && shown && strcmp(shown, text) == 0 && nth-- == 0) b = &c;
    }
    ASSERT_NE(b, nullptr) << "no clickable " << text;
    ClickButton(b);
  }
  void ClickButton(const Button* b) {
    ASSERT_NE(b, nullptr);
    Click((b->X1 + b->X2) / 2, (b->Y1 + b->Y2) / 2);
  }

  TempFolder folder;
  Page root{};
};
