// Clicks of no length at all (the press and the release sent together)
// while the real zvr draws few frames a second, on an X server of the
// test's own: from the entry screen "Replays", the switch to the
// multiplayer replays, and the kit's multiplayer replay in the list's first
// row, which then plays. Also several clicks that come in one frame (the
// program stopped while they are made): each acts.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tools/datakit/datakit.h"
#include "tools/testing/userflowsrig.h"

namespace {

class ShortClickOnX11 : public UserFlowsOnX11 {
 protected:
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The frame rate held at ten frames a second at most.
    ASSERT_TRUE(MakeProgramFolder(folder_.path(),
                                  "First Time 0\r\nLog Messages 1\r\nGame Limit FPS 1\r\nMin Frame Time 100\r\n"));
    std::string error;
    ASSERT_EQ(WriteKitMpReplay(folder_.path(), &error), 1) << error;
  }

  static std::string At(float x, float y) { return std::to_string(PixelX(x)) + " " + std::to_string(PixelY(y)); }

  // The press and release in one xdotool call: nothing between them.
  void Tap(float x, float y) {
    Xdo(DisplayName(), "mousemove " + At(x, y));
    Xdo(DisplayName(), "mousedown 1 mouseup 1");
  }

  // The xdotool commands made while the program is stopped: they all come
  // in the drain after the frame it was in.
  void InOneFrame(ZvrProcess& zvr, const std::string& commands) {
    struct Resume {
      ZvrProcess& zvr;
      ~Resume() { zvr.Signal(SIGCONT); }
    } resume{zvr};
    zvr.Signal(SIGSTOP);
    Xdo(DisplayName(), commands);
  }

  // Past the intro, "Replays" and the switch to the multiplayer replays: the
  // kit's multiplayer replay stands in the list's first row.
  void OpenMultiplayerReplays(ZvrProcess& zvr) {
    const std::string& d = DisplayName();
    ASSERT_TRUE(Started(zvr));
    ASSERT_TRUE(PassIntro(zvr));
    ASSERT_TRUE(WaitForSteadyScreen(d));
    Tap(0.475f, 0.56f);   // "Replays"
    ASSERT_TRUE(WaitForPoint(0.25f, -0.818f, ListRow, 120)) << "no replay list\n" << zvr.Log();
    ASSERT_TRUE(WaitForSteadyScreen(d));
    std::vector<unsigned char> before = Screenshot(d);
    Tap(-0.5f, -0.67f);   // the switch to the multiplayer replays
    ASSERT_TRUE(WaitForScreenChange(d, before)) << "the list did not switch\n" << zvr.Log();
    if (!WaitForPoint(0.25f, -0.818f, ListRow, 120)) {
      Picture("shortclick_x11_no_list");
      FAIL() << "no multiplayer replay listed (the screen is in shortclick_x11_no_list.ppm)\n" << zvr.Log();
    }
    ASSERT_TRUE(WaitForSteadyScreen(d));
  }

  // The first row's replay chosen (the row leaves the list) and playing;
  // then the program ends cleanly.
  void ExpectTheReplayPlays(ZvrProcess& zvr) {
    EXPECT_TRUE(WaitForScreen([](const std::vector<unsigned char>& s) { return !ListRow(PixelAt(s, 0.25f, -0.818f)); },
                              120))
        << "the replay was not chosen\n" << zvr.Log();
    EXPECT_TRUE(WaitForTrack(180)) << "the replay does not play\n" << zvr.Log();
    zvr.Signal(SIGTERM);
    EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
  }
};

TEST_F(ShortClickOnX11, TheMultiplayerReplaysListTakesAClickOfNoLength) {
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  OpenMultiplayerReplays(zvr);
  if (HasFatalFailure()) return;
  Tap(0.475f, -0.818f);   // the first row
  ExpectTheReplayPlays(zvr);
}

// A click on the list's empty part below its one row and a click on the row,
// in one frame: the row's click still chooses the replay.
TEST_F(ShortClickOnX11, AClickOnTheListAfterAClickOnNothingInTheSameFrameIsTaken) {
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  OpenMultiplayerReplays(zvr);
  if (HasFatalFailure()) return;
  InOneFrame(zvr, "mousemove " + At(0.475f, 0.5f) + " click 1 mousemove " + At(0.475f, -0.818f) + " click 1");
  ExpectTheReplayPlays(zvr);
}

}  // namespace
