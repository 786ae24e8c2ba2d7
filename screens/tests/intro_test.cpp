// The intro on the fake frame clock: its replay choice, its timings, the
// skips, the built-in replay and what follows it; and the shared logo.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "app/cmdline.h"
#include "core/config.h"
#include "core/datafile.h"
#include "net/insim.h"
#include "state/racesettings.h"
#include "race/raceview.h"
#include "race/spr.h"
#include "race/tests/racetest.h"
#include "screens/entry.h"
#include "screens/firststart.h"
#include "screens/intro.h"
#include "ui/pages.h"
#include "world/world.h"

namespace {

// The fixed part of a replay's header, as far as its header check reads:
// the track, configuration, direction and lighting, no drivers.
std::vector<uint8_t> ReplayHeader(const char* track, int lighting) {
  std::vector<uint8_t> b(SPR_SLOT_RECORDS_AT, 0);
  memcpy(b.data(), SPR_MAGIC, 6);
  b[7] = SPR_VERSION;
  b[8] = SPR_FORMAT;
  snprintf((char*)b.data() + 32, 32, "%s", track);
  b[128] = 1;          // configuration
  b[129] = 0;          // direction
  b[130] = (uint8_t)lighting;
  b[131] = 0;          // drivers
  return b;
}

void WriteReplay(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out("data/spr/" + name + ".spr", std::ios::binary);
  out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

class IntroTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    Config.firstTime = 0;   // the entry screen follows, not the first-start wizard
    std::filesystem::create_directories("data/spr");
    ResetSprState();
    SkipDrawing = 1;
    StartAction = START_NONE;
    InSimPort[0] = 0;
    RaceTrackName[0] = 0;
    snprintf(Config.mapName, sizeof Config.mapName, "Elmsworth");
    Config.defaultLighting = 2;
    Config.background[0] = 10;
    Config.background[1] = 20;
    Config.background[2] = 30;
    savedBuiltIn_ = BuiltInIntroReplay;
    BuiltInIntroReplay = {nullptr, 0};
    FrameStepMs = 100;
  }
  void TearDown() override {
    if (page_) FreeRootPage(page_);
    page_ = nullptr;
    BuiltInIntroReplay = savedBuiltIn_;
    SkipDrawing = 0;
    FrameStepMs = 0;
    InSimPort[0] = 0;
    ResetSprState();
    RaceTest::TearDown();
  }
  // One frame; true while the intro is still the page.
  bool Frame() {
    page_ = page_->Step(page_);
    return page_ && !strcmp(page_->Name, "intro");
  }
  // Frames until the state is reached (at most n); true when reached.
  bool FramesUntil(int state, int n = 100) {
    for (int i = 0; i < n; ++i) {
      if (IntroState(page_) == state) return true;
      if (!Frame()) return false;
    }
    return IntroState(page_) == state;
  }
  Page* page_ = nullptr;
  BuiltInReplayData savedBuiltIn_ = {nullptr, 0};
};

TEST_F(IntroTest, WithoutReplayFadesAndClosesAfterSeventeenSeconds) {
  page_ = OpenIntroScreen(nullptr);
  EXPECT_EQ(page_->Owner, nullptr);
  EXPECT_STREQ(RaceTrackName, "Elmsworth");   // the last track and lighting
  EXPECT_EQ(RaceWeather, 2);
  EXPECT_EQ(Config.background[0] | Config.background[1] | Config.background[2], 0);
  ASSERT_TRUE(FramesUntil(INTRO_FADE_IN));
  EXPECT_STREQ(IntroChosenReplay(page_), "");
  EXPECT_EQ(CurrentWorld, nullptr);   // no such track here
  for (int i = 0; i < 169; ++i) ASSERT_TRUE(Frame()) << i;
  EXPECT_EQ(IntroState(page_), INTRO_FADE_OUT);
  EXPECT_FALSE(Frame());   // 14 s of fade-in and 3 s of fade-out
  ASSERT_NE(page_, nullptr);
  EXPECT_EQ(page_, CurrentEntryScreen);
  EXPECT_EQ(page_->Owner, nullptr);
  EXPECT_EQ(CurrentRaceView, nullptr);
  EXPECT_EQ(Config.background[0], 10);
  EXPECT_EQ(Config.background[1], 20);
  EXPECT_EQ(Config.background[2], 30);
}

TEST_F(IntroTest, ReplayChoiceByHowWellItFits) {
  const std::vector<uint8_t> unreadable = {'n', 'o', 't', ' ', 'a', ' ', 'r', 'e', 'p', 'l', 'a', 'y'};
  struct File {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  struct Case {
    std::vector<File> files;
    const char* chosen;
    int chooseFrames;   // headers read before the choice ends
  } cases[] = {
      {{{"a", ReplayHeader("Oakridge", 2)}}, "", 1},                                       // other track: 0
      {{{"a", ReplayHeader("Elmsworth", 1)}, {"b", ReplayHeader("Elmsworth", 0)}}, "a", 2},  // equal 2s: the first
      {{{"a", ReplayHeader("Elmsworth", 1)}, {"b", ReplayHeader("ELMSWORTH", 2)}, {"c", ReplayHeader("Elmsworth", 2)}},
       "b", 2},                                                                            // a 3 ends the scan
      {{{"a", ReplayHeader("Oakridge", 2)}, {"b", unreadable}, {"c", ReplayHeader("Elmsworth", 2)}}, "", 2},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("data/spr");
    std::filesystem::create_directories("data/spr");
    for (const File& f : c.files) WriteReplay(f.name, f.bytes);
    snprintf(Config.mapName, sizeof Config.mapName, "Elmsworth");   // a chosen replay's track stays
    Config.defaultLighting = 2;
    page_ = OpenIntroScreen(nullptr);
    ASSERT_TRUE(FramesUntil(INTRO_CHOOSE));
    int frames = 0;
    while (IntroState(page_) == INTRO_CHOOSE && frames < 10) {
      ASSERT_TRUE(Frame());
      ++frames;
    }
    EXPECT_STREQ(IntroChosenReplay(page_), c.chosen) << c.files.size();
    EXPECT_EQ(frames, c.chooseFrames) << c.chosen;
    FreeRootPage(page_);
    page_ = nullptr;
  }
}

TEST_F(IntroTest, NothingFitsOnTheDefaultTrackWritesTheBuiltInReplay) {
  snprintf(Config.mapName, sizeof Config.mapName, "Ashgrove");
  WriteReplay("other", ReplayHeader("Oakridge", 2));
  const std::vector<uint8_t> builtIn = ReplayHeader("Ashgrove", 0);
  BuiltInIntroReplay = {builtIn.data(), builtIn.size()};
  page_ = OpenIntroScreen(nullptr);
  ASSERT_TRUE(FramesUntil(INTRO_WAIT_TRACK));
  EXPECT_STREQ(IntroChosenReplay(page_), "temp_spr");
  EXPECT_EQ(std::filesystem::file_size("data/spr/temp_spr.spr"), builtIn.size());
  EXPECT_STREQ(RaceTrackName, "Ashgrove");
  EXPECT_EQ(Config.defaultLighting, 0);   // the replay's lighting is kept
}

TEST_F(IntroTest, FailedBuiltInWriteIsReportedAndTheMenuFollows) {
  snprintf(Config.mapName, sizeof Config.mapName, "Ashgrove");
  std::filesystem::remove_all("data/spr");
  { std::ofstream blocker("data/spr"); }   // a file where the folder should be
  const std::vector<uint8_t> builtIn = ReplayHeader("Ashgrove", 0);
  BuiltInIntroReplay = {builtIn.data(), builtIn.size()};
  page_ = OpenIntroScreen(nullptr);
  int frames = 0;
  while (Frame() && frames < 400) ++frames;
  ASSERT_NE(page_, nullptr);
  EXPECT_EQ(page_, CurrentEntryScreen);
  std::ifstream log("deb.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("File creation problem"), std::string::npos);
}

TEST_F(IntroTest, SpaceDuringTheFadeInClosesWithoutTheReplay) {
  WriteReplay("fits", ReplayHeader("Elmsworth", 2));
  page_ = OpenIntroScreen(nullptr);
  ASSERT_TRUE(FramesUntil(INTRO_FADE_IN));
  EXPECT_STREQ(IntroChosenReplay(page_), "fits");
  ASSERT_TRUE(Frame());
  int space = 32;
  page_->OnInput(page_, 1, &space);
  EXPECT_TRUE(IntroSkipped(page_));
  EXPECT_TRUE(Frame());   // the fade-in ends
  EXPECT_FALSE(Frame());  // the fade-out at once, no replay
  EXPECT_EQ(page_, CurrentEntryScreen);
  EXPECT_EQ(CurrentRaceView, nullptr);
}

// On the first run the wizard follows the intro; a host without a menu never
// gets it.
TEST_F(IntroTest, AFirstRunGoesOnToTheWizard) {
  struct Case {
    int runMode;
    bool wizard;
  } cases[] = {{RUN_NORMAL, true}, {RUN_HOST_WINDOW, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runMode);
    Config.firstTime = 1;
    RunMode = c.runMode;
    page_ = OpenIntroScreen(nullptr);
    ASSERT_TRUE(FramesUntil(INTRO_FADE_IN));
    int space = 32;
    page_->OnInput(page_, 1, &space);
    for (int i = 0; i < 5; ++i) {
      page_ = page_->Step(page_);
      if (!page_ || !page_->Name || strcmp(page_->Name, "intro")) break;
    }
    ASSERT_NE(page_, nullptr);
    EXPECT_EQ(page_->Step == FirstStartWizardStep, c.wizard);
    EXPECT_EQ(page_ == CurrentEntryScreen, !c.wizard);
    FreeRootPage(page_);
    page_ = nullptr;
  }
  RunMode = RUN_NORMAL;
}

TEST_F(IntroTest, SkipRulesGoStraightToTheTrack) {
  struct Case {
    int startAction, editorOptions;
    const char* insimPort;
    bool skips;
  } cases[] = {
      {START_NONE, 0, "", false},  {START_HOST, 0, "", true}, {START_JOIN, 0, "", true},
      {START_NONE, 0x4, "", true}, {START_NONE, 0x2, "", false}, {START_NONE, 0, "29999", true},
  };
  for (const Case& c : cases) {
    StartAction = c.startAction;
    Config.editorOptions = c.editorOptions;
    snprintf(InSimPort, sizeof InSimPort, "%s", c.insimPort);
    page_ = OpenIntroScreen(nullptr);
    EXPECT_EQ(IntroSkipped(page_) != 0, c.skips) << c.startAction << " " << c.editorOptions;
    EXPECT_EQ(IntroState(page_), c.skips ? INTRO_WAIT_TRACK : INTRO_SCAN);
    if (c.skips) {
      // The track settles, the fades pass at once.
      int frames = 0;
      while (Frame() && frames < 10) ++frames;
      EXPECT_LE(frames, 3);
    }
    FreeRootPage(page_);
    page_ = nullptr;
  }
}

TEST(IntroFade, BrightnessOverTheFades) {
  struct Case {
    int state, timer, skipped, level;
  } cases[] = {
      {INTRO_FADE_IN, 0, 0, 0},      {INTRO_FADE_IN, 4500, 0, 127}, {INTRO_FADE_IN, 9000, 0, 255},
      {INTRO_FADE_IN, 12000, 0, 255}, {INTRO_FADE_IN, 100, 1, 255},  {INTRO_FADE_OUT, 0, 0, 255},
      {INTRO_FADE_OUT, 1500, 0, 127}, {INTRO_FADE_OUT, 3000, 0, 0},  {INTRO_WAIT_TRACK, 0, 1, 255},
      {INTRO_WAIT_TRACK, 0, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(IntroFadeLevel(c.state, c.timer, c.skipped), c.level) << c.state << " " << c.timer;
  // Eased: slow at both ends.
  EXPECT_LT(IntroFadeLevel(INTRO_FADE_IN, 900, 0), 255 / 10);
  EXPECT_GT(IntroFadeLevel(INTRO_FADE_IN, 8100, 0), 255 * 9 / 10);
}

TEST(LogoScreen, QuadByTypeAndScreenShape) {
  struct Case {
    int type, width, height, wide;
    float y, w, h;
  } cases[] = {
      {0, 1024, 768, 0, 0.0f, 0.88f, 0.3755f},   // the middle, unscaled
      {4, 1024, 768, 0, -0.54f, 0.75f, 0.32f},    // the top, scaled to 0.32 high
      {3, 1024, 1024, 0, -0.54f, 0.88f, 0.2816f}, // short enough already
      {2, 3840, 1024, 1, -0.54f, 0.80f, 0.32f},   // three screens: a third of the width
  };
  for (const Case& c : cases) {
    float y, w, h;
    LogoQuad(c.type, c.width, c.height, c.wide, &y, &w, &h);
    EXPECT_NEAR(y, c.y, 1e-4) << c.type;
    EXPECT_NEAR(w, c.w, 2e-3) << c.type;
    EXPECT_NEAR(h, c.h, 2e-3) << c.type;
  }
}

}  // namespace
