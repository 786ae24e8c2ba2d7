// Four laps on the real program with a car on each of two guests, one
// faster than the other: the laps and the path progress of a car driven on
// another machine follow the race on every machine (the race order, the lap
// counter of the viewed car, InSim's car information on a guest and on the
// dedicated host).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/tests/insimclient.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/freeport.h"
#include "tools/testing/scriptedguest.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace remotelapsprocess_tests {

using scriptedguest::GuestSetup;
using scriptedguest::ScriptedGuest;

namespace {

constexpr int WAIT_MS = 90000;

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(by, at);
    if (end == std::string::npos) end = text.size();
    if (end > at) parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// A guest's "race" line taken apart.
struct RaceLine {
  int clock = -1;
  std::string viewed, counter;
  std::vector<std::string> order;
  std::map<std::string, std::pair<int, int>> cars;  // name: laps done, path node
};

RaceLine Parse(const std::string& line) {
  RaceLine r;
  std::vector<std::string> w = Split(line, ' ');
  if (w.size() < 5 || w[0] != "race") return r;
  r.clock = atoi(w[1].c_str());
  r.viewed = w[2];
  r.counter = w[3];
  r.order = Split(w[4].substr(6), ',');
  for (size_t i = 5; i < w.size(); ++i) {
    std::vector<std::string> f = Split(w[i], ':');
    if (f.size() == 4) r.cars[f[1]] = {atoi(f[2].c_str()), atoi(f[3].c_str())};
  }
  return r;
}

RaceLine AskRace(ScriptedGuest* g) {
  g->Send("race");
  return Parse(g->WaitFor("race ", 20000));
}

// One InSim link: the init is sent until the program answers.
class InSimLink {
 public:
  explicit InSimLink(int port) : port_(port) {}
  bool Connect() {
    for (int i = 0; i < 240; ++i) {
      client_.Send(port_, Isi(0, 0, 0));
      client_.Send(port_, Tiny("VER"));
      if (!Next("VER", 500).empty()) return true;
    }
    return false;
  }
  // The car information: player id -> (lap, node), with the path's node
  // count and finish node.
  std::map<int, std::pair<int, int>> CarInfo(int* nodeCount, int* finishNode) {
    std::map<int, std::pair<int, int>> cars;
    client_.Send(port_, Tiny("MCI"));
    Bytes b = Next("MCI", 3000);
    if (b.empty() && Connect()) {   // the link timed out while nothing was asked
      client_.Send(port_, Tiny("MCI"));
      b = Next("MCI", 3000);
    }
    if (b.size() != 204) return cars;
    *nodeCount = (int)GetLe(b, 4, 2);
    *finishNode = (int)GetLe(b, 6, 2);
    const int players = std::min<int>(b[8], 8);
    for (int i = 0; i < players; ++i) {
      const size_t e = 12 + 24 * (size_t)i;
      if (b[e + 3]) cars[b[e + 3]] = {b[e + 2], (int)GetLe(b, e, 2)};
    }
    return cars;
  }

 private:
  Bytes Next(const char* tag, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      Bytes b = client_.Receive(200);
      if (TagOf(b) == tag) return b;
    }
    return {};
  }
  InSimTestClient client_;
  int port_;
};

// slot:<name>:<connection>:<player id>:<car>:... of a status line: name ->
// (connection, player id).
std::map<std::string, std::pair<int, int>> Slots(ScriptedGuest* g) {
  std::map<std::string, std::pair<int, int>> slots;
  for (const std::string& w : Split(g->Status(), ' ')) {
    std::vector<std::string> f = Split(w, ':');
    if (f.size() >= 5 && f[0] == "slot") slots[f[1]] = {atoi(f[2].c_str()), atoi(f[3].c_str())};
  }
  return slots;
}

bool WaitForSlots(ScriptedGuest* g, size_t n) {
  for (int i = 0; i < WAIT_MS / 250; ++i) {
    if (Slots(g).size() >= n) return true;
    usleep(250000);
  }
  return false;
}

TEST(RemoteLaps, EveryMachineFollowsTheLapsAndPathOfCarsDrivenElsewhere) {
  // The socket library runs for the InSim clients the whole test.
  struct SocketLibrary {
    SocketLibrary() { started = SysSocketStartup() == 0; }
    ~SocketLibrary() {
      if (started) SysSocketCleanup();
    }
    bool started = false;
  } sockets;
  ASSERT_TRUE(sockets.started);
  TempFolder root;
  std::string error;
  const std::string hostFolder = root.path() + "/host";
  std::filesystem::create_directories(hostFolder);
  ASSERT_EQ(WriteTestKit(hostFolder, &error), 1) << error;
  const std::string cfg = "Log Messages 1\n";
  WriteWholeFile(hostFolder + "/cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
  const std::string port = std::to_string(FreePort());
  const int hostInSim = FreePort(true), guestInSim = FreePort(true);
  ZvrProcess host(hostFolder,
                  {"/host=Test", "/dedicated=invisible", "/usemaster=no", "/ip=127.0.0.1", "/port=" + port,
                   "/track=Kestrelmoor", "/config=1", "/laps=4", "/insim=" + std::to_string(hostInSim)},
                  {"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  const std::string status = hostFolder + "/host" + port + ".txt";
  for (int i = 0; i < 1200 && ReadTextFile(status).find("status=") == std::string::npos; ++i) usleep(50000);
  ASSERT_NE(ReadTextFile(status).find("status="), std::string::npos) << host.Log() << host.Stderr();

  InSimLink hostLink(hostInSim), guestLink(guestInSim);
  ASSERT_TRUE(hostLink.Connect()) << host.Log();

  // The fast car on Anna's machine, the slow one on Bert's.
  std::vector<std::unique_ptr<ScriptedGuest>> guests;
  std::vector<int> own;  // each guest's connection index
  for (const auto& [name, car] : {std::pair<std::string, std::string>{"Anna", "FXS Formula Student"},
                                  std::pair<std::string, std::string>{"Bert", "HTC Hatch Compact"}}) {
    const std::string folder = root.path() + "/" + name;
    std::filesystem::create_directories(folder);
    std::error_code copied;
    std::filesystem::copy(hostFolder + "/data", folder + "/data", std::filesystem::copy_options::recursive, copied);
    ASSERT_FALSE(copied) << copied.message();
    GuestSetup setup;
    setup.folder = folder;
    setup.name = name;
    setup.port = port;
    setup.seconds = 900;
    setup.settings = "Selected Car " + car + "\n";
    guests.push_back(std::make_unique<ScriptedGuest>(setup));
    const std::string joined = guests.back()->WaitFor("joined ", WAIT_MS);
    ASSERT_FALSE(joined.empty()) << guests.back()->Transcript() << host.Log();
    own.push_back(atoi(Split(joined, ' ')[1].c_str()));
  }
  ScriptedGuest* anna = guests[0].get();
  ScriptedGuest* bert = guests[1].get();
  auto all = [&] { return anna->Transcript() + bert->Transcript() + "---- host\n" + host.Log(); };

  anna->Type("/ai");
  ASSERT_TRUE(WaitForSlots(bert, 1)) << all();
  bert->Type("/ai");
  ASSERT_TRUE(WaitForSlots(anna, 2)) << all();
  bert->Type("/insim=" + std::to_string(guestInSim));
  anna->Type("/ready");
  bert->Type("/ready");
  ASSERT_FALSE(anna->WaitFor("racing ", WAIT_MS).empty()) << all();
  ASSERT_FALSE(bert->WaitFor("racing ", WAIT_MS).empty()) << all();

  // Whose car is whose, by the connection of its slot.
  std::map<std::string, int> ids;
  std::string annaCar, bertCar;
  for (const auto& [name, slot] : Slots(anna)) {
    const std::string& word = name;
    ids[word] = slot.second;
    (slot.first == own[0] ? annaCar : bertCar) = word;
  }
  ASSERT_EQ(ids.size(), 2u) << all();
  ASSERT_FALSE(annaCar.empty() || bertCar.empty()) << all();
  // Bert views Anna's car with Tab.
  for (int i = 0; i < 4 && AskRace(bert).viewed != annaCar; ++i) bert->Send("key 9");
  ASSERT_EQ(AskRace(bert).viewed, annaCar) << all();

  ASSERT_TRUE(hostLink.Connect()) << host.Log() << ReadTextFile(status);
  ASSERT_TRUE(guestLink.Connect()) << bert->Transcript();

  std::set<std::string> counters;                      // Anna's car's counter on Bert's machine
  std::map<std::string, std::set<int>> insimLaps;      // "host:id" / "guest:id" -> laps seen
  std::map<std::string, std::set<int>> insimNodes;
  int hostAgreed = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << all();
    const RaceLine a = AskRace(anna), b = AskRace(bert);
    ASSERT_EQ(a.cars.size(), 2u) << all();
    ASSERT_EQ(b.cars.size(), 2u) << all();
    ASSERT_EQ(b.viewed, annaCar);
    counters.insert(b.counter);
    for (auto [link, where] : {std::pair<InSimLink*, const char*>{&hostLink, "host"}, {&guestLink, "guest"}}) {
      int nodes = 0, finish = 0;
      const std::map<int, std::pair<int, int>> info = link->CarInfo(&nodes, &finish);
      ASSERT_EQ(info.size(), 2u) << where << "\n" << all();
      for (const auto& [id, lapNode] : info) {
        insimLaps[std::string(where) + ":" + std::to_string(id)].insert(lapNode.first);
        insimNodes[std::string(where) + ":" + std::to_string(id)].insert(lapNode.second);
      }
      // The host's order by the same rule, where the cars lie well apart.
      if (std::string(where) == "host" && nodes > 0 && a.clock >> 7 == b.clock >> 7 && !a.order.empty()) {
        auto progress = [&](int id) {
          const auto& [lap, node] = info.at(id);
          return lap * nodes + ((node - finish) % nodes + nodes) % nodes;
        };
        // A car's lap count and its node pass the finish at different
        // moments (the line lies between nodes), so near the finish a car
        // just over it can count a whole lap behind: compare only where
        // both cars lie away from it.
        auto nearFinish = [&](int id) {
          const int along = ((info.at(id).second - finish) % nodes + nodes) % nodes;
          return along < 20 || along > nodes - 20;
        };
        const int gap = progress(ids.at(annaCar)) - progress(ids.at(bertCar));
        if ((gap > 20 || gap < -20) && !nearFinish(ids.at(annaCar)) && !nearFinish(ids.at(bertCar))) {
          ++hostAgreed;
          EXPECT_EQ(gap > 0 ? annaCar : bertCar, a.order.front()) << "host gap " << gap << "\n" << all();
          // The order is made every 128 steps: two answers of the same
          // period show the orders made at the same step of the race. Each
          // machine places the other's car from its latest position record,
          // so where the cars run close together (the start) the two orders
          // may differ; where they lie well apart they must agree.
          EXPECT_EQ(a.order, b.order) << "at " << a.clock << "\n" << all();
        }
      }
    }
    if (a.cars.at(annaCar).first >= 4 && b.cars.at(bertCar).first >= 4) break;
    usleep(1500000);
  }
  // The counter of Anna's car on Bert's machine went through every lap and
  // ends on the last.
  for (const char* c : {"1/4", "2/4", "3/4", "4/4"}) EXPECT_TRUE(counters.count(c)) << c << "\n" << all();
  EXPECT_FALSE(counters.count("5/4"));
  EXPECT_EQ(AskRace(bert).counter, "4/4");
  // Both guests showed the same order at the same moments, and the host's
  // car information agreed with it.
  EXPECT_GT(hostAgreed, 5);
  // Each car's lap and node on the host and on a guest: every lap, and the
  // node moving round the track.
  for (const char* where : {"host", "guest"})
    for (const auto& [name, id] : ids) {
      const std::string key = std::string(where) + ":" + std::to_string(id);
      for (int lap = 1; lap <= 4; ++lap) EXPECT_TRUE(insimLaps[key].count(lap)) << key << " lap " << lap << "\n" << all();
      EXPECT_GT(insimNodes[key].size(), 10u) << key;
    }

  for (ScriptedGuest* g : {anna, bert}) EXPECT_EQ(g->Quit(), 0) << g->Transcript();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.Stderr();
}

}  // namespace

}  // namespace remotelapsprocess_tests
