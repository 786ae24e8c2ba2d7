// The options as a user works them: zvr in a window on an X server of the
// test's own, clicks and a drag with xdotool. A volume and a misc option
// changed, OK, exit: cfg.txt keeps both, and the next start keeps them too.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
