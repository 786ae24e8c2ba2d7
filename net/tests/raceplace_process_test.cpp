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
#include <string>
#include <vector>

#include "tools/datakit/datakit.h"
#include "tools/testing/raceguests.h"

using namespace raceguests;

namespace {

TEST(RacePlace, BothMachinesPlaceTheCarOverTheLineAheadOfTheOneOnTheGrid) {
  DedicatedHost host({"/track=Ashgrove", "/laps=3"}, "", [](const std::string& folder) {
    std::string error;
    return WriteDefaultData(folder, &error) == 1;
  });
  ASSERT_TRUE(host.Ok()) << host.Process().Log() << host.Process().Stderr();
  ScriptedGuest* anna = host.Join("Anna");
  ASSERT_NE(anna, nullptr) << host.Transcripts();
  ScriptedGuest* bert = host.Join("Bert");
  ASSERT_NE(bert, nullptr) << host.Transcripts();
  std::vector<int> own;   // each guest's connection
  for (ScriptedGuest* g : {anna, bert}) own.push_back(atoi(Split(g->Lines("joined ").front())[1].c_str()));
  auto all = [&] { return host.Transcripts(); };

  // Anna's AI driver races; Bert's own car, with nobody at its controls,
  // stays where the grid put it.
  anna->Type("/ai");
  ASSERT_TRUE(WaitForSlots(bert, 1)) << all();
  bert->Type("/join");
  ASSERT_TRUE(WaitForSlots(anna, 2)) << all();
  anna->Type("/ready");
  bert->Type("/ready");
  ASSERT_FALSE(anna->WaitFor("racing ", EVENT_MS).empty()) << all();
  ASSERT_FALSE(bert->WaitFor("racing ", EVENT_MS).empty()) << all();
  std::string annaCar, bertCar;
  for (const auto& [name, slot] : Slots(anna)) (slot.first == own[0] ? annaCar : bertCar) = name;
  ASSERT_FALSE(annaCar.empty() || bertCar.empty()) << all();

  // The grid's nodes, as Bert's machine had them in the first frame both
  // cars stood placed: before the green light.
  const RaceLine grid = ParseRace(bert->WaitFor("grid ", EVENT_MS), "grid");
  ASSERT_GE(grid.clock, 0) << all();
  ASSERT_LT(grid.clock, 600) << all();
  ASSERT_EQ(grid.cars.size(), 2u) << all();
  ASSERT_GE(grid.cars.at(bertCar).second, 0) << all();
  // From 10 s after the green light (Anna's car then far down the road
  // past the line, the grid lying just before it) while both are on their
  // first lap: each machine's answer.
  int checked = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (checked < 6) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << all();
    const std::vector<RaceLine> answers = AskRaceTogether({anna, bert});
    for (ScriptedGuest* g : {anna, bert}) {
      const RaceLine& r = answers[g == anna ? 0 : 1];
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
  host.Process().Signal(SIGTERM);
  EXPECT_EQ(host.Process().Wait(), 0) << host.Process().Stderr();
}

}  // namespace
