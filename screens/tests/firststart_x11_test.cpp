// A first run as a new user meets it: zvr in a fresh folder (no cfg.txt) on
// an X server of the test's own, mouse and keys through xdotool. After the
// intro the first-start wizard shows the player page; the user names
// himself and clicks "next" through the garage, the controls and the tips
// to the entry screen, which leaves the settings and the profile saved.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tools/testing/x11session.h"

namespace {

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
bool WaitForFileLine(const std::string& path, const std::string& line, int timeoutMs = 180000) {
  for (int waited = 0; waited < timeoutMs; waited += 200) {
    if (HasLine(ReadTextFile(path), line)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

class FirstStartOnX11 : public ZvrOnX11 {};

TEST_F(FirstStartOnX11, NewUserNamesHimselfAndReachesTheEntryScreen) {
  // A first run: no cfg.txt.
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), nullptr));
  ASSERT_FALSE(std::filesystem::exists(folder_.path() + "/cfg.txt"));

  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(PassIntro(zvr));
  ASSERT_TRUE(WaitForSteadyScreen(d)) << "the wizard never settled";
  WritePpm((ownFolder_ / "firststart_x11_wizard.ppm").string(), Screenshot(d));

  // "Player name :": its button in the control column of the top row.
  ClickAt(d, 0.35f, -0.67f);
  // The entry starts with the current name: cleared, then the new one.
  Xdo(d, "key --repeat 24 --delay 20 BackSpace");
  Xdo(d, "type --delay 50 Tester");
  Xdo(d, "key Return");
  // "next" through the player page, the garage and the controls, then "GO"
  // under the tips, at the same place.
  for (int step = 0; step < 4; ++step) {
    ASSERT_TRUE(WaitForSteadyScreen(d)) << step;
    const std::vector<unsigned char> before = Screenshot(d);
    ClickAt(d, 0.875f, 0.915f);
    ASSERT_TRUE(WaitForScreenChange(d, before)) << "the click did nothing at step " << step << "\n" << zvr.Log();
  }
  const std::string cfg = folder_.path() + "/cfg.txt";
  EXPECT_TRUE(WaitForFileLine(cfg, "Ply Name Tester")) << ReadTextFile(cfg) << zvr.Log() << zvr.Stderr();
  EXPECT_TRUE(HasLine(ReadTextFile(cfg), "First Time 0")) << ReadTextFile(cfg);
  EXPECT_TRUE(std::filesystem::exists(folder_.path() + "/data/misc/Tester.ply"));
  EXPECT_TRUE(zvr.Running()) << zvr.Log() << zvr.Stderr();
  WritePpm((ownFolder_ / "firststart_x11_entry.ppm").string(), Screenshot(d));
}

// The car page of the wizard: the swatch pair of the car's chosen colour
// scheme shows the paint of the car drawn beside it, and a click on the
// other pair gives the car that scheme's livery (the red hatch turns white
// with a red stripe) and moves the light frame to the pair clicked.
TEST_F(FirstStartOnX11, TheCarPageShowsAndChoosesTheCarsColours) {
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), nullptr));
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(PassIntro(zvr));
  ASSERT_TRUE(ClickChangingScreen(0.875f, 0.915f)) << "no car page";   // "next"
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> before = Screenshot(d);
  ASSERT_FALSE(before.empty());

  auto px = [](float x) { return (int)((x + 1.0f) * 0.5f * SCREEN_WIDTH); };
  auto py = [](float y) { return (int)((y + 1.0f) * 0.5f * SCREEN_HEIGHT); };
  auto pixel = [](const std::vector<unsigned char>& shot, int x, int y) { return &shot[((size_t)y * SCREEN_WIDTH + x) * 3]; };
  // The pixels of the car's preview (the middle of the screen) that pass.
  auto carPixels = [&](const std::vector<unsigned char>& shot, bool (*accepts)(const unsigned char*)) {
    int n = 0;
    for (int y = py(-0.35f); y < py(0.1f); ++y)
      for (int x = px(-0.45f); x < px(0.45f); ++x) n += accepts(pixel(shot, x, y));
    return n;
  };
  auto red = [](const unsigned char* p) { return p[0] > 90 && p[0] > 3 * p[1] && p[0] > 3 * p[2]; };
  auto white = [](const unsigned char* p) { return p[0] > 140 && p[1] > 140 && p[2] > 140; };
  // The pairs, three to a row under "Car colours": each third of the
  // column from -0.98 to -0.7, one row high from -0.66.
  const float third = 0.28f / 3.0f;
  auto swatch = [&](const std::vector<unsigned char>& shot, int pair, int side) {
    const float x = -0.98f + third * (float)pair + (third - 0.01f) * (side ? 0.75f : 0.25f);
    return pixel(shot, px(x), py(-0.63f));
  };
  auto frameLight = [&](const std::vector<unsigned char>& shot, int pair) {
    const unsigned char* p = pixel(shot, px(-0.98f + third * (float)pair + 0.003f), py(-0.63f));
    return p[0] + p[1] + p[2] > 3 * 150;
  };

  // Before: the hatch in its red; its scheme's pair red and light, framed.
  const int redBefore = carPixels(before, red), whiteBefore = carPixels(before, white);
  EXPECT_GT(redBefore, 2000) << "no red car";
  EXPECT_TRUE(red(swatch(before, 0, 0))) << "the chosen pair does not show the car's paint";
  EXPECT_TRUE(frameLight(before, 0));
  EXPECT_FALSE(frameLight(before, 1));

  // The other pair: the club livery, white paint and the red stripe.
  ASSERT_TRUE(ClickChangingScreen(-0.98f + third * 1.5f, -0.63f)) << "the click on the second pair did nothing";
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> after = Screenshot(d);
  ASSERT_FALSE(after.empty());
  const int redAfter = carPixels(after, red), whiteAfter = carPixels(after, white);
  EXPECT_LT(redAfter * 2, redBefore) << "the car kept its red";
  EXPECT_GT(whiteAfter, whiteBefore + 1000) << "the car did not turn white";
  EXPECT_TRUE(red(swatch(after, 1, 1))) << "the club pair does not show its stripe";
  EXPECT_TRUE(frameLight(after, 1));
  EXPECT_FALSE(frameLight(after, 0));
  if (HasFailure()) {
    WritePpm((ownFolder_ / "firststart_x11_colours_before.ppm").string(), before);
    WritePpm((ownFolder_ / "firststart_x11_colours_after.ppm").string(), after);
  }
  EXPECT_TRUE(zvr.Running()) << zvr.Log() << zvr.Stderr();
}

}  // namespace
