/*
 * Checks the log file and the card settings file by producing them through the real functions and
 * comparing the text on disk. Each test holds a TempFolder and uses plain relative names, deb.log
 * and card_cfg.txt. The settings tests move values between the global CardConfig and the file with
 * LoadCardConfig and SaveCardConfig, and the last one also lets a recording graphics device settle
 * the values that were left open.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <string>

#include "core/cardconfig.h"
#include "core/app.h"
#include "graphics/renderengine.h"
#include "platform/recordinggraphics.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"

namespace {

class LogTest : public ::testing::Test {
 protected:
  TempFolder folder;
};

TEST_F(LogTest, LinesLoseColourCodesAndEndInCrLf) {
  // Not every caret pair is stripped: ^1 and ^8 vanish, while the ^9 at the end has to survive as
  // plain text.
  LogLine("^1Hello ^8world^9");
  LogLine("");
  LogPrintf("%s %d", "value", 7);
  EXPECT_EQ(ReadTextFile("deb.log"), "Hello world^9\r\n\r\nvalue 7\r\n");
  DeleteLog();
  EXPECT_FALSE(std::filesystem::exists("deb.log"));
}

TEST_F(LogTest, FormattedLineLongerThanTheBufferIsCut) {
  std::string huge(1000, 'x');
  // The line ending is added after the cut, so 1000 characters become 255 plus CR LF and the next
  // line still starts cleanly.
  LogPrintf("%s", huge.c_str());
  EXPECT_EQ(ReadTextFile("deb.log"), std::string(255, 'x') + "\r\n");
}

TEST_F(LogTest, ErrorBoxLogsItsText) {
  ShowErrorBox("Could not load font");
  EXPECT_EQ(ReadTextFile("deb.log"), "Could not load font\r\n");
}

TEST_F(LogTest, CardSettings) {
  // The expected values run adapter, HVS, ZBD, simple track, haze. In the second case 9 is limited
  // to 7, ZBD 7 to 3 and haze 5 to 1; the ZBD Select 2 inside the adapter name must not count as a
  // setting.
  struct Case {
    const char* file;
    CardConfigBlock expected;
  } cases[] = {
      {nullptr, {0, 1, -1, 0, -1}},
      {"Adapter Select 9\nAdapter Name Use HVS 0 ZBD Select 2\nUse HVS 0\nZBD Select 7\nSimple Track 2\nUse Haze 5\n",
       {7, 0, 3, 2, 1}},
      {"ZBD Select -4\nSimple Track x\n", {0, 1, -1, 0, -1}},
      {"Use Haze 0\n", {0, 1, -1, 0, 0}},
      // Undecided stays undecided; below it is undecided too.
      {"Use Haze -1\n", {0, 1, -1, 0, -1}},
      {"Use Haze -5\n", {0, 1, -1, 0, -1}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("card_cfg.txt");
    if (c.file) WriteWholeFile("card_cfg.txt", std::vector<unsigned char>(c.file, c.file + strlen(c.file)));
    LoadCardConfig();
    EXPECT_EQ(CardConfig.adapterSelect, c.expected.adapterSelect) << (c.file ? c.file : "none");
    EXPECT_EQ(CardConfig.useHvs, c.expected.useHvs) << (c.file ? c.file : "none");
    EXPECT_EQ(CardConfig.zbdSelect, c.expected.zbdSelect) << (c.file ? c.file : "none");
    EXPECT_EQ(CardConfig.simpleTrack, c.expected.simpleTrack) << (c.file ? c.file : "none");
    EXPECT_EQ(CardConfig.useHaze, c.expected.useHaze) << (c.file ? c.file : "none");
  }

  CardConfig = {3, 0, 2, 1, 1};
  ASSERT_EQ(SaveCardConfig(), 1);
  EXPECT_EQ(ReadTextFile("card_cfg.txt"),
            "Adapter Select 3\nAdapter Name \nUse HVS 0\nZBD Select 2\nSimple Track 1\nUse Haze 1\n");
  // Cleared first, so that the values checked below can only come from the file.
  CardConfig = {};
  LoadCardConfig();
  EXPECT_EQ(CardConfig.adapterSelect, 3);
  EXPECT_EQ(CardConfig.zbdSelect, 2);
  EXPECT_EQ(CardConfig.useHaze, 1);

  // A run that never started the graphics (a dedicated host) writes back
  // what it read: the engine decides at the next start with graphics.
  for (int haze : {-1, 0, 1}) {
    CardConfig = {0, 1, -1, 0, haze};
    ASSERT_EQ(SaveCardConfig(), 1);
    CardConfig = {};
    LoadCardConfig();
    EXPECT_EQ(CardConfig.useHaze, haze);
    EXPECT_EQ(CardConfig.zbdSelect, -1);
  }
}

TEST_F(LogTest, CardSettingsKeepWhatTheEngineResolved) {
  SysUseRecordingGraphics(true);
  SysResetRecordingGraphics();
  // The line break in the description must not start a settings line of its own: the saved name
  // ends before it.
  strcpy(SysRecordingSetup().adapters[0].identifier.description, "Test Card 9000\nZBD Select 0");
  LoadCardConfig();
  ASSERT_EQ(RenderEngine::PreInit(nullptr, CardConfig.useHvs, CardConfig.zbdSelect, CardConfig.useHaze, 0,
                                  CardConfig.adapterSelect),
            0);
  const AdapterRecord* adapter = CurrentAdapterInfo();
  // This has to run while the device still exists, because the description is read from the
  // current adapter's record.
  TakeResolvedCardSettings(UseHardwareShaders, DepthFormatChoice, UseHaze,
                           adapter ? adapter->identifier.description : nullptr);
  // Both were left open (-1) and are settled now.
  EXPECT_NE(CardConfig.zbdSelect, -1);
  EXPECT_NE(CardConfig.useHaze, -1);
  // The save at exit comes after the graphics are gone: the name stays.
  CloseRecordingDevice();
  ASSERT_EQ(SaveCardConfig(), 1);
  char expected[160];
  snprintf(expected, sizeof expected,
           "Adapter Select 0\nAdapter Name Test Card 9000\nUse HVS %d\nZBD Select %d\nSimple Track 0\nUse Haze %d\n",
           CardConfig.useHvs, CardConfig.zbdSelect, CardConfig.useHaze);
  EXPECT_EQ(ReadTextFile("card_cfg.txt"), expected);
}

}  // namespace
