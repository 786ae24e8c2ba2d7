// The track's batched objects in the player's own race are lit with the
// view's light, whatever was drawn while the track loaded: on the real zvr
// and an X server of the test's own, the pit wall and the billboard above
// it at the start of a race on Ashgrove look the same when the track was
// loaded by the intro's replay, before any car was drawn, as when it was
// loaded again from the setup screen, whose car preview draws a car with
// its own light every frame, after a race on another track.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/testing/userflowsrig.h"

namespace {

// The track screen's rows: the tracks' list on the right (each row 0.06
// high, the first centred at -0.63).
constexpr float TRACK_X = 0.6f, FIRST_ROW_Y = -0.63f, ROW_HEIGHT = 0.06f;
inline float RowY(int row) { return FIRST_ROW_Y + ROW_HEIGHT * (float)row; }

// The tracks' names are white in the chosen row, black in the others.
bool ChosenTrack(const std::vector<unsigned char>& s, int row) {
  int white = 0, black = 0;
  for (int y = PixelY(RowY(row) - 0.02f); y < PixelY(RowY(row) + 0.02f); ++y)
    for (int x = PixelX(0.5f); x < PixelX(0.9f); ++x) {
      const unsigned char* p = &s[((size_t)y * SCREEN_WIDTH + x) * 3];
      white += p[0] > 240 && p[1] > 240 && p[2] > 240;
      black += p[0] < 30 && p[1] < 30 && p[2] < 30;
    }
  return white > 20 && black == 0;
}

// The mean colour of a box of the screen (pixels, right and bottom edges
// left out).
struct Mean {
  double c[3] = {};
};
Mean MeanOf(const std::vector<unsigned char>& s, int x1, int y1, int x2, int y2) {
  Mean m;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x)
      for (int k = 0; k < 3; ++k) m.c[k] += s[((size_t)y * SCREEN_WIDTH + x) * 3 + k];
  for (double& v : m.c) v /= (double)((x2 - x1) * (y2 - y1));
  return m;
}
std::string Text(const Mean& m) {
  char text[48];
  snprintf(text, sizeof text, "%.1f %.1f %.1f", m.c[0], m.c[1], m.c[2]);
  return text;
}

// From the driver's seat on the pole slot, the pit wall runs along the
// left below the tree line, the billboard stands above it.
struct Area {
  const char* name;
  int x1, y1, x2, y2;
};
constexpr Area AREAS[] = {{"pit wall", 30, 392, 200, 405}, {"billboard", 192, 338, 232, 358}};

class WorldLightOnX11 : public UserFlowsOnX11 {
 protected:
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(outSim_.Ok());
    const std::string cfg = "First Time 0\r\nLog Messages 1\r\nMap Name Ashgrove\r\n" + outSim_.Settings(1);
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), cfg.c_str()));
  }

  // The race's first picture once the car stands on the grid.
  ::testing::AssertionResult StartPicture(ZvrProcess& zvr, std::vector<unsigned char>* shot) {
    if (!WaitForTrack(120)) return ::testing::AssertionFailure() << "no race\n" << zvr.Log();
    if (!outSim_.WaitForRecord([](unsigned, float speed) { return speed < 0.05f; }, 120))
      return ::testing::AssertionFailure() << "no OutSim record of the car standing";
    *shot = Screenshot(DisplayName());
    if (shot->empty()) return ::testing::AssertionFailure() << "no screenshot";
    return ::testing::AssertionSuccess();
  }

  // On the setup screen: "Track", the track's row, OK; the player joins
  // again and starts the race alone ("GO"). A click the busy program
  // missed is given again while its page still shows.
  ::testing::AssertionResult RaceOn(ZvrProcess& zvr, int track) {
    const std::string& d = DisplayName();
    ClickAt(d, 0.8f, 0.72f);   // "Track"
    if (!WaitForPoint(0.47f, RowY(track), RowBox, 60, [&] { ClickAt(d, 0.8f, 0.72f); }))
      return ::testing::AssertionFailure() << "no track screen\n" << zvr.Log();
    ClickAt(d, TRACK_X, RowY(track));
    if (!WaitForScreen([&](const std::vector<unsigned char>& s) { return ChosenTrack(s, track); }, 300, [&] {
          if (!ChosenTrack(Screenshot(d), track)) ClickAt(d, TRACK_X, RowY(track));
        }))
      return ::testing::AssertionFailure() << "track row " << track << " not chosen\n" << zvr.Log();
    ClickAt(d, BACK_X, BACK_Y);   // OK
    if (!WaitForPoint(-0.93f, -0.39f, DarkBox, 60, [&] {
          if (RowBox(PixelAt(Screenshot(d), -0.38f, FIRST_ROW_Y))) ClickAt(d, BACK_X, BACK_Y);
        }))
      return ::testing::AssertionFailure() << "no \"join race\"\n" << zvr.Log();
    ClickAt(d, -0.7f, -0.39f);   // "join race"
    if (!WaitForPoint(GO_X, GO_Y, ButtonGreen, 120, [&] {
          if (DarkBox(PixelAt(Screenshot(d), -0.93f, -0.39f))) ClickAt(d, -0.7f, -0.39f);
        }))
      return ::testing::AssertionFailure() << "no GO: the player not on the grid\n" << zvr.Log();
    OutSimRecord stale;
    outSim_.Latest(&stale);   // records of the race before, if any waited
    // "GO" again while it still shows: a click the busy program missed.
    bool racing = false;
    for (int i = 0; i < 60 && !racing; ++i) {
      if (i == 0 || ButtonGreen(PixelAt(Screenshot(d), GO_X, GO_Y))) ClickAt(d, GO_X, GO_Y);
      Xdo(d, "mousemove 512 300");
      racing = outSim_.WaitForRecord([](unsigned, float) { return true; }, 5);
    }
    if (!racing) return ::testing::AssertionFailure() << "no race: no OutSim records\n" << zvr.Log();
    return ::testing::AssertionSuccess();
  }

  OutSimListener outSim_;
};

// The intro's replay on Ashgrove is watched until it shows the track: the
// track's batches were built there, before any car was drawn. Its intro
// passed, "Single player", "GO": the first picture of the race. "end
// race", a race on Bramwell, "end race", Ashgrove chosen again: the track
// loads while the setup screen draws its car; "GO": the same picture.
TEST_F(WorldLightOnX11, ThePitWallAtTheStartLooksTheSameWhateverWasDrawnWhileTheTrackLoaded) {
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(WaitForTrack(180)) << "the intro's replay never showed its track\n" << zvr.Log();
  std::vector<unsigned char> first, again;
  ASSERT_TRUE(StartSinglePlayerRace(zvr, outSim_));
  ASSERT_TRUE(StartPicture(zvr, &first));
  ASSERT_TRUE(EndRace()) << zvr.Log();
  ASSERT_TRUE(RaceOn(zvr, 1));   // Bramwell
  ASSERT_TRUE(WaitForTrack(120)) << "no race on Bramwell\n" << zvr.Log();
  ASSERT_TRUE(EndRace()) << zvr.Log();
  ASSERT_TRUE(RaceOn(zvr, 0));   // Ashgrove
  ASSERT_TRUE(StartPicture(zvr, &again));

  bool same = true;
  for (const Area& a : AREAS) {
    SCOPED_TRACE(a.name);
    const Mean m1 = MeanOf(first, a.x1, a.y1, a.x2, a.y2), m2 = MeanOf(again, a.x1, a.y1, a.x2, a.y2);
    printf("%s: loaded by the intro %s, from the setup screen %s\n", a.name, Text(m1).c_str(), Text(m2).c_str());
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(m1.c[k], m2.c[k], 3.0) << "channel " << k << ": loaded by the intro " << Text(m1)
                                         << ", from the setup screen " << Text(m2);
      same = same && std::abs(m1.c[k] - m2.c[k]) <= 3.0;
    }
    // Lit, not black: the scheme's daylight on a grey wall.
    EXPECT_GT(m1.c[0] + m1.c[1] + m1.c[2], 150.0) << Text(m1);
  }
  if (!same) {
    WritePpm((ownFolder_ / "worldlight_x11_intro.ppm").string(), first);
    WritePpm((ownFolder_ / "worldlight_x11_again.ppm").string(), again);
  }

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
