// The options as a user works them: zvr in a window on an X server of the
// test's own, clicks and a drag with xdotool. A volume and a misc option
// changed, OK, exit: cfg.txt keeps both, and the next start keeps them too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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
    Xdo(d, "key Escape");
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
  ClickAt(d, 0.475f, 0.70f);    // "Options"
  ClickAt(d, -0.85f, -0.67f);   // "Audio"
  // The music volume slider (the fifth row), dragged from its middle to the right.
  const int y = Pixel(-0.45f, SCREEN_HEIGHT);
  Xdo(d, "mousemove " + std::to_string(Pixel(0.0f, SCREEN_WIDTH)) + " " + std::to_string(y));
  Xdo(d, "mousedown 1");
  Xdo(d, "mousemove " + std::to_string(Pixel(0.15f, SCREEN_WIDTH)) + " " + std::to_string(y));
  Xdo(d, "mouseup 1");
  ClickAt(d, -0.85f, 0.29f);    // "Misc"
  ClickAt(d, 0.0f, -0.39f);     // "Log messages :" (the sixth row while the frame rate is limited)
  ClickAt(d, -0.87f, 0.91f);    // OK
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
  const bool inked = WaitUntil(allInked, 30);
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

}  // namespace
