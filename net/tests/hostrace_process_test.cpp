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
#include "tools/testing/freeport.h"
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

// Waits for an executed entry holding a packet of the type; its frame, or -1.
int WaitForExecuted(ScriptedGuest* guest, int type, int timeoutMs) {
  auto end = scriptedguest::RealClock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - scriptedguest::RealClock::now()).count();
    if (left < 0) return -1;
    std::string line = guest->WaitFor("exec ", left);
    if (line.empty()) return -1;
    std::vector<std::string> w = Words(line);
    if (w.size() < 4) continue;
    std::string types = "," + w[3] + ",";
    if (types.find("," + std::to_string(type) + ",") != std::string::npos) return atoi(w[1].c_str());
  }
}

// The frame the guest's status reports.
int FrameOf(ScriptedGuest* guest) {
  std::vector<std::string> w = Words(guest->Status());
  return w.size() > 1 ? atoi(w[1].c_str()) : -1;
}

// Waits until the guest has executed frames up to at least `frame`.
bool WaitForFrame(ScriptedGuest* guest, int frame, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 250) {
    if (FrameOf(guest) >= frame) return true;
    usleep(250000);
  }
  return false;
}

// The number of "conn=" lines of a host status file.
int ConnLines(const std::string& status) {
  int n = 0;
  for (size_t at = status.find("conn="); at != std::string::npos; at = status.find("conn=", at + 1)) ++n;
  return n;
}

std::string HexOf(const std::vector<uint8_t>& bytes) { return scriptedguest::Hex(bytes.data(), (int)bytes.size()); }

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

// A host on a local network, where nobody has a user name, kicks one of two
// guests from its setup screen: that guest goes, the other stays.
TEST(HostRace, TheHostsKickFromTheSetupScreenRemovesThatGuestOnly) {
  TempFolder root;
  std::string error;
  // Every machine's folder is ready before the first one starts: the host's
  // time runs from its start.
  const std::string halFolder = root.path() + "/Hal";
  std::filesystem::create_directories(halFolder);
  ASSERT_EQ(WriteDefaultData(halFolder, &error), 1) << error;
  for (const char* name : {"Anna", "Bert"})
    std::filesystem::copy(halFolder, root.path() + "/" + name, std::filesystem::copy_options::recursive);
  auto machine = [&](const std::string& name) { return root.path() + "/" + name; };
  const std::string port = std::to_string(FreePort());
  GuestSetup hostSetup;
  hostSetup.folder = machine("Hal");
  hostSetup.name = "Hal";
  hostSetup.port = port;
  hostSetup.host = true;
  ScriptedGuest host(hostSetup);
  ASSERT_FALSE(host.WaitFor("hosting", JOIN_MS).empty()) << host.Transcript();
  std::vector<std::unique_ptr<ScriptedGuest>> guests;
  for (const char* name : {"Anna", "Bert"}) {
    GuestSetup setup;
    setup.folder = machine(name);
    setup.name = name;
    setup.port = port;
    guests.push_back(std::make_unique<ScriptedGuest>(setup));
    ASSERT_FALSE(guests.back()->WaitFor("joined ", JOIN_MS).empty()) << guests.back()->Transcript()
                                                                     << host.Transcript();
  }
  ASSERT_FALSE(host.WaitFor("conns 3", STEP_MS).empty()) << host.Transcript();
  ScriptedGuest* anna = guests[0].get();
  ScriptedGuest* bert = guests[1].get();
  host.Send("kick Bert");
  host.Send("yes");
  ASSERT_FALSE(host.WaitFor("conns 2", STEP_MS).empty()) << host.Transcript();
  EXPECT_FALSE(anna->WaitFor("conns 2", STEP_MS).empty()) << anna->Transcript();
  // Bert is out of the session.
  bool out = false;
  for (int i = 0; i < 100 && !out; ++i) {
    std::vector<std::string> w = Words(bert->Status(2000));
    out = bert->Exited() || w.size() < 4 || w[3] != "3";
    if (!out) usleep(200000);
  }
  EXPECT_TRUE(out) << bert->Transcript();
  // Nobody else went: the host keeps Anna, and Anna her session with it.
  std::vector<std::string> w = Words(host.Status());
  ASSERT_GT(w.size(), 8u) << host.Transcript();
  EXPECT_EQ(w[3], "2");
  EXPECT_EQ(w[8].rfind("Anna:", 0), 0u) << host.Transcript();
  w = Words(anna->Status());
  ASSERT_GT(w.size(), 3u);
  EXPECT_EQ(w[3], "2") << anna->Transcript();
  EXPECT_TRUE(host.Lines("conns 1").empty()) << host.Transcript();
  EXPECT_EQ(anna->Quit(), 0) << anna->Transcript();
  EXPECT_EQ(host.Quit(), 0) << host.Transcript();
}

// Kick votes on a host that allows them: a guest's chat reaches the others
// with its name; one guest's vote to kick a third is completed by another and
// the third goes at one frame everywhere; a system message a guest sends the
// host changes nothing.
TEST(HostRace, AKickVoteRemovesAGuestAtOneFrameEverywhere) {
  HostedRace race({"/vote=yes"});
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  std::string failure;
  ScriptedGuest* a = race.Join("Anna", "", &failure);
  ASSERT_NE(a, nullptr) << failure;
  ScriptedGuest* b = race.Join("Bert", "", &failure);
  ASSERT_NE(b, nullptr) << failure;
  ScriptedGuest* c = race.Join("Carl", "", &failure);
  ASSERT_NE(c, nullptr) << failure;
  ASSERT_TRUE(race.WaitForStatus("guests=3")) << race.Transcripts();
  // Every guest knows all four connections before anyone speaks.
  for (ScriptedGuest* g : {a, b, c}) {
    bool four = false;
    for (int i = 0; i < 100 && !four; ++i) {
      std::vector<std::string> w = Words(g->Status());
      four = w.size() > 3 && w[3] == "4";
      if (!four) usleep(200000);
    }
    ASSERT_TRUE(four) << race.Transcripts();
  }

  a->Type("good luck all");
  EXPECT_FALSE(b->WaitFor("chat Anna : ", STEP_MS, "good luck all").empty()) << race.Transcripts();
  EXPECT_FALSE(c->WaitFor("chat Anna : ", STEP_MS, "good luck all").empty()) << race.Transcripts();

  // Anna votes to kick Carl: one of the two votes needed.
  a->Send("kick Carl");
  for (ScriptedGuest* g : {a, b, c})
    EXPECT_FALSE(g->WaitFor("msg ", STEP_MS, "[1/2]").empty()) << race.Transcripts();
  b->Send("vote");
  const int removedA = WaitForExecuted(a, 63, STEP_MS), removedB = WaitForExecuted(b, 63, STEP_MS);
  EXPECT_GT(removedA, 0) << race.Transcripts();
  EXPECT_EQ(removedA, removedB) << race.Transcripts();
  EXPECT_FALSE(a->WaitFor("conns 3 ", STEP_MS).empty()) << race.Transcripts();
  EXPECT_FALSE(b->WaitFor("conns 3 ", STEP_MS).empty()) << race.Transcripts();
  ASSERT_TRUE(race.WaitForStatus("guests=2")) << race.Transcripts();
  EXPECT_EQ(ConnLines(race.Status()), 3) << race.Status();
  EXPECT_EQ(race.Status().find("conn=Carl"), std::string::npos) << race.Status();

  // A system message from a guest is the host's to send, not to take.
  std::vector<uint8_t> forged(68, 0);
  forged[0] = 43;
  memcpy(forged.data() + 4, "forged notice", 13);
  const std::string before = race.Status();
  a->Send("direct " + HexOf(forged));
  a->Type("after the notice");
  EXPECT_FALSE(b->WaitFor("chat Anna : ", STEP_MS, "after the notice").empty()) << race.Transcripts();
  EXPECT_EQ(race.Status(), before);
  EXPECT_EQ(race.Host().Log().find("forged notice"), std::string::npos);
  EXPECT_TRUE(b->Lines("packet 43 ", "forged").empty());
  EXPECT_TRUE(a->Lines("packet 43 ", "forged").empty());

  for (ScriptedGuest* g : {a, b}) {
    EXPECT_TRUE(g->Lines("msg ", "OOS").empty()) << g->Transcript();
    EXPECT_EQ(g->Quit(), 0) << g->Transcript();
  }
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

// A guest joins a race under way: it gets the race with the first guest's
// driver and car, and both execute the same entries at the same frames for
// 2,000 frames; the forged packets the new guest sends are skipped on every
// machine.
TEST(HostRace, AGuestJoiningMidRaceKeepsTheLockStep) {
  HostedRace race({"/midrace=yes"});
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  std::string failure;
  ScriptedGuest* a = race.Join("Anna", "", &failure);
  ASSERT_NE(a, nullptr) << failure;
  a->Type("/join");
  ASSERT_TRUE(WaitForSlots(a, 1, STEP_MS)) << race.Transcripts();
  a->Type("/ready");
  const std::string started = a->WaitFor("racing ", STEP_MS);
  ASSERT_FALSE(started.empty()) << race.Transcripts();
  ASSERT_TRUE(race.WaitForStatus("status=ingame")) << race.Transcripts();

  ScriptedGuest* b = race.Join("Bert", "", &failure);
  ASSERT_NE(b, nullptr) << failure;
  // Anna's machine took the new connection (packet 20) at one frame; Bert's
  // session counts from the frame after it, in the same race.
  const int newConnection = WaitForExecuted(a, 20, STEP_MS);
  ASSERT_GT(newConnection, 0) << race.Transcripts();
  EXPECT_EQ(b->WaitFor("racing ", STEP_MS), started) << race.Transcripts();
  std::vector<std::string> w = Words(b->Status());
  ASSERT_GE(w.size(), 8u) << race.Transcripts();
  EXPECT_EQ(w[2], "2");   // racing
  EXPECT_EQ(w[3], "3");   // the host, Anna and Bert
  EXPECT_EQ(w[6], "1");   // a race, not qualifying
  std::string annasSlot;
  for (const std::string& word : w)
    if (word.compare(0, 10, "slot:Anna:") == 0) annasSlot = word;
  ASSERT_FALSE(annasSlot.empty()) << b->Transcript();
  EXPECT_NE(annasSlot.find(":car"), std::string::npos) << annasSlot;
  const int annasPlayer = atoi(annasSlot.substr(annasSlot.find(':', 10) + 1).c_str());

  // 2,000 frames from the new connection's: the same entries on both.
  const int from = newConnection + 1, to = from + 2000;
  ASSERT_TRUE(WaitForFrame(a, to + 10, 120000)) << race.Transcripts();
  ASSERT_TRUE(WaitForFrame(b, to + 10, 60000)) << race.Transcripts();
  const std::string ask = "fold " + std::to_string(from) + " " + std::to_string(to);
  a->Send(ask);
  b->Send(ask);
  const std::string foldA = a->WaitFor("fold ", STEP_MS), foldB = b->WaitFor("fold ", STEP_MS);
  EXPECT_FALSE(foldA.empty());
  EXPECT_EQ(foldA, foldB) << race.Transcripts();
  EXPECT_NE(Words(foldA).back(), "0");   // entries were executed
  const std::string hosted = race.Status();
  EXPECT_NE(hosted.find("status=ingame"), std::string::npos) << hosted;
  EXPECT_NE(hosted.find("guests=2"), std::string::npos) << hosted;
  EXPECT_EQ(ConnLines(hosted), 3) << hosted;

  // Forged: a new player (the host's packet), a wheel state of Anna's car, a
  // system message addressed to Anna through the host.
  std::vector<uint8_t> player(68, 0);
  player[0] = 4;
  memcpy(player.data() + 4, "Forged", 6);
  std::vector<uint8_t> wheels(52, 0);
  wheels[0] = 2;
  wheels[1] = (uint8_t)annasPlayer;
  std::vector<uint8_t> notice(1 + 68, 0);
  notice[0] = 1;   // a type-1 frame
  notice[1] = 43;
  memcpy(notice.data() + 5, "forged notice", 13);
  b->Send("game " + HexOf(player));
  for (ScriptedGuest* g : {a, b})
    EXPECT_FALSE(g->WaitFor("msg ", STEP_MS, "Packet 4 from 2 skipped").empty()) << race.Transcripts();
  b->Send("game " + HexOf(wheels));
  for (ScriptedGuest* g : {a, b})
    EXPECT_FALSE(g->WaitFor("msg ", STEP_MS, "Packet 2 from 2 skipped").empty()) << race.Transcripts();
  b->Send("viahost Anna " + HexOf(notice));
  b->Type("after the forgeries");
  EXPECT_FALSE(a->WaitFor("chat Bert : ", STEP_MS, "after the forgeries").empty()) << race.Transcripts();
  EXPECT_TRUE(a->Lines("packet 43 ", "forged").empty()) << a->Transcript();
  // Nothing changed: still one driver, and the machines still agree.
  EXPECT_EQ(SlotsOf(a), 1);
  EXPECT_EQ(SlotsOf(b), 1);
  const int now = std::max(FrameOf(a), FrameOf(b));
  ASSERT_TRUE(WaitForFrame(a, now + 200, 60000));
  ASSERT_TRUE(WaitForFrame(b, now + 200, 60000));
  const std::string again = "fold " + std::to_string(to) + " " + std::to_string(now + 100);
  a->Send(again);
  b->Send(again);
  EXPECT_EQ(a->WaitFor("fold ", STEP_MS), b->WaitFor("fold ", STEP_MS));

  for (ScriptedGuest* g : {a, b}) {
    EXPECT_TRUE(g->Lines("msg ", "OOS").empty()) << g->Transcript();
    EXPECT_TRUE(g->Lines("msg ", "Lost").empty()) << g->Transcript();
    EXPECT_EQ(g->Quit(), 0) << g->Transcript();
  }
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

}  // namespace
