// A host bans a user name from its lobby as a user would: zvr hosting in a
// window on an X server of the test's own, the lobby's "Options", "edit bans"
// and "add ban" clicked with xdotool, the name typed, and the program ended.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/xdotool.h"
#include "tools/testing/xserver.h"
#include "tools/testing/zvrprocess.h"

namespace {

bool WaitForText(const std::string& path, const std::string& text, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (ReadTextFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

int FreePort() {
  if (SysSocketStartup() != 0) return 0;
  SysSocket s = SysOpenTcpSocket();
  SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0), bound{};
  int port = SysBindSocket(s, &any) == 0 && SysLocalAddress(s, &bound) == 0 ? bound.port : 0;
  SysCloseSocket(s);
  SysSocketCleanup();
  return port;
}

uint32_t U32At(const std::vector<unsigned char>& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

TEST(MultiplayerPanelOnX11, TheHostBansAUserNameFromItsLobby) {
  if (!XServer::Installed() || !XdotoolInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  auto server = XServer::Start("1024x768x24");
  ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
  const std::string& d = server->Display();
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;
  // Not the first run: a first run opens the wizard instead.
  const std::string cfg = "First Time 0\r\n";
  WriteWholeFile(folder.path() + "/cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
  const int port = FreePort();
  ASSERT_GT(port, 0);
  const std::string p = std::to_string(port);
  ZvrProcess zvr(folder.path(), {"/host=Panel", "/usemaster=no", "/ip=127.0.0.1", "/port=" + p},
                 {"DISPLAY=" + d, "SDL_VIDEODRIVER=x11", "ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  // The host is online once its status file tells so: the lobby shows.
  ASSERT_TRUE(WaitForText(folder.path() + "/host" + p + ".txt", "status=", 60)) << zvr.Log() << zvr.Stderr();
  std::this_thread::sleep_for(std::chrono::seconds(2));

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
  XSetErrorHandler(IgnoreXError);
  const Window window = FindWindowByTitle(display, DefaultRootWindow(display), "Vorax");
  ASSERT_NE(window, 0u);
  AskToClose(display, window);
  XCloseDisplay(display);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Log() << zvr.Stderr();

  // The file: header (8), no address bans, one name ban of 40 bytes.
  const std::vector<unsigned char> file = ReadWholeFile(folder.path() + "/data/misc/bans.ban");
  ASSERT_EQ(file.size(), 8u + 4 + 4 + 40) << zvr.Log();
  EXPECT_EQ(U32At(file, 8), 0u);
  EXPECT_EQ(U32At(file, 12), 1u);
  EXPECT_EQ(std::string((const char*)file.data() + 16), "griefer");
  EXPECT_EQ(U32At(file, 16 + 32), 12u);
}

}  // namespace
