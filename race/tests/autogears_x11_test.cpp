// Automatic gears as a new player has them (automatic gears and clutch), on
// the real zvr and an X server of the test's own: the throttle held on the
// up arrow from standstill pulls the car away, at an autocross course's
// start and after the car was put back on the track with the reset key
// (also from a neutral the driver shifted into); in reverse the held
// throttle backs the car away for as long as it is held. The car's speed
// and place come from its OutSim records, read as they come.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "core/cartables.h"
#include "tools/testing/outsimlistener.h"
#include "tools/testing/userflowsrig.h"
#include "world/tracklist.h"

namespace {

using Motion = OutSimRecord;

class AutoGearsOnX11 : public UserFlowsOnX11 {
 protected:
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    XdoPauseMs = 0;   // each step waits for what it leads to
    ASSERT_TRUE(outSim_.Ok());
  }

  // The program's folder: a player past the first start, the saloon on the
  // track, the arrows for throttle and brake (key codes 256 and 257), OutSim
  // to the test's socket; a held key stays held (the server's own repeat
  // would lift the throttle off and on).
  void MakeFolder(int track) {
    const std::string cfg = std::string("First Time 0\r\nLog Messages 1\r\nPly Name Tester\r\n") +
                            "Control Type 0\r\nSteer KB 1\r\nKAC_ACCEL 0 256\r\nKAC_BRAKE 1 257\r\n" +
                            "Selected Car " + CarNames[0] + "\r\nMap Name " + TrackNames[track] + "\r\n" +
                            outSim_.Settings(1);
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), cfg.c_str()));
    ::Display* display = XOpenDisplay(DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    XAutoRepeatOff(display);
    XCloseDisplay(display);
  }

  // The key held down for a tenth of a second of the race's clock.
  void Tap(const std::string& key, Motion* r) {
    const std::string& d = DisplayName();
    Xdo(d, "keydown " + key);
    const unsigned pressed = r->ms;
    outSim_.WaitFor(r, [&](const Motion& now) { return now.ms >= pressed + 100; }, 60);
    Xdo(d, "keyup " + key);
  }

  // From the entry screen to the setup screen with the own driver on the
  // grid ("GO" shows), a typed line given there first when not empty, then
  // "GO" until the race's records come: the car standing.
  ::testing::AssertionResult StartRace(ZvrProcess& zvr, const std::string& typed, Motion* standing,
                                       const std::string& then = "") {
    const std::string& d = DisplayName();
    if (!Started(zvr, 120000) || !PassIntro(zvr, 120000)) return ::testing::AssertionFailure() << zvr.Log();
    ClickAt(d, 0.475f, 0.28f);   // "Single player"
    if (!WaitForPoint(GO_X, GO_Y, ButtonGreen, 180, [&] {
          if (!GoShown()) ClickAt(d, 0.475f, 0.28f);
        }))
      return ::testing::AssertionFailure() << "no setup screen with GO\n" << zvr.Log();
    if (!typed.empty()) {
      // While the track's graphics still load after "Track loaded" the
      // program refuses a course with "Host is loading track": typed again,
      // as a user would, until the course loads.
      bool loaded = false;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
      while (!loaded && std::chrono::steady_clock::now() < until) {
        const size_t before = zvr.Log().size();
        Xdo(d, "key t");
        Xdo(d, "type --delay 60 '" + typed + "'");
        Xdo(d, "key Return");
        bool refused = false;
        WaitUntil([&] {
          const std::string log = zvr.Log();
          const size_t at = log.find(typed + "\r\n", before);
          if (at == std::string::npos) return false;
          refused = log.find("Host is loading track\r\n", at) != std::string::npos;
          loaded = log.find("Track loaded\r\n", at) != std::string::npos;
          return refused || loaded;
        }, 180);
        if (!refused) break;
      }
      if (!loaded) return ::testing::AssertionFailure() << "the typed line loaded nothing\n" << zvr.Log();
      // The course loaded takes the driver off the grid: "join race" (where
      // "add AI driver" stands with a driver on the grid) until "GO" shows.
      if (!WaitForPoint(GO_X, GO_Y, ButtonGreen, 180, [&] {
            if (!GoShown()) ClickAt(d, -0.7f, -0.45f);
          }))
        return ::testing::AssertionFailure() << "the driver did not join the race\n" << zvr.Log();
    }
    if (!then.empty()) {
      Xdo(d, "key t");
      Xdo(d, "type --delay 60 '" + then + "'");
      Xdo(d, "key Return");
      if (!WaitUntil([&] { return zvr.Log().find(then + "\r\n") != std::string::npos; }, 180))
        return ::testing::AssertionFailure() << "the typed line was not taken\n" << zvr.Log();
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    bool racing = false;
    while (!racing && std::chrono::steady_clock::now() < end) {
      ClickAt(d, GO_X, GO_Y);
      Xdo(d, "mousemove 512 300");
      racing = outSim_.WaitFor(standing, [](const Motion& r) { return r.Speed() < 0.05f; }, 20);
    }
    if (!racing) Picture("autogears_x11_norace");
    if (!racing) return ::testing::AssertionFailure() << "no race: no OutSim records of a standing car\n" << zvr.Log();
    return ::testing::AssertionSuccess();
  }

  // With the up arrow held from the record on: the speed the car reaches
  // within the race clock's seconds.
  float PullAway(Motion* r, unsigned seconds) {
    const std::string& d = DisplayName();
    Xdo(d, "keydown Up");
    const unsigned from = r->ms;
    float top = 0.0f;
    outSim_.WaitFor(r, [&](const Motion& now) {
      top = std::max(top, now.Speed());
      return now.ms >= from + seconds * 1000 || top > 8.0f;
    }, 120);
    Xdo(d, "keyup Up");
    return top;
  }

  // Braked with the down arrow until OutSim has the car standing.
  bool BrakeToAStop(Motion* r) {
    const std::string& d = DisplayName();
    Xdo(d, "keydown Down");
    const bool stopped = outSim_.WaitFor(r, [](const Motion& now) { return now.Speed() < 0.05f; }, 120);
    Xdo(d, "keyup Down");
    return stopped;
  }

  // Each key tapped, then let go for a fifth of a second of the race's
  // clock before the next.
  bool TapEach(std::initializer_list<const char*> keys, Motion* r) {
    for (const char* key : keys) {
      Tap(key, r);
      const unsigned released = r->ms;
      if (!outSim_.WaitFor(r, [&](const Motion& now) { return now.ms >= released + 200; }, 60)) return false;
    }
    return true;
  }

  OutSimListener outSim_;
};

// Practice on the airfield's autocross course ("/autox autocross" and "/laps
// 0" typed on the setup screen): no start lights hold the car in gear, it
// stands at the course's start position in neutral.
TEST_F(AutoGearsOnX11, TheHeldThrottlePullsAwayAtAnAutocrossStart) {
  MakeFolder(3);
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  Motion r;
  ASSERT_TRUE(StartRace(zvr, "/autox autocross", &r, "/laps 0"));
  const float top = PullAway(&r, 5);
  EXPECT_GT(top, 5.0f) << "the car did not pull away\n" << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// A race on the course: away from the start lights, braked to a stop with
// the down arrow, put back on the track with Space; the throttle held then
// pulls the car away again.
TEST_F(AutoGearsOnX11, TheHeldThrottlePullsAwayAfterAReset) {
  MakeFolder(3);
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  Motion r;
  ASSERT_TRUE(StartRace(zvr, "/autox autocross", &r));
  // Through the lights (they hold the car in first) and away.
  ASSERT_GT(PullAway(&r, 15), 5.0f) << "no start\n" << zvr.Log();
  ASSERT_TRUE(BrakeToAStop(&r)) << "the car did not stop";
  Tap("space", &r);
  // Half a second of the race's clock after the key, the throttle.
  const unsigned reset = r.ms;
  ASSERT_TRUE(outSim_.WaitFor(&r, [&](const Motion& now) { return now.ms >= reset + 500; }, 60));
  const float top = PullAway(&r, 5);
  Picture("autogears_x11_reset");
  EXPECT_GT(top, 5.0f) << "the car did not pull away after the reset\n" << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// The driver's own neutral ends with a placement: put back on the track
// with Space (in neutral), first taken with S and neutral again by hand with
// X, then Space again: the throttle held pulls the car away in first.
TEST_F(AutoGearsOnX11, AResetEndsTheDriversOwnNeutral) {
  MakeFolder(3);
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  Motion r;
  ASSERT_TRUE(StartRace(zvr, "/autox autocross", &r));
  ASSERT_GT(PullAway(&r, 15), 5.0f) << "no start\n" << zvr.Log();
  ASSERT_TRUE(BrakeToAStop(&r)) << "the car did not stop";
  // Space puts the car back in neutral, S takes first, X neutral again by
  // hand; each key let go for a fifth of a second before the next.
  ASSERT_TRUE(TapEach({"space", "s", "x", "space"}, &r));
  const unsigned reset = r.ms;
  ASSERT_TRUE(outSim_.WaitFor(&r, [&](const Motion& now) { return now.ms >= reset + 500; }, 60));
  const float top = PullAway(&r, 5);
  if (top <= 5.0f) Picture("autogears_x11_hand_neutral_reset");
  EXPECT_GT(top, 5.0f) << "the car stayed in neutral after the reset\n" << zvr.Log();
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// Reverse as a driver reaches it: away from the lights, braked to a stop,
// X tapped four times (first, neutral, reverse, and once more), then the
// throttle held: the car backs away, faster and faster, for as long as the
// throttle is held, and again when it is held a second time.
TEST_F(AutoGearsOnX11, ReverseBacksAwayForAsLongAsTheThrottleIsHeld) {
  MakeFolder(3);
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  Motion r;
  ASSERT_TRUE(StartRace(zvr, "/autox autocross", &r));
  ASSERT_GT(PullAway(&r, 15), 5.0f) << "no start\n" << zvr.Log();
  // The way the car faces: the way it went.
  const float forward[2] = {r.velocity[0] / r.Speed(), r.velocity[1] / r.Speed()};
  auto along = [&](const Motion& m) { return m.velocity[0] * forward[0] + m.velocity[1] * forward[1]; };
  const std::string& d = DisplayName();
  ASSERT_TRUE(BrakeToAStop(&r)) << "the car did not stop";
  ASSERT_TRUE(TapEach({"x", "x", "x", "x"}, &r));
  // Twice the throttle held for four seconds of the race's clock: the car
  // goes backwards all the while, its speed still growing at the end.
  for (int hold = 0; hold < 2; ++hold) {
    SCOPED_TRACE(hold);
    Xdo(d, "keydown Up");
    const unsigned from = r.ms;
    float slowest = -1e9f, atThree = 0.0f, atFour = 0.0f;
    outSim_.WaitFor(&r, [&](const Motion& now) {
      const float v = along(now);
      if (now.ms >= from + 1000) slowest = std::max(slowest, v);
      if (now.ms <= from + 3000) atThree = v;
      atFour = v;
      return now.ms >= from + 4000;
    }, 120);
    Xdo(d, "keyup Up");
    EXPECT_LT(slowest, -0.5f) << "the car did not keep backing away";
    EXPECT_LT(atFour, atThree - 0.3f) << "the car stopped gaining speed backwards";
    // Braked to a stop before the next hold.
    ASSERT_TRUE(BrakeToAStop(&r)) << "the car did not stop";
  }
  if (HasFailure()) Picture("autogears_x11_reverse");
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
