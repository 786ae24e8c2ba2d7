// The layout editor as a user works it: zvr on an X server of the test's
// own, keys and clicks through xdotool. A single-player race starts from the
// setup screen; Shift+U opens the editor; the track's default layout is
// cleared; S (a tap shorter than a frame) with the pointer at the screen's
// centre places the start position; "Save changes" and the name "bars" save
// the layout under the track configuration's code.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/testing/x11session.h"

namespace {

// Pixels of the screen near the colour (each channel within 40) in the box
// (x1, y1)-(x2, y2) of the program's -1..1 coordinates.
int PixelsNear(const std::vector<unsigned char>& shot, int r, int g, int b, float x1, float y1, float x2, float y2) {
  if (shot.empty()) return 0;
  int n = 0;
  for (int py = (int)((y1 + 1.0f) * 0.5f * SCREEN_HEIGHT); py < (int)((y2 + 1.0f) * 0.5f * SCREEN_HEIGHT); ++py)
    for (int px = (int)((x1 + 1.0f) * 0.5f * SCREEN_WIDTH); px < (int)((x2 + 1.0f) * 0.5f * SCREEN_WIDTH); ++px) {
      const unsigned char* p = &shot[((size_t)py * SCREEN_WIDTH + (size_t)px) * 3];
      n += std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
    }
  return n;
}

// The editor's list of keys, its heading "edit keys" in yellow.
bool EditorShown(const std::vector<unsigned char>& shot) {
  return PixelsNear(shot, 218, 255, 87, 0.6f, 0.065f, 0.705f, 0.095f) >= 20;
}

// A question in the middle of the screen: its "no" (or "cancel") in the
// interface's red and its "yes" (or "OK") in its green, side by side.
bool QuestionShown(const std::vector<unsigned char>& shot) {
  return PixelsNear(shot, 210, 98, 32, -0.3f, 0.1f, -0.05f, 0.2f) >= 5 &&
         PixelsNear(shot, 117, 179, 77, 0.05f, 0.1f, 0.3f, 0.2f) >= 5;
}

// The green arrow of a start position under the pointer at the centre.
bool StartPositionShown(const std::vector<unsigned char>& shot) {
  return PixelsNear(shot, 100, 220, 60, -0.3f, -0.06f, 0.3f, 0.02f) >= 500;
}

class LayoutEditorOnX11 : public ZvrOnX11 {
 protected:
  // Waits up to two minutes for the screen to show what the test expects.
  bool WaitForScreen(bool (*shows)(const std::vector<unsigned char>&), bool wanted = true) {
    return WaitUntil([&] { return shows(Screenshot(DisplayName())) == wanted; }, 120);
  }
};

TEST_F(LayoutEditorOnX11, AStartPositionSavedAsALayout) {
  // Not the first run: the intro gives the entry screen, not the wizard.
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));

  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  Xdo(d, "mousemove 512 384");
  // Space passes the intro once it shows; the menu follows it.
  for (int i = 0; i < 10; ++i) {
    Xdo(d, "key space");
    if (zvr.WaitForLog("end of intro", 5000)) break;
  }
  ASSERT_TRUE(zvr.WaitForLog("end of intro", 1000)) << zvr.Log() << zvr.Stderr();
  // "Single player" (on a loaded machine the entry screen may come late:
  // the click is repeated; the setup screen has nothing at that point).
  // "GO" shows once the track has loaded and the own driver has joined; the
  // replay recording starts with the race.
  bool go = false;
  for (int attempt = 0; attempt < 6 && !go; ++attempt) {
    ClickAt(d, 0.475f, 0.28f);
    go = WaitUntil([&] { return GoShown(); }, 20);
  }
  ASSERT_TRUE(go) << "no GO on the setup screen\n" << zvr.Log() << zvr.Stderr();
  ClickAt(d, 0.875f, 0.915f);   // "GO"
  const std::string spr = folder_.path() + "/data/spr/temp_spr.spr";
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(spr); }, 120)) << "no race\n" << zvr.Log() << zvr.Stderr();

  Xdo(d, "key shift+u");
  ASSERT_TRUE(WaitForScreen(EditorShown)) << "no layout editor\n" << zvr.Log();
  // The track's default layout has a start position already: cleared first.
  ClickAt(d, 0.8f, -0.63f);   // "Clear all"
  ASSERT_TRUE(WaitForScreen(QuestionShown)) << "no question to clear the layout";
  Xdo(d, "key Return");        // yes
  ASSERT_TRUE(WaitForScreen(QuestionShown, false)) << "the question stayed";
  Xdo(d, "mousemove 512 384");
  Xdo(d, "key s");
  ASSERT_TRUE(WaitForScreen(StartPositionShown)) << "no start position placed";
  ClickAt(d, 0.8f, -0.75f);   // "Save changes"
  ASSERT_TRUE(WaitForScreen(QuestionShown)) << "no name asked for the layout";
  // The entry holds the loaded layout's name, "AS1_cones": back to the code.
  Xdo(d, "key BackSpace BackSpace BackSpace BackSpace BackSpace");
  Xdo(d, "type bars");
  Xdo(d, "key Return");

  const std::string file = folder_.path() + "/data/layout/AS1_bars.lyt";
  std::vector<unsigned char> bytes;
  WaitUntil(
      [&] {
        if (std::filesystem::exists(file)) bytes = ReadWholeFile(file);
        return bytes.size() >= 20;
      },
      60);
  ASSERT_EQ(bytes.size(), 20u) << "no layout saved\n" << zvr.Log() << zvr.Stderr();
  EXPECT_EQ(std::string((const char*)bytes.data(), 6), "ZVRLYT");
  EXPECT_EQ(bytes[8] | bytes[9] << 8, 1);   // one object
  EXPECT_EQ(bytes[12 + 5], 0x80);           // a start position

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
