// The way out, as a user takes it: zvr on an X server of the test's own,
// keys typed with xdotool. Space passes the intro once its track loaded; Escape asks whether to
// exit; "n" keeps the menu; "y" shows the credits, a key the final page, a
// key ends the program.
#include <gtest/gtest.h>

#include <string>

#include "tools/testing/x11session.h"

namespace {

class EntryOnX11 : public ZvrOnX11 {
 protected:
  void SetUp() override {
    ZvrOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Not the first run: the intro gives the entry screen, not the wizard.
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));
  }

  std::unique_ptr<ZvrProcess> Start() {
    auto zvr = std::make_unique<ZvrProcess>(folder_.path(), std::vector<std::string>{}, OnScreen());
    EXPECT_TRUE(Started(*zvr));
    // The keys go to the window under the pointer.
    Xdo(DisplayName(), "mousemove 512 384");
    return zvr;
  }

  static bool EndsWithExit(const std::string& log) {
    const std::string tail = "EXIT\r\n";
    return log.size() >= tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0;
  }
};

TEST_F(EntryOnX11, ExitAskedAnsweredNoThenYesEndsThroughCreditsAndFinalPage) {
  auto zvr = Start();
  const std::string& d = DisplayName();
  Xdo(d, "key space");
  // The intro still loads its track before it gives way.
  ASSERT_TRUE(zvr->WaitForLog("end of intro")) << zvr->Log();
  Xdo(d, "key Escape");
  Xdo(d, "key n");
  EXPECT_TRUE(zvr->Running()) << zvr->Log();
  Xdo(d, "key Escape");
  Xdo(d, "key y");
  EXPECT_TRUE(zvr->Running()) << "the credits show";
  Xdo(d, "key a");
  EXPECT_TRUE(zvr->Running()) << "the final page shows";
  Xdo(d, "key b");
  EXPECT_EQ(zvr->Wait(), 0) << zvr->Stderr();
  EXPECT_TRUE(EndsWithExit(zvr->Log())) << zvr->Log();
}

TEST_F(EntryOnX11, WithTheExitPagesSkippedOneKeyAfterYesEnds) {
  const std::string cfg = "First Time 0\r\nEditor Options 37\r\n";
  WriteWholeFile(folder_.path() + "/cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
  auto zvr = Start();
  const std::string& d = DisplayName();
  ASSERT_TRUE(zvr->WaitForLog("end of intro")) << zvr->Log();
  // Q asks as Escape does; its character does not answer the question.
  Xdo(d, "key q");
  Xdo(d, "key y");
  EXPECT_TRUE(zvr->Running()) << "the credits show";
  Xdo(d, "key a");
  EXPECT_EQ(zvr->Wait(), 0) << zvr->Stderr();
  EXPECT_TRUE(EndsWithExit(zvr->Log())) << zvr->Log();
}

}  // namespace
