// Races on the real program: zvr as a dedicated host without a window, and
// scripted guests (the program's own guest code, headless, each a process of
// its own) that join it through the menus, add drivers, ready and race in
// its lock-step, and type what a user types.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/sockets.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/scriptedguest.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

using scriptedguest::GuestSetup;
using scriptedguest::ScriptedGuest;

// The guests' entry point: the test binary run again.
TEST(ScriptedGuestChild, Run) { scriptedguest::RunChildFromEnvironment(); }

namespace {

// Generous waits: CI may have two cores, under the sanitizers.
constexpr int JOIN_MS = 90000;
constexpr int STEP_MS = 60000;

int FreePort() {
  if (SysSocketStartup() != 0) return 0;
  SysSocket s = SysOpenTcpSocket();
  SysSocketAddress any = SysMakeAddress(SYS_ADDRESS_LOOPBACK, 0), bound{};
  int port = SysBindSocket(s, &any) == 0 && SysLocalAddress(s, &bound) == 0 ? bound.port : 0;
  SysCloseSocket(s);
  SysSocketCleanup();
  return port;
}

bool WaitForText(const std::string& path, const std::string& text, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (ReadTextFile(path).find(text) != std::string::npos) return true;
    usleep(50000);
  }
  return false;
}

// The words of a reported line.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// A host of its own folder and port, and room for guests beside it.
class HostedRace {
 public:
  explicit HostedRace(const std::vector<std::string>& options, const std::string& cfg = "") {
    std::string error;
    hostFolder_ = root_.path() + "/host";
    std::filesystem::create_directories(hostFolder_);
    ok_ = WriteDefaultData(hostFolder_, &error) == 1;
    const std::string settings = "Log Messages 1\n" + cfg;
    WriteWholeFile(hostFolder_ + "/cfg.txt", std::vector<unsigned char>(settings.begin(), settings.end()));
    port_ = std::to_string(FreePort());
    std::vector<std::string> arguments = {"/host=Test", "/dedicated=invisible", "/usemaster=no", "/ip=127.0.0.1",
                                          "/port=" + port_};
    arguments.insert(arguments.end(), options.begin(), options.end());
    host_ = std::make_unique<ZvrProcess>(hostFolder_, arguments, std::vector<std::string>{"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
    statusFile_ = hostFolder_ + "/host" + port_ + ".txt";
    ok_ = ok_ && WaitForText(statusFile_, "status=", 60);
  }

  bool Ok() const { return ok_; }
  ZvrProcess& Host() { return *host_; }
  std::string Status() const { return ReadTextFile(statusFile_); }
  bool WaitForStatus(const std::string& text, int seconds = 60) const { return WaitForText(statusFile_, text, seconds); }
  const std::string& StatusFile() const { return statusFile_; }

  // A guest in a folder of its own, started and joined: null when the join
  // did not finish in time (the reason is in the transcript).
  ScriptedGuest* Join(const std::string& name, const std::string& password, std::string* failure) {
    const std::string folder = root_.path() + "/" + name;
    std::filesystem::create_directories(folder);
    std::string error;
    if (WriteDefaultData(folder, &error) != 1) {
      *failure = error;
      return nullptr;
    }
    GuestSetup setup;
    setup.folder = folder;
    setup.name = name;
    setup.port = port_;
    setup.password = password;
    guests_.push_back(std::make_unique<ScriptedGuest>(setup));
    ScriptedGuest* guest = guests_.back().get();
    if (guest->WaitFor("joined ", JOIN_MS).empty()) {
      *failure = Transcripts();
      return nullptr;
    }
    return guest;
  }

  std::string Transcripts() {
    std::string all;
    for (auto& g : guests_) all += g->Transcript();
    return all + "---- host\n" + host_->Log() + Status();
  }

 private:
  TempFolder root_;
  std::string hostFolder_, port_, statusFile_;
  std::unique_ptr<ZvrProcess> host_;
  std::vector<std::unique_ptr<ScriptedGuest>> guests_;
  bool ok_ = false;
};

// The guest's number of driver slots in its status line.
int SlotsOf(ScriptedGuest* guest) {
  std::vector<std::string> w = Words(guest->Status());
  return w.size() > 5 ? atoi(w[5].c_str()) : -1;
}

// Waits until the guest's session holds at least n driver slots.
bool WaitForSlots(ScriptedGuest* guest, int n, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 200) {
    if (SlotsOf(guest) >= n) return true;
    usleep(200000);
  }
  return false;
}

// The race of the host commands: an administrator guest and another.
TEST(HostRace, AdministratorsCommandsEndTheRaceAtOneFrameAndOthersAreRefused) {
  HostedRace race({}, "Game Admin AdminPw\n");
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  std::string failure;
  ScriptedGuest* admin = race.Join("Admin", "AdminPw", &failure);
  ASSERT_NE(admin, nullptr) << failure;
  ScriptedGuest* other = race.Join("Other", "", &failure);
  ASSERT_NE(other, nullptr) << failure;
  ASSERT_TRUE(race.WaitForStatus("guests=2")) << race.Transcripts();

  // Both add a driver; once each sees both, both are ready.
  admin->Type("/join");
  other->Type("/join");
  ASSERT_TRUE(WaitForSlots(admin, 2, STEP_MS)) << race.Transcripts();
  ASSERT_TRUE(WaitForSlots(other, 2, STEP_MS)) << race.Transcripts();
  admin->Type("/ready");
  other->Type("/ready");
  const std::string startA = admin->WaitFor("racing ", STEP_MS), startB = other->WaitFor("racing ", STEP_MS);
  ASSERT_FALSE(startA.empty()) << race.Transcripts();
  ASSERT_FALSE(startB.empty()) << race.Transcripts();
  EXPECT_EQ(startA, startB);
  ASSERT_TRUE(race.WaitForStatus("status=ingame")) << race.Transcripts();

  // The other guest may not restart: the host's refusal comes as packet 43,
  // and the race goes on.
  other->Type("/restart");
  EXPECT_FALSE(other->WaitFor("packet 43 ", STEP_MS, "You do not have admin rights").empty()) << race.Transcripts();

  // The administrator ends it: at one frame on every machine.
  admin->Type("/end");
  const std::string endA = admin->WaitFor("ended ", STEP_MS), endB = other->WaitFor("ended ", STEP_MS);
  ASSERT_FALSE(endA.empty()) << race.Transcripts();
  ASSERT_FALSE(endB.empty()) << race.Transcripts();
  EXPECT_NE(endA, "ended ?");
  EXPECT_EQ(endA, endB);
  EXPECT_TRUE(race.WaitForStatus("status=online")) << race.Transcripts();
  // Nothing restarted the race the other guest asked for.
  EXPECT_EQ(admin->Lines("racing ").size(), 1u);

  // A host message reaches both.
  admin->Type("/msg hello");
  EXPECT_FALSE(admin->WaitFor("packet 43 ", STEP_MS, "hello").empty()) << race.Transcripts();
  EXPECT_FALSE(other->WaitFor("packet 43 ", STEP_MS, "hello").empty()) << race.Transcripts();

  // "exit" is the host's own: an administrator guest is told it is unknown
  // and the host goes on.
  admin->Type("/exit");
  EXPECT_FALSE(admin->WaitFor("packet 43 ", STEP_MS, "Unknown command").empty()) << race.Transcripts();
  sleep(2);
  EXPECT_TRUE(race.Host().Running());
  EXPECT_NE(race.Status().find("guests=2"), std::string::npos) << race.Status();
  EXPECT_NE(admin->Status(), "");

  // No machine lost another or its synchronisation.
  for (ScriptedGuest* g : {admin, other}) {
    EXPECT_TRUE(g->Lines("msg ", "OOS").empty()) << g->Transcript();
    EXPECT_TRUE(g->Lines("msg ", "Lost").empty()) << g->Transcript();
  }
  EXPECT_EQ(admin->Quit(), 0) << admin->Transcript();
  EXPECT_EQ(other->Quit(), 0) << other->Transcript();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

}  // namespace
