// The options as a user works them: zvr in a window on an X server of the
// test's own, clicks and a drag with xdotool. A volume and a misc option
// changed, OK, exit: cfg.txt keeps both, and the next start keeps them too.
#include <gtest/gtest.h>

#include <string>

#include "tools/datakit/datakit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/xdotool.h"
#include "tools/testing/xserver.h"
#include "tools/testing/zvrprocess.h"

namespace {

constexpr int WIDTH = 1024, HEIGHT = 768;

int Pixel(float unit, int size) { return (int)((unit + 1.0f) * 0.5f * (float)size); }

std::string Line(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key);
  if (at == std::string::npos) return "";
  const size_t end = text.find_first_of("\r\n", at + 1);
  return text.substr(at + 1, end - at - 1);
}

class OptionsOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Installed() || !XdotoolInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    // Every click waits for the program's answer, also on a busy machine.
    XdoPauseMs = 1500;
    server_ = XServer::Start("1024x768x24");
    ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start";
    std::string error;
    ASSERT_EQ(WriteDefaultData(folder_.path(), &error), 1) << error;
    // Not the first run, and no exit pages.
    const std::string cfg = "First Time 0\r\nEditor Options 37\r\n";
    WriteWholeFile(folder_.path() + "/cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
  }

  std::unique_ptr<ZvrProcess> Start() {
    auto zvr = std::make_unique<ZvrProcess>(
        folder_.path(), std::vector<std::string>{},
        std::vector<std::string>{"DISPLAY=" + server_->Display(), "SDL_VIDEODRIVER=x11"});
    EXPECT_TRUE(zvr->WaitForLog("end of initialisation")) << zvr->Log() << zvr->Stderr();
    Xdo(server_->Display(), "mousemove 512 384");
    Xdo(server_->Display(), "key space");
    EXPECT_TRUE(zvr->WaitForLog("end of intro")) << zvr->Log();
    return zvr;
  }
  void Exit(ZvrProcess* zvr) {
    const std::string& d = server_->Display();
    Xdo(d, "key Escape");
    Xdo(d, "key y");
    Xdo(d, "key a");
    EXPECT_EQ(zvr->Wait(), 0) << zvr->Stderr();
  }
  std::string Cfg() {
    const std::vector<unsigned char> bytes = ReadWholeFile(folder_.path() + "/cfg.txt");
    return "\n" + std::string(bytes.begin(), bytes.end());
  }

  std::unique_ptr<XServer> server_;
  TempFolder folder_;
};

TEST_F(OptionsOnX11, MusicVolumeAndLogMessagesKeptAcrossStarts) {
  auto zvr = Start();
  const std::string& d = server_->Display();
  ClickAt(d, 0.475f, 0.70f);    // "Options"
  ClickAt(d, -0.85f, -0.67f);   // "Audio"
  // The music volume slider (the fifth row), dragged from its middle to the right.
  const int y = Pixel(-0.45f, HEIGHT);
  Xdo(d, "mousemove " + std::to_string(Pixel(0.0f, WIDTH)) + " " + std::to_string(y));
  Xdo(d, "mousedown 1");
  Xdo(d, "mousemove " + std::to_string(Pixel(0.15f, WIDTH)) + " " + std::to_string(y));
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
  const std::string& d = server_->Display();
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
