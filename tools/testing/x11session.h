// The zvr program run as a user runs it, on an X server of the test's own:
// the fixture starts the server (and skips the test without Xvfb, or
// without xdotool when the test types or clicks), makes the program's folders with the data kit's files and a
// cfg.txt, starts the program with its window on that server, passes the
// intro and finds the program's window. Each test gets a fresh folder.
#pragma once
#include <gtest/gtest.h>

// The program's headers before X11's, whose macros would rename its names.
#include "platform/sockets.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/testing/freeport.h"
#include "tools/testing/xdotool.h"
#include "tools/testing/xserver.h"
#include "tools/testing/zvrprocess.h"

// The size of the test's screen, which the program fills.
constexpr int SCREEN_WIDTH = 1024, SCREEN_HEIGHT = 768;

inline std::vector<unsigned char> Screenshot(const std::string& displayName);
inline void WritePpm(const std::string& path, const std::vector<unsigned char>& rgb);
// The folder the test program started in (ctest's), where pictures of a
// failure are kept: a test may work in a folder of its own, gone after it.
inline const std::filesystem::path TestStartFolder = std::filesystem::current_path();
inline bool WaitUntil(const std::function<bool()>& condition, int seconds);

// Waits up to the time-out for the screen to show something other than
// before: what the last key or click changed has been drawn, however busy
// the machine. Also true when before could not be read.
inline bool WaitForScreenChange(const std::string& displayName, const std::vector<unsigned char>& before,
                                int seconds = 120) {
  return WaitUntil(
      [&] {
        const std::vector<unsigned char> now = Screenshot(displayName);
        return !now.empty() && now != before;
      },
      seconds);
}

// Waits up to the time-out for two screenshots a second apart to be the
// same: the program has drawn the page it came to and waits for the user.
inline ::testing::AssertionResult WaitForSteadyScreen(const std::string& displayName, int seconds = 120) {
  std::vector<unsigned char> last, before;
  int unread = 0;
  const bool steady = WaitUntil(
      [&] {
        std::vector<unsigned char> now = Screenshot(displayName);
        if (now.empty()) {
          ++unread;
          std::this_thread::sleep_for(std::chrono::milliseconds(750));
          return false;
        }
        const bool same = now == last;
        if (!same && !last.empty()) before = last;
        last = std::move(now);
        if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(750));
        return same;
      },
      seconds);
  if (steady) return ::testing::AssertionSuccess();
  // What kept changing: the box of the pixels that differed between the
  // last two pictures, both kept beside the test under the display's number.
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "the screen never stood still for " << seconds << " s";
  if (unread) failure << " (" << unread << " screenshots could not be read)";
  if (before.size() == last.size() && !last.empty()) {
    int x1 = SCREEN_WIDTH, y1 = SCREEN_HEIGHT, x2 = -1, y2 = -1, n = 0;
    for (size_t p = 0; p + 2 < last.size(); p += 3)
      if (last[p] != before[p] || last[p + 1] != before[p + 1] || last[p + 2] != before[p + 2]) {
        const int x = (int)(p / 3 % SCREEN_WIDTH), y = (int)(p / 3 / SCREEN_WIDTH);
        x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
        ++n;
      }
    const std::string stem =
        (TestStartFolder / ("unsteady_" + displayName.substr(displayName.find(':') + 1))).string();
    WritePpm(stem + "_before.ppm", before);
    WritePpm(stem + "_after.ppm", last);
    failure << ": " << n << " pixels last changed, in x " << x1 << "-" << x2 << ", y " << y1 << "-" << y2 << " (pictures "
            << stem << "_before.ppm and _after.ppm)";
  }
  return failure;
}

class ZvrOnX11 : public ::testing::Test {
 protected:
  // A test that neither types nor clicks does without xdotool.
  virtual bool UsesXdotool() const { return true; }

  void SetUp() override {
    if (!XServer::Installed() || (UsesXdotool() && !XdotoolInstalled()))
      GTEST_SKIP() << "Xvfb or xdotool is not installed";
    server_ = XServer::Start("1024x768x24");
    ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start";
  }

  // ":N" of the test's X server.
  const std::string& DisplayName() const { return server_->Display(); }

  // The folder, made when missing, holds the data kit's files and, unless
  // cfg is null, a cfg.txt with exactly that text.
  static ::testing::AssertionResult MakeProgramFolder(const std::string& folder, const char* cfg) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::string error;
    if (WriteTestKit(folder, &error) != 1)
      return ::testing::AssertionFailure() << "no data kit in " << folder << ": " << error;
    if (cfg) {
      const std::string text = cfg;
      WriteWholeFile(folder + "/cfg.txt", std::vector<unsigned char>(text.begin(), text.end()));
    }
    return ::testing::AssertionSuccess();
  }

  // The environment that puts the program's window on the test's server,
  // followed by the given variables.
  std::vector<std::string> OnScreen(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> environment = {"DISPLAY=" + DisplayName(), "SDL_VIDEODRIVER=x11"};
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
  }

  // The program has come through its start-up.
  static ::testing::AssertionResult Started(ZvrProcess& zvr, int timeoutMs = 180000) {
    if (zvr.WaitForLog("end of initialisation", timeoutMs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no end of initialisation\n" << zvr.Log() << zvr.Stderr();
  }

  // Space passes the intro; the keys go to the window under the pointer.
  ::testing::AssertionResult PassIntro(ZvrProcess& zvr, int timeoutMs = 180000) {
    Xdo(DisplayName(), "mousemove 512 384");
    Xdo(DisplayName(), "key space");
    if (zvr.WaitForLog("end of intro", timeoutMs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no end of intro\n" << zvr.Log();
  }

  // From the entry screen: "Multiplayer", "Join specific game", and OK on the
  // join screen, which shows in the program's window, not the full screen
  // ("Window while connecting" is on by default).
  // Each click waits until the page before it is drawn and steady.
  void JoinSpecificGame() {
    const std::string& d = DisplayName();
    EXPECT_TRUE(WaitForSteadyScreen(d)) << "the menu never settled";
    std::vector<unsigned char> before = Screenshot(d);
    ClickAt(d, 0.475f, 0.146f);    // "Multiplayer"
    EXPECT_TRUE(WaitForScreenChange(d, before)) << "no multiplayer menu";
    EXPECT_TRUE(WaitForSteadyScreen(d));
    before = Screenshot(d);
    ClickAt(d, 0.475f, -0.034f);   // "Join specific game"
    EXPECT_TRUE(WaitForScreenChange(d, before)) << "no join screen";
    EXPECT_TRUE(WaitForSteadyScreen(d));
    ClickAt(d, 0.875f, 0.915f, 896, 672);   // OK
  }

  // Clicks at the point once the screen is steady and waits until what the
  // click changed is drawn: a click made before its page shows would land on
  // the page before, however busy the machine.
  ::testing::AssertionResult ClickChangingScreen(float x, float y) {
    const std::string& d = DisplayName();
    if (::testing::AssertionResult steady = WaitForSteadyScreen(d); !steady) return steady;
    const std::vector<unsigned char> before = Screenshot(d);
    ClickAt(d, x, y);
    if (!WaitForScreenChange(d, before)) {
      const std::string kept = (ownFolder_ / "unchanged_after_click.ppm").string();
      WritePpm(kept, before);
      return ::testing::AssertionFailure() << "nothing changed after a click at " << x << ", " << y
                                           << " (the screen is in " << kept << ")";
    }
    return ::testing::AssertionSuccess();
  }

  // The green of the setup screen's "GO" (bottom right) on the screen.
  bool GoShown() const {
    ::Display* display = XOpenDisplay(DisplayName().c_str());
    if (!display) return false;
    const int x = (int)((0.875f + 1.0f) * 0.5f * SCREEN_WIDTH), y = (int)((0.915f + 1.0f) * 0.5f * SCREEN_HEIGHT);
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

  std::unique_ptr<XServer> server_;
  // The folder the test program started in (pictures of the screen go
  // there), then the program's, which is the working folder while the test
  // runs.
  const std::filesystem::path ownFolder_ = TestStartFolder;
  TempFolder folder_;
};

// The program's window on the display, waited for; 0 when none showed.
inline Window WaitForZvrWindow(::Display* display, int seconds = 180) {
  XSetErrorHandler(IgnoreXError);
  Window window = 0;
  WaitUntil(
      [&] {
        window = FindWindowByTitle(display, DefaultRootWindow(display), "Vorax");
        return window != 0;
      },
      seconds);
  return window;
}

// Asks the condition every quarter second up to the time-out.
inline bool WaitUntil(const std::function<bool()>& condition, int seconds) {
  // By the clock: a condition that is slow to ask does not stretch the bound.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return condition();
}

// Waits up to the time-out for the file to hold the text.
inline bool WaitForText(const std::string& path, const std::string& text, int seconds) {
  return WaitUntil([&] { return ReadTextFile(path).find(text) != std::string::npos; }, seconds);
}

// The whole screen as rows of RGB bytes; empty when it cannot be read.
inline std::vector<unsigned char> Screenshot(const std::string& displayName) {
  std::vector<unsigned char> rgb;
  ::Display* display = XOpenDisplay(displayName.c_str());
  if (!display) return rgb;
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, AllPlanes, ZPixmap);
  if (image) {
    rgb.resize((size_t)SCREEN_WIDTH * SCREEN_HEIGHT * 3);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
      for (int x = 0; x < SCREEN_WIDTH; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        unsigned char* out = &rgb[((size_t)y * SCREEN_WIDTH + x) * 3];
        out[0] = (unsigned char)((p >> 16) & 255);
        out[1] = (unsigned char)((p >> 8) & 255);
        out[2] = (unsigned char)(p & 255);
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return rgb;
}

// A screenshot as a binary PPM picture, for a look at what the user saw.
inline void WritePpm(const std::string& path, const std::vector<unsigned char>& rgb) {
  if (rgb.empty()) return;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fprintf(f, "P6\n%d %d\n255\n", SCREEN_WIDTH, SCREEN_HEIGHT);
  fwrite(rgb.data(), 1, rgb.size(), f);
  fclose(f);
}
