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
  XdoPauseMs = 800;   // the garage answers slower than the other screens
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
  ClickAt(d, 0.475f, 0.28f);   // "Single player"
  // The garage writes its car's file name to the log when it opens.
  bool opened = false;
  for (int i = 0; i < 40 && !opened; ++i) {
    ClickAt(d, 0.8f, -0.135f);   // "Garage"
    opened = WaitUntil([&] { return logCount(".veh\r\n") > 0; }, 3);
  }
  ASSERT_TRUE(opened) << "no garage\n" << zvr.Log();
  ClickAt(d, 0.84f, -0.91f);   // "Car"
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // The formula car: the 15th place, the last of the fourth row.
  ClickAt(d, -0.69f + 3 * 0.46f, -0.64f + 3 * 0.38f + 0.03f);
  ASSERT_TRUE(WaitUntil([&] { return logCount("FZN Formula Zenith.veh") > 0; }, 60)) << zvr.Log();
  // "New setup" under the car's built-in setups.
  const std::string setFile = folder_.path() + "/data/settings/FZN Formula Zenith_bars.set";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ClickAt(d, 0.8f, -0.66f + 0.06f * (float)builtIn + 0.03f);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Xdo(d, "type bars");
  Xdo(d, "key Return");
  EXPECT_TRUE(WaitUntil([&] { return ReadTextFile(setFile).substr(0, 6) == "QZSETT"; }, 60)) << zvr.Log();
  ClickAt(d, -0.87f, 0.91f);   // OK
  std::this_thread::sleep_for(std::chrono::seconds(4));
  ClickAt(d, 0.8f, 0.72f);     // "Track"
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ClickAt(d, 0.7f, -0.57f);    // "Bramwell"
  // The choice takes effect when the request comes back; the loading
  // goes on behind the page.
  std::this_thread::sleep_for(std::chrono::seconds(8));
  ClickAt(d, -0.87f, 0.91f);   // OK
  Xdo(d, "key q");
  std::this_thread::sleep_for(std::chrono::seconds(3));
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(120000), 0) << zvr.Stderr();

  EXPECT_EQ(ReadTextFile(setFile).substr(0, 6), "QZSETT");
  const std::string cfg = ReadTextFile(folder_.path() + "/cfg.txt");
  EXPECT_NE(cfg.find("Selected Car FZN Formula Zenith"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("Map Name Bramwell"), std::string::npos) << cfg;
}

}  // namespace
