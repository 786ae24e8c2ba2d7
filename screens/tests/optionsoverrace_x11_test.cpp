// The options over a race that goes on, as the user sees them: the real zvr
// on an X server of the test's own, a single player race with one AI driver
// whose car the view rides with, Escape, "Options", the "Display" tab. The
// boxes of the page hide the moving picture behind them: while the race's
// view changes all around, nothing inside the title tab, the "Audio" tab and
// the rows and sliders of the three colours changes, and their texts stand
// out from their boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "tools/testing/userflowsrig.h"

namespace {

struct Box {
  const char* what;
  float x1, y1, x2, y2;
};

// The page's boxes (screen units), a pixel inside their edges.
const Box BOXES[] = {
    {"the title tab \"Display\"", -0.99f, -0.99f, -0.80f, -0.84f},
    {"the \"Audio\" tab", -0.95f, -0.72f, -0.75f, -0.62f},
    {"\"Clock needle colour :\"", -0.65f, 0.12f, -0.25f, 0.18f},
    {"the clock needle's sliders", 0.0f, 0.12f, 0.2f, 0.24f},
    {"\"Clock text colour :\"", -0.65f, 0.30f, -0.25f, 0.36f},
    {"the clock text's sliders", 0.0f, 0.30f, 0.2f, 0.42f},
    {"\"Central text colour :\"", -0.65f, 0.48f, -0.25f, 0.54f},
    {"the central text's sliders", 0.0f, 0.48f, 0.2f, 0.60f},
};

int Differ(const unsigned char* a, const unsigned char* b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// Pixels inside the box that differ between two screens.
int ChangedIn(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, const Box& box) {
  int n = 0;
  for (int y = PixelY(box.y1) + 2; y < PixelY(box.y2) - 1; ++y)
    for (int x = PixelX(box.x1) + 2; x < PixelX(box.x2) - 1; ++x) {
      const size_t at = ((size_t)y * SCREEN_WIDTH + x) * 3;
      n += Differ(&a[at], &b[at]) > 24;
    }
  return n;
}

// The share of the race's view, right of the page's rows, that differs.
double SceneChanged(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  const Box scene{"scene", 0.3f, -0.6f, 0.6f, 0.7f};
  const int all = (PixelX(scene.x2) - PixelX(scene.x1) - 3) * (PixelY(scene.y2) - PixelY(scene.y1) - 3);
  return (double)ChangedIn(a, b, scene) / all;
}

// Pixels of the box that stand well apart from the box's own shade (its
// most common pixel): the letters of a label, a slider's bar and knob.
int Inked(const std::vector<unsigned char>& s, const Box& box) {
  std::vector<const unsigned char*> pixels;
  for (int y = PixelY(box.y1) + 2; y < PixelY(box.y2) - 1; ++y)
    for (int x = PixelX(box.x1) + 2; x < PixelX(box.x2) - 1; ++x) pixels.push_back(&s[((size_t)y * SCREEN_WIDTH + x) * 3]);
  const unsigned char* ground = nullptr;
  size_t most = 0;
  for (size_t i = 0; i < pixels.size(); i += 37) {
    size_t same = 0;
    for (const unsigned char* p : pixels) same += Differ(p, pixels[i]) <= 12;
    if (same > most) most = same, ground = pixels[i];
  }
  int n = 0;
  for (const unsigned char* p : pixels) n += Differ(p, ground) > 150;
  return n;
}

// The clock needles' colour of the test's settings, which nothing of the
// race shows.
bool Swatch(const unsigned char* p) { return p[0] > 215 && p[1] < 40 && p[2] > 215; }

class OptionsOverRaceOnX11 : public UserFlowsOnX11 {
 protected:
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(outSim_.Ok());
    const std::string cfg = "First Time 0\r\nOptions 9\r\nClock Needle 255 0 255\r\n" + outSim_.Settings(1);
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), cfg.c_str()));
  }

  OutSimListener outSim_;
};

TEST_F(OptionsOverRaceOnX11, TheDisplayPageHidesTheMovingRaceBehindItsBoxes) {
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  const std::string& d = DisplayName();
  ASSERT_TRUE(StartSinglePlayerRace(zvr, outSim_, 1));
  ASSERT_TRUE(WaitForTrack(120)) << "no race\n" << zvr.Log();
  // The view rides with the AI car, which drives off once the lights go:
  // the whole picture moves behind the options.
  Xdo(d, "key Tab");
  Xdo(d, "key Escape");
  ASSERT_TRUE(WaitForPoint(BACK_X, BACK_Y, ButtonOrange, 60)) << "no escape menu";
  // "Options", the first row of the escape menu (below the small map). The
  // options open on the tab used last, "Display", whose first colour row
  // shows the needles' magenta in its swatch.
  ClickAt(d, -0.7f, -0.39f);
  if (!WaitForPoint(-0.1f, 0.18f, Swatch, 120, [&] { ClickAt(d, -0.7f, -0.39f); })) {
    Picture("optionsoverrace_x11_no_options");
    FAIL() << "no options (the screen is in optionsoverrace_x11_no_options.ppm)\n" << zvr.Log();
  }
  // "Audio", then "Display" again, each click repeated until its page shows.
  ClickAt(d, -0.85f, -0.67f);
  ASSERT_TRUE(WaitForPoint(-0.1f, 0.18f, [](const unsigned char* p) { return !Swatch(p); }, 120,
                           [&] { ClickAt(d, -0.85f, -0.67f); }))
      << "no audio page\n" << zvr.Log();
  ClickAt(d, -0.85f, -0.19f);
  ASSERT_TRUE(WaitForPoint(-0.1f, 0.18f, Swatch, 120, [&] { ClickAt(d, -0.85f, -0.19f); }))
      << "no display page\n" << zvr.Log();

  // Pairs of screens between which the race's view changed a good deal.
  int pairs = 0;
  std::vector<unsigned char> before, worst;
  std::vector<int> changed(std::size(BOXES), 0);
  const bool seen = WaitForScreen(
      [&](const std::vector<unsigned char>& s) {
        if (before.empty() || SceneChanged(before, s) < 0.2) {
          if (before.empty()) before = s;
          return false;
        }
        for (size_t i = 0; i < std::size(BOXES); ++i) {
          const int c = ChangedIn(before, s, BOXES[i]);
          if (c > changed[i]) changed[i] = c, worst = s;
        }
        before = s;
        return ++pairs >= 4;
      },
      180);
  ASSERT_TRUE(seen) << "the race's view did not move behind the options\n" << zvr.Log();
  bool clean = true;
  for (size_t i = 0; i < std::size(BOXES); ++i) {
    EXPECT_EQ(changed[i], 0) << "pixels of the race show through " << BOXES[i].what;
    EXPECT_GT(Inked(before, BOXES[i]), 40) << "nothing legible in " << BOXES[i].what;
    clean = clean && changed[i] == 0;
  }
  if (!clean) {
    WritePpm((ownFolder_ / "optionsoverrace_x11.ppm").string(), worst);
    ADD_FAILURE() << "the screen is in " << (ownFolder_ / "optionsoverrace_x11.ppm").string();
  }

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
