// The program starts on a real display with the kit's font: an X server of
// the test's own (Xvfb, display chosen by the server), OpenGL through Mesa in
// run modes 0 and 1, the plain status window in run mode 2.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tools/testing/x11session.h"

namespace {

class StartGraphicsTest : public ZvrOnX11, public ::testing::WithParamInterface<std::vector<std::string>> {
 protected:
  bool UsesXdotool() const override { return false; }
};

TEST_P(StartGraphicsTest, ReachesTheEndOfInitialisationAndQuitsCleanly) {
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), nullptr));
  ZvrProcess zvr(folder_.path(), GetParam(), OnScreen());
  ASSERT_TRUE(Started(zvr));
  std::string log = zvr.Log();
  bool graphics = GetParam().size() < 2 || GetParam()[1] != "/dedicated=nogfx";
  EXPECT_EQ(log.find("number of adapters : 1\r\n") != std::string::npos, graphics) << log;
  EXPECT_NE(log.find("load font"), std::string::npos) << log;
  EXPECT_EQ(log.find("Could not"), std::string::npos) << log;
  // Every font page was made.
  EXPECT_EQ(log.find("Can't create"), std::string::npos) << log;
  // Some frames are drawn and presented.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(zvr.Running());
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

INSTANTIATE_TEST_SUITE_P(RunModes, StartGraphicsTest,
                         ::testing::Values(std::vector<std::string>{"/host=Test", "/dedicated=yes"},
                                           std::vector<std::string>{"/host=Test", "/dedicated=nogfx"},
                                           std::vector<std::string>{}));

}  // namespace
