// The garage as a user reaches it: zvr on an X server of the test's own,
// driven with xdotool. From the setup screen: "Garage", "Car", the formula
// car's name, "New setup" named "bars", OK; then "Track", "Bramwell", OK and
// Q. The new setup file and the saved settings show what was chosen.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "core/cartables.h"
#include "graphics/carcolours.h"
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

class GarageOnX11 : public ZvrOnX11 {
 protected:
  // From the intro through "Single player" and "Garage" to the garage's
  // "Colours" tab.
  ::testing::AssertionResult ToColoursTab(ZvrProcess& zvr) {
    const std::string& d = DisplayName();
    if (!PassIntro(zvr)) return ::testing::AssertionFailure() << "no intro end\n" << zvr.Log();
    bool setupScreen = false;
    for (int attempt = 0; attempt < 20 && !setupScreen; ++attempt) {
      ClickAt(d, 0.475f, 0.28f);   // "Single player"
      setupScreen = WaitUntil([&] { return GoShown(); }, 15);
    }
    if (!setupScreen) return ::testing::AssertionFailure() << "no setup screen\n" << zvr.Log();
    bool opened = false;
    for (int attempt = 0; attempt < 20 && !opened; ++attempt) {
      if (GoShown()) ClickAt(d, 0.8f, -0.135f);   // "Garage"
      opened = WaitUntil([&] { return zvr.Log().find(".veh\r\n") != std::string::npos; }, 15);
    }
    if (!opened) return ::testing::AssertionFailure() << "no garage\n" << zvr.Log();
    // "Colours", the second tab above the rows.
    if (!ClickChangingScreen(-0.40f, 0.45f)) return ::testing::AssertionFailure() << "no colours tab";
    return ::testing::AssertionSuccess();
  }
};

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
  ASSERT_TRUE(Started(zvr));
  // Each step waits for what it leads to: a loaded machine is slow.
  auto logCount = [&](const std::string& text) {
    const std::string log = zvr.Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(PassIntro(zvr));
  // "Single player" (the entry screen may come late on a loaded machine: the
  // click is repeated until the setup screen's "GO" shows).
  bool setupScreen = false;
  for (int attempt = 0; attempt < 20 && !setupScreen; ++attempt) {
    ClickAt(d, 0.475f, 0.28f);
    setupScreen = WaitUntil([&] { return GoShown(); }, 15);
  }
  ASSERT_TRUE(setupScreen) << "no setup screen\n" << zvr.Log();
  // "Garage": the garage writes its car's file name to the log when it
  // opens; the click is repeated while the setup screen still shows.
  bool opened = false;
  for (int attempt = 0; attempt < 20 && !opened; ++attempt) {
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
  // "Bramwell", clicked again while its entry is not drawn chosen (a click
  // the busy program missed); then its load, which on a loaded machine
  // takes minutes.
  std::vector<unsigned char> shot;
  auto chosen = [&] {
    shot = Screenshot(d);
    return !shot.empty() && whiteIn(shot, -0.60f, -0.54f) > whiteIn(shot, -0.66f, -0.60f) + 20;
  };
  bool clicked = false;
  for (int attempt = 0; attempt < 4 && !clicked; ++attempt) {
    ClickAt(d, 0.7f, -0.57f);
    clicked = WaitUntil(chosen, 60);
  }
  EXPECT_TRUE(clicked && WaitUntil(
                             [&] {
                               return chosen() && pixelsIn(shot, -0.95f, -0.705f, -0.83f, -0.665f, yellow) >= 20;
                             },
                             600))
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

// Colours made in the garage are the player's from then on: "New" colours
// named "mine", the first body colour's red slider dragged to its lowest, OK. The colour
// file holds the new red, the settings name it, and the next start of the
// program shows the same colour in its garage and on its car.
TEST_F(GarageOnX11, ColoursMadeInTheGarageAreKeptForTheNextStart) {
  XdoPauseMs = 0;
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));
  const std::string& d = DisplayName();
  const std::string colFile = folder_.path() + "/data/settings/" + std::string(CarNames[0]) + "_mine.col";
  // The first body colour's swatch and red slider on the Colours tab.
  const float swatchX = -0.56f, swatchY = 0.62f, sliderY = 0.588f;
  auto swatch = [&](const std::vector<unsigned char>& shot) {
    const int px = (int)((swatchX + 1.0f) * 0.5f * SCREEN_WIDTH), py = (int)((swatchY + 1.0f) * 0.5f * SCREEN_HEIGHT);
    const unsigned char* p = &shot[((size_t)py * SCREEN_WIDTH + (size_t)px) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };

  std::vector<int> changed;
  std::vector<unsigned char> beforeShot;
  CarColours before = {}, after = {};
  {
    ZvrProcess zvr(folder_.path(), {}, OnScreen());
    ASSERT_TRUE(Started(zvr));
    ASSERT_TRUE(ToColoursTab(zvr));
    // "New" under the colour lists, then the name typed into its box.
    ASSERT_TRUE(ClickChangingScreen(-0.94f, -0.57f)) << "no name box";
    Xdo(d, "type mine");
    Xdo(d, "key Return");
    ASSERT_TRUE(WaitUntil([&] { return ReadCarColoursFile(&before, colFile.c_str()) == 1; }, 120)) << zvr.Log();
    ASSERT_TRUE(WaitForSteadyScreen(d));
    beforeShot = Screenshot(d);
    const std::vector<int> shownBefore = swatch(beforeShot);
    // The red slider dragged from its middle far to the left: to its lowest.
    const int y = (int)((sliderY + 1.0f) * 0.5f * SCREEN_HEIGHT);
    const float toX = -0.99f;
    Xdo(d, "mousemove " + std::to_string((int)((-0.384f + 1.0f) * 0.5f * SCREEN_WIDTH)) + " " + std::to_string(y));
    Xdo(d, "mousedown 1");
    Xdo(d, "mousemove " + std::to_string((int)((toX + 1.0f) * 0.5f * SCREEN_WIDTH)) + " " + std::to_string(y));
    Xdo(d, "mouseup 1");
    ASSERT_TRUE(WaitUntil([&] { return swatch(Screenshot(d)) != shownBefore; }, 60)) << "the swatch never changed";
    ASSERT_TRUE(WaitForSteadyScreen(d));
    const std::vector<unsigned char> shot = Screenshot(d);
    changed = swatch(shot);
    WritePpm((ownFolder_ / "garage_x11_colours.ppm").string(), shot);
    // OK leaves the garage and saves the change.
    ASSERT_TRUE(ClickChangingScreen(-0.87f, 0.91f)) << "the garage stayed";
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadCarColoursFile(&after, colFile.c_str()) == 1 && CompareCarColours(&before, &after) != 0; },
        120))
        << zvr.Log();
    zvr.Signal(SIGTERM);
    EXPECT_EQ(zvr.Wait(120000), 0) << zvr.Stderr();
  }
  // One body colour's red went to the lowest; nothing else moved.
  int reds = 0;
  for (int k = 0; k < 4; ++k) {
    if (after.body[k].r != before.body[k].r) {
      ++reds;
      EXPECT_EQ(after.body[k].r, CAR_COLOUR_LOWEST) << k;
    }
    EXPECT_EQ(after.body[k].g, before.body[k].g) << k;
    EXPECT_EQ(after.body[k].b, before.body[k].b) << k;
  }
  EXPECT_EQ(reds, 1);
  EXPECT_EQ(memcmp(after.wheels, before.wheels, sizeof after.wheels), 0);
  EXPECT_EQ(memcmp(after.name, before.name, sizeof after.name), 0);
  const std::string cfg = ReadTextFile(folder_.path() + "/cfg.txt");
  EXPECT_NE(cfg.find("Colours Index -1"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("Colours Name mine"), std::string::npos) << cfg;

  // The next start reads the file: its garage shows the colour as it was left.
  ZvrProcess again(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(again));
  ASSERT_TRUE(ToColoursTab(again));
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> shot = Screenshot(d);
  WritePpm((ownFolder_ / "garage_x11_colours_again.ppm").string(), shot);
  EXPECT_EQ(swatch(shot), changed);
  // And the car beside it wears it: its door panel, in that colour, has lost
  // the red it showed before the change and kept its green and blue.
  auto door = [](const std::vector<unsigned char>& picture) {
    int sum[3] = {0, 0, 0}, n = 0;
    for (int py = 335; py < 360; ++py)
      for (int px = 462; px < 488; ++px, ++n)
        for (int c = 0; c < 3; ++c) sum[c] += picture[((size_t)py * SCREEN_WIDTH + (size_t)px) * 3 + (size_t)c];
    return std::vector<int>{sum[0] / n, sum[1] / n, sum[2] / n};
  };
  const std::vector<int> doorBefore = door(beforeShot), doorAfter = door(shot);
  EXPECT_GT(doorBefore[0] - doorAfter[0], 40) << doorBefore[0] << " " << doorAfter[0];
  EXPECT_LT(abs(doorBefore[1] - doorAfter[1]), 30) << doorBefore[1] << " " << doorAfter[1];
  EXPECT_LT(abs(doorBefore[2] - doorAfter[2]), 30) << doorBefore[2] << " " << doorAfter[2];
  again.Signal(SIGTERM);
  EXPECT_EQ(again.Wait(120000), 0) << again.Stderr();
}

// The Colours tab shows the colours the car wears and the car wears what is
// made there. Under "Body": the skin's neutral tint, then the paint and the
// stripe that the hatch's sills, bumpers and spoiler wear as plain paint;
// under "Wheels": the rims' grey and the hub caps' paint. In "New" colours
// the paint's green dragged to its highest turns the red sills along the
// car's side green; the rims' red dragged to its lowest turns their box and
// the car's rims teal.
TEST_F(GarageOnX11, TheColoursTabShowsTheCarsColoursAndTheCarWearsTheirChanges) {
  XdoPauseMs = 0;
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));
  const std::string& d = DisplayName();
  auto px = [](float x) { return (int)((x + 1.0f) * 0.5f * SCREEN_WIDTH); };
  auto py = [](float y) { return (int)((y + 1.0f) * 0.5f * SCREEN_HEIGHT); };
  auto pixel = [](const std::vector<unsigned char>& shot, int x, int y) {
    return &shot[((size_t)y * SCREEN_WIDTH + (size_t)x) * 3];
  };
  // Box n of a side (0 body, 1 wheels): two to a row, each a swatch with
  // the red, green and blue sliders to its right.
  auto boxX = [](int side, int n) { return (side ? 0.2f : -0.65f) + 0.375f * (float)(n % 2); };
  auto boxY = [](int n) { return 0.57f + 0.12f * (float)(n / 2); };
  auto swatch = [&](const std::vector<unsigned char>& shot, int side, int n) {
    return pixel(shot, px(boxX(side, n) + 0.09f), py(boxY(n) + 0.055f));
  };
  // Drags a slider of a box from its middle to the screen's edge (-1 left,
  // 1 right).
  auto drag = [&](int side, int n, int channel, int end) {
    const float x1 = boxX(side, n) + 0.1775f, x2 = boxX(side, n) + 0.355f;
    const int y = py(boxY(n) + 0.11f / 3.0f * ((float)channel + 0.5f));
    Xdo(d, "mousemove " + std::to_string(px((x1 + x2) / 2)) + " " + std::to_string(y));
    Xdo(d, "mousedown 1");
    Xdo(d, "mousemove " + std::to_string(px(end < 0 ? -0.99f : 0.99f)) + " " + std::to_string(y));
    Xdo(d, "mouseup 1");
  };
  // The pixels of the car in the middle of the screen that pass.
  auto carPixels = [&](const std::vector<unsigned char>& shot, bool (*accepts)(const unsigned char*)) {
    int n = 0;
    for (int y = py(-0.45f); y < py(0.1f); ++y)
      for (int x = px(-0.45f); x < px(0.45f); ++x) n += accepts(pixel(shot, x, y));
    return n;
  };
  auto red = [](const unsigned char* p) { return p[0] > 90 && p[0] > 3 * p[1] && p[0] > 3 * p[2]; };
  auto grey = [](const unsigned char* p) {
    return p[0] > 100 && abs(p[0] - p[1]) < 12 && abs(p[1] - p[2]) < 12 && abs(p[0] - p[2]) < 12;
  };
  auto teal = [](const unsigned char* p) { return p[1] > p[0] + 50 && p[2] > p[0] + 50; };
  auto green = [](const unsigned char* p) { return p[1] > p[0] && p[1] > 2 * p[2] + 10; };
  // The car's teal rims, darker than their box in the light of the preview.
  auto darkTeal = [](const unsigned char* p) { return p[1] > p[0] + 25 && p[2] > p[0] + 25; };

  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(ToColoursTab(zvr));
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> before = Screenshot(d);
  ASSERT_FALSE(before.empty());
  EXPECT_TRUE(grey(swatch(before, 0, 0))) << "the skin's tint";
  EXPECT_TRUE(red(swatch(before, 0, 1))) << "the body's paint";
  EXPECT_TRUE(grey(swatch(before, 1, 0))) << "the rims";
  EXPECT_TRUE(red(swatch(before, 1, 1))) << "the hub caps";
  if (HasFailure()) WritePpm((ownFolder_ / "garage_x11_tab_before.ppm").string(), before);
  ASSERT_FALSE(HasFailure());

  // A scheme of the car's own is edited in a copy: "New", named "mine".
  const std::string colFile = folder_.path() + "/data/settings/" + std::string(CarNames[0]) + "_mine.col";
  ASSERT_TRUE(ClickChangingScreen(-0.94f, -0.57f)) << "no name box";
  Xdo(d, "type mine");
  Xdo(d, "key Return");
  CarColours made = {};
  ASSERT_TRUE(WaitUntil([&] { return ReadCarColoursFile(&made, colFile.c_str()) == 1; }, 120)) << zvr.Log();
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> mine = Screenshot(d);
  const int greenBefore = carPixels(mine, green);

  drag(0, 1, 1, 1);
  ASSERT_TRUE(WaitUntil([&] { return green(swatch(Screenshot(d), 0, 1)); }, 60)) << "the paint's box stayed red";
  if (!WaitUntil([&] { return carPixels(Screenshot(d), green) > greenBefore + 500; }, 60)) {
    WritePpm((ownFolder_ / "garage_x11_tab_mine.ppm").string(), mine);
    WritePpm((ownFolder_ / "garage_x11_tab_paint.ppm").string(), Screenshot(d));
    FAIL() << "the car's sills kept their red";
  }
  // The wheels' colours reach the wheels the car draws: the rims' grey
  // dragged to teal turns the rings the car's wheels show below its sills
  // teal.
  const int tealBefore = carPixels(mine, darkTeal);
  drag(1, 0, 0, -1);
  ASSERT_TRUE(WaitUntil([&] { return teal(swatch(Screenshot(d), 1, 0)); }, 60)) << "the rims' box kept its grey";
  if (!WaitUntil([&] { return carPixels(Screenshot(d), darkTeal) > tealBefore + 100; }, 60)) {
    WritePpm((ownFolder_ / "garage_x11_tab_mine.ppm").string(), mine);
    WritePpm((ownFolder_ / "garage_x11_tab_rims.ppm").string(), Screenshot(d));
    ADD_FAILURE() << "the car's rims kept their grey";
  }
  EXPECT_TRUE(zvr.Running()) << zvr.Log() << zvr.Stderr();
}

// The car selection screen ("Car" in the garage) shows its thumbnails on
// black: the menu's picture is not drawn behind them. Beside the first
// row, which holds three cars, nothing but the background shows.
TEST_F(GarageOnX11, TheCarSelectionStandsOnBlack) {
  XdoPauseMs = 0;
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(PassIntro(zvr));
  bool setupScreen = false;
  for (int attempt = 0; attempt < 20 && !setupScreen; ++attempt) {
    ClickAt(d, 0.475f, 0.28f);   // "Single player"
    setupScreen = WaitUntil([&] { return GoShown(); }, 15);
  }
  ASSERT_TRUE(setupScreen) << "no setup screen\n" << zvr.Log();
  bool opened = false;
  for (int attempt = 0; attempt < 20 && !opened; ++attempt) {
    if (GoShown()) ClickAt(d, 0.8f, -0.135f);   // "Garage"
    opened = WaitUntil([&] { return zvr.Log().find(".veh\r\n") != std::string::npos; }, 15);
  }
  ASSERT_TRUE(opened) << "no garage\n" << zvr.Log();
  ASSERT_TRUE(ClickChangingScreen(0.84f, -0.91f)) << "no car page";   // "Car"
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> shot = Screenshot(d);
  WritePpm((ownFolder_ / "garage_x11_car_selection.ppm").string(), shot);
  ASSERT_FALSE(shot.empty());
  int lit = 0, total = 0;
  for (int py = (int)((-0.75f + 1.0f) * 0.5f * SCREEN_HEIGHT); py < (int)((-0.58f + 1.0f) * 0.5f * SCREEN_HEIGHT); ++py)
    for (int px = (int)((-0.98f + 1.0f) * 0.5f * SCREEN_WIDTH); px < (int)((-0.75f + 1.0f) * 0.5f * SCREEN_WIDTH); ++px) {
      const unsigned char* p = &shot[((size_t)py * SCREEN_WIDTH + (size_t)px) * 3];
      lit += p[0] > 24 || p[1] > 24 || p[2] > 24;
      ++total;
    }
  EXPECT_EQ(lit, 0) << "of " << total << " pixels beside the first row";
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
