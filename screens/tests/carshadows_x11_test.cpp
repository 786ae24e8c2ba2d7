// Car shadows in the player's own race, on the real zvr and an X server of
// the test's own: the player's car stands on the grid (its OutSim records
// say so), the race is paused, and the same views are taken with "Shadow
// type" as a fresh cfg.txt has it ("high res") and once the player has set
// it to "off" in the graphics options opened from the escape menu.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tools/testing/userflowsrig.h"

namespace {

class CarShadowsOnX11 : public UserFlowsOnX11 {
 protected:
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(outSim_.Ok());
    const std::string cfg = "First Time 0\r\nLog Messages 1\r\n" + outSim_.Settings(1);
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), cfg.c_str()));
  }

  // The screen below the status lines ("paused", the track's name and its
  // wind, which come and go).
  std::vector<unsigned char> Lower() {
    std::vector<unsigned char> s = Screenshot(DisplayName());
    if (s.empty()) return s;
    std::fill_n(s.begin(), (size_t)PixelY(-0.25f) * SCREEN_WIDTH * 3, 0);
    return s;
  }
  // Runs the action, waits until what it changed is drawn (unless it may
  // change nothing) and then until the screen stands still: the picture.
  ::testing::AssertionResult Settled(const std::function<void()>& action, std::vector<unsigned char>* shot = nullptr,
                                     bool changes = true) {
    const std::vector<unsigned char> before = Screenshot(DisplayName());
    action();
    if (changes && !WaitUntil([&] { return Screenshot(DisplayName()) != before; }, 120))
      return ::testing::AssertionFailure() << "nothing changed";
    std::vector<unsigned char> last;
    const bool steady = WaitUntil(
        [&] {
          std::vector<unsigned char> now = Lower();
          const bool same = !now.empty() && now == last;
          last = std::move(now);
          if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(500));
          return same;
        },
        120);
    if (!steady) return ::testing::AssertionFailure() << "the screen never stood still";
    if (shot) *shot = last;
    return ::testing::AssertionSuccess();
  }

  OutSimListener outSim_;
};

// What the shadows change between two pictures of one view: the pixels
// darker with shadows (by more than a trace), those lighter, and the
// darkened pixels' channel sums with and without.
struct ShadowChange {
  int darker = 0, lighter = 0;
  double with[3] = {}, without[3] = {};
};

ShadowChange Compare(const std::vector<unsigned char>& with, const std::vector<unsigned char>& without) {
  ShadowChange c;
  for (size_t i = 0; i + 2 < with.size() && i + 2 < without.size(); i += 3) {
    const int a = with[i] + with[i + 1] + with[i + 2], b = without[i] + without[i + 1] + without[i + 2];
    c.lighter += a > b + 12;
    if (a < b - 30) {
      ++c.darker;
      for (int k = 0; k < 3; ++k) {
        c.with[k] += with[i + k];
        c.without[k] += without[i + k];
      }
    }
  }
  return c;
}

// Single player on Ashgrove by day, "GO" alone; the car stands on the grid
// and P pauses the race. From behind the car (V four times from the
// driver's view) and from the track's TV camera (V twice more), the ground
// round the car is darker with shadows than in the same views once "Shadow
// type" is "off" (the views taken again with Shift+V back), nowhere
// lighter, and darkened toward the shadow's colour, the track's bluish
// ambient light: red falls more than blue.
TEST_F(CarShadowsOnX11, TheGroundUnderThePlayersCarIsDarkerInTheChaseAndTvViews) {
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  const std::string& d = DisplayName();
  ASSERT_TRUE(StartSinglePlayerRace(zvr, outSim_));
  ASSERT_TRUE(WaitForTrack(120)) << "no race\n" << zvr.Log();
  ASSERT_TRUE(outSim_.WaitForRecord([](unsigned, float speed) { return speed < 0.05f; }, 120))
      << "no OutSim record of the car standing";

  std::vector<unsigned char> chaseWith, tvWith, chaseWithout, tvWithout;
  ASSERT_TRUE(Settled([&] { Xdo(d, "key p"); }, nullptr, false));
  ASSERT_TRUE(Settled([&] { Xdo(d, "key v key v key v key v"); }, &chaseWith));
  ASSERT_TRUE(Settled([&] { Xdo(d, "key v key v"); }, &tvWith));
  // The escape menu, "Options", the "Graphics" tab, "off" on the "Shadow
  // type" row, and OK back to the race.
  ASSERT_TRUE(Settled([&] { Xdo(d, "key Escape"); })) << "no escape menu";
  ASSERT_TRUE(Settled([&] { ClickAt(d, -0.75f, -0.39f); })) << "no options";
  ASSERT_TRUE(Settled([&] { ClickAt(d, -0.852f, -0.427f); })) << "no graphics options";
  ASSERT_TRUE(Settled([&] { ClickAt(d, -0.17f, -0.326f); })) << "no shadow type row";
  ASSERT_TRUE(Settled([&] { ClickAt(d, BACK_X, BACK_Y); }, &tvWithout));
  ASSERT_TRUE(Settled([&] { Xdo(d, "key shift+v key shift+v"); }, &chaseWithout));

  const struct {
    const char* name;
    const std::vector<unsigned char>& with;
    const std::vector<unsigned char>& without;
    int least;
  } views[] = {{"chase", chaseWith, chaseWithout, SCREEN_WIDTH * SCREEN_HEIGHT / 400},
               {"tv", tvWith, tvWithout, 100}};
  for (const auto& v : views) {
    SCOPED_TRACE(v.name);
    const ShadowChange c = Compare(v.with, v.without);
    if (c.darker <= v.least || c.lighter > 0) {
      WritePpm((ownFolder_ / (std::string("carshadows_x11_") + v.name + "_with.ppm")).string(), v.with);
      WritePpm((ownFolder_ / (std::string("carshadows_x11_") + v.name + "_without.ppm")).string(), v.without);
    }
    EXPECT_GT(c.darker, v.least) << "pixels the shadow darkens";
    EXPECT_EQ(c.lighter, 0);
    if (c.darker > 0) {
      EXPECT_LT(c.with[0] / c.without[0], c.with[2] / c.without[2]) << "red falls more than blue";
    }
  }

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
  const std::string cfg = ReadTextFile(folder_.path() + "/cfg.txt");
  EXPECT_NE(cfg.find("Shadow Mode 0"), std::string::npos) << cfg;
}

}  // namespace
