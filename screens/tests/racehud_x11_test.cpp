// The race's messages and panels as the user sees them, on the real zvr and
// an X server of the test's own: the centred status message drawn with its
// glyphs, and nothing of the race's interface over the garage opened from
// the escape menu in a race.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "tools/testing/userflowsrig.h"

namespace {

// The status message's colour ("Split Text"), which nothing else on the
// race's screen or the garage's shows.
constexpr unsigned char INK[3] = {255, 0, 255};

bool Ink(const unsigned char* p) {
  return std::abs(p[0] - INK[0]) <= 40 && std::abs(p[1] - INK[1]) <= 40 && std::abs(p[2] - INK[2]) <= 40;
}

// Ink pixels in the rows from y1 to y2 (screen units), all across.
int InkIn(const std::vector<unsigned char>& s, float y1, float y2) {
  int n = 0;
  for (int y = PixelY(y1); y < PixelY(y2); ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) n += Ink(&s[((size_t)y * SCREEN_WIDTH + x) * 3]);
  return n;
}

// The widest solid rectangle of ink at least `tall` pixels high in the rows
// from y1 to y2: a glyph's strokes are a few pixels wide, a glyph drawn
// without its texture a block as wide as the letter.
int WidestBlock(const std::vector<unsigned char>& s, float y1, float y2, int tall) {
  std::vector<int> run(SCREEN_WIDTH, 0);
  int widest = 0;
  for (int y = PixelY(y1); y < PixelY(y2); ++y) {
    int across = 0;
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      run[x] = Ink(&s[((size_t)y * SCREEN_WIDTH + x) * 3]) ? run[x] + 1 : 0;
      across = run[x] >= tall ? across + 1 : 0;
      widest = std::max(widest, across);
    }
  }
  return widest;
}

class RaceHudOnX11 : public UserFlowsOnX11 {
 protected:
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(outSim_.Ok());
    const std::string cfg = "First Time 0\r\nLog Messages 1\r\nSplit Text 255 0 255\r\n" + outSim_.Settings(1);
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), cfg.c_str()));
  }

  OutSimListener outSim_;
};

// Single player on Ashgrove with one AI driver; Tab rides with the AI car:
// "Riding with AI 1" in the upper middle. Each of its letters is drawn as
// the font's glyph: no block of the message's colour as tall as a glyph
// and wider than any stroke, where the last letters (those on the font
// page the message ended on) used to be solid rectangles.
TEST_F(RaceHudOnX11, TheStatusMessageDrawsItsLastLettersAsGlyphs) {
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  const std::string& d = DisplayName();
  ASSERT_TRUE(StartSinglePlayerRace(zvr, outSim_, 1));
  ASSERT_TRUE(WaitForTrack(120)) << "no race\n" << zvr.Log();
  Xdo(d, "key Tab");
  // The upper message's line: y -0.6125 to -0.4875; its glyphs are about
  // 42 pixels high.
  const float top = -0.62f, bottom = -0.48f;
  // Four frames that show the message.
  int looked = 0, widest = -1;
  std::vector<unsigned char> worst;
  ASSERT_TRUE(WaitForScreen(
      [&](const std::vector<unsigned char>& s) {
        if (InkIn(s, top, bottom) < 200) return false;
        const int w = WidestBlock(s, top, bottom, 30);
        if (w > widest) widest = w, worst = s;
        return ++looked >= 4;
      },
      120))
      << "no status message\n" << zvr.Log();
  if (widest >= 10) WritePpm((ownFolder_ / "racehud_x11_status.ppm").string(), worst);
  EXPECT_LT(widest, 10) << "a solid block of the message's colour, " << widest
                        << " pixels wide (the screen is in racehud_x11_status.ppm)";

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// Single player with one AI driver; Escape, then "Pits": the garage, over
// a race that goes on (the AI car keeps racing). Nothing of the race's
// interface shows on the page, which stands still: no race time ticking in
// the timing panel, no cars moving on the small map. Its buttons answer
// clicks: the arrow of the strategy's "FUEL load at start" in the lower
// right changes the row.
TEST_F(RaceHudOnX11, TheGarageInARaceShowsNothingOfTheRacesInterface) {
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  const std::string& d = DisplayName();
  ASSERT_TRUE(StartSinglePlayerRace(zvr, outSim_, 1));
  ASSERT_TRUE(WaitForTrack(120)) << "no race\n" << zvr.Log();
  Xdo(d, "key Escape");
  ASSERT_TRUE(WaitForPoint(BACK_X, BACK_Y, ButtonOrange, 60)) << "no escape menu";
  // "Pits", the second row; the garage's "Car" button, top right, shows.
  ClickAt(d, -0.75f, -0.27f);
  ASSERT_TRUE(WaitForPoint(0.96f, -0.88f, [](const unsigned char* p) { return p[0] > 150 && p[1] > 150 && p[2] < 80; },
                           120))
      << "no garage\n" << zvr.Log();
  ASSERT_TRUE(WaitForSteadyScreen(d)) << "the race's interface moves over the garage";
  EXPECT_TRUE(ClickChangingScreen(0.93f, 0.724f)) << "the strategy's arrow did not answer";

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
