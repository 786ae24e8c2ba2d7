// A first run as a new user meets it: zvr in a fresh folder (no cfg.txt) on
// an X server of the test's own, mouse and keys through xdotool. After the
// intro the first-start wizard shows the player page; the user names
// himself and clicks "next" through the garage, the controls and the tips
// to the entry screen, which leaves the settings and the profile saved.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tools/testing/x11session.h"

namespace {

// The text holds the line whole.
bool HasLine(const std::string& text, const std::string& line) {
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
    const size_t end = at + line.size();
    if ((at == 0 || text[at - 1] == '\n') && (end == text.size() || text[end] == '\r' || text[end] == '\n'))
      return true;
  }
  return false;
}

// Waits up to the time-out for the file to exist and hold the line.
bool WaitForFileLine(const std::string& path, const std::string& line, int timeoutMs = 180000) {
  for (int waited = 0; waited < timeoutMs; waited += 200) {
    if (HasLine(ReadTextFile(path), line)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

class FirstStartOnX11 : public ZvrOnX11 {};

TEST_F(FirstStartOnX11, NewUserNamesHimselfAndReachesTheEntryScreen) {
  // A first run: no cfg.txt.
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), nullptr));
  ASSERT_FALSE(std::filesystem::exists(folder_.path() + "/cfg.txt"));

  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(PassIntro(zvr));
  ASSERT_TRUE(WaitForSteadyScreen(d)) << "the wizard never settled";
  WritePpm((ownFolder_ / "firststart_x11_wizard.ppm").string(), Screenshot(d));

  // "Player name :": its button in the control column of the top row.
  ClickAt(d, 0.35f, -0.67f);
  // The entry starts with the current name: cleared, then the new one.
  Xdo(d, "key --repeat 24 --delay 20 BackSpace");
  Xdo(d, "type --delay 50 Tester");
  Xdo(d, "key Return");
  // "next" through the player page, the garage and the controls, then "GO"
  // under the tips, at the same place.
  for (int step = 0; step < 4; ++step) {
    ASSERT_TRUE(WaitForSteadyScreen(d)) << step;
    const std::vector<unsigned char> before = Screenshot(d);
    ClickAt(d, 0.875f, 0.915f);
    ASSERT_TRUE(WaitForScreenChange(d, before)) << "the click did nothing at step " << step << "\n" << zvr.Log();
  }
  const std::string cfg = folder_.path() + "/cfg.txt";
  EXPECT_TRUE(WaitForFileLine(cfg, "Ply Name Tester")) << ReadTextFile(cfg) << zvr.Log() << zvr.Stderr();
  EXPECT_TRUE(HasLine(ReadTextFile(cfg), "First Time 0")) << ReadTextFile(cfg);
  EXPECT_TRUE(std::filesystem::exists(folder_.path() + "/data/misc/Tester.ply"));
  EXPECT_TRUE(zvr.Running()) << zvr.Log() << zvr.Stderr();
  WritePpm((ownFolder_ / "firststart_x11_entry.ppm").string(), Screenshot(d));
}

}  // namespace
