// The intro as a user sees it when he leaves it alone: zvr on an X server of
// the test's own fades its logo in and out over black, then plays its
// attract replay, which shows the track: the road's grey and the grass's
// green fill the lower half of the screen, not one flat colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tools/testing/x11session.h"

namespace {

constexpr int WIDTH = 1024, HEIGHT = 768;

struct LowerHalf {
  double dark = 0, grey = 0, green = 0, commonest = 0;
};

// Shares of the lower half's pixels (every fourth in each direction): nearly
// black; a mid grey (channels close together, neither dark nor white); a
// green (green clearly above red and blue); and the commonest colour.
LowerHalf Measure(const std::vector<unsigned char>& rgb) {
  LowerHalf m;
  if (rgb.size() < (size_t)WIDTH * HEIGHT * 3) return m;
  long n = 0, dark = 0, grey = 0, green = 0;
  std::vector<long> counts(1 << 12, 0);
  for (int y = HEIGHT / 2; y < HEIGHT; y += 4)
    for (int x = 0; x < WIDTH; x += 4) {
      const unsigned char* p = &rgb[((size_t)y * WIDTH + x) * 3];
      const int r = p[0], g = p[1], b = p[2];
      const int hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
      ++n;
      dark += hi < 24;
      grey += hi - lo <= 24 && lo >= 50 && hi <= 210;
      green += g >= r + 12 && g >= b + 12;
      ++counts[(r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)];
    }
  long most = 0;
  for (long c : counts) most = std::max(most, c);
  m.dark = (double)dark / (double)n;
  m.grey = (double)grey / (double)n;
  m.green = (double)green / (double)n;
  m.commonest = (double)most / (double)n;
  return m;
}

class IntroOnX11 : public ZvrOnX11 {
 protected:
  bool UsesXdotool() const override { return false; }
};

TEST_F(IntroOnX11, TheAttractReplayShowsTheTrack) {
  // Not the first run; nothing is pressed.
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));

  // The logo's fades keep the lower half black; the replay starts when it
  // is not. Then, once its track has loaded, the track shows (a loaded
  // machine loads it slowly: the wait is bounded by the clock alone).
  using Clock = std::chrono::steady_clock;
  bool seenBlack = false;
  bool started = false, shown = false;
  LowerHalf last;
  std::vector<unsigned char> shot;
  const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(180);
  while (Clock::now() < giveUp && !shown && zvr.Running()) {
    shot = Screenshot(d);
    last = Measure(shot);
    if (!started) {
      if (last.dark > 0.9) seenBlack = true;
      if (seenBlack && last.dark < 0.5) started = true;
    }
    if (started) shown = last.grey >= 0.05 && last.green >= 0.05 && last.commonest < 0.9;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  if (!shown && !shot.empty()) WritePpm((ownFolder_ / "intro_x11_replay.ppm").string(), shot);
  ASSERT_TRUE(seenBlack) << "no logo over black\n" << zvr.Log();
  ASSERT_TRUE(started) << "no replay after the logo\n" << zvr.Log();
  EXPECT_TRUE(shown) << "lower half: grey " << last.grey << ", green " << last.green << ", one colour "
                     << last.commonest << "\n"
                     << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
