// The layout editor as a user works it: zvr on an X server of the test's
// own, keys and clicks through xdotool. A single-player race starts from the
// setup screen; Shift+U opens the editor; the track's default layout is
// cleared; S (a tap shorter than a frame) with the pointer at the screen's
// centre places the start position; "Save changes" and the name "bars" save
// the layout under the track configuration's code.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/datakit/datakit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/xdotool.h"
#include "tools/testing/xserver.h"
#include "tools/testing/zvrprocess.h"

namespace {

constexpr int WIDTH = 1024, HEIGHT = 768;

// Waits up to the seconds for the green of the setup screen's "GO" button.
bool WaitForGo(const std::string& displayName, int seconds) {
  const int x = (int)((0.875f + 1.0f) * 0.5f * WIDTH), y = (int)((0.915f + 1.0f) * 0.5f * HEIGHT);
  for (int i = 0; i < 2 * seconds; ++i) {
    if (Display* display = XOpenDisplay(displayName.c_str())) {
      XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
      bool green = false;
      if (image) {
        const unsigned long p = XGetPixel(image, 0, 0);
        const int r = (int)((p >> 16) & 255), g = (int)((p >> 8) & 255), b = (int)(p & 255);
        green = g > r + 60 && g > b + 60;
        XDestroyImage(image);
      }
      XCloseDisplay(display);
      if (green) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return false;
}

TEST(LayoutEditorOnX11, AStartPositionSavedAsALayout) {
  if (!XServer::Installed() || !XdotoolInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  auto server = XServer::Start("1024x768x24");
  ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;
  {
    // Not the first run: the intro gives the entry screen, not the wizard.
    std::ofstream cfg(folder.path() + "/cfg.txt", std::ios::binary);
    cfg << "First Time 0\r\n";
  }

  const std::string& d = server->Display();
  ZvrProcess zvr(folder.path(), {}, {"DISPLAY=" + d, "SDL_VIDEODRIVER=x11"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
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
  ASSERT_TRUE(WaitForGo(d, 120)) << "no GO on the setup screen\n" << zvr.Log() << zvr.Stderr();
  ClickAt(d, 0.875f, 0.915f);   // "GO"
  const std::string spr = folder.path() + "/data/spr/temp_spr.spr";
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

  const std::string file = folder.path() + "/data/layout/AS1_bars.lyt";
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
