// The front end's pages as a user works them: the real window layer (SDL
// offscreen) with scripted keys and clicks, a recording device so that each
// main-loop frame draws and lists its Buttons, one frame between events.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/font.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "platform/window.h"
#include "platform/recordinggraphics.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/testutil.h"
#include "tools/testing/windowrig.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/pages.h"
#include "ui/popups.h"

// 1 when a current message line holds the text.
inline bool MessageShown(const char* text) {
  for (const MessageLine& line : CurrentLines)
    if (line.text[0] && strstr(line.text, text)) return true;
  return false;
}

// The texts of the clickable Buttons the page added this frame, in order.
inline std::string ButtonTexts(const Page* owner) {
  std::string out;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    if (b.Owner != owner || !b.Text.pointer) continue;
    if (!out.empty()) out += "|";
    out += b.Text.Text();
  }
  return out;
}

class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartWindowTest();
    ResetButtonList();
    SetConfigDefaults();
    ResetTranslations();
    InitNamedColours();
    SetInterfaceColourDefaults();
    for (const char* f : {"data/spr", "data/mpr", "data/misc", "data/pic", "data/language"})
      std::filesystem::create_directories(f);
    std::string error;
    ASSERT_EQ(WriteDefaultPictures(folder.path() + "/data/pic", &error), 1) << error;
    ASSERT_EQ(WriteHelpTexts(folder.path() + "/data/language/help.txt", &error), 1) << error;
    ASSERT_TRUE(LoadKitFont());
    ASSERT_TRUE(OpenRecordingDevice());
    ASSERT_EQ(CreateSpecialTextures(), 1);
    RenderWidth = ScreenWidth = 640;
    RenderHeight = ScreenHeight = 480;
    ASSERT_TRUE(OpenMainWindowForTest());
    InstallPopups();
  }
  void TearDown() override {
    RootPage = nullptr;
    SetInputFocus(nullptr);
    DestroyMainWindow();
    CloseRecordingDevice();
    FreeFont();
    SysUseFakeClock(false);
  }

  void Frame() { RunMainLoopFrame(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void Click(float x, float y) {
    SysScriptMouseButton(1, true, Px(x), Py(y));
    Frame();
    SysScriptMouseButton(1, false, Px(x), Py(y));
    Frame();
    Frame();
  }
  // A key as a keyboard gives it: the key-down with its character, a frame,
  // the key-up, a frame.
  void Key(const char* name, const char* text = nullptr) {
    SysScriptKey(name, true);
    if (text) SysScriptText(text);
    Frame();
    SysScriptKey(name, false);
    Frame();
  }
  static int Px(float x) { return (int)((x + 1.0f) * 320.0f); }
  static int Py(float y) { return (int)((y + 1.0f) * 240.0f); }

  TempFolder folder;
};
