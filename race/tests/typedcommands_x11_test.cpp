// Typed commands as a user types them: zvr on an X server of the test's own,
// keys sent with xdotool. At the entry screen T opens the typed line; an
// unknown car is refused, a known one selected; "/sp" opens the race setup
// screen, Q leaves it (the race file is kept) and the selected car is in
// cfg.txt once the program has ended.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tools/datakit/datakit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/xdotool.h"
#include "tools/testing/xserver.h"
#include "tools/testing/zvrprocess.h"

namespace {

constexpr int WIDTH = 1024, HEIGHT = 768;

// The green of the setup screen's "GO" (bottom right), read off the screen.
bool GoShown(const std::string& displayName) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (!display) return false;
  const int x = (int)((0.875f + 1.0f) * 0.5f * WIDTH), y = (int)((0.915f + 1.0f) * 0.5f * HEIGHT);
  bool green = false;
  if (XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap)) {
    const unsigned long p = XGetPixel(image, 0, 0);
    const int r = (int)((p >> 16) & 255), g = (int)((p >> 8) & 255), b = (int)(p & 255);
    green = g > r + 60 && g > b + 60;
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return green;
}

bool WaitFor(const std::function<bool()>& condition, int seconds) {
  for (int i = 0; i < seconds * 4; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return false;
}

std::string FileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(TypedCommandsOnX11, CarAndSinglePlayerFromTheEntryScreen) {
  if (!XServer::Installed() || !XdotoolInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  auto server = XServer::Start("1024x768x24");
  ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
  const std::string& d = server->Display();
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;
  {
    // Not the first run; the message lines go to deb.log.
    std::ofstream cfg(folder.path() + "/cfg.txt", std::ios::binary);
    cfg << "First Time 0\r\nLog Messages 1\r\nSelected Car GTR Granite Racing\r\n";
  }
  const std::string raceFile = folder.path() + "/data/misc/cfg.rac";
  std::filesystem::remove(raceFile);

  ZvrProcess zvr(folder.path(), {}, {"DISPLAY=" + d, "SDL_VIDEODRIVER=x11"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  Xdo(d, "mousemove 512 384");   // the keys go to the window under the pointer
  Xdo(d, "key space");
  ASSERT_TRUE(zvr.WaitForLog("end of intro", 120000)) << zvr.Log();
  std::this_thread::sleep_for(std::chrono::seconds(1));

  const auto typeLine = [&](const char* line) {
    Xdo(d, "key t");
    Xdo(d, std::string("type --delay 60 '") + line + "'");
    Xdo(d, "key Return");
  };
  typeLine("/car XYZ");
  EXPECT_TRUE(zvr.WaitForLog("Unknown car parameter", 20000)) << zvr.Log();
  typeLine("/car FZN");
  typeLine("/sp");
  ASSERT_TRUE(WaitFor([&] { return GoShown(d); }, 90)) << "no setup screen\n" << zvr.Log() << zvr.Stderr();
  Xdo(d, "key q");
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(raceFile); }, 30)) << zvr.Log();

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
  const std::string cfg = FileText(folder.path() + "/cfg.txt");
  EXPECT_TRUE(cfg.find("\nSelected Car FZN Formula Zenith\n") != std::string::npos ||
              cfg.find("\nSelected Car FZN Formula Zenith\r\n") != std::string::npos)
      << cfg;
}

}  // namespace
