// A race as a user starts it: zvr on an X server of the test's own, the
// mouse moved and clicked with xdotool. Space passes the intro; "Single
// player" opens the setup screen; "add AI driver" and "GO" start a race on
// the default track, which records its replay; the race's cars show on the
// screen (the selected car's skin is plain magenta).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/cartables.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/xserver.h"
#include "tools/testing/zvrprocess.h"

namespace {

bool XdotoolInstalled() { return system("command -v xdotool >/dev/null 2>&1") == 0; }

void Xdo(const std::string& display, const std::string& arguments) {
  std::string command = "DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1";
  ASSERT_EQ(system(command.c_str()), 0) << command;
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
}

// A click at a point in screen units (-1..1 on both axes) of a 1024 x 768
// window.
void ClickAt(const std::string& display, float x, float y) {
  const int px = (int)((x + 1.0f) * 0.5f * 1024.0f), py = (int)((y + 1.0f) * 0.5f * 768.0f);
  Xdo(display, "mousemove " + std::to_string(px) + " " + std::to_string(py));
  Xdo(display, "click 1");
}

// The share of pixels within 40 of magenta in each channel.
double MagentaShare(const std::string& displayName) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (!display) return -1.0;
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, 1024, 768, AllPlanes, ZPixmap);
  double share = -1.0;
  if (image) {
    long count = 0;
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        const int r = (int)((p >> 16) & 255), g = (int)((p >> 8) & 255), b = (int)(p & 255);
        count += std::abs(r - 255) <= 40 && g <= 40 && std::abs(b - 255) <= 40;
      }
    share = (double)count / (1024.0 * 768.0);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return share;
}

TEST(SetupScreenOnX11, ASinglePlayerRaceStartsFromTheSetupScreen) {
  if (!XServer::Installed() || !XdotoolInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  auto server = XServer::Start("1024x768x24");
  ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;
  // The selected car's default skin, plain magenta.
  const int side = 128;
  std::vector<unsigned char> magenta((size_t)side * side * 3);
  for (size_t i = 0; i < magenta.size(); i += 3) {
    magenta[i] = 255;
    magenta[i + 1] = 0;
    magenta[i + 2] = 255;
  }
  ASSERT_EQ(WriteJpeg(folder.path() + "/data/skins/" + CarCodes[0] + "_DEFAULT.jpg", side, side, magenta.data(), 95), 1);

  const std::string& d = server->Display();
  ZvrProcess zvr(folder.path(), {}, {"DISPLAY=" + d, "SDL_VIDEODRIVER=x11"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  Xdo(d, "mousemove 512 384");
  Xdo(d, "key space");
  ClickAt(d, 0.475f, 0.28f);    // "Single player"
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ClickAt(d, -0.7f, -0.45f);    // "add AI driver"
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ClickAt(d, 0.875f, 0.915f);   // "GO"

  const std::string spr = folder.path() + "/data/spr/temp_spr.spr";
  std::vector<unsigned char> header;
  for (int i = 0; i < 300; ++i) {
    if (std::filesystem::exists(spr)) {
      header = ReadWholeFile(spr);
      if (header.size() >= 132) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GE(header.size(), 132u) << zvr.Log() << zvr.Stderr();
  EXPECT_EQ(std::string(header.begin(), header.begin() + 6), "ZVRSPR");
  EXPECT_EQ(std::string((const char*)header.data() + 32), "Ashgrove");
  EXPECT_EQ(header[131], 2);   // two drivers

  Xdo(d, "key v");
  Xdo(d, "key v");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double share = MagentaShare(d);
  EXPECT_GE(share, 0.005) << "magenta share " << share;
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
