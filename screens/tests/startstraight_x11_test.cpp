// The start straight in the player's own race (single player, "GO" alone:
// a race of laps, so the start lights hold the car for six seconds), on the
// real zvr and an X server of the test's own: the car and track are the
// player's saved choices ("Selected Car ", "Map Name " in cfg.txt, the
// track's first configuration), the driver steers with the keyboard ("Steer
// KB " 1) and holds the throttle on the up arrow with no steering key
// pressed, the aids those of a new player (automatic gears and clutch, the
// brake aid). The car's heading, place and speed come from its OutSim
// records, read by the test as they come: from standstill on its grid slot,
// the throttle held from the start lights' first second on, over 300 m or
// to the straight's end (where the track's path has turned 3 degrees from
// the grid's, or the road banks by 1 degree into the next bend), the car
// keeps its heading within 3 degrees and stays on the road. Each car of the
// kit (road, GT and formula) drives on one kit track, every kit track under
// one to four of them; each run is a program of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/cartables.h"
#include "core/detmath.h"
#include "core/fixedmath.h"
#include "tools/testing/kitworld.h"
#include "tools/testing/outsimlistener.h"
#include "tools/testing/userflowsrig.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carloader.h"
#include "vehicle/carsetup.h"
#include "world/pathfollower.h"
#include "world/tracklist.h"
#include "world/world.h"

namespace {

using Record = OutSimRecord;

// The record's place as the track's path reads it.
FixedVector PlaceOf(const Record& r) { return {r.position[0], r.position[1], r.position[2]}; }

// 1: neutral lies between first and second, so first is a gear down.
int ShiftRuleOf(int type) {
  static Car car;   // too large for the stack
  CarSetup setup = {};
  CarColours colours = {};
  if (!LoadCar(&car, CarNames[type], 0, -1, -1, &setup, -1, &colours, 0, "", 1, "", 0)) return -1;
  const int rule = ReadCarClass(car.carClass).ShiftRule;
  car.Release();
  return rule;
}

// The angle from a to b in degrees, -180..180.
float Turn(float a, float b) {
  float d = (b - a) * 57.29578f;
  while (d > 180.0f) d -= 360.0f;
  while (d < -180.0f) d += 360.0f;
  return d;
}

struct KitRun {
  int track;
  int car;
};

class StartStraightOnX11 : public UserFlowsOnX11, public ::testing::WithParamInterface<KitRun> {
 protected:
  void SetUp() override {
    UserFlowsOnX11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    XdoPauseMs = 0;   // each step waits for what it leads to
    ASSERT_TRUE(outSim_.Ok());
    // The up arrow the throttle, the down arrow the brake (the arrows' key
    // codes are 256 and 257).
    const std::string cfg = std::string("First Time 0\r\nLog Messages 1\r\nPly Name Tester\r\n") +
                            "Control Type 0\r\nSteer KB 1\r\nKAC_ACCEL 0 256\r\nKAC_BRAKE 1 257\r\n" +
                            "Selected Car " + CarNames[GetParam().car] + "\r\nMap Name " +
                            TrackNames[GetParam().track] + "\r\n" + outSim_.Settings(1);
    ASSERT_TRUE(MakeProgramFolder(folder_.path(), cfg.c_str()));
    // The held key is held: the server's own repeat of a held key comes
    // as releases and presses that a loaded machine may deliver frames
    // apart, which lift the throttle off and on.
    ::Display* display = XOpenDisplay(DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    XAutoRepeatOff(display);
    XCloseDisplay(display);
  }
  void TearDown() override {
    world_.Release();
  }

  // The track's world as the program loads it (its first configuration,
  // the kit's file in the program's folder), without graphics: its path
  // tells where the car is along the track.
  ::testing::AssertionResult LoadTrack() {
    const char* name = TrackNames[GetParam().track];
    return world_.Load(name);
  }
  // The road where the point lies: the path's direction and its bank (from
  // the heights across the road), radians; false off the road.
  bool Road(const FixedVector& point, float* heading, float* bank) {
    const int node = follower_.Locate(point, 0);
    const TrackPath* path = world_->currentPath;
    if (node < 0 || node >= path->nodeCount) return false;
    const PathNode& n = path->nodes[node];
    *heading = (float)DetAtan2(-n.direction[0], n.direction[1]);
    const Vec3 across = FixedDifference(n.crossSection[2].point, n.crossSection[0].point);
    *bank = (float)DetAtan2(across.z, std::sqrt(across.x * across.x + across.y * across.y));
    return true;
  }

  // From the entry screen: "Single player", "GO" alone, the race; the car
  // standing on the grid, its first record.
  ::testing::AssertionResult StartRace(ZvrProcess& zvr, Record* standing) {
    const std::string& d = DisplayName();
    if (!Started(zvr, 120000) || !PassIntro(zvr, 120000)) return ::testing::AssertionFailure() << zvr.Log();
    // "Single player": the setup screen with the player on the grid ("GO";
    // an open area has no AI drivers, so no "add AI driver" row). The click
    // is given again while the entry screen shows.
    ClickAt(d, 0.475f, 0.28f);
    if (!WaitForPoint(GO_X, GO_Y, ButtonGreen, 180, [&] {
          if (!GoShown()) ClickAt(d, 0.475f, 0.28f);
        }))
      return ::testing::AssertionFailure() << "no setup screen with GO\n" << zvr.Log();
    ClickAt(d, GO_X, GO_Y);
    // The pointer in the middle, where a press of a button hits nothing.
    Xdo(d, "mousemove 512 300");
    // The race: OutSim records come in the driver's view (an open area
    // shows no grass to wait for).
    if (!outSim_.WaitFor(standing, [](const Record& r) { return r.Speed() < 0.05f; }, 240))
      return ::testing::AssertionFailure() << "no race: no OutSim records of a standing car\n" << zvr.Log();
    return ::testing::AssertionSuccess();
  }

  OutSimListener outSim_;
  KitWorld world_;
  PathFollower follower_;
};

TEST_P(StartStraightOnX11, FullThrottleOnTheKeyboardWithNoSteeringKeyKeepsTheHeading) {
  const KitRun run = GetParam();
  const int rule = ShiftRuleOf(run.car);
  ASSERT_GE(rule, 0) << CarNames[run.car];
  ASSERT_TRUE(LoadTrack());
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  const std::string& d = DisplayName();
  Record r;
  ASSERT_TRUE(StartRace(zvr, &r));
  // The race the program runs is on the track chosen.
  EXPECT_NE(zvr.Log().find(std::string("\n") + TrackNames[run.track] + "\r\n"), std::string::npos) << zvr.Log();

  const FixedVector start = PlaceOf(r);
  const float heading = r.heading;
  float gridPath = 0.0f, gridBank = 0.0f;
  ASSERT_TRUE(Road(start, &gridPath, &gridBank)) << "the grid slot is off the track's path";

  // Out of neutral into first with its key, held for a tenth of a second
  // of the race's clock; half a second later, with the gear in, the
  // throttle held (the race's clock, not the test's: a loaded machine's
  // slow frames would otherwise rev the engine in neutral first), through
  // the start lights and on: as a new player starts a race.
  const std::string shift = rule == 1 ? "x" : "s";
  Xdo(d, "keydown " + shift);
  const unsigned pressed = r.ms;
  ASSERT_TRUE(outSim_.WaitFor(&r, [&](const Record& now) { return now.ms >= pressed + 100; }, 60));
  Xdo(d, "keyup " + shift);
  ASSERT_TRUE(outSim_.WaitFor(&r, [&](const Record& now) { return now.ms >= pressed + 600; }, 60));
  Xdo(d, "keydown Up");
  float worst = 0.0f, distance = 0.0f, speed = 0.0f, offAt = -1.0f;
  bool ended = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!ended && std::chrono::steady_clock::now() < end) {
    if (!outSim_.Next(&r, 100)) continue;
    distance = FixedDistance(start, PlaceOf(r));
    speed = r.Speed();
    float along = 0.0f, bank = 0.0f;
    if (!Road(PlaceOf(r), &along, &bank)) {
      offAt = distance;
      break;
    }
    // The straight ends where the road turns or banks into the next bend.
    ended = distance >= 300.0f || fabsf(Turn(gridPath, along)) > 3.0f || fabsf(Turn(gridBank, bank)) > 1.0f;
    if (ended) break;
    const float turn = Turn(heading, r.heading);
    if (fabsf(turn) > fabsf(worst)) worst = turn;
  }
  Xdo(d, "keyup Up");
  printf("%s on %s: heading %+.2f deg over %.1f m, %.1f km/h\n", CarNames[run.car], TrackNames[run.track], worst,
         distance, speed * 3.6f);
  EXPECT_LT(offAt, 0.0f) << "off the road at " << offAt << " m";
  EXPECT_TRUE(ended) << "the car never reached 300 m or the straight's end: " << distance << " m\n" << zvr.Log();
  EXPECT_GT(distance, 100.0f);
  EXPECT_LE(fabsf(worst), 3.0f) << "heading turned";

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

// Each road car (the ROAD group), each GT car and each formula car of the
// kit once, every kit track under one to four of them.
const KitRun RUNS[] = {
    {0, 1},                      // Ashgrove: SDN
    {1, 3},                      // Bramwell: KST
    {2, 13}, {2, 0},             // Coldbeck: GTC, HTC
    {3, 8},  {3, 2},             // Tarnfield: SLX, VRS
    {4, 10}, {4, 5},             // Kestrelmoor: OSP, SWF
    {5, 6},                      // Moorend: FLC
    {6, 15}, {6, 9},             // Harrowdale: GTR, HRR
    {0, 4},  {0, 12},            // Ashgrove: MRL, GTB
    {1, 17},                     // Bramwell: GTL
    {5, 16},                     // Moorend: GTS
    {0, 11},                     // Ashgrove: FV8
    {1, 14},                     // Bramwell: FZN
    {6, 7},                      // Harrowdale: FXS
};

std::string RunName(const ::testing::TestParamInfo<KitRun>& info) {
  return std::string(TrackNames[info.param.track]) + "_" + CarCodes[info.param.car];
}

INSTANTIATE_TEST_SUITE_P(KitCars, StartStraightOnX11, ::testing::ValuesIn(RUNS), RunName);

}  // namespace
