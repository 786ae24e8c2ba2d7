// The ways a user takes through the screens to a race, driven through the
// real zvr on an X server of the test's own, with the mouse and keys of
// xdotool: each waits for what the user would see (a button's colour, the
// track on the screen) or for the program's log, never for a set time.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tools/testing/userflowsrig.h"

namespace {

// A first start with nothing pressed: the intro plays to its end, the
// wizard is finished with GO, and "Single player" leads to a race.
TEST_F(UserFlowsOnX11, TheWholeIntroThenTheWizardThenAFirstRaceOnTheTrack) {
  const std::string& d = DisplayName();
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "Log Messages 1\r\n"));
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(zvr.WaitForLog("end of intro", 400000)) << zvr.Log();

  // "next" three times and "GO" at the same place; the settings are saved
  // with the last.
  const std::string cfg = folder_.path() + "/cfg.txt";
  bool finished = false;
  for (int i = 0; i < 240 && !finished; ++i) {
    if (ButtonGreen(PixelAt(Screenshot(d), GO_X, GO_Y))) ClickAt(d, GO_X, GO_Y);
    finished = ReadTextFile(cfg).find("First Time 0") != std::string::npos;
    if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_TRUE(finished) << "the wizard did not finish\n" << zvr.Log();

  // "Single player": the setup screen's "add AI driver" row.
  ClickAt(d, 0.475f, 0.28f);
  ASSERT_TRUE(WaitForPoint(-0.7f, -0.45f, RowBox, 60, [&] { ClickAt(d, 0.475f, 0.28f); }))
      << "no setup screen\n" << zvr.Log();
  AddAiAndGo(zvr);
  const bool track = WaitForTrack(120);
  Picture("userflows_x11_firstrace");
  EXPECT_TRUE(track) << "no road and grass in the race view\n" << zvr.Log();
  EXPECT_EQ(zvr.Log().find("A race is in progress"), std::string::npos) << zvr.Log();

  // "end race" in the escape menu: the setup screen comes back with "GO",
  // the player no longer ready.
  const bool notReady = EndRace();
  Picture("userflows_x11_afterrace");
  EXPECT_TRUE(notReady) << "the setup screen came back ready\n" << zvr.Log();

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
