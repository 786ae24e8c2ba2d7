// A real dedicated host asked by its InSim client, one track command after
// another, for a world file with one float (or one count) damaged: every
// float kind against NaN, both infinities and +-1e30. Each is refused with
// the file named once while the host keeps its track, or (a float the
// program only keeps) loads.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/colours.h"
#include "core/fixedmath.h"
#include "net/tests/insimclient.h"
#include "tools/datakit/worldwriter.h"
#include "tools/testing/freeport.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"
#include "world/tests/worldfloatcases.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace worldfloatsprocess_tests {

int Count(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line + "\r\n"); at != std::string::npos; at = text.find(line + "\r\n", at + 1)) ++n;
  return n;
}

// The kit's small closed track (the fixture's objects at their indices),
// changed by set, as data\wld\<track>.wld of the folder.
void WriteTrack(const std::string& folder, const char* track, const std::function<void(World*)>& set) {
  World world;
  BuildDefaultTrack(&world, 0);
  if (set) set(&world);
  ASSERT_TRUE(WriteWorldFiles(folder + "/data", track, world, WORLD_VERSION, 0));
}

// A dedicated host on Ashgrove with its InSim client signed in as admin.
class DamagedWorldHost {
 public:
  explicit DamagedWorldHost(const std::string& folder)
      : insim_(FreePort(true)),
        host_(folder,
              {"/host=Test", "/dedicated=invisible", "/usemaster=no", "/ip=127.0.0.1",
               "/port=" + std::to_string(FreePort()), "/track=Ashgrove",
               "/insim=" + std::to_string(insim_)},
              {"ZVR_MASTER_ADDRESS=127.0.0.1:1"}) {}

  ZvrProcess& process() { return host_; }

  bool Connect() {
    for (int i = 0; i < 360; ++i) {
      client_.Send(insim_, Isi(0, 0, 0, "secret"));
      client_.Send(insim_, Tiny("VER"));
      if (!Next("VER").empty()) return true;
    }
    return false;
  }

  // The next datagram of the tag, others skipped (a hang guard of a minute).
  Bytes Next(const char* tag) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < end;) {
      Bytes b = client_.Receive(200);
      if (TagOf(b) == tag) return b;
    }
    return Bytes();
  }

  // The track code of the state the host last built.
  std::string Track() {
    client_.Send(insim_, Tiny("SST"));
    const Bytes sta = Next("STA");
    return sta.size() == 28 ? TextAt(sta, 20, 6) : std::string();
  }

  // Waits (two minutes at most) until the state names the track.
  bool Runs(const std::string& code) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         std::chrono::steady_clock::now() < end;)
      if (Track() == code) return true;
    return false;
  }

  // Sends the track command until the host has taken it: a refusal of the
  // file named by refusal, or one more "Track loaded". While the host still
  // brings back its track after a refusal it answers "Changing track": the
  // command is sent again then.
  bool Command(const std::string& code, const std::string& refusal) {
    const int refused = Count(host_.Log(), refusal);
    const int loads = Count(host_.Log(), "Track loaded");
    auto ended = [&] {
      const std::string log = host_.Log();
      return Count(log, refusal) > refused || Count(log, "Track loaded") > loads;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ended() && std::chrono::steady_clock::now() < end) {
      const int busy = Count(host_.Log(), "Changing track");
      client_.Send(insim_, Mst(("/track " + code).c_str()));
      while (!ended() && Count(host_.Log(), "Changing track") == busy && std::chrono::steady_clock::now() < end)
        SysSleep(20);
    }
    return ended();
  }

 private:
  int insim_;
  ZvrProcess host_;
  InSimTestClient client_;
};

class WorldFloatsProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SysSocketStartup(), 0);
    BuildTrigTables();
    InitNamedColours();
    std::string error;
    ASSERT_EQ(WriteTestKit(folder_.path(), &error), 1) << error;
    const std::string cfg = "Log Messages 1\nGame Admin Secret\n";
    WriteWholeFile(folder_.path() + "/cfg.txt", std::vector<unsigned char>(cfg.begin(), cfg.end()));
    // The track the host keeps loads in moments, as often as it comes back.
    WriteTrack(folder_.path(), "Ashgrove", nullptr);
  }
  void TearDown() override { SysSocketCleanup(); }

  TempFolder folder_;
};

const char* const REFUSAL = "Corrupted file data\\wld\\Bramwell.wld";

// One host per damaged value, each taking every float kind in turn (and
// the first also every count kind) through its track command.
class WorldFloatsTable : public WorldFloatsProcess, public ::testing::WithParamInterface<int> {};

TEST_P(WorldFloatsTable, EveryDamagedFloatIsRefusedOrLoadsOnARealHost) {
  const float value = DamagedFloats()[(size_t)GetParam()];
  DamagedWorldHost host(folder_.path());
  ASSERT_TRUE(host.process().WaitForLog("Track loaded", 120000)) << host.process().Log() << host.process().Stderr();
  ASSERT_TRUE(host.Connect()) << host.process().Log();
  ASSERT_EQ(host.Track(), "AS1");

  // One case: Bramwell written with the change, asked for, then refused
  // (named once, Ashgrove kept) or loaded (and Ashgrove asked for again).
  auto check = [&](const std::string& name, const std::function<void(World*)>& set, bool refused) {
    SCOPED_TRACE(name);
    WriteTrack(folder_.path(), "Bramwell", set);
    const int before = Count(host.process().Log(), REFUSAL);
    ASSERT_TRUE(host.Command("BR1", REFUSAL)) << host.process().Log();
    if (refused) {
      EXPECT_EQ(Count(host.process().Log(), REFUSAL), before + 1) << host.process().Log();
      EXPECT_TRUE(host.Runs("AS1"));
    } else {
      EXPECT_EQ(Count(host.process().Log(), REFUSAL), before) << host.process().Log();
      EXPECT_TRUE(host.Runs("BR1"));
      ASSERT_TRUE(host.Command("AS1", REFUSAL)) << host.process().Log();
      EXPECT_TRUE(host.Runs("AS1"));
    }
  };
  for (const WorldFloatCase& c : WorldFloatCases())
    check(std::string(c.name) + " = " + std::to_string(value), [&](World* w) { c.set(w, value); },
          RefusesValue(c, value));
  if (GetParam() == 0)
    for (const WorldCountCase& c : WorldCountCases()) check(c.name, c.set, c.refused);

  host.process().Signal(SIGTERM);
  EXPECT_EQ(host.process().Wait(), 0) << host.process().Log() << host.process().Stderr();
}

// NaN, +inf, -inf, +1e30, -1e30.
INSTANTIATE_TEST_SUITE_P(Values, WorldFloatsTable, ::testing::Range(0, 5));

}  // namespace worldfloatsprocess_tests
