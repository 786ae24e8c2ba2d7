// The options as a user works them: zvr in a window on an X server of the
// test's own, clicks and a drag with xdotool. A volume and a misc option
// changed, OK, exit: cfg.txt keeps both, and the next start keeps them too.
// The player tab's helmet skin is chosen from its list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/datakit/datakit.h"
#include "tools/testing/x11session.h"

namespace {

int Pixel(float unit, int size) { return (int)((unit + 1.0f) * 0.5f * (float)size); }

std::string Line(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key);
  if (at == std::string::npos) return "";
  const size_t end = text.find_first_of("\r\n", at + 1);
  return text.substr(at + 1, end - at - 1);
}

class OptionsOnX11 : public ZvrOnX11 {
 protected:
  void SetUp() override {
    // Every click waits for the program's answer, also on a busy machine.
    XdoPauseMs = 1500;
    ZvrOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Not the first run, and no exit pages.
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\nEditor Options 37\r\n"));
  }

  std::unique_ptr<ZvrProcess> Start() {
    auto zvr = std::make_unique<ZvrProcess>(folder_.path(), std::vector<std::string>{}, OnScreen());
    EXPECT_TRUE(Started(*zvr));
    EXPECT_TRUE(PassIntro(*zvr));
    return zvr;
  }
  void Exit(ZvrProcess* zvr) {
    const std::string& d = DisplayName();
    // The exit question once the entry screen stands, then yes.
    EXPECT_TRUE(WaitForSteadyScreen(d));
    const std::vector<unsigned char> entry = Screenshot(d);
    Xdo(d, "key Escape");
    EXPECT_TRUE(WaitForScreenChange(d, entry)) << "no exit question";
    Xdo(d, "key y");
    Xdo(d, "key a");
    EXPECT_EQ(zvr->Wait(), 0) << zvr->Stderr();
  }
  std::string Cfg() {
    const std::vector<unsigned char> bytes = ReadWholeFile(folder_.path() + "/cfg.txt");
    return "\n" + std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(OptionsOnX11, MusicVolumeAndLogMessagesKeptAcrossStarts) {
  auto zvr = Start();
  const std::string& d = DisplayName();
  // Each click once its page stands, each waited for until what it changed
  // is drawn.
  ASSERT_TRUE(ClickChangingScreen(0.475f, 0.70f)) << "no options";   // "Options"
  ASSERT_TRUE(ClickChangingScreen(-0.85f, -0.67f)) << "no audio tab";   // "Audio"
  // The music volume slider (the fifth row), dragged from its middle to the right.
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> audio = Screenshot(d);
  const int y = Pixel(-0.45f, SCREEN_HEIGHT);
  Xdo(d, "mousemove " + std::to_string(Pixel(0.0f, SCREEN_WIDTH)) + " " + std::to_string(y));
  Xdo(d, "mousedown 1");
  Xdo(d, "mousemove " + std::to_string(Pixel(0.15f, SCREEN_WIDTH)) + " " + std::to_string(y));
  Xdo(d, "mouseup 1");
  ASSERT_TRUE(WaitForScreenChange(d, audio)) << "the slider did not move";
  ASSERT_TRUE(ClickChangingScreen(-0.85f, 0.29f)) << "no misc tab";   // "Misc"
  // "Log messages :" (the sixth row while the frame rate is limited)
  ASSERT_TRUE(ClickChangingScreen(0.0f, -0.39f)) << "log messages unchanged";
  ASSERT_TRUE(ClickChangingScreen(-0.87f, 0.91f)) << "the options stayed";   // OK
  Exit(zvr.get());

  const std::string cfg = Cfg();
  EXPECT_EQ(Line(cfg, "Log Messages "), "Log Messages 1") << cfg;
  const std::string volume = Line(cfg, "Vol Music ");
  ASSERT_EQ(volume.rfind("Vol Music ", 0), 0u) << cfg;
  EXPECT_GT(std::stof(volume.substr(10)), 12.0f) << volume;

  // The next start reads them and writes them back unchanged.
  auto again = Start();
  Exit(again.get());
  const std::string next = Cfg();
  EXPECT_EQ(Line(next, "Log Messages "), "Log Messages 1");
  EXPECT_EQ(Line(next, "Vol Music "), volume);
}

TEST_F(OptionsOnX11, ControlTypeAndANewMusicChannelSaved) {
  auto zvr = Start();
  const std::string& d = DisplayName();
  ClickAt(d, 0.475f, 0.70f);    // "Options"
  ClickAt(d, -0.85f, 0.05f);    // "Controls"
  ClickAt(d, -0.15f, -0.78f);   // "wheel / js"
  ClickAt(d, -0.85f, -0.67f);   // "Audio"
  ClickAt(d, 0.775f, 0.89f);    // "Channels"
  ClickAt(d, -0.6f, -0.09f);    // "new"
  ClickAt(d, -0.275f, 0.89f);   // "save"
  Xdo(d, "key Return");         // "Saved radio.rad"
  ClickAt(d, -0.87f, 0.91f);    // back to the audio tab
  ClickAt(d, -0.87f, 0.91f);    // OK
  Exit(zvr.get());

  EXPECT_EQ(Line(Cfg(), "Control Type "), "Control Type 1");
  const std::vector<unsigned char> radio = ReadWholeFile(folder_.path() + "/data/ogg/radio.rad");
  EXPECT_NE(std::string(radio.begin(), radio.end()).find("Channel 5"), std::string::npos);
}

// Pixels of the screen's cell (in screen units) that stand well apart from
// the cell's own ground, read at its right end, where no text reaches.
int Inked(const std::vector<unsigned char>& shot, float x1, float y1, float x2, float y2) {
  if (shot.empty()) return 0;
  const int px1 = Pixel(x1, SCREEN_WIDTH), px2 = Pixel(x2, SCREEN_WIDTH) - 2;
  const int py1 = Pixel(y1, SCREEN_HEIGHT) + 2, py2 = Pixel(y2, SCREEN_HEIGHT) - 2;
  int n = 0;
  for (int y = py1; y <= py2; ++y) {
    const unsigned char* ground = &shot[((size_t)y * SCREEN_WIDTH + px2) * 3];
    for (int x = px1; x < px2 - 4; ++x) {
      const unsigned char* p = &shot[((size_t)y * SCREEN_WIDTH + x) * 3];
      int d = 0;
      for (int c = 0; c < 3; ++c) d += std::abs((int)p[c] - (int)ground[c]);
      n += d > 60;
    }
  }
  return n;
}

TEST_F(OptionsOnX11, ControlsLabelsStandApartFromTheirBackground) {
  auto zvr = Start();
  const std::string& d = DisplayName();
  ClickAt(d, 0.475f, 0.70f);    // "Options"
  ClickAt(d, -0.85f, 0.05f);    // "Controls"
  // Mouse and keyboard, the first buttons tab: the control names of the first
  // rows, left of the wheel-button column, and the reserved keys at the right.
  struct Cell {
    const char* what;
    float x1, y1, x2, y2;
  };
  std::vector<Cell> cells;
  for (int row = 0; row < 4; ++row) {
    const float y = -0.06f + 0.06f * (float)row;
    cells.push_back({"control name", -0.40f, y, -0.06f, y + 0.06f});
  }
  for (int line = 0; line < 4; ++line) {
    const float y = -0.12f + 0.035f * (float)(line + 1);
    cells.push_back({"reserved key", 0.55f, y, 1.0f, y + 0.035f});
  }
  std::vector<unsigned char> shot;
  auto allInked = [&] {
    shot = Screenshot(d);
    for (const Cell& c : cells)
      if (Inked(shot, c.x1, c.y1, c.x2, c.y2) < 20) return false;
    return true;
  };
  const bool inked = WaitUntil(allInked, 120);
  for (const Cell& c : cells)
    EXPECT_GE(Inked(shot, c.x1, c.y1, c.x2, c.y2), 20) << c.what << " at y " << c.y1;
  if (!inked) {
    const std::string kept = std::string(ZVR_BINARY_DIR) + "/Testing/Temporary/options_x11_controls.ppm";
    WritePpm(kept, shot);
    ADD_FAILURE() << "the screen is in " << kept;
  }
  ClickAt(d, -0.87f, 0.91f);    // OK
  Exit(zvr.get());
}

// Pixels of the screen outside the box (in screen units) that differ from
// before, and how many of those lean to green.
struct Changed {
  int pixels = 0, greener = 0;
};
Changed ChangedOutside(const std::vector<unsigned char>& before, const std::vector<unsigned char>& after, float x1,
                       float y1, float x2, float y2) {
  Changed c;
  if (before.size() != after.size()) return c;
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      if (x >= Pixel(x1, SCREEN_WIDTH) && x <= Pixel(x2, SCREEN_WIDTH) && y >= Pixel(y1, SCREEN_HEIGHT) &&
          y <= Pixel(y2, SCREEN_HEIGHT))
        continue;
      const unsigned char* a = &before[((size_t)y * SCREEN_WIDTH + x) * 3];
      const unsigned char* b = &after[((size_t)y * SCREEN_WIDTH + x) * 3];
      int d = 0;
      for (int k = 0; k < 3; ++k) d += std::abs((int)a[k] - (int)b[k]);
      if (d <= 30) continue;
      ++c.pixels;
      c.greener += (int)b[1] - (int)b[0] > (int)a[1] - (int)a[0] + 20;
    }
  return c;
}

TEST_F(OptionsOnX11, PlayerTabHelmetChosenFromItsListShowsOnThePreview) {
  // A second helmet skin beside the kit's, all green.
  std::vector<unsigned char> green(64 * 64 * 3);
  for (size_t i = 1; i < green.size(); i += 3) green[i] = 255;
  ASSERT_EQ(WriteJpeg(folder_.path() + "/data/skins/HEL_GREEN.jpg", 64, 64, green.data(), 95), 1);
  auto zvr = Start();
  const std::string& d = DisplayName();
  // "Options" from the entry screen opens on the "Player" tab; a click on
  // the tab keeps it open.
  ASSERT_TRUE(ClickChangingScreen(0.475f, 0.70f));    // "Options"
  ASSERT_TRUE(WaitForSteadyScreen(d));
  ClickAt(d, -0.85f, -0.07f);   // "Player"
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> before = Screenshot(d);

  // The helmet skin button opens the list titled "Select Skin": the kit's
  // skin and the new one, a row each.
  ASSERT_TRUE(ClickChangingScreen(0.65f, 0.53f)) << "no list of helmet skins";
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> list = Screenshot(d);
  WritePpm((ownFolder_ / "options_x11_helmets.ppm").string(), list);
  for (int row = 0; row < 2; ++row) {
    const float y = -0.85f + 0.06f * (float)row;
    EXPECT_GE(Inked(list, 0.2f, y, 0.7f, y + 0.06f), 20) << "row " << row;
  }

  // The second row: the preview's helmet turns green; only the button's own
  // text changes besides.
  ASSERT_TRUE(ClickChangingScreen(0.4f, -0.76f));
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> after = Screenshot(d);
  WritePpm((ownFolder_ / "options_x11_green_helmet.ppm").string(), after);
  const Changed changed = ChangedOutside(before, after, 0.5f, 0.5f, 0.8f, 0.56f);
  EXPECT_GE(changed.greener, 30) << changed.pixels << " pixels changed";

  // Escape leaves the options as ever (nothing invisible holds the keys),
  // and the profile keeps the skin.
  ASSERT_TRUE(WaitForSteadyScreen(d));
  const std::vector<unsigned char> page = Screenshot(d);
  Xdo(d, "key Escape");
  ASSERT_TRUE(WaitForScreenChange(d, page)) << "Escape did not leave the options";
  ASSERT_TRUE(WaitForSteadyScreen(d));
  Exit(zvr.get());
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path() + "/data/misc")) {
    if (entry.path().extension() != ".ply") continue;
    const std::vector<unsigned char> bytes = ReadWholeFile(entry.path().string());
    kept |= std::string(bytes.begin(), bytes.end()).find("GREEN") != std::string::npos;
  }
  EXPECT_TRUE(kept) << "no profile holds the green helmet";
}

}  // namespace
