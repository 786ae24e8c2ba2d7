// The timing of cars driven on other machines, on the real program. A
// dedicated host and two scripted guests race a held finish (the winner
// carries a time penalty while cars one lap short still run): the host names
// a car that did not finish only when it has crossed no timing line for 8 s,
// and each guest's race order shows the gap between cars, never a car's race
// time, beside cars driven on the other guest. A host and a guest race an
// autocross course: the other's car counts its lap at the finish line.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/detmath.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/layoutwriter.h"
#include "tools/datakit/trackbuilder.h"
#include "world/layout.h"
#include "tools/testing/raceguests.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace racetimingprocess_tests {

using namespace raceguests;

namespace {

// A "line" report: a car crossed a timing line on that machine.
struct Crossing {
  int clock, point, flag, remote, lapsBefore, lapsAfter, stamp;
  std::string car;
};

std::vector<Crossing> Crossings(ScriptedGuest* g) {
  std::vector<Crossing> all;
  for (const std::string& l : g->Lines("line ")) {
    std::vector<std::string> w = Split(l, ' ');
    if (w.size() != 9) continue;
    all.push_back({atoi(w[1].c_str()), atoi(w[3].c_str()), atoi(w[4].c_str()), atoi(w[5].c_str()),
                   atoi(w[6].c_str()), atoi(w[7].c_str()), atoi(w[8].c_str()), w[2]});
  }
  return all;
}

// A car of a "timing" report.
struct TimedCar {
  std::string name;
  int remote = 0, laps = 0, next = 0, stamp = 0;
  bool gapShown = false;
  int gap = 0;
};

struct Timing {
  int clock = -1;
  std::string viewed;
  std::vector<TimedCar> cars;
};

Timing AskTiming(ScriptedGuest* g) {
  g->Send("timing");
  Timing t;
  std::vector<std::string> w = Split(g->WaitFor("timing ", EVENT_MS), ' ');
  if (w.size() < 3) return t;
  t.clock = atoi(w[1].c_str());
  t.viewed = w[2];
  for (size_t i = 3; i < w.size(); ++i) {
    std::vector<std::string> f = Split(w[i], ':');
    if (f.size() != 7 || f[0] != "car") continue;
    TimedCar c;
    c.name = f[1];
    c.remote = atoi(f[2].c_str());
    c.laps = atoi(f[3].c_str());
    c.next = atoi(f[4].c_str());
    c.stamp = atoi(f[5].c_str());
    c.gapShown = f[6] != "-";
    c.gap = c.gapShown ? atoi(f[6].c_str()) : 0;
    t.cars.push_back(c);
  }
  return t;
}

// A dedicated host's data: the kit's default data folder and the layout of
// timing lines below.
bool WriteTimingLayout(const std::string& folder);
bool WriteDataWithTimingLayout(const std::string& folder) {
  std::string error;
  return WriteDefaultData(folder, &error) == 1 && WriteTimingLayout(folder);
}

// A layout of timing lines for the rallycross circuit, without a start of
// its own (the race starts from the grid): the finish line on the track's,
// a checkpoint half-way round and the last one 40 m before the finish, so
// that a car still racing to the finish crossed a line moments ago.
bool WriteTimingLayout(const std::string& folder) {
  const TrackSpec spec = DefaultTrackSpec(4);
  Centreline line;
  line.Build(spec.configs[0].corners, spec.configs[0].closed, spec.transition);
  const double finish = spec.configs[0].finish;
  std::vector<LayoutObjectRecord> records;
  for (const auto& [s, index] : std::vector<std::pair<double, int>>{
           {finish, 0}, {line.Length() * 0.5, 1}, {finish - 40.0, 2}}) {
    const CentreSample c = line.At(s);
    LayoutObjectRecord r;
    r.x = (int16_t)std::lround(c.x * 16.0);
    r.y = (int16_t)std::lround(c.y * 16.0);
    r.z = (int8_t)(RoundToInt(c.z * 65536.0) >> 14);
    r.flags = (uint8_t)(0x80 | (8 << 2 & 0x3C) | index);   // a line 8 m either side
    r.templateIndex = 0;
    const double pi = 3.14159265358979323846;
    r.heading = LayoutHeadingByte((float)(std::fmod(c.angle - pi / 2 + 3 * pi, 2 * pi) - pi));
    records.push_back(r);
  }
  return WriteLayoutFile(folder + "/data/layout/KE1_timing.lyt", records, 2) == 1;
}

TEST(RaceTiming, AHeldFinishNamesOnlyStalledCarsAndGuestsShowRealGaps) {
  const int insim = FreePort(true);
  DedicatedHost host({"/track=Kestrelmoor", "/config=1", "/laps=2", "/insim=" + std::to_string(insim)}, "",
                     WriteDataWithTimingLayout);
  ASSERT_TRUE(host.Ok()) << host.Process().Log() << host.Process().Stderr();
  HostKeyboard keys(insim);
  ASSERT_TRUE(keys.Connect()) << host.Process().Log();
  ScriptedGuest* anna = host.Join("Anna", "", nullptr, "", 900, "Selected Car FXS Formula Student\n");
  ASSERT_NE(anna, nullptr) << host.Transcripts();
  ScriptedGuest* bert = host.Join("Bert", "", nullptr, "", 900, "Selected Car FXS Formula Student\n");
  ASSERT_NE(bert, nullptr) << host.Transcripts();
  auto all = [&] { return host.Transcripts(); };
  const int annaConnection = atoi(Split(anna->Lines("joined ").front(), ' ')[1].c_str());

  // The operator puts the timing lines on the track; the guests load them.
  const size_t loads = bert->Lines("msg ", "Track loaded").size();   // the join's own
  ASSERT_TRUE(keys.TypeUntil("/autox timing", [&] { return bert->Lines("msg ", "Track loaded").size() > loads; }))
      << all();

  anna->Type("/ai");
  ASSERT_TRUE(WaitForSlots(bert, 1)) << all();
  bert->Type("/ai");
  ASSERT_TRUE(WaitForSlots(anna, 2)) << all();
  anna->Type("/ready");
  bert->Type("/ready");
  ASSERT_FALSE(anna->WaitFor("racing ", EVENT_MS).empty()) << all();
  ASSERT_FALSE(bert->WaitFor("racing ", EVENT_MS).empty()) << all();
  // The race is timed at the layout's lines.
  for (ScriptedGuest* g : {anna, bert}) ASSERT_FALSE(g->Lines("msg ", "Autocross : 2 checkpoints").empty()) << all();

  // Which car is whose.
  std::map<std::string, ScriptedGuest*> owner;
  std::map<std::string, int> ids;
  for (const auto& [name, slot] : Slots(anna)) {
    owner[name] = slot.first == annaConnection ? anna : bert;
    ids[name] = slot.second;
  }
  ASSERT_EQ(owner.size(), 2u) << all();
  // Bert views his own car with Tab: Anna's car is the other machine's
  // beside it.
  auto viewedOnBert = [&] { return AskTiming(bert).viewed; };
  for (int i = 0; i < 4 && owner[viewedOnBert()] != bert; ++i) bert->Send("key 9");
  ASSERT_EQ(owner[viewedOnBert()], bert) << all();

  // Each car's machine reports the 30 s time penalty its car earned once the
  // race has settled (its first checkpoint): whoever finishes first waits
  // for the other, one lap short of it.
  for (const auto& [name, machine] : owner) {
    ASSERT_TRUE(Eventually([&] { return !Crossings(machine).empty(); })) << all();
    char penalty[32];
    snprintf(penalty, sizeof penalty, "game 42%02x0500", ids[name]);
    machine->Send(penalty);
  }
  for (const auto& [name, machine] : owner) {
    std::string spaced = name;
    for (char& ch : spaced)
      if (ch == '_') ch = ' ';
    const std::string told = spaced + "^8 : 30 SECOND TIME PENALTY";
    ASSERT_TRUE(Eventually([&] { return !anna->Lines("msg ", told).empty(); })) << all();
  }

  // The race to its end, each guest's race order looked at as it goes.
  std::vector<std::pair<ScriptedGuest*, Timing>> seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (anna->Lines("msg ", "won the race").empty() || bert->Lines("msg ", "won the race").empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << all();
    for (ScriptedGuest* g : {anna, bert}) {
      Timing t = AskTiming(g);
      ASSERT_GE(t.clock, 0) << all();
      seen.push_back({g, t});
    }
    usleep(500000);
  }

  // Each car's stamps as its owner timed it: (laps after, line) -> stamp.
  std::map<std::string, std::map<std::pair<int, int>, int>> ownerStamps;
  std::map<std::string, std::vector<int>> ownerCrossings;   // the clocks
  for (ScriptedGuest* g : {anna, bert})
    for (const Crossing& c : Crossings(g)) {
      if (c.remote || !owner.count(c.car) || owner[c.car] != g) continue;
      ownerStamps[c.car][{c.lapsAfter, c.point}] = c.stamp;
      ownerCrossings[c.car].push_back(c.clock);
    }

  // The finish was held: the first car ended its second lap while the other
  // was one lap short of it.
  int firstFinish = -1;
  std::string winner;
  for (const auto& [name, machine] : owner)
    for (const Crossing& c : Crossings(machine))
      if (c.car == name && !c.remote && c.point == 1 && c.lapsAfter == 2 && (firstFinish < 0 || c.clock < firstFinish))
        firstFinish = c.clock, winner = name;
  ASSERT_GE(firstFinish, 0) << all();
  for (const auto& [name, machine] : owner) {
    if (name == winner) continue;
    int lapsThen = 0;
    for (const Crossing& c : Crossings(machine))
      if (c.car == name && !c.remote && c.point == 1 && c.clock < firstFinish) lapsThen = c.lapsAfter;
    EXPECT_EQ(lapsThen, 1) << name << "\n" << all();
  }

  // Every car named as not finishing had crossed no line for 8 s on its
  // owner's machine (the host sees a crossing no sooner than the owner).
  int named = 0;
  for (ScriptedGuest* g : {anna, bert})
    for (const std::string& l : g->Lines("racemsg ", "did not finish")) {
      std::vector<std::string> w = Split(l, ' ');
      ASSERT_GE(w.size(), 3u);
      const int clock = atoi(w[1].c_str());
      const std::string text = l.substr(l.find(' ', 8) + 1);
      std::string car;
      for (const auto& [name, machine] : owner) {
        std::string shown = name;
        for (char& ch : shown)
          if (ch == '_') ch = ' ';
        if (text.rfind(shown + "^8 did not finish", 0) == 0) car = name;
      }
      ASSERT_FALSE(car.empty()) << l;
      if (owner[car] != g) continue;
      ++named;
      int last = 0;
      for (int at : ownerCrossings[car])
        if (at <= clock) last = at;
      EXPECT_GT(clock - last, 750) << car << " named at " << clock << ", its last line at " << last << "\n" << all();
    }
  // The last line lies moments before the finish: nobody was named.
  EXPECT_EQ(named, 0) << all();

  // The gaps each guest showed beside cars driven on the other: the gap
  // between the two cars' crossings of that line as their owners timed them
  // (within a second: this machine sees the other's car from its records).
  auto lineOf = [](int next) { return next == 2 ? 1 : next - 1; };
  int gaps = 0;
  for (const auto& [g, t] : seen) {
    const TimedCar* viewed = nullptr;
    for (const TimedCar& c : t.cars)
      if (c.name == t.viewed) viewed = &c;
    if (!viewed || viewed->remote) continue;
    for (const TimedCar& c : t.cars) {
      if (!c.gapShown || !c.remote) continue;
      const std::pair<int, int> key = {c.laps, lineOf(c.next)};
      if (!ownerStamps[c.name].count(key) || !ownerStamps[t.viewed].count(key)) continue;
      ++gaps;
      const int real = ownerStamps[c.name][key] - ownerStamps[t.viewed][key];
      EXPECT_NEAR(c.gap, real, 100) << g->Name() << " at " << t.clock << ": " << c.name << " beside " << t.viewed
                                    << ", its race time " << viewed->stamp << "\n" << all();
    }
  }
  EXPECT_GT(gaps, 0) << all();
  RecordProperty("named", named);
  RecordProperty("gaps", gaps);

  for (ScriptedGuest* g : {anna, bert}) EXPECT_EQ(g->Quit(), 0) << g->Transcript();
  host.Process().Signal(SIGTERM);
  EXPECT_EQ(host.Process().Wait(), 0) << host.Process().Stderr();
}

// A host with a driver of its own and a guest race the airfield's autocross
// course (a start, a finish line and two checkpoints): on each machine the
// other's car counts its lap where it crosses the course's finish line.
TEST(RaceTiming, ACarDrivenElsewhereCountsItsAutocrossLapAtTheFinishLine) {
  HostAndGuest pair;
  ASSERT_TRUE(pair.Start());
  ScriptedGuest& hal = pair.Hal();
  ScriptedGuest& gus = pair.Gus();
  auto all = [&] { return hal.Transcript() + gus.Transcript(); };

  // The airfield, then the course on it.
  hal.Type("/track TA1");
  ASSERT_FALSE(gus.WaitFor("msg ", EVENT_MS, "Track loaded").empty()) << all();
  hal.Type("/autox autocross");
  ASSERT_FALSE(gus.WaitFor("msg ", EVENT_MS, "Track loaded").empty()) << all();
  hal.Type("/ai");
  ASSERT_TRUE(WaitForSlots(&gus, 1)) << all();
  gus.Type("/ai");
  ASSERT_TRUE(WaitForSlots(&hal, 2)) << all();
  hal.Type("/ready");
  gus.Type("/ready");
  ASSERT_FALSE(hal.WaitFor("racing ", EVENT_MS).empty()) << all();
  ASSERT_FALSE(gus.WaitFor("racing ", EVENT_MS).empty()) << all();

  // Until each machine has seen the other's car end a lap.
  auto countedHere = [](ScriptedGuest* g) {
    int n = 0;
    for (const Crossing& c : Crossings(g))
      if (c.remote && c.point == 1 && c.lapsAfter == c.lapsBefore + 1) ++n;
    return n;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (countedHere(&hal) < 1 || countedHere(&gus) < 1) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << all();
    for (ScriptedGuest* g : {&hal, &gus}) ASSERT_GE(AskTiming(g).clock, 0) << all();
    usleep(1000000);
  }
  // Each lap the other's car counted here at its crossing is the lap its
  // owner counted at its own crossing of the line.
  for (ScriptedGuest* here : {&hal, &gus}) {
    ScriptedGuest* there = here == &hal ? &gus : &hal;
    for (const Crossing& c : Crossings(here)) {
      if (!c.remote || c.point != 1 || c.lapsAfter != c.lapsBefore + 1) continue;
      EXPECT_EQ(c.flag, 1) << c.car;
      bool owned = false;
      for (const Crossing& o : Crossings(there))
        if (o.car == c.car && !o.remote && o.point == 1 && o.lapsAfter == c.lapsAfter) owned = true;
      EXPECT_TRUE(owned) << here->Name() << ": " << c.car << " lap " << c.lapsAfter << "\n" << all();
    }
  }
  for (ScriptedGuest* g : {&gus, &hal}) EXPECT_EQ(g->Quit(), 0) << g->Transcript();
}

}  // namespace

}  // namespace racetimingprocess_tests
