// A hot lap's timing panel as the driver sees it, on the real zvr and an X
// server of the test's own.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tools/testing/outsimlistener.h"
#include "tools/testing/userflowsrig.h"

namespace {

// The panel's lines stand 0.05 apart from the screen's top (y -0.98), each
// 0.04 high, their times right of x 0.82 in white on a dark band; line k
// (from 0) shows where its times' area has white ink.
bool PanelLine(const std::vector<unsigned char>& s, int k) {
  const float top = -0.98f + 0.05f * (float)k;
  int ink = 0;
  for (int y = PixelY(top); y < PixelY(top + 0.04f); ++y)
    for (int x = PixelX(0.82f); x < PixelX(0.98f); ++x) {
      const unsigned char* p = &s[((size_t)y * SCREEN_WIDTH + x) * 3];
      ink += p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
  return ink >= 20;
}

class HotLapSplitsOnX11 : public UserFlowsOnX11 {
 protected:
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(outSim_.Ok());
    // The keyboard drives: the up arrow the throttle, the down arrow the
    // brake (key codes 256 and 257).
    const std::string cfg = std::string("First Time 0\r\nLog Messages 1\r\nPly Name Tester\r\n") +
                            "Control Type 0\r\nSteer KB 1\r\nKAC_ACCEL 0 256\r\nKAC_BRAKE 1 257\r\n" +
                            outSim_.Settings(1);
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), cfg.c_str()));
    // A held key stays held: the server's repeat would lift the throttle
    // off and on.
    ::Display* display = XOpenDisplay(DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    XAutoRepeatOff(display);
    XCloseDisplay(display);
  }

  OutSimListener outSim_;
};

// A hot lap on Ashgrove from the entry screen: "Hot lapping", then "ready";
// first gear in and the throttle held down the start straight. Once the
// lap's time runs under "lap" (third of the panel's lines at the top
// right, under the hot-lap line and the total), nothing stands under it:
// the lap has no split yet, so it lists none (no "0:00.00", "+ 0:00.00",
// "split 0:00.00" of splits not yet timed), frame after frame as the car
// stops on the straight, short of the first split.
TEST_F(HotLapSplitsOnX11, AFirstLapListsNoSplitsBeforeItsFirst) {
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  const std::string& d = DisplayName();
  ASSERT_TRUE(Started(zvr) && PassIntro(zvr)) << zvr.Log();
  ClickAt(d, 0.475f, 0.42f);   // "Hot lapping"
  ASSERT_TRUE(WaitForPoint(GO_X, GO_Y, ButtonGreen, 180, [&] { ClickAt(d, 0.475f, 0.42f); })) << zvr.Log();
  // "ready" again while it still shows: a click the busy program missed.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  bool racing = false;
  while (!racing && std::chrono::steady_clock::now() < end) {
    ClickAt(d, GO_X, GO_Y);
    Xdo(d, "mousemove 512 300");
    do racing = outSim_.WaitForRecord([](unsigned, float) { return true; }, 5);
    while (!racing && std::chrono::steady_clock::now() < end && !ButtonGreen(PixelAt(Screenshot(d), GO_X, GO_Y)));
  }
  ASSERT_TRUE(racing) << "no hot lap: no OutSim records\n" << zvr.Log();

  // Out of neutral into first (held a tenth of a second of the race's
  // clock), then the throttle.
  OutSimRecord r;
  ASSERT_TRUE(outSim_.WaitFor(&r, [](const OutSimRecord&) { return true; }, 60));
  const unsigned pressed = r.ms;
  Xdo(d, "keydown s");
  ASSERT_TRUE(outSim_.WaitFor(&r, [&](const OutSimRecord& now) { return now.ms >= pressed + 100; }, 60));
  Xdo(d, "keyup s");
  ASSERT_TRUE(outSim_.WaitFor(&r, [&](const OutSimRecord& now) { return now.ms >= pressed + 600; }, 60));
  Xdo(d, "keydown Up");
  // The lap's time shows: the throttle off, the brake on, well short of
  // the first bend.
  ASSERT_TRUE(WaitForScreen([](const std::vector<unsigned char>& s) { return PanelLine(s, 2); }, 180))
      << "no lap time\n" << zvr.Log();
  Xdo(d, "keyup Up");
  Xdo(d, "keydown Down");
  // Frames over three seconds of the race's clock, the lap's time on.
  ASSERT_TRUE(outSim_.WaitFor(&r, [](const OutSimRecord&) { return true; }, 60));
  const unsigned from = r.ms;
  int frames = 0, listed = 0;
  std::vector<unsigned char> shown;
  ASSERT_TRUE(WaitForScreen(
      [&](const std::vector<unsigned char>& s) {
        if (!PanelLine(s, 2)) return false;
        ++frames;
        if (PanelLine(s, 3)) ++listed, shown = s;
        OutSimRecord now;
        return outSim_.Latest(&now) && now.ms >= from + 3000 && frames >= 4;
      },
      180))
      << zvr.Log();
  Xdo(d, "keyup Down");
  if (listed) WritePpm((ownFolder_ / "hotlapsplits_x11_first.ppm").string(), shown);
  EXPECT_EQ(listed, 0) << "a line under the lap's time in " << listed << " of " << frames
                       << " frames before any split (the screen is in hotlapsplits_x11_first.ppm)";

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
