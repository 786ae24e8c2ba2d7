// The attract replay built into the program: recorded by the data kit at
// build time, written out by the intro on the default track when no replay
// of the data folder fits, and played by the intro to its end record in
// step with the recording; its end leaves the menus with no race running.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/cartables.h"
#include "app/cmdline.h"
#include "core/config.h"
#include "core/crc.h"
#include "net/mpframe.h"
#include "net/sessionhelpers.h"
#include "state/gamestate.h"
#include "race/raceservices.h"
#include "state/racesettings.h"
#include "race/raceview.h"
#include "race/spr.h"
#include "race/tests/racetest.h"
#include "screens/entry.h"
#include "screens/intro.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/drivingrig.h"
#include "tools/testing/racerig.h"
#include "tools/testing/testutil.h"
#include "ui/pages.h"
#include "world/world.h"

// The source the build generates from the kit's replay.
extern const uint8_t IntroReplayBytes[];
extern const unsigned long IntroReplaySize;

namespace {

TEST(IntroReplay, TheProgramHoldsTheKitsRecordedReplay) {
  ASSERT_EQ(BuiltInIntroReplay.data, IntroReplayBytes);
  ASSERT_EQ(BuiltInIntroReplay.size, IntroReplaySize);
  ASSERT_GT(IntroReplaySize, 1168u);
  const std::vector<uint8_t> magic = {'Z', 'V', 'R', 'S', 'P', 'R', 0, 250, 6};
  EXPECT_EQ(std::vector<uint8_t>(IntroReplayBytes, IntroReplayBytes + 9), magic);
  EXPECT_STREQ((const char*)IntroReplayBytes + 32, "Ashgrove");
  EXPECT_EQ(IntroReplayBytes[130], 0);   // lighting
  EXPECT_EQ(IntroReplayBytes[131], 3);   // drivers
  // A changed recording (the cars, the physics, the AI or the recorder)
  // changes this: the new replay must still play, then its check is taken.
  // (Taken again when the kit cars were balanced with their drivers aboard,
  // the aids changed and the layout objects kept their records; again when
  // the colour schemes took each skin's paint and the cars' colour
  // materials and traction aid changed.)
  BuildCrcTable();
  EXPECT_EQ(Crc32(IntroReplayBytes, (int)IntroReplaySize), 0x44536db4u)
      << std::hex << Crc32(IntroReplayBytes, (int)IntroReplaySize) << std::dec << " size " << IntroReplaySize;
}

class IntroReplayTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    ResetSprState();
    ReplayOutOfSync = 0;
    ClearMissingSkins();
    SkipDrawing = 1;
    StartAction = START_NONE;
    SessionEndCode = 0;
    Config.firstTime = 0;   // the entry screen follows, not the first-start wizard
  }
  void TearDown() override {
    ResetSprState();
    SkipDrawing = 0;
    RaceTest::TearDown();
  }
  // The kit's tracks in the data folder (none loaded) and an empty
  // data\spr.
  static bool WriteKitTracks() {
    World* written = LoadKitTrack(0, "data");
    delete written;
    CurrentWorld = nullptr;
    std::filesystem::create_directories("data/spr");
    return written != nullptr;
  }
};

TEST_F(IntroReplayTest, OnTheDefaultTrackTheBuiltInReplayPlaysToItsEndInStep) {
  DrivingRig rig(false);
  // The kit's tracks in the data folder, and no replay there.
  ASSERT_TRUE(WriteKitTracks());
  snprintf(Config.mapName, sizeof Config.mapName, "%s", TrackNames[0]);
  Config.defaultLighting = 0;
  RaceTrackName[0] = 0;

  Page* page = OpenIntroScreen(nullptr);
  Page* const intro = page;
  auto frame = [&] {
    FrameStepMs = FrameRealMs = 100;
    TotalTimeMs += 100;
    page = page->Step(page);
  };
  for (int frames = 0; IntroState(page) != INTRO_REPLAY && frames < 100000; ++frames) {
    frame();
    ASSERT_EQ(page, intro);
  }
  ASSERT_EQ(IntroState(page), INTRO_REPLAY);
  EXPECT_STREQ(IntroChosenReplay(page), "temp_spr");
  std::ifstream file("data/spr/temp_spr.spr", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::vector<uint8_t>(IntroReplayBytes, IntroReplayBytes + IntroReplaySize));
  ASSERT_NE(CurrentRaceView, nullptr);
  EXPECT_EQ(CurrentRaceView->IntroMode, 1);
  ASSERT_NE(CurrentRaceSession, nullptr);
  EXPECT_EQ(CurrentRaceSession->slotCount, 3);

  // Frame by frame to the end record, every check record matched on the way.
  uint32_t endClock = 0;
  int frames = 0;
  while (CurrentRaceView && page == intro && frames < 1000) {
    frame();
    ++frames;
    ASSERT_EQ(ReplayOutOfSync, 0) << frames;
    if (CurrentRaceView && CurrentRaceView->RestartReplayRequest && !endClock)
      endClock = CurrentRaceSession->stepClock;
  }
  // Reached in the frame whose steps pass the recording's last tick.
  EXPECT_GE(endClock, (uint32_t)KIT_REPLAY_TICKS);
  EXPECT_LT(endClock, (uint32_t)KIT_REPLAY_TICKS + 10);
  // Then the intro's time is up and the menu follows.
  EXPECT_LE(frames, INTRO_REPLAY_MS / 100 + 1);
  for (int i = 0; i < 5 && page == intro; ++i) frame();
  EXPECT_EQ(page, CurrentEntryScreen);
  EXPECT_EQ(CurrentRaceView, nullptr);
  // The replay ended by itself leaves no race in progress: the setup screen
  // lets the user join and add drivers.
  EXPECT_EQ(SessionType, 0);
  EXPECT_EQ(GameState, GAME_MENUS);
  FreeRootPage(page);
  delete CurrentWorld;
  CurrentWorld = rig.world();
  ResetSprState();
}

// The kit's replay in data\spr is what the intro plays on the default
// track; playing it records nothing and saves nothing, so the next intro
// plays the same replay to its end again.
TEST_F(IntroReplayTest, TheKitsReplayIsLeftWholeForTheNextIntro) {
  DrivingRig rig(false);
  ASSERT_TRUE(WriteKitTracks());
  const std::vector<uint8_t> kit(IntroReplayBytes, IntroReplayBytes + IntroReplaySize);
  WriteWholeFile("data/spr/AS1.spr", kit);
  snprintf(Config.mapName, sizeof Config.mapName, "%s", TrackNames[0]);
  Config.defaultLighting = 0;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    RaceTrackName[0] = 0;
    Page* page = OpenIntroScreen(nullptr);
    Page* const intro = page;
    uint32_t furthest = 0;
    int recorded = 0;
    for (int frames = 0; page == intro && frames < 20000; ++frames) {
      FrameStepMs = FrameRealMs = 16;
      TotalTimeMs += 16;
      page = page->Step(page);
      if (page == intro && IntroState(page) == INTRO_REPLAY) {
        EXPECT_STREQ(IntroChosenReplay(page), "AS1");
      }
      if (CurrentRaceView && CurrentRaceSession) furthest = std::max(furthest, CurrentRaceSession->stepClock);
      recorded |= SpReplayRecording;
    }
    EXPECT_EQ(page, CurrentEntryScreen);
    EXPECT_GE(furthest, (uint32_t)KIT_REPLAY_TICKS - 10);
    EXPECT_EQ(recorded, 0);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator("data/spr")) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"AS1.spr"});
    EXPECT_EQ(ReadWholeFile("data/spr/AS1.spr"), kit);
    FreeRootPage(page);
  }
  delete CurrentWorld;
  CurrentWorld = rig.world();
  ResetSprState();
}

}  // namespace
