// More of the ways a user takes, on the real zvr and an X server of the
// test's own: a track change to two other tracks, each reaching a race; a
// replay chosen in Replays playing; a lesson on its track to its verdict.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "screens/tests/userflowsrig.h"

namespace {

// Not the first start: the intro (passed with Space) gives the entry screen.
class TrackChangeOnX11 : public UserFlowsOnX11 {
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
  void ChangeTrackAndRace(float row);
  // The top right corner, where the race clock runs.
  static std::vector<unsigned char> ClockCorner(const std::vector<unsigned char>& s) {
    std::vector<unsigned char> corner;
    for (int y = PixelY(-0.98f); y < PixelY(-0.88f); ++y)
      corner.insert(corner.end(), &s[((size_t)y * SCREEN_WIDTH + PixelX(0.7f)) * 3],
                    &s[((size_t)y * SCREEN_WIDTH + PixelX(0.98f)) * 3]);
    return corner;
  }
};

// From the entry screen, "Single player", "Track", the track of the list's
// row: the change ends, the player joins again, and a race on the new
// track shows it; "end race" gives the setup screen back. One track a
// test: two loads and races under the sanitizers outgrow one test's bound.
void TrackChangeOnX11::ChangeTrackAndRace(float row) {
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  StartAtTheEntryScreen(zvr);
  ClickAt(d, 0.475f, 0.28f);   // "Single player"
  ASSERT_TRUE(WaitForPoint(-0.7f, -0.45f, RowBox, 60, [&] { ClickAt(d, 0.475f, 0.28f); })) << zvr.Log();
  {
    // "Track", the list's row; the change runs (the configurations go) and
    // ends (they show again: the first one's box, left of its text).
    ClickAt(d, 0.8f, 0.72f);
    ASSERT_TRUE(WaitForPoint(0.47f, row, RowBox, 60, [&] { ClickAt(d, 0.8f, 0.72f); })) << zvr.Log();
    auto listed = [&](const std::vector<unsigned char>& s) { return RowBox(PixelAt(s, -0.38f, -0.63f)); };
    ClickAt(d, 0.6f, row);
    // A click the busy program missed is given again.
    ASSERT_TRUE(WaitForScreen([&](const std::vector<unsigned char>& s) { return !listed(s); }, 60,
                              [&] { ClickAt(d, 0.6f, row); }))
        << "the change did not start\n" << zvr.Log();
    ASSERT_TRUE(WaitForScreen(listed, 240)) << "the change did not end\n" << zvr.Log();
    // OK: the setup screen, whose drivers went with the old track; the
    // player joins again ("join race", below "add AI driver").
    Picture("moreflows_x11_trackscreen");
    ClickAt(d, BACK_X, BACK_Y);
    const bool join = WaitForPoint(-0.93f, -0.39f, RowBox, 60, [&] {
      if (RowBox(PixelAt(Screenshot(d), -0.38f, -0.63f))) ClickAt(d, BACK_X, BACK_Y);   // still the track screen
    });
    Picture("moreflows_x11_afterchange");
    ASSERT_TRUE(join)
        << "no \"join race\" after the track change\n" << zvr.Log();
    ClickAt(d, -0.7f, -0.39f);
    AddAiAndGo(zvr);
    EXPECT_TRUE(WaitForTrack(120)) << "no road and grass\n" << zvr.Log();
    Picture("moreflows_x11_trackchange");
    ASSERT_TRUE(EndRace()) << zvr.Log();
  }
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

TEST_F(TrackChangeOnX11, ATrackChangeToBramwellReachesARace) { ChangeTrackAndRace(-0.565f); }
TEST_F(TrackChangeOnX11, ATrackChangeToColdbeckReachesARace) { ChangeTrackAndRace(-0.505f); }

}  // namespace
