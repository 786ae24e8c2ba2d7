// Two programs, as two users run them: zvr as a dedicated host without a
// window, and a second zvr on an X server of the test's own that joins it
// through the menus with the mouse (xdotool): "Multiplayer", "Join specific
// game", OK. The guest reaches the host's lobby, joins the race and says it
// is ready: both run the same race in step.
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
  // Both keep their message lines in deb.log, where a lost synchronisation
  // would show.
  const std::string logMessages = "Log Messages 1\n";
  const std::string cfg = logMessages + "First Time 0\nAddress Name 0\nServer IP 127.0.0.1\nServer Port " + p +
                          "\nPly Name Guest\n";
  WriteWholeFile(guestFolder + "/cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
  WriteWholeFile(hostFolder + "/cfg.txt", std::vector<unsigned char>(logMessages.begin(), logMessages.end()));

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
  // The host's file lists the guest as soon as it is connected.
  const std::string hostFile = hostFolder + "/host" + p + ".txt";
  EXPECT_TRUE(WaitForText(hostFile, "guests=1", 10)) << ReadTextFile(hostFile);
  ClickAt(d, -0.7f, -0.385f);    // "join race"
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ClickAt(d, 0.875f, 0.915f);    // "ready": the only driver is ready, the race starts
  ASSERT_TRUE(WaitForText(hostFile, "status=ingame", 60)) << ReadTextFile(hostFile) << host.Log() << guest.Log();
  EXPECT_TRUE(WaitForText(guestFolder + "/guest.txt", "status=ingame", 30)) << guest.Log();
  // Long enough for a few synchronisation checks (one every 200 frames).
  std::this_thread::sleep_for(std::chrono::seconds(6));
  const std::string hosted = ReadTextFile(hostFile);
  EXPECT_NE(hosted.find("status=ingame"), std::string::npos) << hosted;
  EXPECT_NE(hosted.find("guests=1"), std::string::npos) << hosted;
  EXPECT_NE(hosted.find("conn=unnamed\nconn=Guest\n"), std::string::npos) << hosted;
  const std::string joined = ReadTextFile(guestFolder + "/guest.txt");
  EXPECT_NE(joined.find("status=ingame"), std::string::npos) << joined;
  EXPECT_NE(joined.find("joined=JoinTest"), std::string::npos) << joined;

  // Neither lost the other while they raced.
  for (const ZvrProcess* z : {&host, &guest}) {
    const std::string log = z->Log();
    EXPECT_EQ(log.find("Lost connection"), std::string::npos) << log;
    EXPECT_EQ(log.find("Lost synchronisation"), std::string::npos) << log;
    EXPECT_EQ(log.find("OOS"), std::string::npos) << log;
  }

  guest.Signal(SIGTERM);
  EXPECT_EQ(guest.Wait(), 0) << guest.Stderr();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.Stderr();
  // Ended by a signal, each took its status file away as a switch-off does.
  EXPECT_FALSE(std::filesystem::exists(hostFile));
  EXPECT_FALSE(std::filesystem::exists(guestFolder + "/guest.txt"));
}

}  // namespace
