// A multiplayer replay made by the real program: zvr hosts in run mode 0
// (drawing offscreen, so it records the race it hosts), a second zvr on an X
// server of the test's own joins it through the menus with the mouse
// (xdotool) and joins the race; the host's own driver says it is ready
// through the host's InSim port. After more than 30 seconds of racing the
// guest votes to end the race (shift+X; one vote of the two racers
// decides). The host saves the replay under its automatic name, and a fresh
// process plays the file back through the replay reader and the real
// handlers to its end record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "net/tests/insimclient.h"
#include "platform/sockets.h"
#include "race/mpreplay.h"
#include "tools/testing/x11session.h"

namespace {

// A line typed on the program through its InSim port (packet MST), once the
// program answers the init: it polls InSim once a frame.
bool TypeThroughInSim(InSimTestClient& client, int port, const char* line) {
  for (int i = 0; i < 120; ++i) {
    client.Send(port, Isi(0, 0, 0));
    client.Send(port, Tiny("VER"));
    for (Bytes b = client.Receive(500); !b.empty(); b = client.Receive(100))
      if (TagOf(b) == "VER") {
        client.Send(port, Mst(line));
        return true;
      }
  }
  return false;
}

// The saved race replay in the folder's data/mpr ("" while there is none).
std::string SavedRaceReplay(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/data/mpr", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find("_race_") != std::string::npos && name.size() > 4 && name.substr(name.size() - 4) == ".mpr")
      return name;
  }
  return "";
}

class MprThroughZvr : public ZvrOnX11 {};

TEST_F(MprThroughZvr, ARaceEndedByAVoteIsSavedByTheHostAndPlaysBack) {
  const std::string hostFolder = folder_.path() + "/host", guestFolder = folder_.path() + "/guest";
  ASSERT_EQ(SysSocketStartup(), 0);
  const int port = FreePort(false), insimPort = FreePort(true);
  ASSERT_GT(port, 0);
  ASSERT_GT(insimPort, 0);
  const std::string p = std::to_string(port);
  const std::string guestCfg = "Log Messages 1\nFirst Time 0\nAddress Name 0\nServer IP 127.0.0.1\nServer Port " + p +
                               "\nPly Name Guest\n";
  ASSERT_TRUE(MakeProgramFolder(hostFolder, "Log Messages 1\nFirst Time 0\nMPR Auto Save 2\n"));
  ASSERT_TRUE(MakeProgramFolder(guestFolder, guestCfg.c_str()));

  // The host: run mode 0, the offscreen video and dummy audio of ZvrProcess;
  // its own driver is in the race, and says it is ready through InSim.
  ZvrProcess host(hostFolder,
                  {"/host=MprTest", "/dedicated=no", "/usemaster=no", "/ip=127.0.0.1", "/port=" + p,
                   "/insim=" + std::to_string(insimPort)},
                  {"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  const std::string hostFile = hostFolder + "/host" + p + ".txt";
  ASSERT_TRUE(WaitForText(hostFile, "status=", 300)) << host.Log() << host.Stderr();

  const std::string& d = DisplayName();
  ZvrProcess guest(guestFolder, {}, OnScreen({"ZVR_MASTER_ADDRESS=127.0.0.1:1"}));
  ASSERT_TRUE(Started(guest));
  ASSERT_TRUE(PassIntro(guest));
  JoinSpecificGame();
  ASSERT_TRUE(WaitForText(guestFolder + "/guest.txt", "joined=MprTest", 300))
      << ReadTextFile(guestFolder + "/guest.txt") << guest.Log() << guest.Stderr() << host.Log();
  EXPECT_TRUE(WaitForText(hostFile, "guests=1", 300)) << ReadTextFile(hostFile);
  // The lobby comes back full screen once the join is through.
  WaitForSteadyScreen(d, 30);   // a lobby that never stands still goes on after the bound
  const std::vector<unsigned char> lobby = Screenshot(d);
  ClickAt(d, -0.7f, -0.385f);    // "join race"
  ASSERT_TRUE(WaitForScreenChange(d, lobby)) << guest.Log();
  WaitForSteadyScreen(d, 30);
  ClickAt(d, 0.875f, 0.915f);    // "ready"
  InSimTestClient insim;
  ASSERT_TRUE(TypeThroughInSim(insim, insimPort, "/ready")) << host.Log();   // both drivers ready: the race starts
  ASSERT_TRUE(WaitForText(hostFile, "status=ingame", 300)) << ReadTextFile(hostFile) << host.Log() << guest.Log();
  // More than 30 seconds of race (the replay is kept from 3000 hundredths),
  // by the host's race clock.
  EXPECT_TRUE(WaitUntil(
      [&] {
        insim.Send(insimPort, Tiny("GTH"));
        for (Bytes b = insim.Receive(1000); !b.empty(); b = insim.Receive(200))
          if (TagOf(b) == "RTP") return GetLe(b, 4, 4) >= 3300;
        return false;
      },
      300))
      << host.Log();
  EXPECT_EQ(SavedRaceReplay(hostFolder), "");
  Xdo(d, "mousemove 512 384");
  Xdo(d, "key shift+x");         // the guest votes to end the race
  std::string saved;
  for (int i = 0; i < 3000 && saved.empty(); ++i) {   // five minutes: a hang guard
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    saved = SavedRaceReplay(hostFolder);
  }
  ASSERT_FALSE(saved.empty()) << host.Log() << guest.Log();
  // <track code>_race_<laps>L_<slots>R_<results>F, shown in the "^L" code page:
  // the host's race length (5 laps by default) is the race's, the guest's
  // join leaves it.
  EXPECT_EQ(saved.find("AS1_race_5L_2R_"), 0u) << saved;
  EXPECT_TRUE(host.WaitForLog("Saved MP replay - ^L" + saved.substr(0, saved.size() - 4))) << host.Log();
  for (const ZvrProcess* z : {&host, &guest}) {
    const std::string log = z->Log();
    EXPECT_EQ(log.find("Lost connection"), std::string::npos) << log;
    EXPECT_EQ(log.find("OOS"), std::string::npos) << log;
  }
  guest.Signal(SIGTERM);
  EXPECT_EQ(guest.Wait(), 0) << guest.Stderr();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.Stderr();
  SysSocketCleanup();

  const std::vector<unsigned char> file = ReadWholeFile(hostFolder + "/data/mpr/" + saved);
  ASSERT_GT(file.size(), (size_t)MPR_START_INFO_AT);
  EXPECT_EQ(std::vector<unsigned char>(file.begin(), file.begin() + 9),
            std::vector<unsigned char>({'Z', 'V', 'R', 'M', 'P', 'R', 0, 5, 8}));

  // Played back in a fresh process (the child below writes what it saw).
  std::filesystem::create_directories("data/mpr");
  std::filesystem::copy_file(hostFolder + "/data/mpr/" + saved, "data/mpr/" + saved);
  const std::string here = std::filesystem::current_path().string();
  const std::string command = "ZVR_MPR_PLAY_FOLDER='" + here + "' ZVR_MPR_PLAY_NAME='" +
                              saved.substr(0, saved.size() - 4) + "' /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter=MprFeedChild.PlaybackOfASavedRace >play.log 2>&1";
  ASSERT_EQ(system(command.c_str()), 0) << ReadTextFile(here + "/play.log");
  const std::string played = ReadTextFile(here + "/played.txt");
  EXPECT_NE(played.find("ended\n"), std::string::npos) << played;
  EXPECT_EQ(played.find("sent"), std::string::npos) << played;
  EXPECT_EQ(played.find("Corrupted file"), std::string::npos) << played;
  // The race ran more than 30 seconds: its records reach past frame 3000.
  const size_t at = played.find("frames ");
  ASSERT_NE(at, std::string::npos) << played;
  EXPECT_GT(atoi(played.c_str() + at + 7), 3000) << played;
  // The results the host wrote into the header are the ones the playback
  // rebuilt.
  std::string results = "results " + std::to_string(file[75]) + "\n";
  for (int r = 0; r < file[75]; ++r) {
    char name[25] = {};
    memcpy(name, file.data() + 76 + 4 + 80 * r, 24);
    results += std::string("result ") + name + "\n";
  }
  EXPECT_NE(played.find(results), std::string::npos) << played << "\nexpected:\n" << results;
  // Both machines and both drivers.
  EXPECT_NE(played.find("connections 2\nslots 2\n"), std::string::npos) << played;
}

}  // namespace
