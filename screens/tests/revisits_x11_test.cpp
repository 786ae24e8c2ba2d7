// Ways back to a page a user has been on before, on the real zvr and an X
// server of the test's own: the setup screen left and opened again keeps
// its race options and its garage can be left; a replay sped up with a held
// key plays on to its end; a start position placed in the layout editor
// starts the car along the track after a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets.h"
#include "tools/testing/userflowsrig.h"

namespace {

// Not the first start: the intro (passed with Space) gives the entry screen.
class RevisitsOnX11 : public UserFlowsOnX11 {
 protected:
  void StartAtTheEntryScreen(ZvrProcess& zvr) {
    ASSERT_TRUE(Started(zvr));
    ASSERT_TRUE(PassIntro(zvr, 120000));
  }
  // "Single player" until the setup screen shows the own driver's row and
  // "GO".
  ::testing::AssertionResult OpenSinglePlayer(ZvrProcess& zvr) {
    const std::string& d = DisplayName();
    ClickAt(d, 0.475f, 0.28f);
    if (!WaitForPoint(-0.7f, -0.45f, RowBox, 60, [&] { ClickAt(d, 0.475f, 0.28f); }))
      return ::testing::AssertionFailure() << "no setup screen\n" << zvr.Log();
    if (!WaitForScreen(
            [](const std::vector<unsigned char>& s) {
              return RowBox(PixelAt(s, -0.88f, -0.21f)) && ButtonGreen(PixelAt(s, GO_X, GO_Y));
            },
            120))
      return ::testing::AssertionFailure() << "no driver on the grid\n" << zvr.Log();
    return ::testing::AssertionSuccess();
  }
  // "back" on the setup screen until the entry screen (no "GO") shows.
  ::testing::AssertionResult LeaveSetupScreen() {
    const std::string& d = DisplayName();
    ClickAt(d, BACK_X, BACK_Y);
    if (!WaitForScreen([](const std::vector<unsigned char>& s) { return !ButtonGreen(PixelAt(s, GO_X, GO_Y)); }, 60,
                       [&] { ClickAt(d, BACK_X, BACK_Y); }))
      return ::testing::AssertionFailure() << "the setup screen stayed";
    return ::testing::AssertionSuccess();
  }
  // The pixels of a rectangle (screen units).
  static std::vector<unsigned char> Area(const std::vector<unsigned char>& s, float x1, float y1, float x2, float y2) {
    std::vector<unsigned char> out;
    for (int y = PixelY(y1); y < PixelY(y2); ++y)
      out.insert(out.end(), &s[((size_t)y * SCREEN_WIDTH + PixelX(x1)) * 3],
                 &s[((size_t)y * SCREEN_WIDTH + PixelX(x2)) * 3]);
    return out;
  }
  // A rectangle once it is drawn the same a second apart (the setup
  // screen's preview car turns on, so the whole screen never settles).
  std::vector<unsigned char> SteadyArea(float x1, float y1, float x2, float y2) {
    std::vector<unsigned char> last, now;
    WaitUntil(
        [&] {
          const std::vector<unsigned char> shot = Screenshot(DisplayName());
          if (shot.empty()) return false;
          now = Area(shot, x1, y1, x2, y2);
          const bool steady = now == last;
          last = now;
          if (!steady) std::this_thread::sleep_for(std::chrono::milliseconds(750));
          return steady;
        },
        120);
    return now;
  }
  // The race length and wind rows at the bottom.
  std::vector<unsigned char> RaceOptions() { return SteadyArea(0.3f, 0.83f, 0.7f, 0.95f); }
  // The track map beside the preview car.
  std::vector<unsigned char> TrackMap() { return SteadyArea(0.6f, 0.0f, 1.0f, 0.55f); }
  // A key held long enough for a page that reads the key's state each frame.
  void HoldKey(const char* key) {
    Xdo(DisplayName(), std::string("keydown ") + key);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Xdo(DisplayName(), std::string("keyup ") + key);
  }
  // A key held down until the program shows it has taken it (or the time
  // is up): a busy program whose frames are longer than a short press
  // would see the key go down and up between two frames and never read it
  // down. The server's key repeat is off, so a held key is one press.
  bool HoldKeyUntil(const char* key, const std::function<bool()>& taken, int seconds) {
    if (::Display* display = XOpenDisplay(DisplayName().c_str())) {
      XAutoRepeatOff(display);
      XCloseDisplay(display);
    }
    Xdo(DisplayName(), std::string("keydown ") + key);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const bool done = WaitUntil(taken, seconds);
    Xdo(DisplayName(), std::string("keyup ") + key);
    return done;
  }
  int LogCount(ZvrProcess& zvr, const std::string& text) {
    const std::string log = zvr.Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
};

// The second visit to Single player: the race options shown on the first
// (three laps, no wind) come back after leaving twice, the garage's OK
// returns to the setup screen, and GO starts a race.
TEST_F(RevisitsOnX11, TheSecondVisitKeepsItsOptionsAndItsGarageCanBeLeft) {
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\nLog Messages 1\r\n"));
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  StartAtTheEntryScreen(zvr);
  ASSERT_TRUE(OpenSinglePlayer(zvr));
  const std::vector<unsigned char> first = RaceOptions();
  const std::string cfgRac = folder_.path() + "/data/misc/cfg.rac";
  for (int visit = 2; visit <= 3; ++visit) {
    ASSERT_TRUE(LeaveSetupScreen()) << visit;
    // The race length code and the wind as the screen showed them.
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(cfgRac).size() > 14; }, 60)) << visit;
    const std::vector<unsigned char> rac = ReadWholeFile(cfgRac);
    EXPECT_EQ(rac[12], 3) << visit;
    EXPECT_EQ(rac[14], 0) << visit;
    ASSERT_TRUE(OpenSinglePlayer(zvr)) << visit;
    const std::vector<unsigned char> shown = RaceOptions();
    if (shown != first) Picture("revisits_x11_options");
    EXPECT_TRUE(shown == first) << "visit " << visit << ": the race length or wind changed";
  }

  // "Garage", then its OK (bottom left).
  ClickAt(d, 0.8f, -0.135f);
  ASSERT_TRUE(WaitUntil([&] { return LogCount(zvr, ".veh\r\n") > 0; }, 60)) << "no garage\n" << zvr.Log();
  ASSERT_TRUE(WaitForPoint(BACK_X, BACK_Y, ButtonOrange, 60));
  ClickAt(d, BACK_X, BACK_Y);
  const bool back = WaitForPoint(GO_X, GO_Y, ButtonGreen, 120);
  if (!back) Picture("revisits_x11_garage");
  ASSERT_TRUE(back) << "the garage stayed\n" << zvr.Log();
  EXPECT_EQ(LogCount(zvr, "unknown id"), 0) << zvr.Log();

  AddAiAndGo(zvr);
  const bool track = WaitForTrack(120);
  Picture("revisits_x11_race");
  EXPECT_TRUE(track) << "no race\n" << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// The kit's replay with F3 held for a second: the speed doubles once, not at
// the keyboard's repeat rate, and the replay plays on to its end (where it
// starts again).
TEST_F(RevisitsOnX11, AHeldSpeedKeyStepsOnceAndTheReplayPlaysToItsEnd) {
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\nLog Messages 1\r\n"));
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  StartAtTheEntryScreen(zvr);
  ClickAt(d, 0.475f, 0.56f);   // "Replays"
  ASSERT_TRUE(WaitForPoint(0.25f, -0.818f, ListRow, 60, [&] { ClickAt(d, 0.475f, 0.56f); })) << zvr.Log();
  ClickAt(d, 0.475f, -0.818f);   // AS1
  ASSERT_TRUE(WaitForScreen(
      [](const std::vector<unsigned char>& s) { return Share(s, Road) > 0.03 && Share(s, Grass, 0.8f) > 0.008; },
      180))
      << "the replay shows no track\n" << zvr.Log();
  const int restartsBefore = LogCount(zvr, "Replay restarted");
  Xdo(d, "keydown F3");
  const bool faster = WaitUntil([&] { return LogCount(zvr, "Time x 2.000") > 0; }, 60);
  std::this_thread::sleep_for(std::chrono::seconds(1));   // the key held: the keyboard repeats it
  Xdo(d, "keyup F3");
  ASSERT_TRUE(faster) << zvr.Log();
  // The end comes and the replay starts again, at the one speed it was given.
  EXPECT_TRUE(WaitUntil([&] { return LogCount(zvr, "Replay restarted") > restartsBefore; }, 300)) << zvr.Log();
  EXPECT_EQ(LogCount(zvr, "Time x 4.000"), 0) << zvr.Log();
  EXPECT_EQ(LogCount(zvr, "Time x 2.000"), 1) << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// The green of a start position's arrow in the layout editor.
bool Arrow(const unsigned char* p) { return p[1] > 200 && p[0] < 130 && p[2] < 90; }
// A popup's orange "no" in its box left of the middle.
bool PopupShown(const std::vector<unsigned char>& s) {
  int n = 0;
  for (int y = PixelY(0.07f); y < PixelY(0.15f); ++y)
    for (int x = PixelX(-0.26f); x < PixelX(-0.14f); ++x) n += ButtonOrange(&s[((size_t)y * SCREEN_WIDTH + x) * 3]);
  return n >= 20;
}

// The viewed car's heading and race clock from its OutSim records.
struct Motion {
  unsigned ms = 0;
  float heading = 0.0f;
};

// The layout editor over the race: S places a start position ahead of the
// car on the start straight; after the restart the car starts there facing
// along the track as it did on the grid, and the setup screen's map keeps
// its orientation.
TEST_F(RevisitsOnX11, ANewStartPositionFacesAlongTheTrackAfterARestart) {
  ASSERT_EQ(SysSocketStartup(), 0);
  SysSocket listener = SysOpenUdpSocket();
  SysSocketAddress local = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0), bound;
  ASSERT_EQ(SysBindSocket(listener, &local), 0);
  ASSERT_EQ(SysLocalAddress(listener, &bound), 0);
  const std::string cfg = "First Time 0\r\nLog Messages 1\r\nOutSim Mode 1\r\nOutSim IP 127.0.0.1\r\nOutSim Port " +
                          std::to_string(bound.port) + "\r\n";
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), cfg.c_str()));
  // The latest record waiting on the socket, if any.
  auto latest = [&](Motion* out) {
    uint8_t bytes[256];
    bool any = false;
    while (SysWaitSocket(listener, 0, 0) == 1) {
      const int n = SysReceive(listener, bytes, sizeof bytes);
      if (n < 20) break;
      uint32_t ms = 0, h = 0;
      memcpy(&ms, bytes, 4);
      memcpy(&h, bytes + 16, 4);
      out->ms = ms;
      memcpy(&out->heading, &h, 4);
      any = true;
    }
    return any;
  };
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  StartAtTheEntryScreen(zvr);
  ASSERT_TRUE(OpenSinglePlayer(zvr));
  const std::vector<unsigned char> mapBefore = TrackMap();
  ClickAt(d, GO_X, GO_Y);
  ASSERT_TRUE(WaitForTrack(120)) << zvr.Log();
  // The car on the grid, standing: its heading along the start straight.
  Motion grid;
  ASSERT_TRUE(WaitUntil([&] { return latest(&grid) && grid.ms > 2000; }, 120)) << "no OutSim records";

  // The editor; S with the mouse on the road ahead of the car until the
  // start position's green arrow shows under it (the editor reads the key's
  // state each frame).
  Xdo(d, "key shift+u");
  Xdo(d, "mousemove 600 600");
  const float arrowX = 600.0f / 512.0f - 1.0f, arrowY = 650.0f / 384.0f - 1.0f;
  ASSERT_TRUE(WaitForPoint(arrowX, arrowY, Arrow, 120, [&] { HoldKey("s"); })) << "no start position\n" << zvr.Log();
  Picture("revisits_x11_editor");
  // Escape, held until it shows, asks whether to leave with the changes
  // unsaved: "yes". A key or click the busy editor missed is given again,
  // but only after half a minute: a second Escape given sooner, while the
  // first is still on its way, answers the question "no".
  bool left = false;
  for (int attempt = 0; attempt < 6 && !left; ++attempt) {
    if (!PopupShown(Screenshot(d)) && !HoldKeyUntil("Escape", [&] { return PopupShown(Screenshot(d)); }, 30))
      continue;
    ClickAt(d, 0.2f, 0.11f);
    left = WaitUntil([&] { return !Arrow(PixelAt(Screenshot(d), arrowX, arrowY)); }, 30);
  }
  if (!left) Picture("revisits_x11_editor_stayed");
  ASSERT_TRUE(left) << "the editor stayed";
  Motion last = grid;
  latest(&last);
  // Shift+R held until the race's clock goes back, then the restarted
  // race a second on.
  Motion restarted;
  ASSERT_TRUE(HoldKeyUntil("shift+r", [&] { return latest(&restarted) && restarted.ms < last.ms; }, 180))
      << "no restart\n" << zvr.Log();
  ASSERT_TRUE(WaitUntil([&] { return latest(&restarted) && restarted.ms < last.ms && restarted.ms > 1000; }, 180))
      << "no restart\n" << zvr.Log();
  Picture("revisits_x11_restarted");
  float turn = std::fabs(restarted.heading - grid.heading);
  turn = std::fmod(turn, 2.0f * (float)M_PI);
  if (turn > (float)M_PI) turn = 2.0f * (float)M_PI - turn;
  EXPECT_LT(turn, 0.25f) << "grid " << grid.heading << ", layout start " << restarted.heading;

  // Back on the setup screen, the map as before.
  ASSERT_TRUE(EndRace()) << zvr.Log();
  const std::vector<unsigned char> mapAfter = TrackMap();
  if (mapAfter != mapBefore) Picture("revisits_x11_map");
  EXPECT_TRUE(mapAfter == mapBefore) << "the track map turned";
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
  SysCloseSocket(listener);
  SysSocketCleanup();
}

}  // namespace
