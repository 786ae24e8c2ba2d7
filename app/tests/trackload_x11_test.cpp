// A track whose world file was cut short (as a broken download or a full
// disk leaves it), loaded as a user loads it: zvr on an X server of the
// test's own, the intro's replay on the cut track, which is refused with its
// message, once; "/sp" from the entry screen then opens the race setup
// without the track and without saying the refusal again: no track is
// reported loaded, and "/ready" starts no race in an empty world.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tools/testing/x11session.h"

namespace {

class TrackLoadOnX11 : public ZvrOnX11 {};

TEST_F(TrackLoadOnX11, ACutTrackIsRefusedAndNoRaceStartsOnIt) {
  const std::string& d = DisplayName();
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\nLog Messages 1\r\nMap Name Ashgrove\r\n"));
  const std::string world = folder_.path() + "/data/wld/Ashgrove.wld";
  std::vector<unsigned char> file = ReadWholeFile(world);
  ASSERT_GT(file.size(), 1u << 20);
  file.resize(1u << 20);
  WriteWholeFile(world, file);

  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(PassIntro(zvr));
  ASSERT_TRUE(WaitForSteadyScreen(d)) << "the menu never settled";
  const auto typeLine = [&](const char* line) {
    Xdo(d, "key t");
    Xdo(d, std::string("type --delay 60 '") + line + "'");
    Xdo(d, "key Return");
  };
  // The intro's own replay is on this track: its load was refused first.
  const std::string refusal = "Corrupted file data\\wld\\Ashgrove.wld\r\n";
  const auto refusals = [&] {
    const std::string log = zvr.Log();
    int n = 0;
    for (size_t at = log.find(refusal); at != std::string::npos; at = log.find(refusal, at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(WaitUntil([&] { return refusals() > 0; }, 300)) << zvr.Log() << zvr.Stderr();
  typeLine("/sp");
  ASSERT_TRUE(zvr.WaitForLog("/sp")) << zvr.Log();
  ASSERT_TRUE(WaitForSteadyScreen(d)) << "the setup screen never settled";
  typeLine("/ai");
  typeLine("/ready");
  // A refusal typed last: once it is in the log, the lines before it have
  // been handled.
  typeLine("/ai Nobody");
  ASSERT_TRUE(zvr.WaitForLog("Unknown AI driver")) << zvr.Log();
  const std::string log = zvr.Log();
  EXPECT_EQ(log.find("Track loaded"), std::string::npos) << log;
  EXPECT_EQ(log.find("No checkpoints"), std::string::npos) << log;
  EXPECT_EQ(log.find("laps will not be timed"), std::string::npos) << log;
  EXPECT_FALSE(GoShown());   // the setup screen offers no start
  EXPECT_EQ(refusals(), 1) << log;   // said once

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
