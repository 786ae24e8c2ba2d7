// Single-player replays saved in the player's own race and watched again, on
// the real zvr and an X server of the test's own: on every track of the
// data kit a short drive on the default controls (S for first gear, the
// mouse's left button the throttle), saved with 2 under a typed name, is
// chosen from Replays once the race is left and plays to its end, where it
// starts again; no check value on the way finds it out of step. On Ashgrove
// with a row of cones across the road that the cars knock over, the replay
// plays to its end in a new process, chosen from Replays and typed as
// "/spr". The race clock and the car's speed come from its OutSim records,
// so every step waits for what the race does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/detmath.h"
#include "platform/sockets.h"
#include "tools/testing/userflowsrig.h"
#include "tools/datakit/trackbuilder.h"
#include "world/tracklist.h"

namespace {

// Pixels of the screen near the colour (each channel within 40) in the box
// (x1, y1)-(x2, y2) of the program's -1..1 coordinates.
int PixelsNear(const std::vector<unsigned char>& shot, int r, int g, int b, float x1, float y1, float x2, float y2) {
  if (shot.empty()) return 0;
  int n = 0;
  for (int py = PixelY(y1); py < PixelY(y2); ++py)
    for (int px = PixelX(x1); px < PixelX(x2); ++px) {
      const unsigned char* p = &shot[((size_t)py * SCREEN_WIDTH + (size_t)px) * 3];
      n += std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
    }
  return n;
}

// A box in the middle of the screen: its "cancel" in the interface's red
// and its "OK" in its green, side by side.
bool BoxShown(const std::vector<unsigned char>& shot) {
  return PixelsNear(shot, 210, 98, 32, -0.3f, 0.1f, -0.05f, 0.2f) >= 5 &&
         PixelsNear(shot, 117, 179, 77, 0.05f, 0.1f, 0.3f, 0.2f) >= 5;
}

class SprReplayOnX11 : public UserFlowsOnX11 {
 protected:
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(outSim_.Ok());
  }

  // Not the first start, the message lines in deb.log, OutSim records to
  // the test's socket, and the track the setup screen takes.
  ::testing::AssertionResult MakeFolder(const char* track) {
    const std::string cfg =
        "First Time 0\r\nLog Messages 1\r\n" + outSim_.Settings(1) + "Map Name " + track + "\r\n";
    return MakeProgramFolder(folder_.path(), cfg.c_str());
  }

  // Waits until an OutSim record's race clock (ms) and the car's speed
  // (m/s) pass the test, looking at each record as it comes.
  bool WaitForRecord(const std::function<bool(unsigned, float)>& passes, int seconds) {
    return outSim_.WaitForRecord(passes, seconds);
  }

  static int LogCount(ZvrProcess& zvr, const std::string& text) {
    const std::string log = zvr.Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  // From the entry screen: "Single player", the own driver and `ai` AI
  // drivers on the grid, "GO"; the race is on once its recording exists and
  // the car's OutSim records come.
  ::testing::AssertionResult StartRace(ZvrProcess& zvr, int ai) {
    if (::testing::AssertionResult started = StartSinglePlayerRace(zvr, outSim_, ai); !started) return started;
    const std::string spr = folder_.path() + "/data/spr/temp_spr.spr";
    if (!WaitUntil([&] { return std::filesystem::exists(spr); }, 180))
      return ::testing::AssertionFailure() << "no race recording\n" << zvr.Log();
    return ::testing::AssertionSuccess();
  }

  // First gear and the throttle held until the race clock passes `ms`, J
  // (steering left) held for a moment once the car goes at 20 m/s, then
  // K as long (on Ashgrove the car brushes the cone lane on the start
  // straight); then 2 and the name: the replay is saved (and plays on in
  // the race).
  ::testing::AssertionResult DriveAndSave(ZvrProcess& zvr, unsigned ms, const std::string& name) {
    const std::string& d = DisplayName();
    Xdo(d, "key s");
    Xdo(d, "mousedown 1");
    unsigned steered = 0;
    const bool fast = WaitForRecord([&](unsigned clock, float speed) {
      steered = clock;
      return speed > 20.0f || clock >= ms;
    }, 300);
    Xdo(d, "keydown j");
    WaitForRecord([&](unsigned clock, float) { return clock >= steered + 400; }, 60);
    Xdo(d, "keyup j keydown k");
    WaitForRecord([&](unsigned clock, float) { return clock >= steered + 800; }, 60);
    Xdo(d, "keyup k");
    const bool driven = fast && WaitForRecord([ms](unsigned clock, float) { return clock >= ms; }, 300);
    Xdo(d, "mouseup 1");
    if (!driven) return ::testing::AssertionFailure() << "the race clock never reached " << ms;
    Xdo(d, "key 2");
    if (!WaitForScreen(BoxShown, 60)) return ::testing::AssertionFailure() << "no name asked for\n" << zvr.Log();
    Xdo(d, "type " + name);
    Xdo(d, "key Return");
    if (!zvr.WaitForLog("Saved SP replay - ^L" + name, 60000))
      return ::testing::AssertionFailure() << "not saved\n" << zvr.Log();
    return ::testing::AssertionSuccess();
  }

  // The replay in the first row of Replays (its name sorts before the
  // kit's) plays to its end, where it starts again.
  ::testing::AssertionResult PlayFromReplays(ZvrProcess& zvr) {
    const std::string& d = DisplayName();
    const int restarts = LogCount(zvr, "Replay restarted");
    ClickAt(d, 0.475f, 0.56f);   // "Replays"
    if (!WaitForPoint(0.25f, -0.818f, ListRow, 60, [&] { ClickAt(d, 0.475f, 0.56f); }))
      return ::testing::AssertionFailure() << "no replay list\n" << zvr.Log();
    ClickAt(d, 0.475f, -0.818f);
    return PlaysToItsEnd(zvr, restarts);
  }

  ::testing::AssertionResult PlaysToItsEnd(ZvrProcess& zvr, int restartsBefore) {
    // Out of step, the replay stands still at its check and never ends.
    if (WaitUntil([&] { return LogCount(zvr, "Replay restarted") > restartsBefore; }, 400))
      return ::testing::AssertionSuccess();
    Picture("sprreplay_x11_not_ended");
    return ::testing::AssertionFailure() << "the replay never reached its end\n" << zvr.Log();
  }

  // The escape menu's "end" leaves the race for the setup screen, whose
  // back button leaves for the entry screen.
  ::testing::AssertionResult LeaveForTheEntryScreen(ZvrProcess& zvr) {
    const std::string& d = DisplayName();
    Xdo(d, "key Escape");
    if (!WaitForPoint(BACK_X, BACK_Y, ButtonOrange, 60)) return ::testing::AssertionFailure() << "no escape menu";
    ClickAt(d, BACK_X, BACK_Y);
    // The setup screen: the own driver's row, "back" and "GO" (a course
    // with its own start position has no "add AI driver").
    if (!WaitForScreen(
            [](const std::vector<unsigned char>& s) {
              return RowBox(PixelAt(s, -0.88f, -0.21f)) && ButtonOrange(PixelAt(s, BACK_X, BACK_Y)) &&
                     ButtonGreen(PixelAt(s, GO_X, GO_Y));
            },
            60))
      return ::testing::AssertionFailure() << "no setup screen after the race\n" << zvr.Log();
    ClickAt(d, BACK_X, BACK_Y);
    if (!WaitForScreen([](const std::vector<unsigned char>& s) { return !ButtonGreen(PixelAt(s, GO_X, GO_Y)); }, 60,
                       [&] { ClickAt(d, BACK_X, BACK_Y); }))
      return ::testing::AssertionFailure() << "the setup screen stayed\n" << zvr.Log();
    return ::testing::AssertionSuccess();
  }

  // The escape menu over a replay chosen from Replays; its back button ends
  // the replay for the list it came from, whose back button leaves for the
  // entry screen.
  ::testing::AssertionResult LeaveTheReplay(ZvrProcess& zvr) {
    const std::string& d = DisplayName();
    Xdo(d, "key Escape");
    if (!WaitForPoint(BACK_X, BACK_Y, ButtonOrange, 60)) return ::testing::AssertionFailure() << "no escape menu";
    ClickAt(d, BACK_X, BACK_Y);
    if (!WaitForPoint(0.25f, -0.818f, ListRow, 60))
      return ::testing::AssertionFailure() << "the replay did not end for its list\n" << zvr.Log();
    // The list stands still; a replay never does.
    if (!WaitForSteadyScreen(d)) return ::testing::AssertionFailure() << "the replay did not end\n" << zvr.Log();
    ClickAt(d, BACK_X, BACK_Y);
    if (!WaitUntil([&] { return !ListRow(PixelAt(Screenshot(d), 0.25f, -0.818f)); }, 60) || !WaitForSteadyScreen(d))
      return ::testing::AssertionFailure() << "no entry screen\n" << zvr.Log();
    return ::testing::AssertionSuccess();
  }

  void TypeLine(const std::string& line) {
    const std::string& d = DisplayName();
    Xdo(d, "key t");
    Xdo(d, "type --delay 60 '" + line + "'");
    Xdo(d, "key Return");
  }

  OutSimListener outSim_;
};

class SprReplayOnEachTrack : public SprReplayOnX11, public ::testing::WithParamInterface<int> {};

// On each track of the kit, its first configuration with its default
// layout: 15 seconds of race from the start, saved with 2, chosen from
// Replays on the entry screen.
TEST_P(SprReplayOnEachTrack, AShortDriveSavedWithTwoPlaysToItsEndFromReplays) {
  ASSERT_TRUE(MakeFolder(TrackNames[GetParam()]));
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(StartRace(zvr, 0));
  ASSERT_TRUE(DriveAndSave(zvr, 15000, "0drive"));
  ASSERT_TRUE(LeaveForTheEntryScreen(zvr));
  EXPECT_TRUE(PlayFromReplays(zvr));
  EXPECT_EQ(zvr.Log().find("Unknown SPR packet type"), std::string::npos);
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

INSTANTIATE_TEST_SUITE_P(KitTracks, SprReplayOnEachTrack, ::testing::Range(0, AvailableTrackCount),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(TrackNames[info.param]); });

// The kit's cone lane on Ashgrove's start straight with a row of 16 cones
// across the road past the finish line, written over the kit's default
// layout (at the road's design height, as the kit writes its layouts).
void AddConesAcrossAshgrove(const std::string& folder) {
  const std::string path = folder + "/data/layout/AS1_cones.lyt";
  std::vector<unsigned char> file = ReadWholeFile(path);
  ASSERT_GE(file.size(), 12u);
  const TrackSpec spec = DefaultTrackSpec(0);
  Centreline line;
  line.Build(spec.configs[0].corners, spec.configs[0].closed, spec.transition);
  const CentreSample c = line.At(380.0);
  constexpr int ROW = 16;
  for (int k = 0; k < ROW; ++k) {
    const double lateral = -spec.halfWidth + spec.halfWidth * 2.0 * (k + 0.5) / ROW;
    const double x = c.x + DetSin(c.angle) * lateral, y = c.y - DetCos(c.angle) * lateral;
    unsigned char record[8];
    std::copy(file.begin() + 12, file.begin() + 20, record);   // a cone of the lane: its template, height, heading
    const int16_t rx = (int16_t)std::lround(x * 16.0), ry = (int16_t)std::lround(y * 16.0);
    record[0] = (unsigned char)rx;
    record[1] = (unsigned char)((uint16_t)rx >> 8);
    record[2] = (unsigned char)ry;
    record[3] = (unsigned char)((uint16_t)ry >> 8);
    file.insert(file.end(), record, record + 8);
  }
  const int count = (file[8] | file[9] << 8) + ROW;
  file[8] = (unsigned char)count;
  file[9] = (unsigned char)(count >> 8);
  WriteWholeFile(path, file);
}

// Two AI drivers behind the own car, all through the row of cones; saved
// with 2; then in a new process the replay chosen from Replays and typed as
// "/spr" plays to its end each time.
TEST_F(SprReplayOnX11, ConesKnockedOverReplayInStepInANewProcess) {
  ASSERT_TRUE(MakeFolder("Ashgrove"));
  AddConesAcrossAshgrove(folder_.path());
  {
    ZvrProcess zvr(folder_.path(), {}, OnScreen());
    ASSERT_TRUE(StartRace(zvr, 2));
    ASSERT_TRUE(DriveAndSave(zvr, 15000, "0cones"));
    zvr.Signal(SIGTERM);
    ASSERT_EQ(zvr.Wait(), 0) << zvr.Stderr();
  }
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(PassIntro(zvr, 120000));
  ASSERT_TRUE(PlayFromReplays(zvr));
  ASSERT_TRUE(LeaveTheReplay(zvr));
  const int restarts = LogCount(zvr, "Replay restarted");
  TypeLine("/spr 0cones");
  EXPECT_TRUE(PlaysToItsEnd(zvr, restarts));
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
