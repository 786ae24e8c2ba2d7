// A host bans a user name from its lobby as a user would: zvr hosting in a
// window on an X server of the test's own, the lobby's "Options", "edit bans"
// and "add ban" clicked with xdotool, the name typed, and the program ended.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tools/testing/x11session.h"

namespace {

uint32_t U32At(const std::vector<unsigned char>& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

class MultiplayerPanelOnX11 : public ZvrOnX11 {};

TEST_F(MultiplayerPanelOnX11, TheHostBansAUserNameFromItsLobby) {
  const std::string& d = DisplayName();
  // Not the first run: a first run opens the wizard instead.
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));
  const int port = FreePort();
  ASSERT_GT(port, 0);
  const std::string p = std::to_string(port);
  ZvrProcess zvr(folder_.path(), {"/host=Panel", "/usemaster=no", "/ip=127.0.0.1", "/port=" + p},
                 OnScreen({"ZVR_MASTER_ADDRESS=127.0.0.1:1"}));
  ASSERT_TRUE(Started(zvr));
  // The host is online once its status file tells so: the lobby shows.
  ASSERT_TRUE(WaitForText(folder_.path() + "/host" + p + ".txt", "status=", 300)) << zvr.Log() << zvr.Stderr();
  WaitForSteadyScreen(d, 30);   // a lobby that never stands still goes on after the bound

  XdoPauseMs = 1000;
  ClickAt(d, 0.0f, -0.21f);    // the lobby's "Options" on the host's row
  ClickAt(d, 0.0f, 0.33f);     // the panel's "edit bans"
  ClickAt(d, 0.775f, 0.89f);   // "add ban"
  Xdo(d, "type griefer");
  Xdo(d, "key Return");
  ClickAt(d, -0.875f, 0.915f);   // the editor's OK
  ClickAt(d, -0.875f, 0.915f);   // the panel's OK

  Display* display = XOpenDisplay(d.c_str());
  ASSERT_NE(display, nullptr);
  const Window window = WaitForZvrWindow(display);
  ASSERT_NE(window, 0u);
  AskToClose(display, window);
  XCloseDisplay(display);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Log() << zvr.Stderr();

  // The file: header (8), no address bans, one name ban of 40 bytes.
  const std::vector<unsigned char> file = ReadWholeFile(folder_.path() + "/data/misc/bans.ban");
  ASSERT_EQ(file.size(), 8u + 4 + 4 + 40) << zvr.Log();
  EXPECT_EQ(U32At(file, 8), 0u);
  EXPECT_EQ(U32At(file, 12), 1u);
  EXPECT_EQ(std::string((const char*)file.data() + 16), "griefer");
  EXPECT_EQ(U32At(file, 16 + 32), 12u);
}

}  // namespace
