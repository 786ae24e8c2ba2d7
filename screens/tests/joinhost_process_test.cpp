// A join against the real program: zvr runs as a dedicated host (run mode
// 3) in a folder of its own, and this process joins it through the
// multiplayer menu opened as the command line's join does, one frame at a
// time, so that a failure names the join's state.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "app/cmdline.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/texts.h"
#include "net/connection.h"
#include "net/connectionslots.h"
#include "net/dispatch.h"
#include "net/mpframe.h"
#include "net/session.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "screens/joinscreen.h"
#include "screens/multiplayermenu.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/freeport.h"
#include "tools/testing/racerig.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"
#include "ui/popups.h"
#include "world/world.h"

namespace {

// The guest's clock, which runs with the real one as the program's does: a
// guest whose frames take long (a track loading under the sanitizers on a
// busy machine) still says it is alive in the host's time.
class GuestClock {
 public:
  GuestClock() { Tick(); }
  void Tick() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun_);
    TotalTimeMs = NowMs = 1000 + (uint32_t)ms.count();
  }
  bool Within(int seconds) const { return std::chrono::steady_clock::now() - begun_ < std::chrono::seconds(seconds); }

 private:
  const std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
};

// Every message line the guest showed, in order.
std::string& Shown() {
  static std::string lines;
  return lines;
}
void KeepLine(const char* line, const char*, int) { Shown() += std::string(line) + "\n"; }
std::string MessageLines() { return Shown(); }

TEST(JoinRealHost, TheMenusJoinReachesTheSessionOfARunModeThreeHost) {
  TempFolder guestFolder;
  std::string error;
  ASSERT_EQ(WriteTestKit(guestFolder.path(), &error), 1) << error;
  const std::string hostFolder = guestFolder.path() + "/host";
  std::filesystem::create_directories(hostFolder);
  ASSERT_EQ(WriteTestKit(hostFolder, &error), 1) << error;
  // A free port: the host's own, told on its command line.
  const int freePort = FreePort();
  ASSERT_GT(freePort, 0);
  const std::string port = std::to_string(freePort);
  ZvrProcess host(hostFolder,
                  {"/host=JoinTest", "/dedicated=invisible", "/usemaster=no", "/ip=127.0.0.1", "/port=" + port},
                  {"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  ASSERT_TRUE(host.WaitForLog("end of initialisation")) << host.Log() << host.Stderr();
  const std::string statusFile = hostFolder + "/host" + port + ".txt";
  for (int i = 0; i < 6000 && ReadTextFile(statusFile).find("status=") == std::string::npos; ++i) SysSleep(50);
  ASSERT_NE(ReadTextFile(statusFile).find("status="), std::string::npos) << host.Log();

  // The guest: this process, drawing nothing, on the kit's data.
  SetConfigDefaults();
  ResetTranslations();
  BuildCrcTable();
  BuildTrigTables();
  ClearConnectionSlots();
  ResetMultiplayerState(1, 0);
  RunMode = RUN_HOST_INVISIBLE;
  SkipDrawing = 1;
  strcpy(LocalPlayer.name, "Guest");
  DebugMessages = 1;
  MessageCopy = KeepLine;
  Config.addressName = 0;
  strcpy(Config.serverIp, "127.0.0.1");
  snprintf(Config.serverPort, sizeof Config.serverPort, "%s", port.c_str());
  StartAction = START_JOIN;
  GuestClock clock;
  MultiplayerMenu* menu = (MultiplayerMenu*)OpenMultiplayerMenu(nullptr, 0.0f);
  ASSERT_NE(CurrentJoinScreen, nullptr);
  int lastState = -1;
  std::string states;
  for (; clock.Within(300) && CurrentJoinScreen; clock.Tick()) {
    JoinScreen* screen = CurrentJoinScreen;
    if (screen->state != lastState) {
      lastState = screen->state;
      states += std::to_string(lastState) + " ";
    }
    if (screen->Child == &MessagePopup || !screen->IsOpen) break;
    if (!MultiplayerMenuFrame(menu)) menu = nullptr;
    SysSleep(1);
  }
  ASSERT_NE(CurrentJoinScreen, nullptr);
  std::string popup = CurrentJoinScreen->Child == &MessagePopup ? MessagePopup.Text : "";
  // Closed with the session running: the screen goes now, and the menu,
  // which would open the lobby next, is not stepped again.
  bool joined = !CurrentJoinScreen->IsOpen && !CurrentJoinScreen->closeRequest;
  if (joined) {
    JoinScreenStep(CurrentJoinScreen);
    menu->Child = nullptr;
  }
  EXPECT_TRUE(joined) << "join state " << lastState << " (" << states << "): " << popup << "\n"
                                        << MessageLines();
  EXPECT_EQ(MultiplayerActive, 1) << MessageLines();
  EXPECT_EQ(ConnectionCount, 2) << MessageLines();
  EXPECT_EQ(OwnConnectionIndex, 1);
  EXPECT_STREQ(JoinedHostName, "JoinTest");
  EXPECT_STREQ(GameConnections[OwnConnectionIndex].name, "Guest");
  // The host's status file lists the guest as soon as it has connected.
  for (int i = 0; i < 6000 && ReadTextFile(statusFile).find("guests=1") == std::string::npos; ++i) SysSleep(50);
  EXPECT_NE(ReadTextFile(statusFile).find("guests=1\n"), std::string::npos) << ReadTextFile(statusFile);
  EXPECT_NE(ReadTextFile(statusFile).find("conn=Guest\n"), std::string::npos) << ReadTextFile(statusFile);

  // Leaving: the guest shuts its network; the host goes on and ends with 0.
  if (CurrentJoinScreen) CurrentJoinScreen->closeRequest = 1;
  StopMultiplayer();
  delete CurrentRaceSession;
  CurrentRaceSession = nullptr;
  delete CurrentWorld;
  CurrentWorld = nullptr;
  if (CurrentJoinScreen) {
    CurrentJoinScreen->DropChild();
    for (int i = 0; i < 3 && CurrentJoinScreen; ++i) JoinScreenStep(CurrentJoinScreen);
    menu->Child = nullptr;
  }
  menu->Close();
  MultiplayerMenuFrame(menu);
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.Stderr();
  EXPECT_EQ(host.Log().find("Lost connection"), std::string::npos);
  // Ended by a signal, the host took its status file away.
  EXPECT_FALSE(std::filesystem::exists(statusFile));
  RunMode = RUN_NORMAL;
  SkipDrawing = 0;
  DebugMessages = 0;
  MessageCopy = nullptr;
}

// A dedicated host whose track file was cut short refused it and has no
// track: a guest joining it is told so at once, not after waiting for
// player info in vain.
TEST(JoinRealHost, AGuestJoiningAHostWithoutATrackIsToldSo) {
  TempFolder guestFolder;
  std::string error;
  ASSERT_EQ(WriteDefaultData(guestFolder.path(), &error), 1) << error;
  const std::string hostFolder = guestFolder.path() + "/host";
  std::filesystem::create_directories(hostFolder);
  ASSERT_EQ(WriteDefaultData(hostFolder, &error), 1) << error;
  // The host's message lines go to its log, where the refusal is read.
  const std::string cfg = "Log Messages 1\r\n";
  WriteWholeFile(hostFolder + "/cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
  const std::string world = hostFolder + "/data/wld/Bramwell.wld";
  std::vector<unsigned char> cut = ReadWholeFile(world);
  ASSERT_GT(cut.size(), 100000u);
  cut.resize(cut.size() * 2 / 5);
  WriteWholeFile(world, cut);
  const int freePort = FreePort();
  ASSERT_GT(freePort, 0);
  const std::string port = std::to_string(freePort);
  ZvrProcess host(hostFolder,
                  {"/host=JoinTest", "/dedicated=invisible", "/usemaster=no", "/ip=127.0.0.1", "/port=" + port,
                   "/track=Bramwell"},
                  {"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  ASSERT_TRUE(host.WaitForLog("Corrupted file data\\wld\\Bramwell.wld", 120000)) << host.Log() << host.Stderr();
  // The track is refused at start-up, once: the host comes online without
  // trying it again for its lobby.
  const std::string statusFile = hostFolder + "/host" + port + ".txt";
  auto refusedOnline = [&] {
    return ReadTextFile(statusFile).find("status=online") != std::string::npos &&
           host.Log().find("end of intro") != std::string::npos;
  };
  for (int i = 0; i < 6000 && !refusedOnline(); ++i) SysSleep(50);
  ASSERT_TRUE(refusedOnline()) << host.Log();

  SetConfigDefaults();
  ResetTranslations();
  BuildCrcTable();
  BuildTrigTables();
  ClearConnectionSlots();
  ResetMultiplayerState(1, 0);
  RunMode = RUN_HOST_INVISIBLE;
  SkipDrawing = 1;
  strcpy(LocalPlayer.name, "Guest");
  Shown().clear();
  MessageCopy = KeepLine;
  Config.addressName = 0;
  strcpy(Config.serverIp, "127.0.0.1");
  snprintf(Config.serverPort, sizeof Config.serverPort, "%s", port.c_str());
  StartAction = START_JOIN;
  GuestClock clock;
  MultiplayerMenu* menu = (MultiplayerMenu*)OpenMultiplayerMenu(nullptr, 0.0f);
  ASSERT_NE(CurrentJoinScreen, nullptr);
  for (; clock.Within(300) && CurrentJoinScreen; clock.Tick()) {
    JoinScreen* screen = CurrentJoinScreen;
    if (screen->Child == &MessagePopup || !screen->IsOpen) break;
    if (!MultiplayerMenuFrame(menu)) menu = nullptr;
    SysSleep(1);
  }
  ASSERT_NE(CurrentJoinScreen, nullptr);
  const std::string popup = CurrentJoinScreen->Child == &MessagePopup ? MessagePopup.Text : "";
  EXPECT_EQ(popup, "Host has no track") << "join state " << CurrentJoinScreen->state << "\n" << MessageLines() << "\nhost:\n" << host.Log();
  EXPECT_EQ(MessageLines().find("Did not receive player info"), std::string::npos) << MessageLines();
  EXPECT_EQ(CurrentWorld, nullptr);   // the guest loaded nothing
  const std::string hostLog = host.Log();
  const size_t refusal = hostLog.find("Corrupted file");
  EXPECT_EQ(hostLog.find("Corrupted file", refusal + 1), std::string::npos) << hostLog;   // said once

  CurrentJoinScreen->closeRequest = 1;
  StopMultiplayer();
  CurrentJoinScreen->DropChild();
  for (int i = 0; i < 3 && CurrentJoinScreen; ++i) JoinScreenStep(CurrentJoinScreen);
  if (menu) {
    menu->Child = nullptr;
    menu->Close();
    MultiplayerMenuFrame(menu);
  }
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.Stderr();
  RunMode = RUN_NORMAL;
  SkipDrawing = 0;
  MessageCopy = nullptr;
}

}  // namespace
