// Start-up in the dedicated host's graphics run mode reads the real figures
// at "human system"; a file cut to its header stops it with the program's
// message.
#include <gtest/gtest.h>

#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

namespace {

TEST(FigureStartupTest, KitFiguresLoadAtStartUp) {
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=yes"});
  // Waiting for the closing start-up line means the log copied below already holds the earlier
  // stages, so a line not found there is not a matter of timing.
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log();
  std::string log = zvr.Log();
  size_t humans = log.find("human system\r\n");
  ASSERT_NE(humans, std::string::npos);
  EXPECT_EQ(log.find("Could not load humans"), std::string::npos);
  EXPECT_LT(humans, log.find("helmet\r\n"));
}

TEST(FigureStartupTest, HeaderOnlyFileStopsStartUp) {
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
  const std::string path = folder.path() + "/data/hmn/hmn.hmn";
  std::vector<unsigned char> bytes = ReadWholeFile(path);
  // Only this file of the complete kit is cut. Its header stays, so the load has to fail on the
  // missing body.
  bytes.resize(8);
  WriteWholeFile(path, bytes);
  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=yes"});
  // The process has to end before its log is read, or the check that start-up never finished could
  // pass too early.
  EXPECT_NE(zvr.Wait(), 0);
  std::string log = zvr.Log();
  size_t humans = log.find("human system\r\n");
  ASSERT_NE(humans, std::string::npos) << log;
  // The search starts at the stage's own line, so a message logged before it would not count.
  EXPECT_NE(log.find("Could not load humans\r\n", humans), std::string::npos) << log;
  EXPECT_EQ(log.find("end of initialisation"), std::string::npos);
  EXPECT_NE(ReadTextFile(folder.path() + "/stderr.txt").find("Could not load humans"), std::string::npos);
}

}  // namespace
