// The garage as a user reaches it: zvr on an X server of the test's own,
// driven with xdotool. From the setup screen: "Garage", "Car", the formula
// car's name, "New setup" named "bars", OK; then "Track", "Bramwell", OK and
// Q. The new setup file and the saved settings show what was chosen.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/cartables.h"
#include "tools/testing/x11session.h"
#include "vehicle/car.h"
#include "vehicle/carloader.h"
#include "vehicle/carsetup.h"

namespace {

// The built-in setups of a car type (the garage lists them first).
int BuiltInSetupCount(int type) {
  Car car;
  CarSetup setup = {};
  CarColours colours = {};
  if (!LoadCar(&car, CarNames[type], 0, -1, -1, &setup, -1, &colours, 0, "", 1, "", 0)) return -1;
  const int n = car.builtInSetupCount;
  car.Release();
  return n;
}

class GarageOnX11 : public ZvrOnX11 {};

TEST_F(GarageOnX11, ANewSetupAndAnotherTrackAreKept) {
  XdoPauseMs = 0;   // each step below waits for what it leads to
  const int type = FindCarByName("FZN Formula Zenith");
  ASSERT_GE(type, 0);
  const int builtIn = BuiltInSetupCount(type);
  ASSERT_GT(builtIn, 0);
  // Not the first run: the intro gives the entry screen, not the wizard.
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));

  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr, 120000));
  // Each step waits for what it leads to: a loaded machine is slow.
  auto logCount = [&](const std::string& text) {
    const std::string log = zvr.Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(PassIntro(zvr, 120000));
  // "Single player" (the entry screen may come late on a loaded machine: the
  // click is repeated until the setup screen's "GO" shows).
  bool setupScreen = false;
  for (int attempt = 0; attempt < 8 && !setupScreen; ++attempt) {
    ClickAt(d, 0.475f, 0.28f);
    setupScreen = WaitUntil([&] { return GoShown(); }, 15);
  }
  ASSERT_TRUE(setupScreen) << "no setup screen\n" << zvr.Log();
  // "Garage": the garage writes its car's file name to the log when it
  // opens; the click is repeated while the setup screen still shows.
  bool opened = false;
  for (int attempt = 0; attempt < 8 && !opened; ++attempt) {
    if (GoShown()) ClickAt(d, 0.8f, -0.135f);
    opened = WaitUntil([&] { return logCount(".veh\r\n") > 0; }, 15);
  }
  ASSERT_TRUE(opened) << "no garage\n" << zvr.Log();
  ASSERT_TRUE(ClickChangingScreen(0.84f, -0.91f)) << "no car page";   // "Car"
  // The formula car: the 15th place, the last of the fourth row.
  ASSERT_TRUE(WaitForSteadyScreen(d));
  ClickAt(d, -0.69f + 3 * 0.46f, -0.64f + 3 * 0.38f + 0.03f);
  ASSERT_TRUE(WaitUntil([&] { return logCount("FZN Formula Zenith.veh") > 0; }, 120)) << zvr.Log();
  // "New setup" under the car's built-in setups, then its name typed into
  // the box it opens.
  const std::string setFile = folder_.path() + "/data/settings/FZN Formula Zenith_bars.set";
  ASSERT_TRUE(ClickChangingScreen(0.8f, -0.66f + 0.06f * (float)builtIn + 0.03f)) << "no name box";
  Xdo(d, "type bars");
  Xdo(d, "key Return");
  EXPECT_TRUE(WaitUntil([&] { return ReadTextFile(setFile).substr(0, 6) == "QZSETT"; }, 120)) << zvr.Log();
  ASSERT_TRUE(ClickChangingScreen(-0.87f, 0.91f)) << "the car page stayed";   // OK
  // "Track", then "Bramwell". The choice takes effect when the request
  // comes back, and the loading goes on behind the page: the list then
  // draws Bramwell in the chosen entry's white, not the first track, and
  // once the track has loaded its weather choices come back under their
  // yellow title.
  auto pixelsIn = [](const std::vector<unsigned char>& shot, float x1, float y1, float x2, float y2,
                     bool (*accepts)(const unsigned char*)) {
    int n = 0;
    for (int py = (int)((y1 + 1.0f) * 0.5f * SCREEN_HEIGHT); py < (int)((y2 + 1.0f) * 0.5f * SCREEN_HEIGHT); ++py)
      for (int px = (int)((x1 + 1.0f) * 0.5f * SCREEN_WIDTH); px < (int)((x2 + 1.0f) * 0.5f * SCREEN_WIDTH); ++px)
        n += accepts(&shot[((size_t)py * SCREEN_WIDTH + (size_t)px) * 3]);
    return n;
  };
  auto white = [](const unsigned char* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; };
  auto yellow = [](const unsigned char* p) { return p[0] > 120 && p[1] > 150 && p[2] < 120 && p[1] > p[2] + 60; };
  auto whiteIn = [&](const std::vector<unsigned char>& shot, float y1, float y2) {
    return pixelsIn(shot, 0.45f, y1, 0.95f, y2, white);
  };
  // "Track". The garage's own page draws its car as it comes, so it need
  // not settle: the click is made again only when the track page has not
  // shown its yellow "Track" over the list for a good while.
  bool trackPage = false;
  for (int attempt = 0; attempt < 4 && !trackPage; ++attempt) {
    ClickAt(d, 0.8f, 0.72f);
    trackPage = WaitUntil(
        [&] {
          const std::vector<unsigned char> shot = Screenshot(d);
          return !shot.empty() && pixelsIn(shot, 0.455f, -0.705f, 0.535f, -0.665f, yellow) >= 20;
        },
        30);
  }
  ASSERT_TRUE(trackPage) << "no track page\n" << zvr.Log();
  ASSERT_TRUE(WaitForSteadyScreen(d));
  ClickAt(d, 0.7f, -0.57f);   // "Bramwell"
  std::vector<unsigned char> shot;
  EXPECT_TRUE(WaitUntil(
      [&] {
        shot = Screenshot(d);
        return !shot.empty() && whiteIn(shot, -0.60f, -0.54f) > whiteIn(shot, -0.66f, -0.60f) + 20 &&
               pixelsIn(shot, -0.95f, -0.705f, -0.83f, -0.665f, yellow) >= 20;
      },
      120))
      << "Bramwell was never chosen and loaded\n" << zvr.Log();
  WritePpm((ownFolder_ / "garage_x11_track.ppm").string(), shot);
  ASSERT_TRUE(ClickChangingScreen(-0.87f, 0.91f)) << "the track page stayed";   // OK
  // Back on the setup screen (without "GO" while the driver joins the new
  // track), Q leaves it for the entry screen, which stands still where the
  // setup screen's preview turns.
  Xdo(d, "key q");
  const bool left = WaitUntil([&] { return !GoShown(); }, 120) && WaitForSteadyScreen(d);
  if (!left) WritePpm((ownFolder_ / "garage_x11_after_q.ppm").string(), Screenshot(d));
  EXPECT_TRUE(left) << "the setup screen stayed";
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(120000), 0) << zvr.Stderr();

  EXPECT_EQ(ReadTextFile(setFile).substr(0, 6), "QZSETT");
  const std::string cfg = ReadTextFile(folder_.path() + "/cfg.txt");
  EXPECT_NE(cfg.find("Selected Car FZN Formula Zenith"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("Map Name Bramwell"), std::string::npos) << cfg;
}

}  // namespace
