#include <gtest/gtest.h>

#include "core/app.h"
#include "core/clockstep.h"
#include "core/config.h"
#include "net/insim.h"
#include "net/session.h"
#include "state/gamestate.h"
#include "tools/testing/testutil.h"

namespace {

class FrameClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppGlobals();
    InitNamedColours();
    SetConfigDefaults();
  }
  // Runs one frame whose real time is realMs, ending at timer time nowMs.
  void Frame(int realMs, uint32_t nowMs) {
    NowMs = nowMs;
    FrameRealMs = realMs;
    AdvanceFrameClock();
  }
  TempFolder folder;  // the message line of a reset goes to deb.log
};

TEST_F(FrameClockTest, LongFrameResetsAHighTimeFactor) {
  Config.logMessages = 1;  // its message lines reach deb.log
  TimeFactor = 4.0f;
  Frame(2500, 10000);
  EXPECT_EQ(TimeFactor, 1.0f);
  EXPECT_EQ(FrameStepMs, 2500);
  EXPECT_NE(ReadTextFile("deb.log").find("Time x 1.000"), std::string::npos);

  TimeFactor = 1.5f;
  Frame(2500, 20000);
  EXPECT_EQ(TimeFactor, 1.5f);
  EXPECT_EQ(FrameStepMs, 3750);

  TimeFactor = 4.0f;
  Frame(2000, 30000);  // not above 2000
  EXPECT_EQ(TimeFactor, 4.0f);
}

TEST_F(FrameClockTest, StepRoundsHalvesToEven) {
  TimeFactor = 0.5f;
  Frame(5, 100);   // 2.5 -> 2
  EXPECT_EQ(FrameStepMs, 2);
  Frame(7, 200);   // 3.5 -> 4
  EXPECT_EQ(FrameStepMs, 4);
}

TEST_F(FrameClockTest, StoppedTimeStepsZeroAndKeepsBlinkPhase) {
  Frame(700, 700);
  EXPECT_EQ(TotalTimeMs, 700u);
  EXPECT_EQ(BlinkColourRed.r, ColourPaleRed.r);
  InSimTimeStop = 1;
  Frame(400, 1100);
  EXPECT_EQ(FrameStepMs, 0);
  EXPECT_EQ(TotalTimeMs, 700u);
  EXPECT_EQ(BlinkColourRed.g, ColourPaleRed.g);
  InSimTimeStop = 0;
  Frame(400, 1500);
  EXPECT_EQ(TotalTimeMs, 1100u);
  EXPECT_EQ(BlinkColourRed.g, ColourRed.g);
}

TEST_F(FrameClockTest, ClockAdjustGainsOrLosesOneMsPerPeriod) {
  EXPECT_EQ(ClockAdjustPeriods[1], 5000);
  EXPECT_EQ(ClockAdjustPeriods[3], 1667);
  EXPECT_EQ(ClockAdjustPeriods[50], 100);
  ClockAdjust = -50;
  Frame(0, 150);  // the quotient changes from 0 to 1
  EXPECT_EQ(FrameStepMs, -1);
  Frame(0, 160);  // same quotient: no correction
  EXPECT_EQ(FrameStepMs, 0);
  ClockAdjust = 50;
  Frame(10, 210);
  EXPECT_EQ(FrameStepMs, 11);
}

// A frame longer than one frame may advance (the machine held up for
// minutes) advances the game by the most a frame takes; the next frames pay
// the rest, so no time is lost, whether the clock is stopped meanwhile or not.
TEST_F(FrameClockTest, ALongFrameIsPaidOverTheNextFrames) {
  Frame(100000, 200000);
  EXPECT_EQ(FrameStepMs, MAX_FRAME_STEP_MS);
  EXPECT_EQ(TotalTimeMs, 40000u);
  EXPECT_EQ(ClockStepOwedMs, 60000);
  Frame(10, 200010);
  EXPECT_EQ(FrameStepMs, MAX_FRAME_STEP_MS);
  EXPECT_EQ(ClockStepOwedMs, 20010);
  InSimTimeStop = 1;
  Frame(10, 200020);   // stopped: only what is owed
  EXPECT_EQ(FrameStepMs, 20010);
  EXPECT_EQ(ClockStepOwedMs, 0);
  EXPECT_EQ(TotalTimeMs, 100010u);
  Frame(10, 200030);
  EXPECT_EQ(FrameStepMs, 0);
  InSimTimeStop = 0;
  Frame(MAX_FRAME_STEP_MS, 240030);   // exactly a frame's most: nothing owed
  EXPECT_EQ(FrameStepMs, MAX_FRAME_STEP_MS);
  EXPECT_EQ(ClockStepOwedMs, 0);
  EXPECT_EQ(TotalTimeMs, 140010u);
}

TEST_F(FrameClockTest, MinimumFrameTime) {
  Config.minFrameTime = 20;
  GameState = GAME_RACING;
  Config.gameLimitFps = 0;
  EXPECT_EQ(MinimumFrameTime(), 0);
  Config.gameLimitFps = 1;
  EXPECT_EQ(MinimumFrameTime(), 20);
  GameState = GAME_MENUS;
  EXPECT_EQ(MinimumFrameTime(), MenuFrameTime);
  RunMode = RUN_HOST_INVISIBLE;
  Config.gameLimitFps = 0;
  GameState = GAME_RACING;
  EXPECT_EQ(MinimumFrameTime(), 20);
}

}  // namespace
