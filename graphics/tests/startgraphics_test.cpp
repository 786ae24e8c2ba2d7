// The program starts its graphics on a real display: an X server of the
// test's own (Xvfb, display chosen by the server), OpenGL through Mesa.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/datakit/datakit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

namespace {

class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    // The server writes the number and then the line's end: closing the pipe
    // before the end has arrived would make that second write fail, and the
    // server stops.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class StartGraphicsTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(StartGraphicsTest, ReachesTheEndOfInitialisationAndQuitsCleanly) {
  XServer x;
  ASSERT_FALSE(x.Display().empty());
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;
  ZvrProcess zvr(folder.path(), GetParam(), {"DISPLAY=" + x.Display(), "SDL_VIDEODRIVER=x11"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  std::string log = zvr.Log();
  EXPECT_NE(log.find("number of adapters : 1\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Could not"), std::string::npos) << log;
  // Some frames are drawn and presented.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(zvr.Running());
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

INSTANTIATE_TEST_SUITE_P(RunModes, StartGraphicsTest,
                         ::testing::Values(std::vector<std::string>{"/host=Test", "/dedicated=yes"},
                                           std::vector<std::string>{}));

}  // namespace
