// More of the ways a user takes, on the real zvr and an X server of the
// test's own: a track change to two other tracks, each reaching a race; a
// replay chosen in Replays playing; a lesson on its track to its verdict.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "screens/tests/userflowsrig.h"

namespace {

// Not the first start: the intro (passed with Space) gives the entry screen.
class MoreFlowsOnX11 : public UserFlowsOnX11 {
 protected:
  void StartAtTheEntryScreen(ZvrProcess& zvr) {
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\nLog Messages 1\r\n"));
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

TEST_F(MoreFlowsOnX11, ATrackChangeToEachOfTwoOtherTracksReachesARace) {
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  StartAtTheEntryScreen(zvr);
  ClickAt(d, 0.475f, 0.28f);   // "Single player"
  ASSERT_TRUE(WaitForPoint(-0.7f, -0.45f, RowBox, 60, [&] { ClickAt(d, 0.475f, 0.28f); })) << zvr.Log();
  // Bramwell and Tarnfield in the track list.
  const float rows[2] = {-0.565f, -0.445f};
  for (float row : rows) {
    SCOPED_TRACE(row);
    // "Track", the list's row, then the back button ("OK") once the track
    // has loaded and the choices show (the configuration's first button).
    ClickAt(d, 0.8f, 0.72f);
    ASSERT_TRUE(WaitForPoint(0.699f, row, RowBox, 60, [&] { ClickAt(d, 0.8f, 0.72f); })) << zvr.Log();
    ClickAt(d, 0.699f, row);
    ASSERT_TRUE(WaitForPoint(-0.875f, 0.915f, ButtonOrange, 10));
    ASSERT_TRUE(WaitForScreen(
        [](const std::vector<unsigned char>& s) { return RowBox(PixelAt(s, -0.7f, -0.45f)) && ButtonGreen(PixelAt(s, 0.875f, 0.915f)); },
        240, [&] { ClickAt(d, -0.875f, 0.915f); }))
        << "no race can start after the track change\n" << zvr.Log();
    AddAiAndGo(zvr);
    EXPECT_TRUE(WaitForTrack(120)) << "no road and grass\n" << zvr.Log();
    Picture("moreflows_x11_trackchange");
    ASSERT_TRUE(EndRace()) << zvr.Log();
  }
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

TEST_F(MoreFlowsOnX11, TheKitsReplayPlaysFromReplays) {
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  StartAtTheEntryScreen(zvr);
  ClickAt(d, 0.475f, 0.56f);   // "Replays"
  ASSERT_TRUE(WaitForPoint(0.475f, -0.818f, RowBox, 60, [&] { ClickAt(d, 0.475f, 0.56f); })) << zvr.Log();
  ClickAt(d, 0.475f, -0.818f);   // AS1
  ASSERT_TRUE(WaitForTrack(180)) << "the replay shows no track\n" << zvr.Log();
  // The race clock runs: the corner changes.
  const std::vector<unsigned char> first = ClockCorner(Screenshot(d));
  EXPECT_TRUE(WaitForScreen([&](const std::vector<unsigned char>& s) { return ClockCorner(s) != first; }, 60));
  Picture("moreflows_x11_replay");
  EXPECT_EQ(zvr.Log().find("Still loading track"), std::string::npos) << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// The cones' orange.
bool Cone(const unsigned char* p) { return p[0] > 180 && p[1] > 80 && p[1] < 170 && p[2] < 60; }

TEST_F(MoreFlowsOnX11, StraightLaneRunsOnItsTrackToItsVerdict) {
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  StartAtTheEntryScreen(zvr);
  ClickAt(d, 0.475f, 0.0f);   // "Training"
  ASSERT_TRUE(WaitForPoint(-0.285f, -0.487f, RowBox, 60, [&] { ClickAt(d, 0.475f, 0.0f); })) << zvr.Log();
  ClickAt(d, -0.285f, -0.487f);   // Straight_lane
  ASSERT_TRUE(WaitForPoint(0.875f, 0.915f, ButtonGreen, 60, [&] { ClickAt(d, -0.285f, -0.487f); }));
  ClickAt(d, 0.875f, 0.915f);   // OK
  // The lesson's track and its cones.
  EXPECT_TRUE(WaitForScreen([](const std::vector<unsigned char>& s) { return Share(s, Road) > 0.03 && Share(s, Cone) > 0.0005; },
                            180))
      << zvr.Log();
  Picture("moreflows_x11_lesson");
  // Nobody drives: after the lesson's OK time the verdict page says so,
  // and its OK (green, bottom right) leads back.
  EXPECT_EQ(zvr.Log().find("Track start positions do not match"), std::string::npos) << zvr.Log();
  EXPECT_TRUE(WaitForScreen([](const std::vector<unsigned char>& s) { return Share(s, Road) < 0.01 && ButtonGreen(PixelAt(s, 0.875f, 0.915f)); },
                            240))
      << zvr.Log();
  Picture("moreflows_x11_verdict");
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
