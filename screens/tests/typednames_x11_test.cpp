// Names and numbers typed into the menus' fields, as a user types them: zvr
// on an X server of the test's own, clicks and keys through xdotool. A field
// emptied or given a number no socket takes is refused when the entry is
// accepted, and the value before it stays: in the file the page writes and
// in cfg.txt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/testing/x11session.h"

namespace {

std::string Line(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key);
  if (at == std::string::npos) return "";
  const size_t end = text.find_first_of("\r\n", at + 1);
  return text.substr(at + 1, end - at - 1);
}

// The name of AI driver k in drv.nam: the common 8-byte header, the count
// and three bytes, then 36-byte entries with the name first.
std::string AiName(const std::vector<unsigned char>& file, int k) {
  const size_t at = 12 + 36 * (size_t)k;
  if (file.size() < at + 24) return "<no entry>";
  const char* name = (const char*)&file[at];
  return std::string(name, strnlen(name, 24));
}

class TypedNamesOnX11 : public ZvrOnX11 {
 protected:
  void SetUp() override {
    // Every click and key waits for the program's answer, also on a busy machine.
    XdoPauseMs = 1500;
    ZvrOnX11::SetUp();
  }
  std::unique_ptr<ZvrProcess> Start(const char* cfg) {
    EXPECT_TRUE(MakeProgramFolder(folder_.path(), cfg));
    auto zvr = std::make_unique<ZvrProcess>(folder_.path(), std::vector<std::string>{}, OnScreen());
    EXPECT_TRUE(Started(*zvr));
    EXPECT_TRUE(PassIntro(*zvr));
    EXPECT_TRUE(WaitForSteadyScreen(DisplayName())) << "the menu never settled";
    return zvr;
  }
  void Exit(ZvrProcess* zvr) {
    const std::string& d = DisplayName();
    Xdo(d, "key Escape");
    Xdo(d, "key y");
    Xdo(d, "key a");
    EXPECT_EQ(zvr->Wait(), 0) << zvr->Stderr();
  }
  // Clicks the field and replaces its text with the typed one (nothing: an
  // emptied field), then Enter.
  void Retype(float x, float y, const std::string& text) {
    const std::string& d = DisplayName();
    ClickAt(d, x, y);
    Xdo(d, "key End");
    Xdo(d, "key --repeat 30 --delay 20 BackSpace");
    if (!text.empty()) Xdo(d, "type '" + text + "'");
    Xdo(d, "key Return");
  }
};

TEST_F(TypedNamesOnX11, AnEmptiedAiNameIsRefusedAndTheNamesAreSaved) {
  auto zvr = Start("First Time 0\r\nEditor Options 37\r\n");
  const std::string& d = DisplayName();
  ClickAt(d, 0.475f, 0.70f);    // "Options"
  ClickAt(d, -0.85f, 0.17f);    // "Game": the AI names
  Retype(0.0f, -0.36f, "");     // AI driver 1 emptied
  Xdo(d, "key Return");         // the refusal's OK
  Retype(0.0f, -0.30f, "Walker");   // AI driver 2
  ClickAt(d, -0.87f, 0.91f);    // OK: the names are written
  Exit(zvr.get());

  const std::vector<unsigned char> names = ReadWholeFile(folder_.path() + "/data/misc/drv.nam");
  ASSERT_GE(names.size(), 12u + 36u * 12u) << "no drv.nam written\n" << zvr->Log();
  EXPECT_NE(AiName(names, 0), "") << "the emptied name was kept";
  EXPECT_EQ(AiName(names, 1), "Walker");
  EXPECT_EQ(zvr->Log().find("Could not save"), std::string::npos) << zvr->Log();
}

TEST_F(TypedNamesOnX11, APortBeyond65535IsRefusedInItsField) {
  auto zvr = Start("First Time 0\r\nEditor Options 37\r\nConn To Master 0\r\nGame Port 52001\r\n");
  const std::string& d = DisplayName();
  ClickAt(d, 0.475f, 0.146f);   // "Multiplayer"
  ClickAt(d, 0.475f, 0.086f);   // "Start new host"
  // The host's form shows in the program's window, not the full screen
  // ("Window while connecting" is on by default): 896 x 672 at the top left.
  ASSERT_TRUE(WaitForSteadyScreen(d));
  ClickAt(d, -0.05f, -0.336f, 896, 672);   // "Port :"
  Xdo(d, "key End");
  Xdo(d, "key --repeat 10 --delay 20 BackSpace");
  Xdo(d, "type 99999");
  Xdo(d, "key Return");
  Xdo(d, "key Return");         // the refusal's OK
  ClickAt(d, -0.87f, 0.91f, 896, 672);   // back to the multiplayer menu, full screen again
  ASSERT_TRUE(WaitForSteadyScreen(d));
  ClickAt(d, -0.87f, 0.91f);    // back to the entry screen
  Exit(zvr.get());

  const std::vector<unsigned char> bytes = ReadWholeFile(folder_.path() + "/cfg.txt");
  const std::string cfg = "\n" + std::string(bytes.begin(), bytes.end());
  EXPECT_EQ(Line(cfg, "Game Port "), "Game Port 52001") << cfg;
  EXPECT_EQ(zvr->Log().find("bind failed"), std::string::npos) << zvr->Log();
}

}  // namespace
