// A first run as a new user meets it: zvr in a fresh folder (no cfg.txt) on
// an X server of the test's own, mouse and keys through xdotool. After the
// intro the first-start wizard shows the player page; the user names
// himself and clicks "next" through the garage, the controls and the tips
// to the entry screen, which leaves the settings and the profile saved.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tools/datakit/datakit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/xdotool.h"
#include "tools/testing/xserver.h"
#include "tools/testing/zvrprocess.h"

namespace {

constexpr int WIDTH = 1024, HEIGHT = 768;

// The screen as a binary PPM picture, for a look at what the user saw.
void SaveScreen(const std::string& displayName, const std::string& path) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (!display) return;
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, WIDTH, HEIGHT, AllPlanes, ZPixmap);
  FILE* f = image ? fopen(path.c_str(), "wb") : nullptr;
  if (f) {
    fprintf(f, "P6\n%d %d\n255\n", WIDTH, HEIGHT);
    for (int y = 0; y < HEIGHT; ++y)
      for (int x = 0; x < WIDTH; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        const unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
        fwrite(rgb, 1, 3, f);
      }
    fclose(f);
  }
  if (image) XDestroyImage(image);
  XCloseDisplay(display);
}

// The text holds the line whole.
bool HasLine(const std::string& text, const std::string& line) {
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
    const size_t end = at + line.size();
    if ((at == 0 || text[at - 1] == '\n') && (end == text.size() || text[end] == '\r' || text[end] == '\n'))
      return true;
  }
  return false;
}

// Waits up to the time-out for the file to exist and hold the line.
bool WaitForFileLine(const std::string& path, const std::string& line, int timeoutMs = 30000) {
  for (int waited = 0; waited < timeoutMs; waited += 200) {
    if (HasLine(ReadTextFile(path), line)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

TEST(FirstStartOnX11, NewUserNamesHimselfAndReachesTheEntryScreen) {
  if (!XServer::Installed() || !XdotoolInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  auto server = XServer::Start("1024x768x24");
  ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
  const std::filesystem::path logFolder = std::filesystem::current_path();   // the test's own
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;
  ASSERT_FALSE(std::filesystem::exists(folder.path() + "/cfg.txt"));

  const std::string& d = server->Display();
  ZvrProcess zvr(folder.path(), {}, {"DISPLAY=" + d, "SDL_VIDEODRIVER=x11"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  // The keys go to the window under the pointer.
  Xdo(d, "mousemove 512 384");
  Xdo(d, "key space");
  ASSERT_TRUE(zvr.WaitForLog("end of intro", 120000)) << zvr.Log();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  SaveScreen(d, (logFolder / "firststart_x11_wizard.ppm").string());

  // "Player name :": its button in the control column of the top row.
  ClickAt(d, 0.35f, -0.67f);
  // The entry starts with the current name: cleared, then the new one.
  Xdo(d, "key --repeat 24 --delay 20 BackSpace");
  Xdo(d, "type --delay 50 Tester");
  Xdo(d, "key Return");
  // "next" through the player page, the garage and the controls, then "GO"
  // under the tips, at the same place.
  for (int step = 0; step < 4; ++step) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ClickAt(d, 0.875f, 0.915f);
  }
  const std::string cfg = folder.path() + "/cfg.txt";
  EXPECT_TRUE(WaitForFileLine(cfg, "Ply Name Tester")) << ReadTextFile(cfg) << zvr.Log() << zvr.Stderr();
  EXPECT_TRUE(HasLine(ReadTextFile(cfg), "First Time 0")) << ReadTextFile(cfg);
  EXPECT_TRUE(std::filesystem::exists(folder.path() + "/data/misc/Tester.ply"));
  EXPECT_TRUE(zvr.Running()) << zvr.Log() << zvr.Stderr();
  SaveScreen(d, (logFolder / "firststart_x11_entry.ppm").string());
}

}  // namespace
