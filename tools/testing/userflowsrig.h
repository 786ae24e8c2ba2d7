// The fixture of the tests that take the ways a user takes through the
// screens to a race, on the real zvr and an X server of the test's own:
// what the user sees (a button's colour, the track) is read from the
// screen, and every wait asks again until a generous time-out.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tools/testing/outsimlistener.h"
#include "tools/testing/x11session.h"

inline int PixelX(float x) { return (int)((x + 1.0f) * 0.5f * SCREEN_WIDTH); }
inline int PixelY(float y) { return (int)((y + 1.0f) * 0.5f * SCREEN_HEIGHT); }

// Points of the bottom corners' buttons clear of their texts: "GO" (and
// "OK", "next") on the right, the back buttons on the left.
constexpr float GO_X = 0.98f, GO_Y = 0.86f, BACK_X = -0.98f, BACK_Y = 0.86f;

inline const unsigned char* PixelAt(const std::vector<unsigned char>& rgb, float x, float y) {
  return &rgb[((size_t)PixelY(y) * SCREEN_WIDTH + PixelX(x)) * 3];
}

// A row's grey box, lighter than the menus' background.
inline bool RowBox(const unsigned char* p) { return p[0] > 100 && p[1] > 100 && p[2] > 100 && p[2] < p[0] + 40; }
// The dark box behind a button's light text (other than a chosen entry's).
inline bool DarkBox(const unsigned char* p) { return p[0] < 50 && p[1] < 50 && p[2] < 50; }

// A file list's row on a blue page: lighter than the page.
inline bool ListRow(const unsigned char* p) { return p[0] > 90 && p[1] > 100 && p[2] > 130; }

// The share of the screen's pixels the test accepts, of the rows above
// bottom (screen units; the menus' buttons lie below 0.8).
inline double Share(const std::vector<unsigned char>& rgb, bool (*accepts)(const unsigned char*),
                    float bottom = 1.0f) {
  const size_t end = std::min(rgb.size(), (size_t)PixelY(bottom) * SCREEN_WIDTH * 3);
  long count = 0;
  for (size_t i = 0; i + 2 < end; i += 3) count += accepts(&rgb[i]);
  return end < 3 ? 0.0 : (double)count / (double)(end / 3);
}

// Tarmac: a grey, neither dark nor light, its channels close together.
inline bool Road(const unsigned char* p) {
  const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
  return hi - lo <= 18 && lo >= 45 && hi <= 190;
}
// Grass: green well above red and blue.
inline bool Grass(const unsigned char* p) { return p[1] > p[0] + 15 && p[1] > p[2] + 15; }
// The green of "GO" and "next", the orange of the back buttons.
inline bool ButtonGreen(const unsigned char* p) { return p[1] > p[0] + 60 && p[1] > p[2] + 60; }
inline bool ButtonOrange(const unsigned char* p) { return p[0] > 180 && p[1] > 60 && p[1] < 150 && p[2] < 80; }

class UserFlowsOnX11 : public ZvrOnX11 {
 protected:
  // Asks the screen every half second up to the time-out; `each` (a click
  // the program may have missed while busy) runs every tenth time. Every
  // wait is for something the program shows in the end: the time-out only
  // stops a program that hangs, never less than three minutes however
  // short the caller's (a loaded machine's program is slow to draw).
  bool WaitForScreen(const std::function<bool(const std::vector<unsigned char>&)>& shows, int seconds,
                     const std::function<void()>& each = nullptr) {
    seconds = std::max(seconds, 180);
    for (int i = 0; i < seconds * 2; ++i) {
      const std::vector<unsigned char> shot = Screenshot(DisplayName());
      if (!shot.empty() && shows(shot)) return true;
      if (each && i % 10 == 9) each();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
  }
  bool WaitForPoint(float x, float y, bool (*accepts)(const unsigned char*), int seconds,
                    const std::function<void()>& each = nullptr) {
    return WaitForScreen([&](const std::vector<unsigned char>& s) { return accepts(PixelAt(s, x, y)); }, seconds,
                         each);
  }
  // The race view shows the track: tarmac and grass on the screen. The
  // menus' grey passes for tarmac, so the grass decides; in the cockpit
  // view the car hides most of it (about 2 % of the screen shows), the
  // menus show none above their bottom buttons.
  bool WaitForTrack(int seconds) {
    return WaitForScreen(
        [](const std::vector<unsigned char>& s) { return Share(s, Road) > 0.03 && Share(s, Grass, 0.8f) > 0.008; },
        seconds);
  }
  void Picture(const std::string& name) { WritePpm((ownFolder_ / (name + ".ppm")).string(), Screenshot(DisplayName())); }

  // On the setup screen: "add AI driver" once the own driver is on the
  // grid; the AI's row below it; then "GO".
  void AddAiAndGo(ZvrProcess& zvr) {
    const std::string& d = DisplayName();
    ASSERT_TRUE(WaitForPoint(GO_X, GO_Y, ButtonGreen, 120))
        << "no GO: no driver on the grid\n" << zvr.Log();
    ASSERT_TRUE(WaitForPoint(-0.88f, -0.21f, RowBox, 5)) << "the own driver's row";
    ClickAt(d, -0.7f, -0.45f);   // "add AI driver"
    ASSERT_TRUE(WaitForPoint(-0.88f, -0.15f, RowBox, 60, [&] { ClickAt(d, -0.7f, -0.45f); }))
        << "no AI driver on the grid\n" << zvr.Log();
    ClickAt(d, GO_X, GO_Y);   // "GO"
  }

  // From the program's start: past the intro, "Single player", `ai` AI
  // drivers added on the setup screen (each row waited for), "GO"; the race
  // is on once the car's OutSim records come to outSim (which the folder's
  // cfg.txt names). The pointer is left where a press of a button hits
  // nothing.
  ::testing::AssertionResult StartSinglePlayerRace(ZvrProcess& zvr, OutSimListener& outSim, int ai = 0) {
    const std::string& d = DisplayName();
    if (!Started(zvr) || !PassIntro(zvr)) return ::testing::AssertionFailure() << zvr.Log();
    ClickAt(d, 0.475f, 0.28f);   // "Single player"
    if (!WaitForPoint(GO_X, GO_Y, ButtonGreen, 180, [&] { ClickAt(d, 0.475f, 0.28f); }))
      return ::testing::AssertionFailure() << "no GO\n" << zvr.Log();
    for (int i = 0; i < ai; ++i) {
      const float rowY = -0.15f + 0.06f * (float)i;   // each driver's row below the one before
      ClickAt(d, -0.7f, -0.45f);   // "add AI driver"
      if (!WaitForPoint(-0.88f, rowY, RowBox, 120, [&] { ClickAt(d, -0.7f, -0.45f); }))
        return ::testing::AssertionFailure() << "AI driver " << i + 1 << " not on the grid\n" << zvr.Log();
    }
    // "GO" again while it still shows: a click the busy program missed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    bool racing = false;
    while (!racing && std::chrono::steady_clock::now() < end) {
      ClickAt(d, GO_X, GO_Y);
      Xdo(d, "mousemove 512 300");
      do racing = outSim.WaitForRecord([](unsigned, float) { return true; }, 5);
      while (!racing && std::chrono::steady_clock::now() < end &&
             !ButtonGreen(PixelAt(Screenshot(d), GO_X, GO_Y)));
    }
    if (!racing) return ::testing::AssertionFailure() << "no race: no OutSim records\n" << zvr.Log();
    return ::testing::AssertionSuccess();
  }

  // "end race" in the escape menu; true once the setup screen is back with
  // "GO" (the player no longer ready).
  bool EndRace() {
    const std::string& d = DisplayName();
    Xdo(d, "key Escape");
    if (!WaitForPoint(BACK_X, BACK_Y, ButtonOrange, 60)) return false;
    ClickAt(d, BACK_X, BACK_Y);
    return WaitForScreen(
        [](const std::vector<unsigned char>& s) {
          return RowBox(PixelAt(s, -0.7f, -0.45f)) && ButtonGreen(PixelAt(s, GO_X, GO_Y));
        },
        60);
  }
};
