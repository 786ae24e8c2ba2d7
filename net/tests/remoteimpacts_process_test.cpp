// A car thrown into a wall in a race on the real program: zvr as a dedicated
// host, Gus's machine driving the car, Joe's machine watching the race, and
// Kim's machine joining once the crash is over. The owner dents its car in
// its own step and sends its impacts; every other machine holds the owner's
// list: Joe's from the impact packets, Kim's from the stored impacts the host
// hands a joining guest, which are the host's own copy of the car's damage.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tools/testing/raceguests.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace remoteimpactsprocess_tests {

using namespace raceguests;

namespace {

// One car of an "impacts" answer.
struct CarDamage {
  int remote = -1;
  float speed = 0.0f;
  std::string records;   // hex, 4 bytes a record; "-" for none
};

struct ImpactsLine {
  int clock = -1, frame = -1;
  std::map<std::string, CarDamage> cars;
};

ImpactsLine AskImpacts(ScriptedGuest* g) {
  g->Send("impacts");
  ImpactsLine r;
  const std::vector<std::string> w = Split(g->WaitFor("impacts ", EVENT_MS));
  if (w.size() < 3 || w[1] == "none") return r;
  r.clock = atoi(w[1].c_str());
  r.frame = atoi(w[2].c_str());
  for (size_t i = 3; i < w.size(); ++i) {
    const std::vector<std::string> f = Split(w[i], ':');
    if (f.size() != 5 || f[0] != "car") continue;
    r.cars[f[1]] = {atoi(f[2].c_str()), (float)atof(f[3].c_str()), f[4]};
  }
  return r;
}

// The impact packets a machine executed from a connection, counted.
int ImpactPacketsFrom(ScriptedGuest* g, int connection) {
  int n = 0;
  for (const std::string& l : g->Lines("exec ")) {
    const std::vector<std::string> w = Split(l);
    if (w.size() != 4 || atoi(w[2].c_str()) != connection) continue;
    for (const std::string& t : Split(w[3], ',')) n += t == "57";
  }
  return n;
}

int FrameOf(ScriptedGuest* g) {
  const std::vector<std::string> w = Split(g->Status(EVENT_MS));
  return w.size() > 1 ? atoi(w[1].c_str()) : -1;
}

TEST(RemoteImpactsOnRealHost, EveryMachineShowsTheOwnersDamageOfACarThatHitAWall) {
  DedicatedHost host({"/track=Coldbeck", "/laps=5", "/midrace=yes"});
  ASSERT_TRUE(host.Ok()) << host.Process().Log() << host.Process().Stderr();
  auto all = [&] { return host.Transcripts(); };
  ScriptedGuest* gus = host.Join("Gus");
  ASSERT_NE(gus, nullptr) << all();
  ScriptedGuest* joe = host.Join("Joe");
  ASSERT_NE(joe, nullptr) << all();
  const int gusConnection = atoi(Split(gus->Lines("joined ").front())[1].c_str());

  // Gus drives (nobody at the controls: the car stands on the grid); Joe
  // only watches.
  gus->Type("/join");
  ASSERT_TRUE(WaitForSlots(joe, 1)) << all();
  gus->Type("/ready");
  ASSERT_FALSE(gus->WaitFor("racing ", EVENT_MS).empty()) << all();
  ASSERT_FALSE(joe->WaitFor("racing ", EVENT_MS).empty()) << all();
  std::string car;
  for (const auto& [name, slot] : Slots(joe))
    if (slot.first == gusConnection) car = name;
  ASSERT_FALSE(car.empty()) << all();

  // After the green light the car is thrown at the wall on its left.
  ASSERT_TRUE(Eventually([&] { return AskRace(gus).clock > 900; })) << all();
  gus->Send("shove -22");
  ASSERT_EQ(gus->WaitFor("shoved ", EVENT_MS), "shoved " + car) << all();

  // The crash is over once the car has stopped and its owner's list has
  // stayed the same for two seconds of the race.
  ImpactsLine owner;
  int sameSince = -1;
  std::string last = "?";
  ASSERT_TRUE(Eventually(
      [&] {
        owner = AskImpacts(gus);
        if (!owner.cars.count(car)) return false;
        const CarDamage& d = owner.cars.at(car);
        if (d.records != last || d.speed > 0.5f) {
          last = d.records;
          sameSince = owner.clock;
        }
        return last != "-" && owner.clock - sameSince >= 200;
      },
      EVENT_MS, 250))
      << "the car's damage never settled: " << last << "\n" << all();
  const CarDamage& dented = owner.cars.at(car);
  EXPECT_EQ(dented.remote, 0);
  ASSERT_NE(dented.records, "-") << "the car never hit the wall\n" << all();

  // Joe's machine has run every entry Gus's machine had sent by then.
  ASSERT_TRUE(Eventually([&] { return FrameOf(joe) > owner.frame + 100; })) << all();
  ASSERT_TRUE(Eventually([&] { return FrameOf(gus) > owner.frame + 100; })) << all();
  const int sent = ImpactPacketsFrom(gus, gusConnection);
  EXPECT_GT(sent, 0) << all();
  // One stored impact for each packet (fewer than the list holds): the
  // owner's packets come back to it in its own bundles and dent nothing.
  if (sent <= 16) {
    EXPECT_EQ((int)dented.records.size() / 8, sent) << dented.records << "\n" << all();
  }
  EXPECT_EQ(ImpactPacketsFrom(joe, gusConnection), sent) << all();
  const ImpactsLine watched = AskImpacts(joe);
  ASSERT_TRUE(watched.cars.count(car)) << all();
  EXPECT_EQ(watched.cars.at(car).remote, 1);
  EXPECT_EQ(watched.cars.at(car).records, dented.records) << "Joe's machine\n" << all();

  // Kim joins the race under way: the host hands over its own copy of the
  // car's stored impacts, and Kim's machine shows them from its first frame.
  ScriptedGuest* kim = host.Join("Kim");
  ASSERT_NE(kim, nullptr) << all();
  ASSERT_FALSE(kim->WaitFor("racing ", EVENT_MS).empty()) << all();
  const ImpactsLine joined = AskImpacts(kim);
  ASSERT_TRUE(joined.cars.count(car)) << all();
  EXPECT_EQ(joined.cars.at(car).remote, 1);
  EXPECT_EQ(joined.cars.at(car).records, dented.records) << "the host's copy, as Kim's machine has it\n" << all();
  // Nothing dented the car since on its owner's machine.
  const ImpactsLine after = AskImpacts(gus);
  ASSERT_TRUE(after.cars.count(car)) << all();
  EXPECT_EQ(after.cars.at(car).records, dented.records) << all();

  for (ScriptedGuest* g : {gus, joe, kim}) EXPECT_EQ(g->Quit(), 0) << g->Transcript();
  host.Process().Signal(SIGTERM);
  EXPECT_EQ(host.Process().Wait(), 0) << host.Process().Stderr();
}

}  // namespace

}  // namespace remoteimpactsprocess_tests
