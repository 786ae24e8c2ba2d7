// The product's tracks driven: a kit car under a simple scripted driver
// (steering at the path 15 m ahead, braking for the bends it sees coming)
// drives two timed laps of each timed configuration from the first grid
// place (a stage once), never touching a wall; through Ashgrove's pit lane
// it is told of entering and leaving, and fined only when it speeds. The
// run repeats bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/crc.h"
#include "core/messages.h"
#include "net/sessionhelpers.h"
#include "race/aidriver.h"
#include "race/raceinterface.h"
#include "tools/datakit/trackbuilder.h"
#include "tools/datakit/trackcrosssection.h"
#include "platform/files.h"
#include "tools/testing/drivingrig.h"
#include "world/tests/worldfixture.h"

namespace {

constexpr int DRIVEN_CAR = 0;          // a kit saloon
constexpr float LOOK_AHEAD = 15.0f;    // metres
constexpr float CORNER_GRIP = 7.0f;    // m/s^2 the driver asks of the tyres in a bend
constexpr float BRAKING = 5.0f;        // m/s^2 it plans its braking with
constexpr float TOP_SPEED = 45.0f;     // m/s
constexpr double TIMING_LINE_MIDDLE = 1.25;  // metres past the finish line: node 0

// A track loaded in run mode 3 with kit cars on it, stepped by a physics
// list in a race session, start lights at "go".
class TrackRig {
 public:
  TrackRig(int track, int config, int reverse) {
    BuildTrigTables();
    ResetIdentityFrame();
    ResetTranslations();
    ResetVehicleGlobals();
    ResetRaceGlobals();
    InitCarClassTable();
    BuildResponseTables();
    InitGripTable();
    LoadKitBodyObjects();
    {
      World raw;
      BuildTrack(&raw, DefaultTrackSpec(track));
      WriteWorldFiles(folder_.data(), TrackNames[track], raw, WORLD_VERSION, 0);
    }
    world_ = new World;
    if (world_->Open(TrackNames[track], std::string(TrackNames[track], 2).c_str(), 0, 0, config, reverse, 0))
      LoadAll(world_);
    world_->startLightState = 4;
    CurrentWorld = world_;
    memset(static_cast<void*>(&session_), 0, sizeof session_);
    CurrentRaceSession = &session_;
    PhysicsList::MakeCurrent(&list_);
  }
  ~TrackRig() {
    PhysicsList::ClearCurrent();
    for (Car* car : cars_) delete car;
    CurrentRaceSession = nullptr;
    CurrentWorld = nullptr;
    delete world_;
    FreeKitBodyObjects();
  }
  // A kit car at rest on the grid place, as a race places it: a driver
  // seated and half a tank of fuel in its mass.
  Car* AddCar(int type, int slot, uint32_t options = 0x0208) {
    Car* car = ReadKitCar(type, options, 0);
    if (!car) return nullptr;
    cars_.push_back(car);
    float heading = 0.0f;
    world_->GetStartPosition(&car->position, &heading, slot, 0, 1, nullptr);
    car->ResetAtPosition(heading, 0, 0);
    car->follower.Reset();
    car->follower.path = world_->currentPath;
    car->fuel = car->fuelCapacity > 0.0f ? car->fuelCapacity * 0.5f : 40.0f;
    car->ApplyMassProperties();
    car->engine.Start();
    PhysicsList::Add(&list_, car);
    DriverSlot& driver = session_.slots[session_.slotCount++];
    driver.car = car;
    driver.info.playerId = (uint8_t)session_.slotCount;
    return car;
  }
  void Step() {
    ++session_.stepClock;
    PhysicsList::Step(&list_, 0);
  }
  World* world() { return world_; }
  RaceSession& session() { return session_; }

 private:
  WorldFolder folder_;
  World* world_ = nullptr;
  RaceSession session_;
  PhysicsList list_;
  std::vector<Car*> cars_;
};

// Steers at the path ahead at a lateral offset (metres right of the path,
// by node) and keeps to a speed it can brake down from for the bends ahead.
struct ScriptedDriver {
  const TrackPath* path;
  std::vector<float> offset;    // by node
  std::vector<float> speedCap;  // by node, m/s; 0 none
  std::vector<float> bendSpeed; // by node

  explicit ScriptedDriver(const TrackPath* p) : path(p) {
    const int n = p->nodeCount;
    const bool closed = p->flags & PATH_CLOSED;
    offset.assign(n, 0.0f);
    speedCap.assign(n, 0.0f);
    bendSpeed.assign(n, TOP_SPEED);
    for (int i = 0; i < n; ++i) {
      int a = closed ? (i - 2 + n) % n : std::max(i - 2, 0), b = closed ? (i + 2) % n : std::min(i + 2, n - 1);
      const PathNode& na = p->nodes[a];
      const PathNode& nb = p->nodes[b];
      double turn = std::fabs(DetAtan2(na.direction[0] * nb.direction[1] - na.direction[1] * nb.direction[0],
                                       na.direction[0] * nb.direction[0] + na.direction[1] * nb.direction[1]));
      double d = FixedDistance(na.position, nb.position);
      double k = d > 0.1 ? turn / d : 0.0;
      if (k > 1e-4) bendSpeed[i] = (float)std::min((double)TOP_SPEED, std::sqrt(CORNER_GRIP / k));
    }
  }
  int Next(int i, int by) const {
    const int n = path->nodeCount;
    return (path->flags & PATH_CLOSED) ? (i + by) % n : std::min(i + by, n - 1);
  }
  void Drive(Car* car, int step) {
    int node = car->follower.node < 0 ? 0 : car->follower.node;
    int aimAt = node;
    while (FixedDistance(path->nodes[aimAt].position, car->position) < LOOK_AHEAD && Next(aimAt, 1) != aimAt)
      aimAt = Next(aimAt, 1);
    const PathNode& aim = path->nodes[aimAt];
    FixedVector point = aim.position;
    point.x += RoundToInt(offset[aimAt] * aim.direction[1] * 65536.0);
    point.y -= RoundToInt(offset[aimAt] * aim.direction[0] * 65536.0);
    Vec3 to = FixedDifference(point, car->position);
    const float* o = car->orientation.m;
    float right = to.x * o[0] + to.y * o[3];
    float ahead = to.x * o[1] + to.y * o[4];
    float angle = (float)DetAtan2(right, ahead);
    float lock = car->currentSetup ? (float)car->currentSetup->MaxLock * 0.0174533f : 0.5f;
    float word = 32768.0f + angle / (lock > 0.0f ? lock : 0.5f) * 32768.0f * 1.5f;
    word = word < 0.0f ? 0.0f : word > 65535.0f ? 65535.0f : word;
    car->controls[CONTROL_STEER] = (uint16_t)lrintf(word);

    // The speed from which the bends of the next 200 m can be taken.
    float target = TOP_SPEED, along = 0.0f;
    for (int i = node, k = 0; k < 70; ++k) {
      float v = bendSpeed[i];
      if (speedCap[i] > 0.0f) v = std::min(v, speedCap[i]);
      target = std::min(target, std::sqrt(v * v + 2.0f * BRAKING * along));
      int next = Next(i, 1);
      if (next == i) break;
      along += FixedDistance(path->nodes[i].position, path->nodes[next].position);
      i = next;
    }
    float error = target - car->speed;
    float throttle = error > 0.0f ? std::fmin(1.0f, error * 0.3f) : 0.0f;
    float brake = error < -0.5f ? std::fmin(1.0f, -error * 0.2f) : 0.0f;
    car->controls[CONTROL_THROTTLE] = (uint16_t)lrintf(throttle * 65535.0f);
    car->controls[CONTROL_BRAKE] = (uint16_t)lrintf(brake * 65535.0f);
    car->controls[CONTROL_SHIFT_UP] = 0;
    car->controls[CONTROL_SHIFT_DOWN] = 0;
    if (target > 0.0f && car->gear == 1 && car->targetGear == 1 && (step & 1)) {
      if (ReadCarClass(car->carClass).ShiftRule == 1) car->controls[CONTROL_SHIFT_DOWN] = 1;
      else car->controls[CONTROL_SHIFT_UP] = 1;
    }
  }
};

struct DrivenRun {
  std::vector<int32_t> laps;
  int lapsDone = 0;
  int offTrack = 0;        // steps with the car's centre within 0.5 m of a wall
  int replaced = 0;
  int entered = 0, left = 0, penalty = 0;
  uint32_t checksum = 0;
  double length = 0.0;     // metres a lap (a stage: from the start to the finish)
};

bool HasLine(const char* text) {
  for (const MessageLine& line : CurrentLines)
    if (strstr(line.text, text)) return true;
  return false;
}

// Drives the configuration until the laps are done or the steps run out;
// pitSpeed > 0 takes the pit lane on the first lap at that speed (km/h).
DrivenRun Drive(int track, int config, int laps, float pitSpeed) {
  DrivenRun run;
  TrackRig rig(track, config, 0);
  Car* car = rig.AddCar(DRIVEN_CAR, 0);
  EXPECT_NE(car, nullptr);
  if (!car || !rig.world()->currentPath) return run;
  const TrackPath* path = rig.world()->currentPath;
  ScriptedDriver driver(path);
  const TrackSpec spec = DefaultTrackSpec(track);
  if (pitSpeed > 0.0f) {
    // Through the pit lane's middle where it runs at full width.
    const ConfigSpec& c = spec.configs[config - 1];
    const double finish = c.finish, length = path->nodes[path->timingNodes[0] > 0 ? path->timingNodes[0] : 0].distance;
    for (int i = 0; i < path->nodeCount; ++i) {
      double s = std::fmod(finish + TIMING_LINE_MIDDLE + path->nodes[i].distance, length);
      SideBands bands;
      bands.runoff = spec.runoff;
      PitBands(spec, s, &bands);
      float open = (float)(bands.pitLane / spec.pit.lane);
      double middle = spec.halfWidth + spec.line + bands.runoff + bands.divider + bands.pitLane / 2;
      driver.offset[i] = (float)(spec.pit.side * middle * open);
      if (open > 0.0f) driver.speedCap[i] = pitSpeed / 3.6f;
    }
  }
  const bool closed = path->flags & PATH_CLOSED;
  if (closed) {
    run.length = path->nodes[path->timingNodes[0] > 0 ? path->timingNodes[0] : 0].distance;
  } else {
    FixedVector start;
    float heading;
    rig.world()->GetStartPosition(&start, &heading, 0, 0, 1, nullptr);
    PathFollower at;
    int first = at.Locate(start, 0);
    run.length = path->nodes[path->timingNodes[0]].distance - (first >= 0 ? path->nodes[first].distance : 0.0f);
  }
  // A stage's run is timed from the start, as the race start times it.
  if (!closed) car->SyncToRaceStart();
  ClearMessageLines();
  const int limit = 60000;
  for (int step = 0; step < limit; ++step) {
    driver.Drive(car, step);
    if (car->controls[CONTROL_REPLACE]) ++run.replaced;   // the step serves it
    rig.Step();
    if (car->lapsDone > (int)run.laps.size()) run.laps.push_back(car->lastTime);
    int node = car->follower.node;
    if (node >= 0) {
      const PathNode& n = path->nodes[node];
      if (car->lateral < n.leftLimit + 0.5f || car->lateral > n.rightLimit - 0.5f) ++run.offTrack;
    }
    if (pitSpeed > 0.0f) {
      run.entered |= HasLine("ENTERED pit lane");
      run.left |= HasLine("LEFT pit lane");
      run.penalty |= car->penaltyRequested != 0;
      if (run.left && car->lapsDone >= 1) break;
    }
    if (car->lapsDone >= (closed ? laps : 1)) break;
  }
  run.lapsDone = car->lapsDone;
  std::vector<uint8_t> state;
  auto put = [&](const void* p, size_t n) { state.insert(state.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
  put(&car->position, sizeof car->position);
  put(&car->orientation, sizeof car->orientation);
  put(&car->velocity, sizeof car->velocity);
  put(&car->lapsDone, 2);
  for (int32_t lap : run.laps) put(&lap, 4);
  BuildCrcTable();
  run.checksum = Crc32(state.data(), (int)state.size());
  return run;
}

struct TimedConfig {
  int track, config;
};

std::vector<TimedConfig> TimedConfigs() {
  std::vector<TimedConfig> out;
  for (int t = 0; t < AvailableTrackCount; ++t) {
    TrackSpec spec = DefaultTrackSpec(t);
    for (size_t c = 0; c < spec.configs.size(); ++c)
      if (spec.configs[c].timed) out.push_back({t, (int)c + 1});
  }
  return out;
}

class DefaultTracksDriven : public ::testing::TestWithParam<TimedConfig> {};

TEST_P(DefaultTracksDriven, TwoTimedLapsWithoutTouchingAWall) {
  const TimedConfig tc = GetParam();
  const TrackSpec spec = DefaultTrackSpec(tc.track);
  const ConfigSpec& c = spec.configs[tc.config - 1];
  SCOPED_TRACE(std::string(TrackNames[tc.track]) + " " + c.name);
  DrivenRun run = Drive(tc.track, tc.config, 2, 0.0f);
  const int wanted = c.closed ? 2 : 1;
  ASSERT_EQ(run.lapsDone, wanted);
  ASSERT_EQ((int)run.laps.size(), wanted);
  EXPECT_EQ(run.offTrack, 0);
  EXPECT_EQ(run.replaced, 0);
  for (int32_t lap : run.laps) {
    // Hundredths of a second; the average speed plausible for a saloon.
    printf("%s %s lap %d.%02d s\n", TrackNames[tc.track], c.name, lap / 100, lap % 100);
    const double speed = run.length / (lap / 100.0);
    EXPECT_GT(speed, 12.0) << lap;
    EXPECT_LT(speed, 45.0) << lap;
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, DefaultTracksDriven, ::testing::ValuesIn(TimedConfigs()),
                         [](const ::testing::TestParamInfo<TimedConfig>& info) {
                           std::string name = std::string(TrackNames[info.param.track]) + "_" +
                                              std::to_string(info.param.config);
                           return name;
                         });

TEST(DefaultTracksDrivenPit, AshgrovePitLaneAnnouncedAndFinedOnlyWhenSpeeding) {
  DrivenRun slow = Drive(0, 1, 1, 70.0f);
  EXPECT_TRUE(slow.entered);
  EXPECT_TRUE(slow.left);
  EXPECT_EQ(slow.penalty, 0);
  EXPECT_EQ(slow.offTrack, 0);
  DrivenRun fast = Drive(0, 1, 1, 110.0f);
  EXPECT_TRUE(fast.entered);
  EXPECT_NE(fast.penalty, 0);
}

TEST(DefaultTracksDrivenRepeat, AshgroveGpTwiceTheSame) {
  DrivenRun first = Drive(0, 1, 2, 0.0f);
  DrivenRun second = Drive(0, 1, 2, 0.0f);
  EXPECT_EQ(first.laps, second.laps);
  EXPECT_EQ(first.checksum, second.checksum);
  // The same in the sanitizer and the release builds.
  // (Re-pinned when the kit's cars were balanced with their drivers aboard,
  // and when the kit's body models took plain paint: their fitted shell
  // density moved in its last bits.)
  EXPECT_EQ(first.checksum, 0x892ea481u) << std::hex << first.checksum;
}

// Eight AI drivers race three laps from the grid: every one finishes,
// none stands still on the way or asks to be put back on the road.
struct AiRaceCase {
  int track, config, reverse;
};

class DefaultTracksAiRace : public ::testing::TestWithParam<AiRaceCase> {};

TEST_P(DefaultTracksAiRace, EightDriversFinishThreeLaps) {
  const AiRaceCase rc = GetParam();
  constexpr int DRIVERS = 8;
  TrackRig rig(rc.track, rc.config, rc.reverse);
  SysCreateFolder("data\\knw");
  SysCreateFolder("data\\drv");
  RaceSession& session = rig.session();
  session.raceLengthCode = 3;
  GameState = GAME_RACING;
  RollingRandom = 0;
  std::vector<Car*> cars;
  for (int i = 0; i < DRIVERS; ++i) {
    const int type = (i & 1) ? 2 : 0;
    Car* car = rig.AddCar(type, i, PLAYER_AI_FLAGS);
    ASSERT_NE(car, nullptr);
    car->SyncToRaceStart();
    DriverSlot& slot = session.slots[session.slotCount - 1];
    slot.info.kind = PLAYER_LOCAL_AI;
    snprintf(slot.info.name, sizeof slot.info.name, "Driver %d", i + 1);
    snprintf(slot.setup.carName, sizeof slot.setup.carName, "%s", CarCodes[type]);
    session.skillLevel = 3;
    AIDriver* ai = session.CreateAiDriver(session.slotCount - 1);
    ASSERT_NE(ai, nullptr);
    ai->Reset(0);
    cars.push_back(car);
  }
  std::vector<int> stopped(DRIVERS, 0), replaced(DRIVERS, 0);
  int step = 0;
  bool all = false;
  for (; step < 80000 && !all; ++step) {
    session.StepAiDrivers();
    // A re-place request is served (and cleared) by the step.
    for (int i = 0; i < DRIVERS; ++i)
      if (cars[i]->controls[CONTROL_REPLACE]) ++replaced[i];
    rig.Step();
    all = true;
    for (int i = 0; i < DRIVERS; ++i) {
      Car* car = cars[i];
      if (car->finished) continue;
      all = false;
      if (step > 1000 && car->speed < 1.0f) ++stopped[i];
    }
  }
  printf("%s config %d%s: %d steps\n", TrackNames[rc.track], rc.config, rc.reverse ? " reversed" : "", step);
  EXPECT_TRUE(all);
  for (int i = 0; i < DRIVERS; ++i) {
    EXPECT_EQ(cars[i]->lapsDone, 3) << "car " << i;
    EXPECT_EQ(stopped[i], 0) << "car " << i;
    EXPECT_EQ(replaced[i], 0) << "car " << i;
  }
  for (int i = 0; i < session.slotCount; ++i) {
    delete session.slots[i].ai;
    session.slots[i].ai = nullptr;
  }
  GameState = GAME_MENUS;
}

INSTANTIATE_TEST_SUITE_P(Races, DefaultTracksAiRace, ::testing::Values(AiRaceCase{0, 1, 0}, AiRaceCase{2, 1, 1}),
                         [](const ::testing::TestParamInfo<AiRaceCase>& info) {
                           return std::string(TrackNames[info.param.track]) + (info.param.reverse ? "_reversed" : "");
                         });

}  // namespace
