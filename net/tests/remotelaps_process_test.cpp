// Four laps on the real program with a car on each of two guests, one
// faster than the other: the laps and the path progress of a car driven on
// another machine follow the race on every machine (the race order, the lap
// counter of the viewed car, InSim's car information on a guest and on the
// dedicated host).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/tests/insimclient.h"
#include "tools/testing/raceguests.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace remotelapsprocess_tests {

using namespace raceguests;

namespace {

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
  const int hostInSim = FreePort(true), guestInSim = FreePort(true);
  DedicatedHost host({"/track=Kestrelmoor", "/config=1", "/laps=4", "/insim=" + std::to_string(hostInSim)});
  ASSERT_TRUE(host.Ok()) << host.Process().Log() << host.Process().Stderr();

  InSimLink hostLink(hostInSim), guestLink(guestInSim);
  ASSERT_TRUE(hostLink.Connect()) << host.Process().Log();

  // The fast car on Anna's machine, the slow one on Bert's.
  std::vector<ScriptedGuest*> guests;
  std::vector<int> own;  // each guest's connection index
  for (const auto& [name, car] : {std::pair<std::string, std::string>{"Anna", "FXS Formula Student"},
                                  std::pair<std::string, std::string>{"Bert", "HTC Hatch Compact"}}) {
    guests.push_back(host.Join(name, "", nullptr, "", 900, "Selected Car " + car + "\n"));
    ASSERT_NE(guests.back(), nullptr) << host.Transcripts();
    own.push_back(atoi(Split(guests.back()->Lines("joined ").front())[1].c_str()));
  }
  ScriptedGuest* anna = guests[0];
  ScriptedGuest* bert = guests[1];
  auto all = [&] { return host.Transcripts(); };

  anna->Type("/ai");
  ASSERT_TRUE(WaitForSlots(bert, 1)) << all();
  bert->Type("/ai");
  ASSERT_TRUE(WaitForSlots(anna, 2)) << all();
  bert->Type("/insim=" + std::to_string(guestInSim));
  anna->Type("/ready");
  bert->Type("/ready");
  ASSERT_FALSE(anna->WaitFor("racing ", EVENT_MS).empty()) << all();
  ASSERT_FALSE(bert->WaitFor("racing ", EVENT_MS).empty()) << all();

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

  ASSERT_TRUE(hostLink.Connect()) << host.Process().Log() << host.Status();
  ASSERT_TRUE(guestLink.Connect()) << bert->Transcript();

  std::set<std::string> counters;                      // Anna's car's counter on Bert's machine
  std::map<std::string, std::set<int>> insimLaps;      // "host:id" / "guest:id" -> laps seen
  std::map<std::string, std::set<int>> insimNodes;
  int hostAgreed = 0;
  std::map<std::string, int> gridNodes;   // each car's node at the first answer
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << all();
    // Both asked at one moment: each answers at its next frame.
    const std::vector<RaceLine> answers = AskRaceTogether({anna, bert});
    const RaceLine& a = answers[0];
    const RaceLine& b = answers[1];
    ASSERT_EQ(a.cars.size(), 2u) << all();
    ASSERT_EQ(b.cars.size(), 2u) << all();
    ASSERT_EQ(b.viewed, annaCar);
    counters.insert(b.counter);
    // A car still on its grid place a quarter of a minute after the green
    // light will not finish: the race would wait for it to the deadline.
    // Fail at once with what each machine says holds it.
    for (const RaceLine* line : {&a, &b})
      for (const auto& [name, lapNode] : line->cars) {
        gridNodes.emplace(name, lapNode.second);
        if (line->clock > 2100 && lapNode.first == 0 && lapNode.second == gridNodes.at(name)) {
          anna->Send("cars");
          bert->Send("cars");
          FAIL() << name << " stands on its grid place at step " << line->clock << "\nAnna: "
                 << anna->WaitFor("cars ", EVENT_MS) << "\nBert: " << bert->WaitFor("cars ", EVENT_MS) << "\n"
                 << all();
        }
      }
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
  host.Process().Signal(SIGTERM);
  EXPECT_EQ(host.Process().Wait(), 0) << host.Process().Stderr();
}

}  // namespace

}  // namespace remotelapsprocess_tests
