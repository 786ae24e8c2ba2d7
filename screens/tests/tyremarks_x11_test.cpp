// Tyre marks and smoke in the player's own race, on the real zvr and an X
// server of the test's own: the player drives on the default controls (the
// mouse's left button the throttle, its right the brake, Q the handbrake),
// and the car's speed is read from its OutSim records, so every step waits
// for what the car does. The race is paused to look: the same picture is
// taken before and after a graphics option that changes only the marks or
// the smoke.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/profile.h"
#include "tools/testing/userflowsrig.h"

namespace {

// Not the first start; OutSim records (sent in the driver's views) to a
// socket of the test's own.
class TyreMarksOnX11 : public UserFlowsOnX11 {
 protected:
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(outSim_.Ok());
    MakeFolder("");
    // The player's profile with the brake help off, as a player may choose:
    // with it the wheels are held at their peak and do not slide.
    ResetPlayerProfile();
    memset(LocalPlayer.name, 0, sizeof LocalPlayer.name);
    strcpy(LocalPlayer.name, "Tester");
    PlayerProfile.brakeHelp[0] = PlayerProfile.brakeHelp[1] = 0;
    ASSERT_EQ(SavePlayerFile(), 1);
  }
  // The program's folder; with a track named, the race is on it.
  void MakeFolder(const std::string& track) {
    std::string cfg = "First Time 0\r\nLog Messages 1\r\nPly Name Tester\r\n" + outSim_.Settings(1);
    if (!track.empty()) cfg += "Map Name " + track + "\r\n";
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), cfg.c_str()));
  }
  // Waits until the car's speed passes the test, looking at each record as
  // it comes (a busy machine's late look would let the car run on).
  bool WaitForSpeed(const std::function<bool(float)>& passes, int seconds) {
    return outSim_.WaitForRecord([&](unsigned, float speed) { return passes(speed); }, seconds);
  }

  // The screen but for the frame rate in the top left corner and the band
  // of the race's status lines, where "paused" blinks: a blink is no sign
  // that a key's effect has been drawn (on a busy machine it comes first).
  std::vector<unsigned char> Masked() {
    std::vector<unsigned char> s = Screenshot(DisplayName());
    if (s.empty()) return s;
    for (int y = 0; y < 40; ++y) std::fill_n(&s[(size_t)y * SCREEN_WIDTH * 3], 100 * 3, 0);
    for (int y = PixelY(-0.6f); y < PixelY(-0.35f); ++y) std::fill_n(&s[(size_t)y * SCREEN_WIDTH * 3], SCREEN_WIDTH * 3, 0);
    return s;
  }
  // Runs the action, waits until what it changed is drawn (unless it may
  // change nothing) and then until the screen stands still: the picture.
  ::testing::AssertionResult Settled(const std::function<void()>& action, std::vector<unsigned char>* shot = nullptr,
                                     bool changes = true) {
    const std::vector<unsigned char> before = Masked();
    action();
    if (changes && !WaitUntil([&] { return Masked() != before; }, 120))
      return ::testing::AssertionFailure() << "nothing changed";
    std::vector<unsigned char> last;
    const bool steady = WaitUntil(
        [&] {
          std::vector<unsigned char> now = Masked();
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

  // From the entry screen: "Single player", "GO" alone, the race; the car
  // standing on the grid.
  ::testing::AssertionResult StartRace(ZvrProcess& zvr) {
    if (::testing::AssertionResult started = StartSinglePlayerRace(zvr, outSim_); !started) return started;
    if (!WaitForTrack(120)) return ::testing::AssertionFailure() << "no race\n" << zvr.Log();
    if (!WaitForSpeed([](float v) { return v < 0.05f; }, 120))
      return ::testing::AssertionFailure() << "no OutSim record of the car standing";
    return ::testing::AssertionSuccess();
  }
  // Out of neutral and the throttle (the left button) held until the car
  // goes faster than the speed; then, in the same breath, the buttons or
  // keys of next.
  ::testing::AssertionResult ThrottleTo(float speed, const std::string& next = "") {
    Xdo(DisplayName(), "key s");   // first gear
    Xdo(DisplayName(), "mousedown 1");
    const bool fast = WaitForSpeed([speed](float v) { return v > speed; }, 180);
    Xdo(DisplayName(), next.empty() ? "mouseup 1" : "mouseup 1 " + next);
    if (!fast) return ::testing::AssertionFailure() << "the car never went at " << speed << " m/s";
    return ::testing::AssertionSuccess();
  }
  // The escape menu, "Options" and the "Graphics" tab.
  ::testing::AssertionResult OpenGraphicsOptions() {
    const std::string& d = DisplayName();
    if (!Settled([&] { Xdo(d, "key Escape"); })) return ::testing::AssertionFailure() << "no escape menu";
    if (!Settled([&] { ClickAt(d, -0.75f, -0.39f); })) return ::testing::AssertionFailure() << "no options";
    if (!Settled([&] { ClickAt(d, -0.852f, -0.427f); })) return ::testing::AssertionFailure() << "no graphics options";
    return ::testing::AssertionSuccess();
  }

  // Out of neutral and the throttle held up to 20 m/s along the start
  // straight, then the brake held until the car stands: the locked wheels
  // lay their marks. Paused, in the chase view, the road behind the car is
  // darker in the two stripes of the marks than the same picture once
  // "Disable rubber" is set to "all" in the graphics options opened from the
  // escape menu, and nowhere lighter.
  void HardBrakeLeavesMarks(const std::string& shots) {
    ZvrProcess zvr(folder_.path(), {}, OnScreen());
    const std::string& d = DisplayName();
    ASSERT_TRUE(StartRace(zvr));
    ASSERT_TRUE(ThrottleTo(20.0f, "mousedown 3"));
    const bool stopped = WaitForSpeed([](float v) { return v < 0.05f; }, 180);
    ASSERT_TRUE(stopped) << "the car never stopped";

    // P pauses the race: nothing moves from here on. V four times: the view
    // from behind the car.
    std::vector<unsigned char> marked, clean;
    ASSERT_TRUE(Settled([&] { Xdo(d, "key p"); }, nullptr, false));
    ASSERT_TRUE(Settled([&] { Xdo(d, "key v key v key v key v"); }, &marked));
    Xdo(d, "mouseup 3");
    // The escape menu, "Options", the "Graphics" tab, "all" on the
    // "Disable rubber" row, and OK back to the race.
    ASSERT_TRUE(OpenGraphicsOptions());
    ASSERT_TRUE(Settled([&] { ClickAt(d, 0.133f, -0.086f); }));
    ASSERT_TRUE(Settled([&] { ClickAt(d, BACK_X, BACK_Y); }, &clean));

    // Behind the car (the lower part of the screen) and above it to the
    // horizon.
    int darker = 0, lighter = 0;
    for (int y = PixelY(-0.3f); y < SCREEN_HEIGHT; ++y)
      for (int x = 0; x < SCREEN_WIDTH; ++x) {
        const size_t i = ((size_t)y * SCREEN_WIDTH + x) * 3;
        const int a = marked[i] + marked[i + 1] + marked[i + 2], b = clean[i] + clean[i + 1] + clean[i + 2];
        darker += a < b - 45 && y >= PixelY(0.3f);
        lighter += a > b + 45;
      }
    if (darker <= SCREEN_WIDTH * SCREEN_HEIGHT / 200 || lighter > 0) {
      WritePpm((ownFolder_ / (shots + "_marked.ppm")).string(), marked);
      WritePpm((ownFolder_ / (shots + "_clean.ppm")).string(), clean);
    }
    EXPECT_GT(darker, SCREEN_WIDTH * SCREEN_HEIGHT / 200) << "pixels the marks darken";
    EXPECT_EQ(lighter, 0);

    zvr.Signal(SIGTERM);
    EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
    // The choice the user made is the one kept.
    const std::string cfg = ReadTextFile(folder_.path() + "/cfg.txt");
    EXPECT_NE(cfg.find("No Rubber 2"), std::string::npos) << cfg;
  }

  OutSimListener outSim_;
};

// Single player on Ashgrove, "GO" alone: the hard brake's marks show.
TEST_F(TyreMarksOnX11, ThePlayersHardBrakeLeavesMarksThatShowBehindTheCar) {
  HardBrakeLeavesMarks("tyremarks_x11");
}

// The same on Moorend's stage, a road that does not close on itself: the
// marks are laid on every configuration and show on every one.
TEST_F(TyreMarksOnX11, MarksShowOnAnOpenStage) {
  MakeFolder("Moorend");
  if (HasFatalFailure()) return;
  HardBrakeLeavesMarks("tyremarks_open_x11");
}

// Single player on Ashgrove, "GO" alone. Out of neutral and the throttle
// held up to 22 m/s along the start straight, then the handbrake with the
// brake: the locked rear wheels slide on one spot of their tread, which
// heats until it smokes, and the smoke trails behind the car. Paused while the car still
// slides, the driver looks back (R held): drawn denser ("Dust LOD" at its
// lowest in the graphics options), the smoke lightens the picture along the
// two trails, and nothing else changes; only what was brighter than the
// smoke itself (a sunlit patch near white) may turn a little darker under it.
TEST_F(TyreMarksOnX11, ThePlayersLockedWheelsRaiseSmokeThatShows) {
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  const std::string& d = DisplayName();
  ASSERT_TRUE(StartRace(zvr));
  ASSERT_TRUE(ThrottleTo(22.0f, "keydown q mousedown 3"));
  const bool sliding = WaitForSpeed([](float v) { return v < 17.0f; }, 60);
  Xdo(d, "key p");
  Xdo(d, "keyup q mouseup 3");
  ASSERT_TRUE(sliding) << "the car never slowed";

  std::vector<unsigned char> light, dense;
  ASSERT_TRUE(Settled([&] { Xdo(d, "keydown r"); }, &light));
  ASSERT_TRUE(Settled([&] { Xdo(d, "keyup r"); }));
  ASSERT_TRUE(OpenGraphicsOptions());
  // The "Dust LOD" slider dragged from its middle to the far left.
  ASSERT_TRUE(Settled([&] {
    Xdo(d, "mousemove 512 143");
    Xdo(d, "mousedown 1");
    Xdo(d, "mousemove 300 143");
    Xdo(d, "mouseup 1");
  }));
  ASSERT_TRUE(Settled([&] { ClickAt(d, BACK_X, BACK_Y); }));
  ASSERT_TRUE(Settled([&] { Xdo(d, "keydown r"); }, &dense));
  Xdo(d, "keyup r");

  // Below the line of "paused" (which comes and goes).
  int lighter = 0, darker = 0;
  for (int y = PixelY(-0.3f); y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      const size_t i = ((size_t)y * SCREEN_WIDTH + x) * 3;
      const int a = light[i] + light[i + 1] + light[i + 2], b = dense[i] + dense[i + 1] + dense[i + 2];
      lighter += b > a + 12;
      darker += b < a - 12 && a < 3 * 200;
    }
  if (lighter <= SCREEN_WIDTH * SCREEN_HEIGHT / 2000 || darker > 0) {
    WritePpm((ownFolder_ / "tyresmoke_x11_light.ppm").string(), light);
    WritePpm((ownFolder_ / "tyresmoke_x11_dense.ppm").string(), dense);
  }
  EXPECT_GT(lighter, SCREEN_WIDTH * SCREEN_HEIGHT / 2000) << "pixels the smoke lightens";
  EXPECT_EQ(darker, 0) << "pixels darker than before that were darker than the smoke";

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
  const std::string cfg = ReadTextFile(folder_.path() + "/cfg.txt");
  EXPECT_NE(cfg.find("Smoke LOD 0.25"), std::string::npos) << cfg;
}

}  // namespace
