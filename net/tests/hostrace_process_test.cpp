// Races on the real program: zvr as a dedicated host without a window, and
// scripted guests (the program's own guest code, headless, each a process of
// its own) that join it through the menus, add drivers, ready and race in
// its lock-step, and type what a user types.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/tests/insimclient.h"
#include "net/transport.h"
#include "platform/relay.h"
#include "platform/sockets.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/raceguests.h"

using namespace raceguests;

// The guests' entry point: the test binary run again.
TEST(ScriptedGuestChild, Run) { scriptedguest::RunChildFromEnvironment(); }

namespace {

// Every wait ends at its event; the bound only stops a hung program.
constexpr int JOIN_MS = EVENT_MS;
constexpr int STEP_MS = EVENT_MS;

// The words of a reported line.
std::vector<std::string> Words(const std::string& line) { return Split(line); }

// A dedicated host of its own folder and port, and room for guests beside it.
typedef DedicatedHost HostedRace;

// The guest's number of driver slots in its status line.
int SlotsOf(ScriptedGuest* guest) {
  std::vector<std::string> w = Words(guest->Status());
  return w.size() > 5 ? atoi(w[5].c_str()) : -1;
}

// Waits until the guest's session holds at least n driver slots.
bool WaitForSlots(ScriptedGuest* guest, int n, int timeoutMs) {
  return Eventually([&] { return SlotsOf(guest) >= n; }, timeoutMs);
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
bool WaitForFrame(ScriptedGuest* guest, int frame, int timeoutMs = EVENT_MS) {
  return Eventually([&] { return FrameOf(guest) >= frame; }, timeoutMs, 250);
}

// The number of "conn=" lines of a host status file.
int ConnLines(const std::string& status) {
  int n = 0;
  for (size_t at = status.find("conn="); at != std::string::npos; at = status.find("conn=", at + 1)) ++n;
  return n;
}

std::string HexOf(const std::vector<uint8_t>& bytes) { return scriptedguest::Hex(bytes.data(), (int)bytes.size()); }

// Lines of a log that hold a text.
std::vector<std::string> LogLines(const std::string& log, const std::string& text) {
  std::vector<std::string> found;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    if (line.find(text) != std::string::npos) found.push_back(line);
    at = end + 1;
  }
  return found;
}

// Types the line on the host until `done` holds.
template <typename Done>
bool TypeOnHostUntil(HostKeyboard& keys, const std::string& line, Done done) {
  return keys.TypeUntil(line, done);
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
  // The host still runs the lines typed after it.
  admin->Type("/msg after the exit");
  EXPECT_FALSE(other->WaitFor("packet 43 ", STEP_MS, "after the exit").empty()) << race.Transcripts();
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
  ASSERT_EQ(WriteTestKit(halFolder, &error), 1) << error;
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
  // (A guest that has ended answers nothing, at once.)
  const bool out = Eventually([&] {
    std::vector<std::string> w = Words(bert->Status());
    return bert->Exited() || w.size() < 4 || w[3] != "3";
  });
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

// The operator of a dedicated host on a local network, where guests have no
// user names, types "/kick" with the name the host shows for a guest: that
// guest alone goes, and is told it was kicked; a name nobody has is answered.
TEST(HostRace, KickTypedOnADedicatedHostRemovesThatLanGuestOnly) {
  const int insim = FreePort(true);
  HostedRace race({"/insim=" + std::to_string(insim)});
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  HostKeyboard keys(insim);
  ASSERT_TRUE(keys.Connect()) << race.Host().Log();
  std::string failure;
  ScriptedGuest* alpha = race.Join("Alpha", "", &failure);
  ASSERT_NE(alpha, nullptr) << failure;
  ScriptedGuest* bravo = race.Join("Bravo", "", &failure);
  ASSERT_NE(bravo, nullptr) << failure;
  ASSERT_TRUE(race.WaitForStatus("guests=2")) << race.Transcripts();

  // Nobody is called that: the operator is told, and both guests stay.
  ASSERT_TRUE(TypeOnHostUntil(keys, "/kick Nobody",
                              [&] { return !LogLines(race.Host().Log(), "Player not found").empty(); }))
      << race.Transcripts();
  EXPECT_NE(race.Status().find("guests=2"), std::string::npos) << race.Status();

  // Bravo, by its player name in any case: Bravo goes, told why.
  ASSERT_TRUE(TypeOnHostUntil(keys, "/kick bravo", [&] { return !bravo->Lines("msg ", "kick : Bravo").empty(); }))
      << race.Transcripts();
  ASSERT_TRUE(race.WaitForStatus("guests=1")) << race.Transcripts();
  EXPECT_EQ(ConnLines(race.Status()), 2) << race.Status();
  EXPECT_EQ(race.Status().find("conn=Bravo"), std::string::npos) << race.Status();
  EXPECT_FALSE(alpha->WaitFor("conns 2 ", STEP_MS).empty()) << race.Transcripts();
  // Bravo's session ended without the words of a lost host.
  // (A guest that has ended answers nothing, at once.)
  const bool out = Eventually([&] {
    std::vector<std::string> w = Words(bravo->Status());
    return bravo->Exited() || w.size() < 4 || w[3] != "3";
  });
  EXPECT_TRUE(out) << bravo->Transcript();
  EXPECT_TRUE(bravo->Lines("msg ", "Lost connection").empty()) << bravo->Transcript();
  // The reason waits over the multiplayer menu for the user to dismiss it.
  const bool told = Eventually([&] { return !bravo->Lines("menupopup ", "kick : Bravo").empty(); });
  EXPECT_TRUE(told) << bravo->Transcript();
  EXPECT_TRUE(alpha->Lines("msg ", "kick :").empty()) << alpha->Transcript();
  // Alpha is still in, with the host.
  std::vector<std::string> w = Words(alpha->Status());
  ASSERT_GT(w.size(), 3u) << alpha->Transcript();
  EXPECT_EQ(w[3], "2") << alpha->Transcript();
  EXPECT_EQ(alpha->Quit(), 0) << alpha->Transcript();
  bravo->Quit();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

// The operator of a dedicated host on a local network types "/ban" with the
// name shown for a guest, which has no user name to ban: the guest goes, and
// the operator is told that nobody was banned.
TEST(HostRace, BanTypedOnADedicatedHostForALanGuestSaysNoBanWasMade) {
  const int insim = FreePort(true);
  HostedRace race({"/insim=" + std::to_string(insim)});
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  HostKeyboard keys(insim);
  ASSERT_TRUE(keys.Connect()) << race.Host().Log();
  std::string failure;
  ScriptedGuest* alpha = race.Join("Alpha", "", &failure);
  ASSERT_NE(alpha, nullptr) << failure;
  ASSERT_TRUE(race.WaitForStatus("guests=1")) << race.Transcripts();

  ASSERT_TRUE(TypeOnHostUntil(keys, "/ban alpha 3", [&] {
    return !LogLines(race.Host().Log(), "has no user name - not banned").empty();
  })) << race.Transcripts();
  EXPECT_FALSE(alpha->WaitFor("msg ", STEP_MS, "kick : Alpha").empty()) << race.Transcripts();
  ASSERT_TRUE(race.WaitForStatus("guests=0")) << race.Transcripts();
  // Nobody was banned in its place.
  alpha->Quit();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
  EXPECT_TRUE(LogLines(race.Host().Log(), "ban imposed").empty()) << race.Host().Log();
  EXPECT_TRUE(LogLines(race.Host().Log(), "User is banned").empty()) << race.Host().Log();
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
    const bool four = Eventually([&] {
      std::vector<std::string> w = Words(g->Status());
      return w.size() > 3 && w[3] == "4";
    });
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

// A frame one guest addresses to another through the host that is not the
// empty bundle a guest greets a new connection with, stamped as its last
// bundle: the host drops its sender as it drops any hostile stream, and the
// target, its link to the host whole, plays on. Each forger is a guest of
// its own that joins after the one before has gone.
TEST(HostRace, AForgedFrameAddressedThroughTheHostDropsItsSenderNotItsTarget) {
  HostedRace race({});
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  std::string failure;
  ScriptedGuest* a = race.Join("Anna", "", &failure);
  ASSERT_NE(a, nullptr) << failure;
  const struct {
    const char* forger;
    const char* target;
    int stampAhead;                // of the forger's frame, modulo 2^16
    std::vector<uint8_t> packets;  // after the bundle's header
  } cases[] = {
      {"Bert", "Anna", 30000, {}},
      {"Cleo", "Anna", 65536 - 40000, {}},   // 40,000 behind reads as ahead in 16 bits
      {"Dora", "Anna", 0, {4, 13, 0, 0, 0}},  // an average-lag packet for Anna alone
      {"Emil", "Emil", 0, {}},                // to itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.forger);
    ScriptedGuest* forger = race.Join(c.forger, "", &failure);
    ASSERT_NE(forger, nullptr) << failure;
    ASSERT_TRUE(race.WaitForStatus("guests=2")) << race.Transcripts();
    // Anna knows the forger before it forges.
    ASSERT_TRUE(Eventually([&] {
      std::vector<std::string> w = Words(a->Status());
      return w.size() > 3 && w[3] == "3";
    })) << race.Transcripts();
    const int stamp = (FrameOf(forger) + c.stampAhead) & 0xFFFF;
    std::vector<uint8_t> bundle = {0, (uint8_t)stamp, (uint8_t)(stamp >> 8), 0, 0};
    bundle.insert(bundle.end(), c.packets.begin(), c.packets.end());
    forger->Send("viahost " + std::string(c.target) + " " + HexOf(bundle));
    // The host's word that the forger's link is lost, or Anna's that hers is.
    ASSERT_EQ(a->WaitFor("msg ", STEP_MS, "Lost connection to "), "msg Lost connection to " + std::string(c.forger))
        << race.Transcripts();
    ASSERT_TRUE(race.WaitForStatus("guests=1")) << race.Transcripts();
    const int now = FrameOf(a);
    ASSERT_TRUE(WaitForFrame(a, now + 200)) << race.Transcripts();
    forger->Quit();
  }
  EXPECT_TRUE(a->Lines("msg ", "Lost connection to host").empty()) << a->Transcript();
  EXPECT_TRUE(a->Lines("msg ", "Avoiding buffer crash").empty()) << a->Transcript();
  EXPECT_TRUE(a->Lines("msg ", "OOS").empty()) << a->Transcript();
  EXPECT_EQ(a->Quit(), 0) << a->Transcript();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

// A guest joins a race under way: it gets the race with the first guest's
// driver and car, and both execute the same entries at the same frames for
// 2,000 frames; the forged packets the new guest sends are skipped on every
// machine.
// The frames at which a machine executed entries of a connection that hold
// a packet of the type, in order.
std::vector<int> ExecutedFrames(ScriptedGuest* g, int connection, int type) {
  std::vector<int> frames;
  for (const std::string& l : g->Lines("exec ")) {
    const std::vector<std::string> w = Words(l);
    if (w.size() != 4 || atoi(w[2].c_str()) != connection) continue;
    for (const std::string& t : Split(w[3], ','))
      if (atoi(t.c_str()) == type) frames.push_back(atoi(w[1].c_str()));
  }
  return frames;
}

// A guest greets another that already has its frames, twice, with the
// empty bundle of an honest greeting stamped at its own frame and the one
// before, then sends a packet: every machine runs it at one frame, and the
// race goes on in step for a lap.
TEST(HostRace, AGreetingToAGuestThatHasTheSendersFramesChangesNothingThere) {
  HostedRace race({"/laps=2"});
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  std::string failure;
  ScriptedGuest* a = race.Join("Anna", "", &failure);
  ASSERT_NE(a, nullptr) << failure;
  ScriptedGuest* b = race.Join("Bert", "", &failure);
  ASSERT_NE(b, nullptr) << failure;
  ASSERT_TRUE(race.WaitForStatus("guests=2")) << race.Transcripts();
  const int bert = atoi(Words(b->Lines("joined ").front())[1].c_str());
  a->Type("/ai");
  ASSERT_TRUE(WaitForSlots(b, 1, STEP_MS)) << race.Transcripts();
  b->Type("/ai");
  ASSERT_TRUE(WaitForSlots(a, 2, STEP_MS)) << race.Transcripts();
  a->Type("/ready");
  b->Type("/ready");
  ASSERT_FALSE(a->WaitFor("racing ", STEP_MS).empty()) << race.Transcripts();
  ASSERT_FALSE(b->WaitFor("racing ", STEP_MS).empty()) << race.Transcripts();
  auto outOfStep = [&] {
    for (ScriptedGuest* g : {a, b})
      if (!g->Lines("msg ", "OOS").empty() || !g->Lines("msg ", "Lost ").empty()) return true;
    return false;
  };

  const int now = FrameOf(b);
  for (int stamp : {now, now - 1}) {
    const std::vector<uint8_t> greeting = {0, (uint8_t)stamp, (uint8_t)(stamp >> 8), 0, 0};
    b->Send("viahost Anna " + HexOf(greeting));
  }
  b->Send("game 0d000000");   // its average lag
  int atBert = -1, atAnna = -1;
  auto first = [&](ScriptedGuest* g) {
    for (int f : ExecutedFrames(g, bert, 13))
      if (f > now) return f;
    return -1;
  };
  ASSERT_TRUE(Eventually([&] {
    atBert = first(b);
    atAnna = first(a);
    return (atBert > 0 && atAnna > 0) || outOfStep();
  })) << race.Transcripts();
  EXPECT_EQ(atAnna, atBert) << race.Transcripts();

  // A lap in step: both machines executed the same entries meanwhile.
  ASSERT_TRUE(Eventually([&] {
    for (const RaceLine& line : AskRaceTogether({a, b}))
      for (const auto& [name, lapNode] : line.cars)
        if (lapNode.first >= 1) return true;
    return outOfStep();
  })) << race.Transcripts();
  EXPECT_FALSE(outOfStep()) << race.Transcripts();
  const int to = std::min(FrameOf(a), FrameOf(b));
  const std::string ask = "fold " + std::to_string(now) + " " + std::to_string(to);
  a->Send(ask);
  b->Send(ask);
  const std::string foldA = a->WaitFor("fold ", STEP_MS), foldB = b->WaitFor("fold ", STEP_MS);
  EXPECT_FALSE(foldA.empty());
  EXPECT_EQ(foldA, foldB) << race.Transcripts();
  EXPECT_TRUE(race.WaitForStatus("guests=2")) << race.Transcripts();
  for (ScriptedGuest* g : {a, b}) EXPECT_EQ(g->Quit(), 0) << g->Transcript();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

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
  // Bert's status file says it races, as Anna's does.
  EXPECT_TRUE(WaitForFileText(race.GuestPath("Bert", "guest.txt"), "status=ingame"))
      << ReadTextFile(race.GuestPath("Bert", "guest.txt"));
  EXPECT_NE(ReadTextFile(race.GuestPath("Anna", "guest.txt")).find("status=ingame"), std::string::npos);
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
  ASSERT_TRUE(WaitForFrame(a, to + 10)) << race.Transcripts();
  ASSERT_TRUE(WaitForFrame(b, to + 10)) << race.Transcripts();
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
  ASSERT_TRUE(WaitForFrame(a, now + 200));
  ASSERT_TRUE(WaitForFrame(b, now + 200));
  const std::string again = "fold " + std::to_string(to) + " " + std::to_string(now + 100);
  a->Send(again);
  b->Send(again);
  EXPECT_EQ(a->WaitFor("fold ", STEP_MS), b->WaitFor("fold ", STEP_MS));

  // Read both before either quits: the other sees the first one leave.
  for (ScriptedGuest* g : {a, b}) {
    EXPECT_TRUE(g->Lines("msg ", "OOS").empty()) << g->Transcript();
    EXPECT_TRUE(g->Lines("msg ", "Lost").empty()) << g->Transcript();
  }
  for (ScriptedGuest* g : {a, b}) EXPECT_EQ(g->Quit(), 0) << g->Transcript();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

// A link of 50 to 150 ms each way (100 ms on average) that loses 5 % of the
// datagrams each way and cuts the TCP stream at random places.
class SlowLink {
 public:
  SlowLink(const std::string& hostPort, uint32_t seed)
      : relay_(SysStartRelay(atoi(hostPort.c_str()), {seed, 150, 200, 50, 50})) {}
  ~SlowLink() {
    if (relay_) SysStopRelay(relay_);
  }
  bool Ok() const { return relay_ != nullptr; }
  std::string Port() const { return relay_ ? std::to_string(SysRelayPort(relay_)) : "1"; }
  SysRelayCounts Counts() const { return SysGetRelayCounts(relay_); }
  // Bytes the link adds to the next bundle its guest sends.
  void Inject(const std::vector<uint8_t>& bytes) { SysRelayInjectIntoBundle(relay_, bytes.data(), (int)bytes.size()); }
  int Injected() const { return SysRelayInjected(relay_); }
  // Holds what the host sends through the link for ms, then lets it go.
  void Stall(int ms) { SysRelayStallReplies(relay_, ms); }

 private:
  SysRelay* relay_;
};

// A link that only passes traffic on and counts it.
class CountingLink {
 public:
  explicit CountingLink(const std::string& hostPort)
      : relay_(SysStartRelay(atoi(hostPort.c_str()), {1u, 0, 65536, 0, 0})) {}
  ~CountingLink() {
    if (relay_) SysStopRelay(relay_);
  }
  bool Ok() const { return relay_ != nullptr; }
  std::string Port() const { return relay_ ? std::to_string(SysRelayPort(relay_)) : "1"; }
  // Datagrams the host sent the guest behind the link: its relayed positions.
  int FromHost() const { return SysGetRelayCounts(relay_).datagramsReturned; }

 private:
  SysRelay* relay_;
};

// The first word after the prefix of a reported line, as a number.
int NumberAfter(const std::string& line, const std::string& prefix) {
  return line.compare(0, prefix.size(), prefix) == 0 ? atoi(line.c_str() + prefix.size()) : -1;
}

// Two races in a row on a dedicated host, an AI car on each of two guests:
// the host passes each car's positions on to the other guest from the start
// of every race, not only the first; and a guest's change of the race length
// while a race runs changes it on no machine.
TEST(HostRace, PositionsAreRelayedFromTheStartOfEveryRace) {
  const int insim = FreePort(true);
  HostedRace race({"/laps=50", "/insim=" + std::to_string(insim)});
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  HostKeyboard keys(insim);
  ASSERT_TRUE(keys.Connect()) << race.Host().Log();
  CountingLink link(race.Port());
  ASSERT_TRUE(link.Ok());
  std::string failure;
  ScriptedGuest* a = race.Join("Anna", "", &failure, "", 900);
  ASSERT_NE(a, nullptr) << failure;
  ScriptedGuest* b = race.Join("Bert", "", &failure, link.Port(), 900);
  ASSERT_NE(b, nullptr) << failure;
  ASSERT_TRUE(race.WaitForStatus("guests=2")) << race.Transcripts();
  a->Type("/ai");
  ASSERT_TRUE(WaitForSlots(b, 1, STEP_MS)) << race.Transcripts();
  b->Type("/ai");
  ASSERT_TRUE(WaitForSlots(a, 2, STEP_MS)) << race.Transcripts();
  ASSERT_TRUE(WaitForSlots(b, 2, STEP_MS)) << race.Transcripts();

  // Waits for 20 datagrams of positions to reach Bert; the frame Bert is
  // at then, or -1.
  auto twentyRelayed = [&] {
    const int from = link.FromHost();
    for (int waited = 0; waited < STEP_MS; waited += 100) {
      if (link.FromHost() >= from + 20) return FrameOf(b);
      usleep(100000);
    }
    return -1;
  };

  int raceLength = 0;
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("race " + std::to_string(n));
    a->Type("/ready");
    b->Type("/ready");
    const std::string startA = a->WaitFor("racing ", STEP_MS), startB = b->WaitFor("racing ", STEP_MS);
    ASSERT_FALSE(startA.empty()) << race.Transcripts();
    ASSERT_EQ(startA, startB);
    const int start = NumberAfter(startA, "racing ");
    const int atStart = link.FromHost();
    const int relayed = twentyRelayed();
    ASSERT_GT(relayed, 0) << link.FromHost() << "\n" << race.Transcripts();
    RecordProperty("race" + std::to_string(n) + "_frames_to_20_datagrams", relayed - start);
    // From the race's start: long before its clock reaches the race before.
    if (n == 2) EXPECT_LT(relayed - start, raceLength) << race.Transcripts();

    if (n == 1) {
      // Bert asks for 48 hours, and for 7 laps with qualifying cleared.
      b->Send("game " + HexOf({28, 0, 238, 0}));
      b->Send("game " + HexOf({52, 7, 0, 0}));
      for (ScriptedGuest* g : {a, b}) {
        EXPECT_FALSE(g->WaitFor("msg ", STEP_MS, "Packet 28 from 2 skipped").empty()) << race.Transcripts();
        EXPECT_FALSE(g->WaitFor("msg ", STEP_MS, "Packet 52 from 2 skipped").empty()) << race.Transcripts();
      }
      EXPECT_NE(race.Status().find("laps=50"), std::string::npos) << race.Status();
      // The first race runs 40 seconds.
      ASSERT_TRUE(WaitForFrame(b, start + 4000)) << race.Transcripts();
    }
    // The operator ends the race.
    const size_t ended = a->Lines("ended ").size();
    ASSERT_TRUE(TypeOnHostUntil(keys, "/end", [&] { return a->Lines("ended ").size() > ended; })) << race.Transcripts();
    ASSERT_FALSE(a->WaitFor("ended ", STEP_MS).empty());
    ASSERT_FALSE(b->WaitFor("ended ", STEP_MS).empty()) << race.Transcripts();
    raceLength = FrameOf(b) - start;
    RecordProperty("race" + std::to_string(n) + "_frames", raceLength);
    RecordProperty("race" + std::to_string(n) + "_datagrams_to_bert", link.FromHost() - atStart);
    ASSERT_TRUE(race.WaitForStatus("status=online")) << race.Transcripts();
    EXPECT_NE(race.Status().find("laps=50"), std::string::npos) << race.Status();
  }
  for (const std::string& log : {race.Host().Log(), race.GuestLog("Anna"), race.GuestLog("Bert")}) {
    EXPECT_TRUE(LogLines(log, "OOS").empty()) << log;
    EXPECT_TRUE(LogLines(log, "Lost connection").empty()) << log;
  }
  EXPECT_EQ(a->Quit(), 0) << a->Transcript();
  EXPECT_EQ(b->Quit(), 0) << b->Transcript();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

// The settings of a race under way and the host's commands are not a
// guest's to change: each such packet in a guest's bundle mid-race is
// skipped by every machine alike (the host lets guests choose tracks and
// settings in its lobby), nothing changes anywhere and nobody is kicked.
TEST(HostRace, SettingsAndHostCommandsInAGuestsBundleMidRaceChangeNothing) {
  HostedRace race({"/laps=50"}, "MP Flags 2\n");
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  std::string failure;
  ScriptedGuest* a = race.Join("Anna", "", &failure);
  ASSERT_NE(a, nullptr) << failure;
  ScriptedGuest* b = race.Join("Bert", "", &failure);
  ASSERT_NE(b, nullptr) << failure;
  ASSERT_TRUE(race.WaitForStatus("guests=2")) << race.Transcripts();
  a->Type("/ai");
  ASSERT_TRUE(WaitForSlots(b, 1, STEP_MS)) << race.Transcripts();
  b->Type("/ai");
  ASSERT_TRUE(WaitForSlots(a, 2, STEP_MS)) << race.Transcripts();
  ASSERT_TRUE(WaitForSlots(b, 2, STEP_MS)) << race.Transcripts();
  a->Type("/ready");
  b->Type("/ready");
  const std::string startA = a->WaitFor("racing ", STEP_MS), startB = b->WaitFor("racing ", STEP_MS);
  ASSERT_FALSE(startA.empty()) << race.Transcripts();
  ASSERT_EQ(startA, startB);
  ASSERT_TRUE(race.WaitForStatus("status=ingame")) << race.Transcripts();

  // The settings each guest's race runs with: wind, length, qualifying.
  auto settings = [](ScriptedGuest* g) {
    g->Send("race");
    std::vector<std::string> w = Words(g->WaitFor("race ", EVENT_MS));
    std::string found;
    for (const std::string& word : w)
      if (word.rfind("wind:", 0) == 0 || word.rfind("laps:", 0) == 0 || word.rfind("qual:", 0) == 0) found += word + " ";
    return found;
  };
  const std::string before = settings(a);
  ASSERT_NE(before.find("wind:0 "), std::string::npos) << before;
  EXPECT_EQ(settings(b), before);
  const std::string hostBefore = race.Status();

  std::vector<uint8_t> track(36, 0);
  track[0] = 10;
  track[1] = 2;
  memcpy(track.data() + 4, "Kestrelmoor", 11);
  struct Row {
    std::vector<uint8_t> packet;
    const char* why;   // the skip's reason on every guest; null: a lobby packet, dropped quietly
  };
  const std::vector<Row> rows = {
      {{29, 2, 0, 0}, "race under way"},                   // wind
      {{27, 10, 0, 0}, "race under way"},                  // qualifying minutes
      {{28, 0, 3, 0}, "race under way"},                   // race length
      {{52, 7, 0, 0}, "host only"},                        // laps, qualifying cleared
      {track, "host only"},                                // track change
      {{12, 100, 0, 0}, "host only"},                      // step lag
      {{42, 1, 0, 0}, "host only"},                        // packets per second
      {{53, 0, 0, 0, 1, 0, 0, 0}, "host only"},            // allowed cars
      {{54, 0, 0, 0, 0xFF, 0, 0, 0}, "host only"},         // host rules
      {{11, 0, 1, 0}, nullptr},                            // remove a player
      {{14, 1, 0, 0}, nullptr},                            // lobby ready
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    for (const Row& row : rows) b->Send("game " + HexOf(row.packet));
    for (const Row& row : rows) {
      if (!row.why) continue;
      const std::string skipped = "Packet " + std::to_string(row.packet[0]) + " from 2 skipped : " + row.why;
      for (ScriptedGuest* g : {a, b}) EXPECT_FALSE(g->WaitFor("msg ", STEP_MS, skipped).empty()) << skipped << "\n" << g->Transcript();
    }
    // Well past the frames of the packets: the same race everywhere.
    ASSERT_TRUE(WaitForFrame(a, FrameOf(b) + 200, STEP_MS)) << race.Transcripts();
    EXPECT_EQ(settings(a), before);
    EXPECT_EQ(settings(b), before);
    EXPECT_TRUE(WaitForSlots(a, 2, 1000) && SlotsOf(a) == 2 && SlotsOf(b) == 2) << race.Transcripts();
  }
  const std::string hostAfter = race.Status();
  EXPECT_EQ(hostAfter, hostBefore);
  EXPECT_NE(hostAfter.find("status=ingame"), std::string::npos) << hostAfter;
  EXPECT_NE(hostAfter.find("guests=2"), std::string::npos) << hostAfter;
  for (const std::string& log : {race.Host().Log(), race.GuestLog("Anna"), race.GuestLog("Bert")}) {
    EXPECT_TRUE(LogLines(log, "OOS").empty()) << log;
    EXPECT_TRUE(LogLines(log, "Lost connection").empty()) << log;
    EXPECT_TRUE(LogLines(log, "kick :").empty()) << log;
  }
  EXPECT_EQ(a->Quit(), 0) << a->Transcript();
  EXPECT_EQ(b->Quit(), 0) << b->Transcript();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

// A link that tampers with a guest's bundles mid-race, again and again:
// forged settings (qualifying time, race length, wind, laps), alone and
// several together. The guest never had them; every other machine skips
// them alike, so nobody falls out of step, nobody is kicked and nothing
// changes. Then a record whose length byte runs past its bundle: the host
// drops that guest in order, as it drops any malformed stream, and the
// others race on.
TEST(HostRace, PacketsATamperingLinkAddsToAGuestsBundlesMidRaceHarmNobody) {
  HostedRace race({"/laps=50"}, "MP Flags 2\n");
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  SlowLink link(race.Port(), 11u);
  ASSERT_TRUE(link.Ok());
  std::string failure;
  ScriptedGuest* a = race.Join("Anna", "", &failure, "", 900);
  ASSERT_NE(a, nullptr) << failure;
  ScriptedGuest* b = race.Join("Bert", "", &failure, link.Port(), 900);
  ASSERT_NE(b, nullptr) << failure;
  ASSERT_TRUE(race.WaitForStatus("guests=2")) << race.Transcripts();
  a->Type("/ai");
  ASSERT_TRUE(WaitForSlots(b, 1, STEP_MS)) << race.Transcripts();
  b->Type("/ai");
  ASSERT_TRUE(WaitForSlots(a, 2, STEP_MS)) << race.Transcripts();
  ASSERT_TRUE(WaitForSlots(b, 2, STEP_MS)) << race.Transcripts();
  a->Type("/ready");
  b->Type("/ready");
  const std::string startA = a->WaitFor("racing ", STEP_MS), startB = b->WaitFor("racing ", STEP_MS);
  ASSERT_FALSE(startA.empty()) << race.Transcripts();
  ASSERT_EQ(startA, startB);

  const std::vector<std::vector<uint8_t>> forged = {
      {4, 27, 10, 0, 0},                            // qualifying minutes
      {4, 28, 0, 1, 0},                             // race length code 1
      {4, 29, 2, 0, 0},                             // wind
      {4, 52, 7, 0, 0},                             // laps with qualifying cleared
      {4, 29, 2, 0, 0, 4, 28, 0, 9, 0, 4, 27, 30, 0, 0},   // several together
  };
  const char* rounds = getenv("ZVR_TAMPER_ROUNDS");
  const int ROUNDS = rounds && atoi(rounds) > 0 ? atoi(rounds) : 12;
  for (int round = 0; round < ROUNDS; ++round)
    for (const std::vector<uint8_t>& bytes : forged) link.Inject(bytes);
  const int wanted = ROUNDS * (int)forged.size();
  for (int waited = 0; waited < STEP_MS * 4 && link.Injected() < wanted; waited += 100) usleep(100000);
  ASSERT_EQ(link.Injected(), wanted) << race.Transcripts();
  // Anna executes the last of them well before this frame.
  ASSERT_TRUE(WaitForFrame(a, FrameOf(a) + 1500, STEP_MS)) << race.Transcripts();
  EXPECT_FALSE(a->Lines("msg ", "Packet 29 from 2 skipped : race under way").empty()) << a->Transcript();
  EXPECT_TRUE(b->Lines("msg ", "Packet 29 from").empty()) << b->Transcript();
  for (ScriptedGuest* g : {a, b}) {
    g->Send("race");
    const std::string line = g->WaitFor("race ", EVENT_MS);
    EXPECT_NE(line.find(" wind:0 "), std::string::npos) << line;
    std::vector<std::string> w = Words(g->Status());
    ASSERT_GT(w.size(), 3u) << g->Transcript();
    EXPECT_EQ(w[2], "2") << g->Transcript();   // still racing
    EXPECT_EQ(w[3], "3") << g->Transcript();   // with everyone
  }
  EXPECT_NE(race.Status().find("guests=2"), std::string::npos) << race.Status();
  EXPECT_NE(race.Status().find("laps=50"), std::string::npos) << race.Status();
  for (const std::string& log : {race.Host().Log(), race.GuestLog("Anna"), race.GuestLog("Bert")}) {
    EXPECT_TRUE(LogLines(log, "OOS").empty()) << log;
    EXPECT_TRUE(LogLines(log, "Lost connection").empty()) << log;
    EXPECT_TRUE(LogLines(log, "kick :").empty()) << log;
  }

  // A record that runs past its bundle: Bert's stream is broken, the host
  // drops him, Anna races on, and Bert's program is left without a host.
  link.Inject({200, 28, 0, 1, 0});
  EXPECT_FALSE(a->WaitFor("msg ", STEP_MS, "Lost connection to Bert").empty()) << race.Transcripts();
  ASSERT_TRUE(race.WaitForStatus("guests=1")) << race.Transcripts();
  EXPECT_FALSE(b->WaitFor("msg ", STEP_MS, "Lost connection to host").empty()) << b->Transcript();
  const int frame = FrameOf(a);
  EXPECT_TRUE(WaitForFrame(a, frame + 500, STEP_MS)) << race.Transcripts();
  std::vector<std::string> w = Words(a->Status());
  ASSERT_GT(w.size(), 3u) << a->Transcript();
  EXPECT_EQ(w[2], "2") << a->Transcript();
  EXPECT_EQ(w[3], "2") << a->Transcript();
  EXPECT_EQ(a->Quit(), 0) << a->Transcript();
  EXPECT_EQ(b->Quit(), 0) << b->Transcript();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

// Three laps of a race: a hang guard, as every wait.
constexpr int RACE_MS = 600000;

// The results a guest holds once it holds `count` of them, or "".
std::string ResultsOf(ScriptedGuest* guest, int count, int timeoutMs) {
  const std::string wanted = "results " + std::to_string(count) + " ";
  for (int waited = 0; waited < timeoutMs; waited += 500) {
    guest->Send("results");
    const std::string line = guest->WaitFor("results ", EVENT_MS);
    if (line.compare(0, wanted.size(), wanted) == 0) return line;
    usleep(500000);
  }
  return "";
}

// Three laps of the rallycross circuit (the kit's shortest lap) with an AI
// car on each of two guests: every machine folds the same sync record at
// every check past the laps, nobody leaves, and all hold the same results.
void RaceThreeLaps(bool slowLinks) {
  HostedRace race({"/track=Kestrelmoor", "/config=1", "/laps=3"});
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  std::unique_ptr<SlowLink> linkA, linkB;
  if (slowLinks) {
    linkA = std::make_unique<SlowLink>(race.Port(), 17u);
    linkB = std::make_unique<SlowLink>(race.Port(), 29u);
    ASSERT_TRUE(linkA->Ok() && linkB->Ok());
  }
  std::string failure;
  ScriptedGuest* a = race.Join("Anna", "", &failure, linkA ? linkA->Port() : "", 900);
  ASSERT_NE(a, nullptr) << failure;
  ScriptedGuest* b = race.Join("Bert", "", &failure, linkB ? linkB->Port() : "", 900);
  ASSERT_NE(b, nullptr) << failure;
  ASSERT_TRUE(race.WaitForStatus("guests=2")) << race.Transcripts();
  EXPECT_NE(race.Status().find("laps=3"), std::string::npos) << race.Status();

  a->Type("/ai");
  ASSERT_TRUE(WaitForSlots(a, 1, STEP_MS)) << race.Transcripts();
  ASSERT_TRUE(WaitForSlots(b, 1, STEP_MS)) << race.Transcripts();
  b->Type("/ai");
  ASSERT_TRUE(WaitForSlots(a, 2, STEP_MS)) << race.Transcripts();
  ASSERT_TRUE(WaitForSlots(b, 2, STEP_MS)) << race.Transcripts();
  a->Type("/ready");
  b->Type("/ready");
  const std::string startA = a->WaitFor("racing ", STEP_MS), startB = b->WaitFor("racing ", STEP_MS);
  ASSERT_FALSE(startA.empty()) << race.Transcripts();
  EXPECT_EQ(startA, startB);

  // Both cars finish on both guests.
  for (ScriptedGuest* g : {a, b}) {
    EXPECT_FALSE(g->WaitFor("msg ", RACE_MS, "won the race").empty()) << race.Transcripts();
    const std::string results = ResultsOf(g, 2, STEP_MS);
    ASSERT_FALSE(results.empty()) << race.Transcripts();
  }
  // The same results on both once the finishes have reached both: a car's
  // finish comes to the other machine later, however much later the machine
  // is slow.
  std::string resultsA, resultsB;
  Eventually(
      [&] {
        resultsA = ResultsOf(a, 2, STEP_MS);
        resultsB = ResultsOf(b, 2, STEP_MS);
        return resultsA == resultsB;
      },
      EVENT_MS, 500);
  EXPECT_EQ(resultsA, resultsB);
  // name:laps:total:best:flags, the winner first.
  std::vector<std::string> w = Words(resultsA);
  ASSERT_EQ(w.size(), 4u) << resultsA;
  std::string winner = w[2].substr(0, w[2].find(':'));
  for (char& ch : winner)
    if (ch == '_') ch = ' ';
  EXPECT_EQ(w[2].substr(w[2].find(':'), 3), ":3:") << resultsA;
  // The host announced the same winner.
  std::vector<std::string> won;
  for (int waited = 0; waited < STEP_MS && won.empty(); waited += 250) {
    won = LogLines(race.Host().Log(), "won the race");
    if (won.empty()) usleep(250000);
  }
  ASSERT_EQ(won.size(), 1u) << race.Host().Log();
  EXPECT_NE(won[0].find(winner), std::string::npos) << won[0];

  // Nobody fell out of step or lost anybody, on any machine.
  for (const std::string& log : {race.Host().Log(), race.GuestLog("Anna"), race.GuestLog("Bert")}) {
    EXPECT_TRUE(LogLines(log, "OOS").empty()) << log;
    EXPECT_TRUE(LogLines(log, "Lost connection").empty()) << log;
  }
  EXPECT_NE(race.Status().find("guests=2"), std::string::npos) << race.Status();
  if (slowLinks) {
    EXPECT_GT(linkA->Counts().datagramsDropped, 0);
    EXPECT_GT(linkB->Counts().datagramsDropped, 0);
  }
  EXPECT_EQ(a->Quit(), 0) << a->Transcript();
  EXPECT_EQ(b->Quit(), 0) << b->Transcript();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

TEST(HostRace, ThreeLapsWithAiCarsOnTwoGuestsEndInStepWithOneResult) { RaceThreeLaps(false); }

TEST(HostRace, ThreeLapsThroughSlowLossyLinksEndInStepWithOneResult) { RaceThreeLaps(true); }

// A second guest joins ten times in a row through a slow, lossy link while
// a first one stays: every join completes, and the host takes each in and
// lets each go.
TEST(HostRace, TenJoinsThroughASlowLossyLinkAllSucceed) {
  HostedRace race({});
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  SlowLink linkA(race.Port(), 5u), linkB(race.Port(), 7u);
  ASSERT_TRUE(linkA.Ok() && linkB.Ok());
  std::string failure;
  ScriptedGuest* a = race.Join("Anna", "", &failure, linkA.Port(), 1800);
  ASSERT_NE(a, nullptr) << failure;
  ASSERT_TRUE(race.WaitForStatus("guests=1")) << race.Transcripts();
  for (int join = 0; join < 10; ++join) {
    SCOPED_TRACE("join " + std::to_string(join + 1));
    ScriptedGuest* b = race.Join("Bert", "", &failure, linkB.Port(), 900);
    ASSERT_NE(b, nullptr) << failure;
    ASSERT_TRUE(race.WaitForStatus("guests=2")) << race.Transcripts();
    EXPECT_TRUE(b->Lines("popup ").empty()) << b->Transcript();
    EXPECT_EQ(b->Quit(), 0) << b->Transcript();
    ASSERT_TRUE(race.WaitForStatus("guests=1")) << race.Transcripts();
  }
  EXPECT_TRUE(LogLines(race.GuestLog("Bert"), "Did not receive").empty()) << race.GuestLog("Bert");
  EXPECT_TRUE(a->Lines("msg ", "OOS").empty()) << a->Transcript();
  EXPECT_EQ(a->Quit(), 0) << a->Transcript();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

// The slot entries of a status line whose driver has taken its car and
// setup (packet 5).
int CarsOf(const std::string& status) {
  int n = 0;
  for (const std::string& w : Words(status))
    if (w.rfind("slot:", 0) == 0 && w.compare(w.size() - 2, 2, ":-") != 0) ++n;
  return n;
}

bool WaitForCars(ScriptedGuest* guest, int n, int timeoutMs) {
  return Eventually([&] { return CarsOf(guest->Status()) >= n; }, timeoutMs, 250);
}

// A guest joins through a slow, lossy link and asks for an AI driver at
// once, and the link then stalls for four seconds (as a lost segment's
// resend does): the new driver's car is built on every machine at one frame,
// so the synchronisation check that falls in the stall finds every machine
// alike. Every join and every driver reaches the lobby, and the last the
// race. ZVR_JOIN_ROUNDS asks for more rounds than the few CI runs.
TEST(HostRace, AGuestAskingForADriverAsItJoinsThroughAStallingLinkGetsItEveryTime) {
  const char* asked = getenv("ZVR_JOIN_ROUNDS");
  const int rounds = asked && atoi(asked) > 0 ? atoi(asked) : 3;
  HostedRace race({});
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  SlowLink linkA(race.Port(), 3u), linkB(race.Port(), 9u);
  ASSERT_TRUE(linkA.Ok() && linkB.Ok());
  std::string failure;
  ScriptedGuest* a = race.Join("Anna", "", &failure, linkA.Port(), 60 * (20 + 2 * rounds));
  ASSERT_NE(a, nullptr) << failure;
  a->Type("/ai");
  ASSERT_TRUE(WaitForCars(a, 1, STEP_MS)) << race.Transcripts();
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("join " + std::to_string(round));
    ScriptedGuest* b = race.Join("Bert", "", &failure, linkB.Port(), 900);
    ASSERT_NE(b, nullptr) << failure;
    b->Type("/ai");
    linkB.Stall(4000);
    ASSERT_TRUE(WaitForCars(b, 2, STEP_MS)) << race.Transcripts();
    ASSERT_TRUE(WaitForCars(a, 2, STEP_MS)) << race.Transcripts();
    // Past the check that follows the new driver on every machine.
    ASSERT_TRUE(WaitForFrame(a, FrameOf(b) + 600, STEP_MS)) << race.Transcripts();
    EXPECT_EQ(CarsOf(b->Status()), 2) << b->Transcript();
    EXPECT_TRUE(b->Lines("msg ", "OOS").empty()) << b->Transcript();
    EXPECT_TRUE(b->Lines("msg ", "Initial synchronisation failed").empty()) << b->Transcript();
    if (round == rounds) {
      a->Type("/ready");
      b->Type("/ready");
      const std::string startA = a->WaitFor("racing ", STEP_MS), startB = b->WaitFor("racing ", STEP_MS);
      ASSERT_FALSE(startA.empty()) << race.Transcripts();
      EXPECT_EQ(startA, startB);
      for (ScriptedGuest* g : {a, b}) {
        g->Send("race");
        const std::string line = g->WaitFor("race ", EVENT_MS);
        size_t cars = 0;
        for (size_t at = line.find(" car:"); at != std::string::npos; at = line.find(" car:", at + 1)) ++cars;
        EXPECT_EQ(cars, 2u) << line;   // both drivers on the track
      }
    }
    EXPECT_EQ(b->Quit(), 0) << b->Transcript();
    ASSERT_TRUE(race.WaitForStatus("guests=1")) << race.Transcripts();
  }
  for (const std::string& log : {race.Host().Log(), race.GuestLog("Anna"), race.GuestLog("Bert")}) {
    EXPECT_TRUE(LogLines(log, "OOS").empty()) << log;
    EXPECT_TRUE(LogLines(log, "JOOS").empty()) << log;
  }
  EXPECT_EQ(a->Quit(), 0) << a->Transcript();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

// A guest whose first synchronisation check fails (its wind differs from
// everyone's, set on its machine alone) is told so, joins again by itself,
// and from its new session adds a driver and races like anyone. Through a
// slow, lossy link, the guest asks for a driver the moment it has joined,
// before the check throws it out: the driver of the session it lost is
// gone from every machine, and the one it asks for from the new session
// reaches the race, its "/ready" taken by the setup screen.
void RejoinAfterAFailedFirstCheck(bool slowLinkAndDriverAtOnce) {
  HostedRace race({}, "MP Flags 2\n");
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  std::unique_ptr<SlowLink> link;
  if (slowLinkAndDriverAtOnce) {
    link = std::make_unique<SlowLink>(race.Port(), 13u);
    ASSERT_TRUE(link->Ok());
  }
  std::string failure;
  ScriptedGuest* a = race.Join("Anna", "", &failure);
  ASSERT_NE(a, nullptr) << failure;
  ScriptedGuest* b = race.Join("Bert", "", &failure, link ? link->Port() : "", 900);
  ASSERT_NE(b, nullptr) << failure;
  if (slowLinkAndDriverAtOnce) b->Type("/ai");
  b->Send("local " + HexOf({29, 2, 0, 0}));
  EXPECT_FALSE(b->WaitFor("msg ", STEP_MS, "Initial synchronisation failed").empty()) << race.Transcripts();
  // Joined again: every connection's first messages came.
  ASSERT_FALSE(b->WaitFor("msg ", JOIN_MS, "Ready...").empty()) << race.Transcripts();
  ASSERT_TRUE(race.WaitForStatus("guests=2")) << race.Transcripts();
  a->Type("/ai");
  ASSERT_TRUE(WaitForSlots(b, 1, STEP_MS)) << race.Transcripts();
  b->Type("/ai");
  ASSERT_TRUE(WaitForCars(a, 2, STEP_MS)) << race.Transcripts();
  ASSERT_TRUE(WaitForCars(b, 2, STEP_MS)) << race.Transcripts();
  // Past the check that follows the new driver: two drivers everywhere.
  ASSERT_TRUE(WaitForFrame(a, FrameOf(b) + 600, STEP_MS)) << race.Transcripts();
  EXPECT_EQ(SlotsOf(a), 2) << a->Transcript();
  EXPECT_EQ(SlotsOf(b), 2) << b->Transcript();
  a->Type("/ready");
  b->Type("/ready");
  const std::string startA = a->WaitFor("racing ", STEP_MS), startB = b->WaitFor("racing ", STEP_MS);
  EXPECT_TRUE(b->Lines("msg ", "Command is for setup screen").empty()) << b->Transcript();
  ASSERT_FALSE(startA.empty()) << race.Transcripts();
  EXPECT_EQ(startA, startB);
  for (ScriptedGuest* g : {a, b}) {
    g->Send("race");
    const std::string line = g->WaitFor("race ", EVENT_MS);
    size_t cars = 0;
    for (size_t at = line.find(" car:"); at != std::string::npos; at = line.find(" car:", at + 1)) ++cars;
    EXPECT_EQ(cars, 2u) << line;   // both drivers on the track
  }
  // One failed check, one rejoin: the new session kept its step.
  EXPECT_EQ(b->Lines("msg ", "Initial synchronisation failed").size(), 1u) << b->Transcript();
  EXPECT_EQ(a->Lines("msg ", "OOS").size(), 1u) << a->Transcript();
  EXPECT_EQ(a->Lines("msg ", "JOOS").size(), 1u) << a->Transcript();
  EXPECT_EQ(a->Quit(), 0) << a->Transcript();
  EXPECT_EQ(b->Quit(), 0) << b->Transcript();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

TEST(HostRace, AGuestThatFailedItsFirstCheckRejoinsAndRaces) { RejoinAfterAFailedFirstCheck(false); }

TEST(HostRace, AGuestThatAskedForADriverAndFailedItsFirstCheckThroughASlowLinkRejoinsAndRaces) {
  RejoinAfterAFailedFirstCheck(true);
}

// Track requests a guest without rights sends by hand, for a track or a
// configuration the host does not have: the sender is told, and nothing
// changes anywhere: the track, the session, who may join.
TEST(HostRace, ATrackRequestTheHostCannotHonourChangesNothing) {
  HostedRace race({});
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  std::string failure;
  ScriptedGuest* a = race.Join("Anna", "", &failure, "", 900);
  ASSERT_NE(a, nullptr) << failure;
  ScriptedGuest* b = race.Join("Bert", "", &failure, "", 900);
  ASSERT_NE(b, nullptr) << failure;
  ASSERT_TRUE(race.WaitForStatus("guests=2")) << race.Transcripts();
  const std::string before = race.Status();

  struct Row {
    const char* track;
    int config;
  };
  for (const Row& row : {Row{"Nowhere", 1}, Row{"Ashgrove", 9}, Row{"Ashgrove", 0}}) {
    SCOPED_TRACE(std::string(row.track) + " " + std::to_string(row.config));
    std::vector<uint8_t> request(36, 0);
    request[0] = 10;
    request[1] = (uint8_t)row.config;
    memcpy(request.data() + 4, row.track, strlen(row.track));
    a->Send("direct " + HexOf(request));
    EXPECT_FALSE(a->WaitFor("packet 43 ", STEP_MS, "Unknown track").empty()) << race.Transcripts();
  }
  // A sync check after the requests finds every machine as it was.
  const int check = WaitForExecuted(b, 36, STEP_MS);
  ASSERT_GT(check, 0) << race.Transcripts();
  ASSERT_TRUE(WaitForFrame(a, check + 300, STEP_MS)) << race.Transcripts();
  ASSERT_TRUE(WaitForFrame(b, check + 300, STEP_MS)) << race.Transcripts();
  EXPECT_EQ(race.Status(), before);

  // The host still takes guests in.
  ScriptedGuest* c = race.Join("Carl", "", &failure, "", 900);
  ASSERT_NE(c, nullptr) << failure;
  ASSERT_TRUE(race.WaitForStatus("guests=3")) << race.Transcripts();
  for (const std::string& log : {race.Host().Log(), race.GuestLog("Anna"), race.GuestLog("Bert"), race.GuestLog("Carl")}) {
    EXPECT_TRUE(LogLines(log, "OOS").empty()) << log;
    EXPECT_TRUE(LogLines(log, "loading track").empty()) << log;
  }
  for (const char* name : {"Bert", "Carl"}) EXPECT_TRUE(LogLines(race.GuestLog(name), "Unknown track").empty());
  EXPECT_TRUE(LogLines(race.Host().Log(), "Unknown track").empty()) << race.Host().Log();
  for (ScriptedGuest* g : {a, b, c}) EXPECT_EQ(g->Quit(), 0) << g->Transcript();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

// A raw connection to the host's port, closed with the object.
class RawJoiner {
 public:
  explicit RawJoiner(const std::string& port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)atoi(port.c_str()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && connect(fd_, (const sockaddr*)&to, sizeof to) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawJoiner() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  // The 12-byte "still alive" handshake, framed.
  void StillAlive() {
    const uint8_t frame[13] = {12, 2, 5, 'P', 5, 29, 4, 20014 & 0xFF, 20014 >> 8, 0, 0, 0, 0};
    if (fd_ >= 0) (void)send(fd_, frame, sizeof frame, MSG_NOSIGNAL);
  }

 private:
  int fd_ = -1;
};

// Six connections that only ever say they are still alive fill every place
// of the host's admission table; the host says so, drops each of them when
// its connecting time runs out (their "still alive" keeps no place for the
// whole bound on a joiner's stay), and a real guest is in.
TEST(HostRace, SixStillAliveJoinersDoNotKeepAGuestOut) {
  HostedRace race({});
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  std::vector<std::unique_ptr<RawJoiner>> hostile;
  for (int i = 0; i < MAX_JOINERS; ++i) {
    hostile.push_back(std::make_unique<RawJoiner>(race.Port()));
    ASSERT_TRUE(hostile.back()->Ok());
    hostile.back()->StillAlive();
  }
  // One more while the six wait: the host turns it away and says so.
  RawJoiner seventh(race.Port());
  ASSERT_TRUE(seventh.Ok());
  ASSERT_TRUE(race.Host().WaitForLog("Too many joiners")) << race.Host().Log();
  const auto start = scriptedguest::RealClock::now();
  auto lastAlive = start;
  std::string failure;
  ScriptedGuest* guest = nullptr;
  bool joined = false;
  // A join the full host turned away is tried again, as a user would.
  for (int attempt = 0; attempt < 20 && !joined; ++attempt) {
    guest = race.Start("Real", "", &failure, "", 900);
    ASSERT_NE(guest, nullptr) << failure;
    for (;;) {
      if (scriptedguest::RealClock::now() - lastAlive >= std::chrono::seconds(3)) {
        for (auto& h : hostile) h->StillAlive();
        lastAlive = scriptedguest::RealClock::now();
      }
      if (!guest->WaitFor("joined ", 500).empty()) {
        joined = true;
        break;
      }
      bool refused = guest->Exited();
      for (const std::string& line : guest->Lines("popup "))
        refused = refused || line.find("already connecting") == std::string::npos;
      if (refused) break;
      if (scriptedguest::RealClock::now() - start > std::chrono::milliseconds(JOIN_MS)) break;
    }
    if (!joined) guest->Quit();
  }
  ASSERT_TRUE(joined) << race.Transcripts();
  // Each of the six went at its connecting time-out ("Connecting guest" or
  // "New guest timed out", by the stage it reached), by the host's own
  // clock, not at the end of a joiner's stay: however long the real guest
  // itself took to start and join on a busy machine.
  EXPECT_GE(LogLines(race.Host().Log(), " guest timed out").size(), (size_t)MAX_JOINERS) << race.Transcripts();
  ASSERT_TRUE(race.WaitForStatus("guests=1")) << race.Transcripts();
  EXPECT_EQ(LogLines(race.Host().Log(), "Too many joiners").size(), 1u) << race.Host().Log();
  EXPECT_TRUE(guest->Lines("msg ", "OOS").empty()) << guest->Transcript();
  EXPECT_EQ(guest->Quit(), 0) << guest->Transcript();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

// The race length the host was started with holds when guests join, and a
// guest's change of it in the lobby reaches the host's status file at once.
TEST(HostRace, TheStatusFileFollowsTheRaceLength) {
  HostedRace race({"/laps=100"});
  ASSERT_TRUE(race.Ok()) << race.Host().Log() << race.Host().Stderr();
  EXPECT_NE(race.Status().find("laps=100"), std::string::npos) << race.Status();
  std::string failure;
  ScriptedGuest* a = race.Join("Anna", "", &failure, "", 900);
  ASSERT_NE(a, nullptr) << failure;
  ASSERT_TRUE(race.WaitForStatus("guests=1")) << race.Transcripts();
  EXPECT_NE(race.Status().find("laps=100"), std::string::npos) << race.Status();

  // The lobby's race length button: packet 28 with the code.
  struct Row {
    int code;
    const char* line;
  };
  for (const Row& row : {Row{7, "laps=7"}, Row{101, "laps=110"}, Row{192, "hours=2"}}) {
    a->Send("game " + HexOf({28, 0, (uint8_t)row.code, 0}));
    EXPECT_TRUE(race.WaitForStatus(row.line)) << row.line << "\n" << race.Status();
  }
  EXPECT_EQ(a->Quit(), 0) << a->Transcript();
  race.Host().Signal(SIGTERM);
  EXPECT_EQ(race.Host().Wait(), 0) << race.Host().Stderr();
}

}  // namespace
