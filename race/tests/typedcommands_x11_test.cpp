// Typed commands as a user types them: zvr on an X server of the test's own,
// keys sent with xdotool. At the entry screen T opens the typed line; an
// unknown car is refused, a known one selected; "/sp" opens the race setup
// screen, Q leaves it (the race file is kept) and the selected car is in
// cfg.txt once the program has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "tools/testing/x11session.h"

namespace {

class TypedCommandsOnX11 : public ZvrOnX11 {};

TEST_F(TypedCommandsOnX11, CarAndSinglePlayerFromTheEntryScreen) {
  const std::string& d = DisplayName();
  // Not the first run; the message lines go to deb.log.
  ASSERT_TRUE(
      MakeProgramFolder(folder_.path(), "First Time 0\r\nLog Messages 1\r\nSelected Car GTR Granite Racing\r\n"));
  const std::string raceFile = folder_.path() + "/data/misc/cfg.rac";
  std::filesystem::remove(raceFile);

  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(PassIntro(zvr));
  ASSERT_TRUE(WaitForSteadyScreen(d)) << "the menu never settled";

  const auto typeLine = [&](const char* line) {
    Xdo(d, "key t");
    Xdo(d, std::string("type --delay 60 '") + line + "'");
    Xdo(d, "key Return");
  };
  typeLine("/car XYZ");
  EXPECT_TRUE(zvr.WaitForLog("Unknown car parameter")) << zvr.Log();
  typeLine("/car FZN");
  typeLine("/sp");
  ASSERT_TRUE(WaitUntil([&] { return GoShown(); }, 300)) << "no setup screen\n" << zvr.Log() << zvr.Stderr();
  Xdo(d, "key q");
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(raceFile); }, 180)) << zvr.Log();

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
  const std::string cfg = ReadTextFile(folder_.path() + "/cfg.txt");
  EXPECT_TRUE(cfg.find("\nSelected Car FZN Formula Zenith\n") != std::string::npos ||
              cfg.find("\nSelected Car FZN Formula Zenith\r\n") != std::string::npos)
      << cfg;
}

}  // namespace
