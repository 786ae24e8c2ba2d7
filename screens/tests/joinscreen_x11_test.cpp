// Two programs, as two users run them: zvr as a dedicated host without a
// window, and a second zvr on an X server of the test's own that joins it
// through the menus with the mouse (xdotool): "Multiplayer", "Join specific
// game", OK. The guest reaches the host's lobby and joins its race.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/sockets.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/xdotool.h"
#include "tools/testing/xserver.h"
#include "tools/testing/zvrprocess.h"

namespace {

constexpr int WIDTH = 1024, HEIGHT = 768;

// "Window while connecting" is on by default: the join screen shows in the
// program's window, not the full screen.
constexpr int WINDOWED_WIDTH = 896, WINDOWED_HEIGHT = 672;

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

TEST(JoinOnX11, AGuestJoinsADedicatedHostThroughTheMenus) {
  if (!XServer::Installed() || !XdotoolInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  auto server = XServer::Start("1024x768x24");
  ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
  TempFolder folder;
  const std::string hostFolder = folder.path() + "/host", guestFolder = folder.path() + "/guest";
  std::string error;
  for (const std::string& f : {hostFolder, guestFolder}) {
    std::filesystem::create_directories(f);
    ASSERT_EQ(WriteDefaultData(f, &error), 1) << error;
  }
  const int port = FreePort();
  ASSERT_GT(port, 0);
  const std::string p = std::to_string(port);
  const std::string cfg =
      "First Time 0\nAddress Name 0\nServer IP 127.0.0.1\nServer Port " + p + "\nPly Name Guest\n";
  WriteWholeFile(guestFolder + "/cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));

  ZvrProcess host(hostFolder, {"/host=JoinTest", "/dedicated=invisible", "/usemaster=no", "/ip=127.0.0.1", "/port=" + p},
                  {"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  ASSERT_TRUE(WaitForText(hostFolder + "/host" + p + ".txt", "status=", 60)) << host.Log() << host.Stderr();

  const std::string& d = server->Display();
  ZvrProcess guest(guestFolder, {}, {"DISPLAY=" + d, "SDL_VIDEODRIVER=x11", "ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  ASSERT_TRUE(guest.WaitForLog("end of initialisation")) << guest.Log() << guest.Stderr();
  Xdo(d, "mousemove 512 384");
  Xdo(d, "key space");
  ASSERT_TRUE(guest.WaitForLog("end of intro")) << guest.Log();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ClickAt(d, 0.475f, 0.146f);    // "Multiplayer"
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ClickAt(d, 0.475f, -0.034f);   // "Join specific game"
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ClickAt(d, 0.875f, 0.915f, WINDOWED_WIDTH, WINDOWED_HEIGHT);   // OK
  // The guest's status file names the host once the join reached the lobby.
  ASSERT_TRUE(WaitForText(guestFolder + "/guest.txt", "joined=JoinTest", 30))
      << ReadTextFile(guestFolder + "/guest.txt") << guest.Log() << guest.Stderr();
  EXPECT_NE(ReadTextFile(guestFolder + "/guest.txt").find("status=online"), std::string::npos);
  ClickAt(d, -0.7f, -0.385f);    // "join race"
  std::this_thread::sleep_for(std::chrono::seconds(2));

  guest.Signal(SIGTERM);
  EXPECT_EQ(guest.Wait(), 0) << guest.Stderr();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.Stderr();
  EXPECT_EQ(host.Log().find("Lost connection"), std::string::npos);
  EXPECT_EQ(guest.Log().find("Lost connection"), std::string::npos);
}

}  // namespace
