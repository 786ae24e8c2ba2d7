// More of the ways a user takes, on the real zvr and an X server of the
// test's own: a track change to two other tracks, each reaching a race; a
// replay chosen in Replays playing, its track shown from its first frames;
// a lesson on its track to its verdict; a test drive ended by the user,
// whose replay then plays.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include "platform/sockets.h"
#include "tools/testing/userflowsrig.h"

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


// Flows whose race clock and car speed the OutSim records tell (sent in
// every view and in replays too).
class OutSimFlowsOnX11 : public UserFlowsOnX11 {
 protected:
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(outSim_.Ok());
  }
  // Not the first start, the message lines in deb.log, OutSim records in
  // every view and in replays, and the settings given.
  ::testing::AssertionResult MakeFolder(const std::string& settings = "") {
    const std::string cfg = "First Time 0\r\nLog Messages 1\r\n" + outSim_.Settings(3) + settings;
    return MakeProgramFolder(folder_.path(), cfg.c_str());
  }
  // Waits until an OutSim record's race clock (ms) and speed (m/s) pass.
  bool WaitForRecord(const std::function<bool(unsigned, float)>& passes, int seconds) {
    return outSim_.WaitForRecord(passes, seconds);
  }
  OutSimListener outSim_;
};

// Training, the test drive, OK; a drive of 12 s (S for first gear, the
// mouse's left button the throttle), then Shift+X: the drive's replay plays
// in the race view at once (the track and the car, the picture changing as
// it plays) with no line telling of a saved replay, which the lesson deletes
// when it ends; Shift+X ends it, and the page then says what came of the
// drive, with "try again" and back.
TEST_F(OutSimFlowsOnX11, ShiftXEndsTheTestDriveAndItsReplayPlays) {
  const std::string& d = DisplayName();
  ASSERT_TRUE(MakeFolder());
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(PassIntro(zvr, 120000));
  ClickAt(d, 0.475f, 0.0f);   // "Training"
  ASSERT_TRUE(WaitForPoint(-0.65f, -0.574f, LessonRow, 60, [&] { ClickAt(d, 0.475f, 0.0f); })) << zvr.Log();
  ClickAt(d, -0.285f, -0.574f);   // Testdrive
  ASSERT_TRUE(WaitForPoint(GO_X, GO_Y, ButtonGreen, 60, [&] { ClickAt(d, -0.285f, -0.574f); }));
  ClickAt(d, GO_X, GO_Y);   // OK
  // OK again while the lesson's page still shows it.
  bool started = false;
  for (int i = 0; i < 36 && !started; ++i) {
    started = WaitForRecord([](unsigned, float) { return true; }, 5);
    if (!started && ButtonGreen(PixelAt(Screenshot(d), GO_X, GO_Y))) ClickAt(d, GO_X, GO_Y);
  }
  ASSERT_TRUE(started) << "no drive\n" << zvr.Log();
  Xdo(d, "mousemove 512 300");
  Xdo(d, "key s");
  Xdo(d, "mousedown 1");
  float fastest = 0.0f;
  const bool driven = WaitForRecord([&](unsigned clock, float speed) {
    fastest = std::max(fastest, speed);
    return clock >= 12000;
  }, 300);
  Xdo(d, "mouseup 1");
  ASSERT_TRUE(driven) << zvr.Log();
  ASSERT_GT(fastest, 5.0f);
  Xdo(d, "key shift+x");
  // The replay: the track on the screen, the picture moving on, and not
  // the lesson's page, which comes only once the replay is ended.
  const auto onTrack = [](const std::vector<unsigned char>& s) {
    return Share(s, Road) > 0.03 && !ButtonOrange(PixelAt(s, BACK_X, BACK_Y));
  };
  std::vector<unsigned char> last;
  int changes = 0;
  EXPECT_TRUE(WaitForScreen(
      [&](const std::vector<unsigned char>& s) {
        if (!onTrack(s)) return false;
        changes += !last.empty() && s != last;
        last = s;
        return changes >= 5;
      },
      120))
      << "the replay did not play\n" << zvr.Log();
  Picture("moreflows_x11_testdrive_replay");
  Xdo(d, "key shift+x");
  EXPECT_TRUE(WaitForScreen(
      [](const std::vector<unsigned char>& s) {
        return Share(s, Road) < 0.01 && ButtonOrange(PixelAt(s, BACK_X, BACK_Y)) && !ButtonGreen(PixelAt(s, GO_X, GO_Y));
      },
      120))
      << zvr.Log();
  Picture("moreflows_x11_testdrive_verdict");
  EXPECT_EQ(zvr.Log().find("Saved SP replay"), std::string::npos) << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// The roadster chosen, single player on Ashgrove, "GO": the race opens in
// the driver's view, where the roadster's instrument face (the only white
// one of the kit) shows below the middle of the screen, as every other
// car's instruments show there
// (its open cockpit was once covered by the body's top, and its wheel and
// instruments sat too near the driver to be in view).
TEST_F(OutSimFlowsOnX11, TheRoadstersDriverSeesItsInstruments) {
  ASSERT_TRUE(MakeFolder("Selected Car MRL Merlin\r\n"));
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(StartSinglePlayerRace(zvr, outSim_));
  ASSERT_TRUE(WaitForRecord([](unsigned clock, float) { return clock > 1000; }, 180)) << "no race\n" << zvr.Log();
  auto white = [](const unsigned char* p) { return p[0] > 225 && p[1] > 225 && p[2] > 225; };
  int seen = 0;
  EXPECT_TRUE(WaitForScreen(
      [&](const std::vector<unsigned char>& s) {
        seen = 0;
        for (int y = PixelY(0.2f); y < PixelY(1.0f); ++y)
          for (int x = PixelX(-0.4f); x < PixelX(0.4f); ++x) seen += white(&s[((size_t)y * SCREEN_WIDTH + x) * 3]);
        return seen > 3000;
      },
      60))
      << seen << " white pixels\n" << zvr.Log();
  Picture("moreflows_x11_roadster_cockpit");
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
