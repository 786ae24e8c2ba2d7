// More of the ways a user takes, on the real zvr and an X server of the
// test's own: a track change to two other tracks, each reaching a race; a
// replay chosen in Replays playing, its track shown from its first frames;
// a lesson on its track to its verdict.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include "screens/tests/userflowsrig.h"

namespace {

// Not the first start: the intro (passed with Space) gives the entry screen.
class MoreFlowsOnX11 : public UserFlowsOnX11 {
 protected:
  // The program's folder is made before the program starts.
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\nLog Messages 1\r\n"));
  }
  void StartAtTheEntryScreen(ZvrProcess& zvr) {
    ASSERT_TRUE(Started(zvr));
    ASSERT_TRUE(PassIntro(zvr, 120000));
  }
  // The top right corner, where the race clock runs.
  static std::vector<unsigned char> ClockCorner(const std::vector<unsigned char>& s) {
    std::vector<unsigned char> corner;
    for (int y = PixelY(-0.98f); y < PixelY(-0.88f); ++y)
      corner.insert(corner.end(), &s[((size_t)y * SCREEN_WIDTH + PixelX(0.7f)) * 3],
                    &s[((size_t)y * SCREEN_WIDTH + PixelX(0.98f)) * 3]);
    return corner;
  }
};

// The sky over the track (no menu page is this blue and this light).
bool Sky(const unsigned char* p) { return p[2] > 200 && p[2] > p[0] + 40; }

TEST_F(MoreFlowsOnX11, TheKitsReplayPlaysFromReplays) {
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  StartAtTheEntryScreen(zvr);
  ClickAt(d, 0.475f, 0.56f);   // "Replays"
  // The file list's first row (AS1, the only replay of a fresh folder),
  // lighter than the page's blue, left of its name.
  ASSERT_TRUE(WaitForPoint(0.25f, -0.818f, ListRow, 60, [&] { ClickAt(d, 0.475f, 0.56f); })) << zvr.Log();
  ClickAt(d, 0.475f, -0.818f);
  // Until the track shows, the screen shows the menu or the loader's step,
  // never the replay's cars over an empty world (sky and nothing under it).
  // Screenshots follow each other as fast as they come.
  int emptyWorld = 0;
  const auto start = std::chrono::steady_clock::now();
  bool track = false;
  while (!track && std::chrono::steady_clock::now() - start < std::chrono::seconds(180)) {
    const std::vector<unsigned char> s = Screenshot(d);
    if (s.empty()) continue;
    track = Share(s, Road) > 0.03 && Share(s, Grass, 0.8f) > 0.008;
    if (!track && Share(s, Sky) > 0.5 && Share(s, Grass, 0.8f) < 0.001) {
      if (!emptyWorld++) Picture("moreflows_x11_replay_empty");
    }
  }
  ASSERT_TRUE(track) << "the replay shows no track\n" << zvr.Log();
  EXPECT_EQ(emptyWorld, 0) << "screenshots of an empty world before the track";
  // The race clock runs: the corner changes.
  const std::vector<unsigned char> first = ClockCorner(Screenshot(d));
  EXPECT_TRUE(WaitForScreen([&](const std::vector<unsigned char>& s) { return ClockCorner(s) != first; }, 60));
  Picture("moreflows_x11_replay");
  EXPECT_EQ(zvr.Log().find("Still loading track"), std::string::npos) << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// "end race" in the escape menu of a replay chosen in Replays: the list of
// replays again, where the user was, not the main menu.
TEST_F(MoreFlowsOnX11, EndRaceInAReplayGoesBackToReplays) {
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  StartAtTheEntryScreen(zvr);
  ClickAt(d, 0.475f, 0.56f);   // "Replays"
  ASSERT_TRUE(WaitForPoint(0.25f, -0.818f, ListRow, 60, [&] { ClickAt(d, 0.475f, 0.56f); })) << zvr.Log();
  ClickAt(d, 0.475f, -0.818f);
  ASSERT_TRUE(WaitForTrack(180)) << "the replay shows no track\n" << zvr.Log();
  Xdo(d, "key Escape");
  ASSERT_TRUE(WaitForPoint(BACK_X, BACK_Y, ButtonOrange, 60)) << "no escape menu";
  ClickAt(d, BACK_X, BACK_Y);   // "end race"
  EXPECT_TRUE(WaitForPoint(0.25f, -0.818f, ListRow, 120)) << "not back in Replays\n" << zvr.Log();
  Picture("moreflows_x11_replay_ended");
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// The cones' orange, yellower in the sun.
bool Cone(const unsigned char* p) { return p[0] > 180 && p[1] > 80 && p[1] < 230 && p[2] < 70 && p[0] > p[1] + 25; }
// A lesson's row in the list, warmer than the page's brown.
bool LessonRow(const unsigned char* p) { return p[0] > 100 && p[2] > 80 && p[0] > p[2] + 15; }

TEST_F(MoreFlowsOnX11, StraightLaneRunsOnItsTrackToItsVerdict) {
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  StartAtTheEntryScreen(zvr);
  ClickAt(d, 0.475f, 0.0f);   // "Training"
  ASSERT_TRUE(WaitForPoint(-0.65f, -0.484f, LessonRow, 60, [&] { ClickAt(d, 0.475f, 0.0f); })) << zvr.Log();
  ClickAt(d, -0.285f, -0.484f);   // Straight_lane
  ASSERT_TRUE(WaitForPoint(GO_X, GO_Y, ButtonGreen, 60, [&] { ClickAt(d, -0.285f, -0.484f); }));
  ClickAt(d, GO_X, GO_Y);   // OK
  // The lesson's track under the sky, and its cones (OK again while the
  // lesson's page still shows it); never the sky over no ground at all, as
  // an exercise started while the track's meshes were still being made
  // showed.
  int emptyWorld = 0;
  EXPECT_TRUE(WaitForScreen(
      [&](const std::vector<unsigned char>& s) {
        if (Share(s, Sky, 0.0f) > 0.5 && Share(s, Road) < 0.02 && !emptyWorld++) Picture("moreflows_x11_lesson_empty");
        return Share(s, Sky, 0.0f) > 0.2 && Share(s, Road) > 0.03 && Share(s, Cone, 0.8f) > 0.000005;
      },
      180, [&] {
        if (ButtonGreen(PixelAt(Screenshot(d), GO_X, GO_Y))) ClickAt(d, GO_X, GO_Y);
      }))
      << zvr.Log();
  Picture("moreflows_x11_lesson");
  EXPECT_EQ(emptyWorld, 0) << "screenshots of an empty world before the track";
  // Nobody drives: after the lesson's OK time its replay plays, then the
  // verdict page says so with "try again" and back (no green OK, no track).
  EXPECT_TRUE(WaitForScreen(
      [](const std::vector<unsigned char>& s) {
        return Share(s, Road) < 0.01 && Share(s, Sky, 0.0f) < 0.01 && ButtonOrange(PixelAt(s, BACK_X, BACK_Y)) &&
               !ButtonGreen(PixelAt(s, GO_X, GO_Y));
      },
      240))
      << zvr.Log();
  Picture("moreflows_x11_verdict");
  EXPECT_EQ(zvr.Log().find("Track start positions do not match"), std::string::npos) << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
