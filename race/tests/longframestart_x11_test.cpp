// A race start on a slow machine, on the real zvr and an X server of the
// test's own: the first frame after the cars loaded runs seconds long, past
// the start hold and past the green light. The test holds the game clock
// through InSim (TMS) from the setup screen on and moves it on itself (STP),
// which gives the race the frames a machine of that speed gives it: the
// frame's game time is the step, and the race catches up on it in one
// frame. The driver holds the throttle on the up arrow from before the
// lights (automatic gears and clutch, as a new player); the car's place
// comes from its OutSim records. The same race in 10 ms frames is the
// measure: the car that had one long frame must leave the line when that
// one leaves it, not at the first frame after the long one.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cartables.h"
#include "net/tests/insimclient.h"
#include "tools/testing/freeport.h"
#include "tools/testing/userflowsrig.h"
#include "world/tracklist.h"

namespace {

// The car's place at a frame's end: the race clock (ms) of its record and
// the metres from its grid place.
struct Sample {
  unsigned ms = 0;
  float travelled = 0.0f;
};

class LongFrameStartOnX11 : public UserFlowsOnX11 {
 protected:
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    XdoPauseMs = 0;   // each step waits for what it leads to
    ASSERT_EQ(SysSocketStartup(), 0);
    socketsStarted_ = true;
    // The held key is held: the server's own repeat would lift it between
    // frames.
    ::Display* display = XOpenDisplay(DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    XAutoRepeatOff(display);
    XCloseDisplay(display);
  }
  void TearDown() override {
    if (socketsStarted_) SysSocketCleanup();
  }

  // The next datagram of the tag from the program, others skipped (the
  // bound only stops a program that hangs).
  static Bytes Next(InSimTestClient& c, const char* tag, int timeoutMs = 180000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      Bytes b = c.Receive(100);
      if (TagOf(b) == tag) return b;
    }
    return {};
  }

  // One race in a program of its own, from its start: past the intro,
  // "Single player", the clock stopped, "GO"; once the race has started,
  // the up arrow held and the clock stepped 10 ms a frame, but the first
  // frame of the race's clock runs firstMs. The car's place at the end of
  // every frame, up to endMs.
  std::vector<Sample> Race(unsigned firstMs, unsigned endMs) {
    std::vector<Sample> samples;
    OutSimListener outSim;
    InSimTestClient client;
    const int port = FreePort(true);
    EXPECT_TRUE(outSim.Ok());
    EXPECT_NE(port, 0);
    if (!outSim.Ok() || port == 0) return samples;
    const std::string cfg = std::string("First Time 0\r\nLog Messages 1\r\nPly Name Tester\r\n") +
                            "Control Type 0\r\nSteer KB 1\r\nKAC_ACCEL 0 256\r\nKAC_BRAKE 1 257\r\n" +
                            "Selected Car " + CarNames[1] + "\r\nMap Name " + TrackNames[0] + "\r\n" +
                            outSim.Settings(1);
    EXPECT_TRUE(MakeProgramFolder(folder_.path(), cfg.c_str()));
    ZvrProcess zvr(folder_.path(), {"/insim=" + std::to_string(port)}, OnScreen());
    const std::string& d = DisplayName();
    EXPECT_TRUE(Started(zvr));
    EXPECT_TRUE(PassIntro(zvr));
    if (HasFailure()) return samples;

    // "Single player": the setup screen with "GO".
    ClickAt(d, 0.475f, 0.28f);
    if (!WaitForPoint(GO_X, GO_Y, ButtonGreen, 180, [&] {
          if (!GoShown()) ClickAt(d, 0.475f, 0.28f);
        })) {
      ADD_FAILURE() << "no setup screen with GO\n" << zvr.Log();
      return samples;
    }
    // The client (race events on), and the clock stopped: the program
    // answers the time request after it took the stop.
    bool connected = false;
    for (int i = 0; i < 360 && !connected; ++i) {
      client.Send(port, Isi(0, 0x1, 0));
      client.Send(port, Tiny("VER"));
      connected = !Next(client, "VER", 500).empty();
    }
    if (!connected) {
      ADD_FAILURE() << "no InSim answer\n" << zvr.Log();
      return samples;
    }
    client.Send(port, Tiny("TMS", 1));
    client.Send(port, Tiny("GTH"));
    EXPECT_FALSE(Next(client, "RTP").empty()) << zvr.Log();
    // "GO" (again while it shows: a click the busy program missed), and the
    // clock moved on 10 ms at a time until the race starts (its start
    // packet comes): the press reaches the race through the game's own
    // packets, which move with the clock.
    Xdo(d, "mousemove 512 300");
    bool racing = false;
    for (int tries = 0; !racing && tries < 3000; ++tries) {
      if (tries % 100 == 0 && ButtonGreen(PixelAt(Screenshot(d), GO_X, GO_Y))) {
        ClickAt(d, GO_X, GO_Y);
        Xdo(d, "mousemove 512 300");
      }
      client.Send(port, Tiny("STP", 1));
      client.Send(port, Tiny("GTH"));
      for (Bytes b = client.Receive(5000); !b.empty() && !racing; b = client.Receive(5000)) {
        racing = TagOf(b) == "RST";
        if (TagOf(b) == "RTP") break;
      }
    }
    if (!racing) {
      Picture("longframestart_no_race");
      ADD_FAILURE() << "no race start\n" << zvr.Log();
      return samples;
    }

    // The throttle from before the lights; then the clock moved on a frame
    // at a time until the race's clock runs (the cars' loading is not race
    // time): the first record is the car on its grid place. Each step after
    // it waits for the record of the frame that took it, so the next comes
    // in a later frame, and the key, pressed before the first, is down in
    // every frame that runs the race.
    Xdo(d, "keydown Up");
    // A frame's record is sent before a later frame answers the time
    // request, so the first record shows once the race's clock runs.
    OutSimRecord r;
    bool running = false;
    for (int tries = 0; tries < 3000 && !running; ++tries) {
      client.Send(port, Tiny("STP", 1));
      client.Send(port, Tiny("GTH"));
      if (Next(client, "RTP").empty()) break;
      running = outSim.Next(&r, 0);
    }
    if (!running) {
      ADD_FAILURE() << "the race's clock never ran\n" << zvr.Log();
      return samples;
    }
    int32_t grid[3];
    memcpy(grid, r.position, sizeof grid);
    unsigned clock = r.ms;
    while (outSim.Next(&r, 0)) clock = r.ms;
    if (firstMs > 10) {
      EXPECT_LT(clock, 400u) << "the race ran out of the start hold before its long frame";
    }
    // The start's last step may still come, in a frame of its own or with
    // the next step: a step waits for the first record at least its length
    // past the last one seen.
    auto step = [&](unsigned ms) {
      client.Send(port, Tiny("STP", ms / 10));
      const unsigned wanted = clock + ms;
      while (outSim.Next(&r, 180000)) {
        if (r.ms < wanted) continue;
        double squared = 0.0;
        for (int i = 0; i < 2; ++i) {
          const double metres = (double)(r.position[i] - grid[i]) / 65536.0;
          squared += metres * metres;
        }
        samples.push_back({r.ms, (float)std::sqrt(squared)});
        clock = r.ms;
        return true;
      }
      return false;
    };
    for (unsigned ms = firstMs; clock < endMs; ms = 10) {
      if (!step(ms)) {
        ADD_FAILURE() << "no record of the race at " << clock << " ms\n" << zvr.Log();
        break;
      }
    }
    Xdo(d, "keyup Up");
    zvr.Signal(SIGTERM);
    EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
    return samples;
  }

  bool socketsStarted_ = false;
};

// The race time at which the 10 ms frames' car had first come `metres`
// from its grid place; 0 when it never did.
unsigned ReachedAt(const std::vector<Sample>& steady, float metres) {
  for (const Sample& s : steady)
    if (s.travelled >= metres) return s.ms;
  return 0;
}

TEST_F(LongFrameStartOnX11, AfterALongFirstFrameTheCarLeavesWhenItDoesInShortFrames) {
  constexpr unsigned END_MS = 9000;
  // (A second longer: the measure of a car a little ahead.)
  const std::vector<Sample> steady = Race(10, END_MS + 1000);
  ASSERT_FALSE(HasFailure());
  const unsigned left = ReachedAt(steady, 0.01f);
  printf("10 ms frames: the car left at %u ms\n", left);
  ASSERT_GT(left, 5000u) << "the car left before the lights went green";
  ASSERT_LT(left, 7000u) << "the car never left near the green light";

  // The first frame after the cars loaded runs past the hold's end (half a
  // second) and the green light, to 1.5 s after the 10 ms frames' car left.
  const std::vector<Sample> slow = Race(left + 1500, END_MS);
  ASSERT_FALSE(HasFailure());
  ASSERT_GE(slow.size(), 2u);
  ASSERT_GT(slow[0].ms, left + 1000) << "no long first frame";
  // At the long frame's end and at the last frame's: how much later than
  // the 10 ms frames' car this one came as far.
  for (const Sample& s : {slow.front(), slow.back()}) {
    if (s.travelled < 0.5f) {
      ADD_FAILURE() << "the car still stands at " << s.ms << " ms";
      continue;
    }
    const unsigned same = ReachedAt(steady, s.travelled);
    ASSERT_NE(same, 0u) << s.travelled << " m at " << s.ms << " ms: further than ever in 10 ms frames";
    const int late = (int)s.ms - (int)same;
    printf("a first frame to %u ms: %.2f m at %u ms, %d ms behind\n", slow[0].ms, s.travelled, s.ms, late);
    EXPECT_LE(std::abs(late), 300) << "at " << s.ms << " ms";
  }
}

}  // namespace
