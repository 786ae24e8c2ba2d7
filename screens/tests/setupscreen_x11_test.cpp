// A race as a user starts it: zvr on an X server of the test's own, the
// mouse moved and clicked with xdotool. Space passes the intro; "Single
// player" opens the setup screen; "add AI driver" and "GO" start a race on
// the default track, which records its replay; the race's cars show on the
// screen (the selected car's skin is plain magenta).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/cartables.h"
#include "state/racesession.h"
#include "race/spr.h"
#include "tools/testing/x11session.h"

namespace {

constexpr int WIDTH = 1024, HEIGHT = 768;

int PixelX(float x) { return (int)((x + 1.0f) * 0.5f * WIDTH); }
int PixelY(float y) { return (int)((y + 1.0f) * 0.5f * HEIGHT); }

// The share of pixels whose channels are each within 40 of (255, 0, 255).
double MagentaShare(const std::vector<unsigned char>& rgb) {
  long count = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    count += rgb[i] >= 215 && rgb[i + 1] <= 40 && rgb[i + 2] >= 215;
  return rgb.empty() ? 0.0 : (double)count / (double)(rgb.size() / 3);
}

// The share of pixels of the magenta hue at any brightness: red and blue
// each well above green (the skin under the race's light and shade).
double MagentaHueShare(const std::vector<unsigned char>& rgb) {
  long count = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    count += r >= 2 * g + 30 && b >= 2 * g + 30;
  }
  return rgb.empty() ? 0.0 : (double)count / (double)(rgb.size() / 3);
}

// Waits up to the time-out for the point in screen units to show a colour
// the test accepts.
bool WaitForPixel(const std::string& display, float x, float y, bool (*accepts)(const unsigned char* rgb),
                  int seconds = 60) {
  return WaitUntil(
      [&] {
        const std::vector<unsigned char> shot = Screenshot(display);
        return !shot.empty() && accepts(&shot[((size_t)PixelY(y) * WIDTH + PixelX(x)) * 3]);
      },
      seconds);
}

// Waits up to a minute for a screenshot the test accepts; the last one
// taken goes to shot.
bool WaitForShot(const std::string& display, std::vector<unsigned char>* shot,
                 const std::function<bool(const std::vector<unsigned char>&)>& accepts) {
  return WaitUntil(
      [&] {
        *shot = Screenshot(display);
        return !shot->empty() && accepts(*shot);
      },
      60);
}

// The green of the "GO" button.
bool Green(const unsigned char* p) { return p[1] > p[0] + 60 && p[1] > p[2] + 60; }
// A row's grey box, lighter than the screen's background.
bool RowBox(const unsigned char* p) { return p[0] > 100 && p[1] > 100 && p[2] > 100; }

// Pure red pixels (the pit panel's "[multiplayer only]") in the race
// screen's panel column, x 0.3 to 0.97, above the dials (y below 0.55).
long PanelColumnRed(const std::vector<unsigned char>& rgb) {
  long count = 0;
  for (int y = 0; y < PixelY(0.55f) && !rgb.empty(); ++y)
    for (int x = PixelX(0.3f); x < PixelX(0.97f); ++x) {
      const unsigned char* p = &rgb[((size_t)y * WIDTH + x) * 3];
      count += p[0] >= 220 && p[1] <= 40 && p[2] <= 40;
    }
  return count;
}

std::string TextAt(const std::vector<unsigned char>& bytes, size_t at, size_t size) {
  if (bytes.size() < at + size) return "";
  std::string text((const char*)bytes.data() + at, size);
  return text.substr(0, text.find('\0'));
}

class SetupScreenOnX11 : public ZvrOnX11 {};

TEST_F(SetupScreenOnX11, ASinglePlayerRaceStartsFromTheSetupScreen) {
  // Not the first run: the intro gives the entry screen, not the wizard.
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));
  // The selected car's default skin, plain magenta.
  const int side = 128;
  std::vector<unsigned char> magenta((size_t)side * side * 3);
  for (size_t i = 0; i < magenta.size(); i += 3) {
    magenta[i] = 255;
    magenta[i + 1] = 0;
    magenta[i + 2] = 255;
  }
  const std::string skin = folder_.path() + "/data/skins/" + CarCodes[0] + "_DEFAULT.jpg";
  ASSERT_EQ(WriteJpeg(skin, side, side, magenta.data(), 95), 1);

  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  // The menu once the intro has gone; the replay the intro wrote out on the
  // default track is not the race's recording.
  ASSERT_TRUE(PassIntro(zvr, 120000));
  std::filesystem::remove(folder_.path() + "/data/spr/temp_spr.spr");
  // "Single player" (on a loaded machine the entry screen may come late:
  // the click is repeated; the setup screen has nothing at that point).
  // "GO" shows once the track has loaded and the own driver has joined;
  // "add AI driver" is there by then.
  bool go = false;
  for (int attempt = 0; attempt < 6 && !go; ++attempt) {
    ClickAt(d, 0.475f, 0.28f);
    go = WaitForPixel(d, 0.875f, 0.915f, Green, 15);
  }
  ASSERT_TRUE(go) << "no GO on the setup screen\n" << zvr.Log() << zvr.Stderr();
  // The turning preview shows the player's car in its magenta skin.
  const std::vector<unsigned char> setup = Screenshot(d);
  WritePpm((ownFolder_ / "setupscreen_x11_setup.ppm").string(), setup);
  EXPECT_GE(MagentaShare(setup), 0.002) << "the preview car's skin on the setup screen";
  ClickAt(d, -0.7f, -0.45f);   // "add AI driver"
  // The start grid's second row once the AI's join came back.
  ASSERT_TRUE(WaitForPixel(d, -0.88f, -0.15f, RowBox)) << "no AI driver on the grid";
  ClickAt(d, 0.875f, 0.915f);   // "GO"

  // The recording starts with the race. Its fixed header names the track;
  // the start positions and the slot records of the drivers follow it, so
  // with two drivers the second record starts 2 x 12 + 260 bytes after it.
  const std::string spr = folder_.path() + "/data/spr/temp_spr.spr";
  const size_t records = SPR_SLOT_RECORDS_AT + 2 * SPR_START_POSITION_BYTES;
  const size_t wanted = records + 2 * DRIVER_RECORD_BYTES;
  std::vector<unsigned char> file;
  WaitUntil(
      [&] {
        if (std::filesystem::exists(spr)) file = ReadWholeFile(spr);
        return file.size() >= wanted;
      },
      60);
  ASSERT_GE(file.size(), wanted) << "no replay recorded\n" << zvr.Log() << zvr.Stderr();
  EXPECT_EQ(TextAt(file, 0, 6), SPR_MAGIC);
  EXPECT_EQ(TextAt(file, 32, 32), "Ashgrove");
  char track[32] = {};
  EXPECT_EQ(SprReadHeader("temp_spr", track, nullptr, nullptr, nullptr), 1);   // the replay reader's view
  EXPECT_STREQ(track, "Ashgrove");
  // Record: name (24), plate (8), connection, kind.
  EXPECT_EQ(file[records + 33], PLAYER_LOCAL_HUMAN);
  EXPECT_EQ(file[records + DRIVER_RECORD_BYTES + 33], PLAYER_LOCAL_AI);
  EXPECT_EQ(TextAt(file, records + DRIVER_RECORD_BYTES, 24), "AI 1");

  // From the driver's view V offers the car's own camera points (the kit's
  // cars have two), then the custom view, then the chase camera.
  for (int press = 0; press < 4; ++press) Xdo(d, "key v");
  // The preview car is gone and the setup screen draws nothing during the
  // race: the magenta is the race's cars, once the chase camera shows them.
  std::vector<unsigned char> shot;
  WaitForShot(d, &shot, [](const std::vector<unsigned char>& rgb) { return MagentaShare(rgb) >= 0.005; });
  ASSERT_FALSE(shot.empty());
  WritePpm((ownFolder_ / "setupscreen_x11_race.ppm").string(), shot);   // beside the test log
  const double exact = MagentaShare(shot), hue = MagentaHueShare(shot);
  RecordProperty("magenta_share", std::to_string(exact));
  EXPECT_GE(exact, 0.005) << "within 40 of magenta " << exact << ", magenta hue at any brightness " << hue;

  // F12: the pit instructions over the race, "[multiplayer only]" in red in
  // the panel column; F12 again takes the panel away.
  const long before = PanelColumnRed(shot);
  Xdo(d, "key F12");
  std::vector<unsigned char> panel, gone;
  WaitForShot(d, &panel, [&](const std::vector<unsigned char>& rgb) { return PanelColumnRed(rgb) >= before + 40; });
  Xdo(d, "key F12");
  WaitForShot(d, &gone, [&](const std::vector<unsigned char>& rgb) { return PanelColumnRed(rgb) <= before + 10; });
  const long shown = PanelColumnRed(panel), hidden = PanelColumnRed(gone);
  EXPECT_GE(shown, before + 40) << "red pixels in the panel column with F12";
  EXPECT_LE(hidden, before + 10) << "red pixels after F12 again";
  if (shown < before + 40) WritePpm((ownFolder_ / "setupscreen_x11_pitpanel.ppm").string(), panel);
  if (hidden > before + 10) WritePpm((ownFolder_ / "setupscreen_x11_pitpanel_gone.ppm").string(), gone);

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
