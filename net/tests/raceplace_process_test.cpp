// Two machines race on Ashgrove through a dedicated host on the real
// program: Anna's AI driver sets off at the green light while Bert's own car
// stays on the grid. Once Anna's car is well past the line, both machines'
// race orders put it first, and the place each timing panel shows for its
// viewed car is that car's place in its machine's order ("2nd" for Bert's
// car standing on the grid).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/datakit/datakit.h"
#include "tools/testing/freeport.h"
#include "tools/testing/scriptedguest.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"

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

// A machine's "race" answer taken apart.
struct RaceLine {
  int clock = -1;
  std::string viewed, place;
  std::vector<std::string> order;
  std::map<std::string, std::pair<int, int>> cars;   // name: laps done, path node
};

RaceLine AskRace(ScriptedGuest* g) {
  g->Send("race");
  RaceLine r;
  const std::vector<std::string> w = Split(g->WaitFor("race ", 20000), ' ');
  if (w.size() < 5 || w[0] != "race") return r;
  r.clock = atoi(w[1].c_str());
  r.viewed = w[2];
  r.order = Split(w[4].substr(6), ',');
  for (size_t i = 5; i < w.size(); ++i) {
    const std::vector<std::string> f = Split(w[i], ':');
    if (f.size() == 4 && f[0] == "car") r.cars[f[1]] = {atoi(f[2].c_str()), atoi(f[3].c_str())};
    if (f.size() == 2 && f[0] == "place") r.place = f[1];
  }
  return r;
}

// The slots a machine knows: name to its connection.
std::map<std::string, int> Slots(ScriptedGuest* g) {
  std::map<std::string, int> slots;
  for (const std::string& w : Split(g->Status(), ' ')) {
    const std::vector<std::string> f = Split(w, ':');
    if (f.size() >= 5 && f[0] == "slot") slots[f[1]] = atoi(f[2].c_str());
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

TEST(RacePlace, BothMachinesPlaceTheCarOverTheLineAheadOfTheOneOnTheGrid) {
  TempFolder root;
  std::string error;
  const std::string hostFolder = root.path() + "/host";
  std::filesystem::create_directories(hostFolder);
  ASSERT_EQ(WriteDefaultData(hostFolder, &error), 1) << error;
  const std::string port = std::to_string(FreePort());
  ZvrProcess host(hostFolder,
                  {"/host=Test", "/dedicated=invisible", "/usemaster=no", "/ip=127.0.0.1", "/port=" + port,
                   "/track=Ashgrove", "/laps=3"},
                  {"ZVR_MASTER_ADDRESS=127.0.0.1:1"});
  const std::string status = hostFolder + "/host" + port + ".txt";
  for (int i = 0; i < 1200 && ReadTextFile(status).find("status=") == std::string::npos; ++i) usleep(50000);
  ASSERT_NE(ReadTextFile(status).find("status="), std::string::npos) << host.Log() << host.Stderr();

  std::vector<std::unique_ptr<ScriptedGuest>> guests;
  std::vector<int> own;   // each guest's connection
  for (const std::string name : {"Anna", "Bert"}) {
    const std::string folder = root.path() + "/" + name;
    std::filesystem::create_directories(folder);
    std::error_code copied;
    std::filesystem::copy(hostFolder + "/data", folder + "/data", std::filesystem::copy_options::recursive, copied);
    ASSERT_FALSE(copied) << copied.message();
    GuestSetup setup;
    setup.folder = folder;
    setup.name = name;
    setup.port = port;
    setup.seconds = 600;
    guests.push_back(std::make_unique<ScriptedGuest>(setup));
    const std::string joined = guests.back()->WaitFor("joined ", WAIT_MS);
    ASSERT_FALSE(joined.empty()) << guests.back()->Transcript() << host.Log();
    own.push_back(atoi(Split(joined, ' ')[1].c_str()));
  }
  ScriptedGuest* anna = guests[0].get();
  ScriptedGuest* bert = guests[1].get();
  auto all = [&] { return anna->Transcript() + bert->Transcript() + "---- host\n" + host.Log(); };

  // Anna's AI driver races; Bert's own car, with nobody at its controls,
  // stays where the grid put it.
  anna->Type("/ai");
  ASSERT_TRUE(WaitForSlots(bert, 1)) << all();
  bert->Type("/join");
  ASSERT_TRUE(WaitForSlots(anna, 2)) << all();
  anna->Type("/ready");
  bert->Type("/ready");
  ASSERT_FALSE(anna->WaitFor("racing ", WAIT_MS).empty()) << all();
  ASSERT_FALSE(bert->WaitFor("racing ", WAIT_MS).empty()) << all();
  std::string annaCar, bertCar;
  for (const auto& [name, connection] : Slots(anna)) (connection == own[0] ? annaCar : bertCar) = name;
  ASSERT_FALSE(annaCar.empty() || bertCar.empty()) << all();

  // The grid's nodes, once both cars stand placed, before the green light.
  RaceLine grid;
  for (int i = 0; i < 100; ++i) {
    grid = AskRace(bert);
    if (grid.cars.size() == 2 && grid.cars.at(annaCar).second >= 0 && grid.cars.at(bertCar).second >= 0) break;
    usleep(100000);
  }
  ASSERT_LT(grid.clock, 600) << all();
  ASSERT_EQ(grid.cars.size(), 2u) << all();
  ASSERT_GE(grid.cars.at(bertCar).second, 0) << all();
  // From 10 s after the green light (Anna's car then far down the road
  // past the line, the grid lying just before it) while both are on their
  // first lap: each machine's answer.
  int checked = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (checked < 6) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << all();
    for (ScriptedGuest* g : {anna, bert}) {
      const RaceLine r = AskRace(g);
      ASSERT_EQ(r.cars.size(), 2u) << all();
      if (r.clock < 1600 || r.order.size() != 2) continue;
      ASSERT_EQ(r.cars.at(annaCar).first, 0) << "Anna's car ended its first lap before the check\n" << all();
      ASSERT_EQ(r.cars.at(bertCar).first, 0) << all();
      ASSERT_LE(std::abs(r.cars.at(bertCar).second - grid.cars.at(bertCar).second), 3) << "Bert's car moved\n" << all();
      ASSERT_NE(r.cars.at(annaCar).second, grid.cars.at(annaCar).second) << "Anna's car stayed\n" << all();
      ++checked;
      SCOPED_TRACE(g == anna ? "Anna's machine" : "Bert's machine");
      EXPECT_EQ(r.order.front(), annaCar) << "at " << r.clock << "\n" << all();
      const size_t index = r.viewed == r.order[0] ? 0 : 1;
      EXPECT_EQ(r.viewed, r.order[index]);
      EXPECT_EQ(r.place, index == 0 ? "1st" : "2nd") << r.viewed << " at " << r.clock;
      if (g == bert) EXPECT_EQ(r.viewed, bertCar);
    }
    usleep(500000);
  }

  for (ScriptedGuest* g : {anna, bert}) EXPECT_EQ(g->Quit(), 0) << g->Transcript();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.Stderr();
}

}  // namespace
