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

#include "tools/testing/outsimlistener.h"
#include "tools/testing/x11session.h"

namespace {

class JoinOnX11 : public ZvrOnX11 {};

TEST_F(JoinOnX11, AGuestJoinsADedicatedHostThroughTheMenus) {
  const std::string hostFolder = folder_.path() + "/host", guestFolder = folder_.path() + "/guest";
  const int port = FreePort();
  ASSERT_GT(port, 0);
  const std::string p = std::to_string(port);
  // Both keep their message lines in deb.log, where a lost synchronisation
  // would show.
  const std::string logMessages = "Log Messages 1\n";
  // The guest's car's OutSim records tell the race's own clock.
  OutSimListener outSim;
  ASSERT_TRUE(outSim.Ok());
  const std::string cfg = logMessages + "First Time 0\nAddress Name 0\nServer IP 127.0.0.1\nServer Port " + p +
                          "\nPly Name Guest\n" + outSim.Settings(1);
  ASSERT_TRUE(MakeProgramFolder(hostFolder, logMessages.c_str()));
  ASSERT_TRUE(MakeProgramFolder(guestFolder, cfg.c_str()));

  ZvrProcess host(hostFolder, {"/host=JoinTest", "/dedicated=invisible", "/usemaster=no", "/ip=127.0.0.1", "/port=" + p},
                  {"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  ASSERT_TRUE(WaitForText(hostFolder + "/host" + p + ".txt", "status=", 300)) << host.Log() << host.Stderr();

  const std::string& d = DisplayName();
  ZvrProcess guest(guestFolder, {}, OnScreen({"ZVR_MASTER_ADDRESS=127.0.0.1:1"}));
  ASSERT_TRUE(Started(guest));
  ASSERT_TRUE(PassIntro(guest));
  JoinSpecificGame();
  // The guest's status file names the host once the join reached the lobby.
  ASSERT_TRUE(WaitForText(guestFolder + "/guest.txt", "joined=JoinTest", 300))
      << ReadTextFile(guestFolder + "/guest.txt") << guest.Log() << guest.Stderr();
  EXPECT_NE(ReadTextFile(guestFolder + "/guest.txt").find("status=online"), std::string::npos);
  // The host's file lists the guest as soon as it is connected.
  const std::string hostFile = hostFolder + "/host" + p + ".txt";
  EXPECT_TRUE(WaitForText(hostFile, "guests=1", 300)) << ReadTextFile(hostFile);
  WaitForSteadyScreen(d, 30);   // a lobby that never stands still goes on after the bound
  const std::vector<unsigned char> lobby = Screenshot(d);
  ClickAt(d, -0.7f, -0.385f);    // "join race"
  ASSERT_TRUE(WaitForScreenChange(d, lobby)) << guest.Log();
  WaitForSteadyScreen(d, 30);
  ClickAt(d, 0.875f, 0.915f);    // "ready": the only driver is ready, the race starts
  ASSERT_TRUE(WaitForText(hostFile, "status=ingame", 300)) << ReadTextFile(hostFile) << host.Log() << guest.Log();
  EXPECT_TRUE(WaitForText(guestFolder + "/guest.txt", "status=ingame", 300)) << guest.Log();
  // Long enough for a few synchronisation checks (one every 200 frames):
  // six seconds of the race's own clock, however long the machine takes.
  EXPECT_TRUE(outSim.WaitForRecord([](unsigned clock, float) { return clock >= 6000; }, 300))
      << "the race's clock never passed 6 s\n" << guest.Log();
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
