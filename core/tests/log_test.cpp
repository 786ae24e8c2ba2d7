#include "core/log.h"

#include <gtest/gtest.h>

#include <string>

#include "core/cardconfig.h"
#include "tools/testing/testutil.h"

namespace {

class LogTest : public ::testing::Test {
 protected:
  TempFolder folder;
};

TEST_F(LogTest, LinesLoseColourCodesAndEndInCrLf) {
  LogLine("^1Hello ^8world^9");
  LogLine("");
  LogPrintf("%s %d", "value", 7);
  EXPECT_EQ(ReadTextFile("deb.log"), "Hello world^9\r\n\r\nvalue 7\r\n");
  DeleteLog();
  EXPECT_FALSE(std::filesystem::exists("deb.log"));
}

TEST_F(LogTest, FormattedLineLongerThanTheBufferIsCut) {
  std::string huge(1000, 'x');
  LogPrintf("%s", huge.c_str());
  EXPECT_EQ(ReadTextFile("deb.log"), std::string(255, 'x') + "\r\n");
}

TEST_F(LogTest, ErrorBoxLogsItsText) {
  ShowErrorBox("Could not load font");
  EXPECT_EQ(ReadTextFile("deb.log"), "Could not load font\r\n");
}

TEST_F(LogTest, CardSettings) {
  struct Case {
    const char* file;
    CardConfigBlock expected;
  } cases[] = {
      {nullptr, {0, 1, -1, 0, -1}},
      {"Adapter Select 9\nAdapter Name Use HVS 0 ZBD Select 2\nUse HVS 0\nZBD Select 7\nSimple Track 2\nUse Haze 5\n",
       {7, 0, 3, 2, 1}},
      {"ZBD Select -4\nSimple Track x\n", {0, 1, -1, 0, -1}},
      {"Use Haze 0\n", {0, 1, -1, 0, 0}},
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
  CardConfig = {};
  LoadCardConfig();
  EXPECT_EQ(CardConfig.adapterSelect, 3);
  EXPECT_EQ(CardConfig.zbdSelect, 2);
  EXPECT_EQ(CardConfig.useHaze, 1);
}

}  // namespace
