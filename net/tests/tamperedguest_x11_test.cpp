// A race on a dedicated host whose one guest is zvr as a user runs it, with
// its window on an X server of the test's own, joined through the menus with
// the mouse (xdotool) and behind a link that delays, loses and re-cuts its
// traffic and adds forged records to the bundles it sends, round after
// round, mid-race: settings of the running race (qualifying time, race
// length, wind, laps), alone and several together, and records longer than
// their packets. A scripted guest races beside it and reports what it
// executes. Nothing changes on any machine, nobody leaves, nobody falls out
// of step and no program dies. Last a record that runs past its bundle: the
// host drops the windowed guest as it drops any malformed stream, the other
// guest races on, and the windowed program tells its user and ends in order
// when switched off.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/relay.h"
#include "tools/testing/scriptedguest.h"

// After the program's headers: Xlib's macros take some of their names.
#include "tools/testing/x11session.h"
#undef Status

namespace {

using scriptedguest::GuestSetup;
using scriptedguest::ScriptedGuest;

constexpr int STEP_MS = 60000;

// A link of 50 to 150 ms each way that loses 5 % of the datagrams and cuts
// the TCP stream at random places, and adds bytes to the guest's bundles.
class TamperingLink {
 public:
  TamperingLink(int hostPort, uint32_t seed) : relay_(SysStartRelay(hostPort, {seed, 150, 200, 50, 50})) {}
  ~TamperingLink() {
    if (relay_) SysStopRelay(relay_);
  }
  bool Ok() const { return relay_ != nullptr; }
  int Port() const { return relay_ ? SysRelayPort(relay_) : 1; }
  void Inject(const std::vector<uint8_t>& bytes) { SysRelayInjectIntoBundle(relay_, bytes.data(), (int)bytes.size()); }
  int Injected() const { return SysRelayInjected(relay_); }

 private:
  SysRelay* relay_;
};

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

// A word of the scripted guest's status line (1 frame, 2 game state, 3
// connections, 5 driver slots), -1 when there is none.
int StatusWord(ScriptedGuest* guest, size_t word) {
  const std::vector<std::string> w = Words(guest->Status());
  return w.size() > word ? atoi(w[word].c_str()) : -1;
}

bool WaitForStatusWord(ScriptedGuest* guest, size_t word, int atLeast, int seconds) {
  return WaitUntil([&] { return StatusWord(guest, word) >= atLeast; }, seconds);
}

// Lines of a log that hold the text.
int LinesWith(const std::string& log, const std::string& text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// A record of the type, its packet's bytes and then zeros, length bytes long.
std::vector<uint8_t> LongRecord(int length, std::vector<uint8_t> packet) {
  packet.resize((size_t)length, 0);
  packet.insert(packet.begin(), (uint8_t)length);
  return packet;
}

class TamperedGuestOnX11 : public ZvrOnX11 {};

TEST_F(TamperedGuestOnX11, ForgedRecordsInAWindowedGuestsBundlesMidRaceHarmNobody) {
  const std::string hostFolder = folder_.path() + "/host", annaFolder = folder_.path() + "/Anna",
                    bertFolder = folder_.path() + "/Bert";
  const int port = FreePort();
  ASSERT_GT(port, 0);
  const std::string p = std::to_string(port);
  ASSERT_TRUE(MakeProgramFolder(hostFolder, "Log Messages 1\nMP Flags 2\n"));
  ZvrProcess host(hostFolder, {"/host=Test", "/dedicated=invisible", "/usemaster=no", "/ip=127.0.0.1", "/port=" + p, "/laps=50"},
                  {"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  const std::string hostFile = hostFolder + "/host" + p + ".txt";
  ASSERT_TRUE(WaitForText(hostFile, "status=", 300)) << host.Log() << host.Stderr();
  TamperingLink link(port, 11u);
  ASSERT_TRUE(link.Ok());

  // Anna, scripted, joins directly with an AI driver.
  ASSERT_TRUE(MakeProgramFolder(annaFolder, nullptr));
  GuestSetup setup;
  setup.folder = annaFolder;
  setup.name = "Anna";
  setup.port = p;
  setup.seconds = 1200;
  ScriptedGuest anna(setup);
  ScriptedGuest* a = &anna;
  ASSERT_FALSE(a->WaitFor("joined ", 90000).empty()) << a->Transcript() << host.Log();
  a->Type("/ai");
  ASSERT_TRUE(WaitForStatusWord(a, 5, 1, 60)) << a->Transcript();

  // Bert, on the screen, joins through the link by the menus and joins the race.
  const std::string bertCfg = "Log Messages 1\nFirst Time 0\nAddress Name 0\nServer IP 127.0.0.1\nServer Port " +
                              std::to_string(link.Port()) + "\nPly Name Bert\n";
  ASSERT_TRUE(MakeProgramFolder(bertFolder, bertCfg.c_str()));
  ZvrProcess bert(bertFolder, {}, OnScreen({"ZVR_MASTER_ADDRESS=127.0.0.1:1"}));
  ASSERT_TRUE(Started(bert));
  ASSERT_TRUE(PassIntro(bert));
  JoinSpecificGame();
  ASSERT_TRUE(WaitForText(bertFolder + "/guest.txt", "joined=Test", 300))
      << ReadTextFile(bertFolder + "/guest.txt") << bert.Log() << bert.Stderr();
  ASSERT_TRUE(WaitForText(hostFile, "guests=2", 300)) << ReadTextFile(hostFile);
  // The lobby never stands still: each wait for a steady screen goes on
  // after its bound.
  WaitForSteadyScreen(DisplayName(), 30);
  ClickAt(DisplayName(), -0.7f, -0.385f);   // "join race"
  ASSERT_TRUE(WaitForStatusWord(a, 5, 2, 120)) << a->Transcript() << bert.Log();
  a->Type("/ready");
  WaitForSteadyScreen(DisplayName(), 30);
  ClickAt(DisplayName(), 0.875f, 0.915f);   // "ready": everyone is, the race starts
  ASSERT_FALSE(a->WaitFor("racing ", 300000).empty()) << a->Transcript() << bert.Log();
  ASSERT_TRUE(WaitForText(hostFile, "status=ingame", 300)) << ReadTextFile(hostFile) << host.Log();
  ASSERT_TRUE(WaitForText(bertFolder + "/guest.txt", "status=ingame", 300)) << bert.Log();
  // Past the first synchronisation checks before the forgeries.
  ASSERT_TRUE(WaitForStatusWord(a, 1, StatusWord(a, 1) + 400, 300)) << a->Transcript();
  const std::string hostBefore = ReadTextFile(hostFile);
  a->Send("race");
  const std::vector<std::string> raceBefore = Words(a->WaitFor("race ", 20000));
  ASSERT_GT(raceBefore.size(), 4u) << a->Transcript();
  const std::string settingsBefore =
      raceBefore[raceBefore.size() - 4] + " " + raceBefore[raceBefore.size() - 3] + " " + raceBefore[raceBefore.size() - 2];

  const std::vector<std::vector<uint8_t>> forged = {
      {4, 27, 10, 0, 0},                                   // qualifying minutes
      {4, 28, 0, 1, 0},                                    // race length code 1
      {4, 29, 2, 0, 0},                                    // wind
      {4, 52, 7, 0, 0},                                    // laps with qualifying cleared
      {4, 29, 2, 0, 0, 4, 28, 0, 9, 0, 4, 27, 30, 0, 0},   // several together
      LongRecord(60, {29, 2, 0, 0}),                       // longer than their packets
      LongRecord(120, {28, 0, 1, 0}),
      LongRecord(200, {52, 7, 0, 0}),
  };
  const char* rounds = getenv("ZVR_TAMPER_ROUNDS");
  const int ROUNDS = rounds && atoi(rounds) > 0 ? atoi(rounds) : 6;
  for (int round = 0; round < ROUNDS; ++round)
    for (const std::vector<uint8_t>& bytes : forged) link.Inject(bytes);
  const int wanted = ROUNDS * (int)forged.size();
  ASSERT_TRUE(WaitUntil([&] { return link.Injected() >= wanted; }, 600)) << link.Injected() << " of " << wanted;
  // Anna executes the last of them well before this frame, and a few
  // synchronisation checks (one each 200 frames) run past them.
  ASSERT_TRUE(WaitForStatusWord(a, 1, StatusWord(a, 1) + 1500, 600)) << a->Transcript();
  EXPECT_GE((int)a->Lines("msg ", "Packet 29 from 2 skipped : race under way").size(), ROUNDS) << a->Transcript();
  EXPECT_GE((int)a->Lines("msg ", "Packet 28 from 2 skipped : race under way").size(), ROUNDS) << a->Transcript();
  EXPECT_EQ(LinesWith(bert.Log(), "skipped : race under way"), 0) << bert.Log();   // never had them
  a->Send("race");
  const std::vector<std::string> raceAfter = Words(a->WaitFor("race ", 20000));
  ASSERT_GT(raceAfter.size(), 4u) << a->Transcript();
  EXPECT_EQ(raceAfter[raceAfter.size() - 4] + " " + raceAfter[raceAfter.size() - 3] + " " + raceAfter[raceAfter.size() - 2],
            settingsBefore);
  EXPECT_EQ(ReadTextFile(hostFile), hostBefore);
  EXPECT_EQ(StatusWord(a, 2), 2) << a->Transcript();   // still racing
  EXPECT_EQ(StatusWord(a, 3), 3) << a->Transcript();   // with everyone
  EXPECT_NE(ReadTextFile(bertFolder + "/guest.txt").find("status=ingame"), std::string::npos) << bert.Log();
  EXPECT_TRUE(bert.Running()) << bert.Log() << bert.Stderr();
  for (const std::string& log : {host.Log(), bert.Log(), ReadTextFile(annaFolder + "/deb.log")}) {
    EXPECT_EQ(LinesWith(log, "OOS"), 0) << log;
    EXPECT_EQ(LinesWith(log, "Lost "), 0) << log;
    EXPECT_EQ(LinesWith(log, "kick :"), 0) << log;
  }

  // A record that runs past its bundle: the host drops Bert, Anna races on,
  // and Bert's program says it lost the host.
  link.Inject({200, 28, 0, 1, 0});
  EXPECT_FALSE(a->WaitFor("msg ", STEP_MS, "Lost connection to Bert").empty()) << a->Transcript() << host.Log();
  EXPECT_TRUE(WaitForText(hostFile, "guests=1", 300)) << ReadTextFile(hostFile);
  EXPECT_TRUE(WaitUntil([&] { return LinesWith(bert.Log(), "Lost connection to host") > 0; }, 300)) << bert.Log();
  EXPECT_TRUE(WaitForStatusWord(a, 1, StatusWord(a, 1) + 500, 300)) << a->Transcript();
  EXPECT_EQ(StatusWord(a, 2), 2) << a->Transcript();
  EXPECT_EQ(StatusWord(a, 3), 2) << a->Transcript();
  EXPECT_TRUE(bert.Running()) << bert.Log() << bert.Stderr();

  // Every program ends in order: a sanitizer's report would end it with 1.
  bert.Signal(SIGTERM);
  EXPECT_EQ(bert.Wait(), 0) << bert.Stderr();
  EXPECT_EQ(a->Quit(), 0) << a->Transcript();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.Stderr();
}

}  // namespace
