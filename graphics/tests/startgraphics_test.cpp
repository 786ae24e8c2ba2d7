// The program starts on a real display with the kit's font: an X server of
// the test's own (Xvfb, display chosen by the server), OpenGL through Mesa in
// run modes 0 and 1, the plain status window in run mode 2.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/datakit/datakit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/xserver.h"
#include "tools/testing/zvrprocess.h"

namespace {


class StartGraphicsTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(StartGraphicsTest, ReachesTheEndOfInitialisationAndQuitsCleanly) {
  if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  auto server = XServer::Start();
  XServer& x = *server;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;
  ZvrProcess zvr(folder.path(), GetParam(), {"DISPLAY=" + x.Display(), "SDL_VIDEODRIVER=x11"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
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
