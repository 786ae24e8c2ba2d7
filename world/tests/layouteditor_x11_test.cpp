// The layout editor as a user works it: zvr on an X server of the test's
// own, keys and clicks through xdotool. A single-player race starts from the
// setup screen; Shift+U opens the editor; the track's default layout is
// cleared; S (a tap shorter than a frame) with the pointer at the screen's
// centre places the start position; "Save changes" and the name "bars" save
// the layout under the track configuration's code.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/testing/x11session.h"

namespace {

class LayoutEditorOnX11 : public ZvrOnX11 {};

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
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ClickAt(d, 0.475f, 0.28f);   // "Single player"
  // "GO" shows once the track has loaded and the own driver has joined; the
  // replay recording starts with the race. A loaded machine takes its time.
  ASSERT_TRUE(WaitUntil([&] { return GoShown(); }, 120)) << "no GO on the setup screen\n" << zvr.Log() << zvr.Stderr();
  ClickAt(d, 0.875f, 0.915f);   // "GO"
  const std::string spr = folder_.path() + "/data/spr/temp_spr.spr";
  for (int i = 0; i < 300 && !std::filesystem::exists(spr); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(std::filesystem::exists(spr)) << "no race\n" << zvr.Log() << zvr.Stderr();
  std::this_thread::sleep_for(std::chrono::seconds(1));

  Xdo(d, "key shift+u");
  // The track's default layout has a start position already: cleared first.
  ClickAt(d, 0.8f, -0.63f);   // "Clear all"
  Xdo(d, "key Return");        // yes
  Xdo(d, "mousemove 512 384");
  Xdo(d, "key s");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ClickAt(d, 0.8f, -0.75f);   // "Save changes"
  // The entry holds the loaded layout's name, "AS1_cones": back to the code.
  Xdo(d, "key BackSpace BackSpace BackSpace BackSpace BackSpace");
  Xdo(d, "type bars");
  Xdo(d, "key Return");

  const std::string file = folder_.path() + "/data/layout/AS1_bars.lyt";
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 150 && bytes.size() < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (std::filesystem::exists(file)) bytes = ReadWholeFile(file);
  }
  ASSERT_EQ(bytes.size(), 20u) << "no layout saved\n" << zvr.Log() << zvr.Stderr();
  EXPECT_EQ(std::string((const char*)bytes.data(), 6), "ZVRLYT");
  EXPECT_EQ(bytes[8] | bytes[9] << 8, 1);   // one object
  EXPECT_EQ(bytes[12 + 5], 0x80);           // a start position

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
