// AI drivers race kit cars round the test oval: they leave the grid, time
// their laps, learn the track, save what they learned and use it in the
// next race; the whole race repeats bit for bit. On an open stage a driver
// stops at the end of the road.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/crc.h"
#include "core/messages.h"
#include "platform/files.h"
#include "race/aidriver.h"
#include "race/aiknowledge.h"
#include "tools/testing/testoval.h"
#include "tools/testing/testutil.h"

namespace {

bool MessageShown(const char* text) {
  for (const MessageLine& line : CurrentLines)
    if (strstr(line.text, text)) return true;
  return false;
}

// Puts the car at rest on the path node, offset metres to its right.
void PlaceOnNode(Car* car, const TrackPath& path, int node, float offset) {
  const PathNode& n = path.nodes[node];
  car->position = n.position;
  car->position.x += MetresToFixed(offset * n.direction[1]);
  car->position.y += MetresToFixed(-offset * n.direction[0]);
  car->ResetAtPosition((float)DetAtan2(-n.direction[0], n.direction[1]), 0, 0);
  car->follower.Reset();
}

// Makes the rig's last car a local AI slot and gives it its driver.
AIDriver* MakeAiSlot(DrivingRig& rig, const char* name, const char* carName, int level) {
  RaceSession& session = rig.session();
  int index = session.slotCount - 1;
  DriverSlot& slot = session.slots[index];
  slot.info.kind = PLAYER_LOCAL_AI;
  snprintf(slot.info.name, sizeof slot.info.name, "%s", name);
  snprintf(slot.setup.carName, sizeof slot.setup.carName, "%s", carName);
  session.skillLevel = (uint8_t)level;
  AIDriver* ai = session.CreateAiDriver(index);
  if (ai) ai->Reset(0);
  return ai;
}

struct RaceRun {
  std::vector<int> lapsDone;
  std::vector<std::vector<int32_t>> laps;   // lap times per car
  std::vector<int> stoppedSteps;            // steps standing still while racing, per car
  float worstLateral = 0.0f;
  bool allFinished = false;
  bool firstTime = false;
  std::vector<std::string> messages;   // after the first driving step
  std::vector<std::string> knowledgeFiles;
  std::vector<std::string> driverFiles;
  uint32_t checksum = 0;
  int steps = 0;
};

constexpr const char* RACE_NAMES[4] = {"Ada", "Bo Li", "Cy-3", "Di"};
constexpr int RACE_TYPES[4] = {0, 2, 0, 2};
constexpr int RACE_LEVELS[4] = {4, 3, 2, 1};

// Four AI drivers of different levels race three laps of the oval, run
// anticlockwise as it is laid out, from a two-by-two grid behind the finish
// line; then their knowledge is saved.
RaceRun RunRace(int maxSteps) {
  DrivingRig rig(true);
  AddTestOval(rig.world());
  RaceSession& session = rig.session();
  session.raceLengthCode = 3;
  GameState = GAME_RACING;
  RollingRandom = 0;   // the optimiser draws from it
  const TrackPath& path = rig.world()->configs[0].path;
  const int gridNodes[4] = {OVAL_NODES - 1, OVAL_NODES - 2, OVAL_NODES - 4, OVAL_NODES - 5};
  const float gridOffsets[4] = {-2.5f, 2.5f, -2.5f, 2.5f};
  std::vector<Car*> cars;
  std::vector<AIDriver*> drivers;
  ClearMessageLines();
  for (int i = 0; i < 4; ++i) {
    Car* car = rig.AddCar(RACE_TYPES[i], 0.0f, 0.0f, 0.0f, PLAYER_AI_FLAGS);
    if (!car) return {};
    PlaceOnNode(car, path, gridNodes[i], gridOffsets[i]);
    car->engine.Start();
    car->SyncToRaceStart();
    char carName[8];
    snprintf(carName, sizeof carName, "%s", CarCodes[RACE_TYPES[i]]);
    AIDriver* ai = MakeAiSlot(rig, RACE_NAMES[i], carName, RACE_LEVELS[i]);
    if (!ai) return {};
    cars.push_back(car);
    drivers.push_back(ai);
  }
  RaceRun run;
  run.lapsDone.assign(4, 0);
  run.laps.assign(4, {});
  run.stoppedSteps.assign(4, 0);
  int step = 0;
  for (; step < maxSteps; ++step) {
    session.StepAiDrivers();
    rig.Step();
    bool all = true;
    for (int i = 0; i < 4; ++i) {
      Car* car = cars[i];
      if (car->lapsDone > (int)run.laps[i].size()) run.laps[i].push_back(car->lastTime);
      if (!car->finished) {
        all = false;
        if (step > 300 && car->speed < 1.0f) ++run.stoppedSteps[i];
        if (car->follower.node >= 0) run.worstLateral = std::fmax(run.worstLateral, std::fabs(car->lateral));
      }
    }
    if (getenv("AIRACE_TRACE") && step % 100 == 0) {
      for (int i = 0; i < 4; ++i)
        printf("%5d car %d node %3d ai %3d lat %6.2f off %5.2f v %5.2f gear %d laps %d mode %d thr %.2f brk %.2f st %.2f\n",
               step, i, cars[i]->follower.node, drivers[i]->route.node, cars[i]->lateral, drivers[i]->currentOffset,
               cars[i]->speed, cars[i]->gear, cars[i]->lapsDone, drivers[i]->mode, drivers[i]->targetThrottle,
               drivers[i]->targetBrake, drivers[i]->targetSteering);
    }
    // The routes are set up at the first driving step.
    if (step == 1) {
      run.firstTime = MessageShown("AI driver's first time");
      for (const MessageLine& line : CurrentLines)
        if (line.text[0]) run.messages.push_back(line.text);
    }
    if (all) break;
  }
  run.steps = step;
  run.allFinished = step < maxSteps;
  for (int i = 0; i < 4; ++i) run.lapsDone[i] = cars[i]->lapsDone;

  // The state of the race.
  uint32_t crc = 0;
  for (int i = 0; i < 4; ++i) {
    const Car* car = cars[i];
    const AIDriver* ai = drivers[i];
    crc = CrcAddBytes(crc, &car->position, sizeof car->position);
    crc = CrcAddBytes(crc, &car->orientation, sizeof car->orientation);
    crc = CrcAddBytes(crc, &car->velocity, sizeof car->velocity);
    crc = CrcAddBytes(crc, &car->angularMomentum, sizeof car->angularMomentum);
    crc = CrcAddBytes(crc, car->controls, sizeof car->controls);
    crc = CrcAddBytes(crc, &car->raceTime, sizeof car->raceTime);
    crc = CrcAddBytes(crc, &car->bestLap, sizeof car->bestLap);
    crc = CrcAddBytes(crc, &ai->currentOffset, sizeof ai->currentOffset);
    crc = CrcAddBytes(crc, ai->pathInfo.nodes, (int)(ai->pathInfo.nodeCount * sizeof(AiPathNode)));
  }
  run.checksum = CrcAddDword(crc, (uint32_t)step);

  SaveAiKnowledge();
  for (AIDriver* ai : drivers) {
    char name[128];
    ai->KnowledgeFileName(name);
    if (FileExists(name)) run.knowledgeFiles.push_back(name);
    char driverFile[64];
    if (AIDriverFileName(ai->driverName, driverFile) && FileExists(driverFile)) run.driverFiles.push_back(driverFile);
    EXPECT_EQ(ai->mode, AI_MODE_WAIT);
  }
  for (int i = 0; i < session.slotCount; ++i) {
    delete session.slots[i].ai;
    session.slots[i].ai = nullptr;
  }
  GameState = GAME_MENUS;
  return run;
}

class AiRace : public ::testing::Test {
 protected:
  TempFolder folder;
  AiRace() {
    BuildCrcTable();
    SysCreateFolder("data");
    SysCreateFolder("data\\knw");
    SysCreateFolder("data\\drv");
  }
};

TEST_F(AiRace, FourDriversRaceThreeLapsLearnAndUseWhatTheyLearned) {
  RaceRun first = RunRace(20000);
  printf("first race: %d steps\n", first.steps);
  for (int i = 0; i < 4; ++i) {
    printf("car %d:", i);
    for (int32_t lap : first.laps[i]) printf(" %d", lap);
    printf("\n");
  }
  for (const std::string& text : first.messages) printf("message: %s\n", text.c_str());
  ASSERT_TRUE(first.allFinished);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(first.lapsDone[i], 3) << "car " << i;
    EXPECT_EQ(first.stoppedSteps[i], 0) << "car " << i;
  }
  EXPECT_LT(first.worstLateral, 9.0f);
  EXPECT_TRUE(first.firstTime);
  EXPECT_EQ(first.knowledgeFiles.size(), 4u);
  EXPECT_EQ(first.driverFiles.size(), 4u);   // each driver's file is written with its knowledge

  RaceRun second = RunRace(20000);
  ASSERT_TRUE(second.allFinished);
  EXPECT_FALSE(second.firstTime);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(second.lapsDone[i], 3) << "car " << i;
  EXPECT_LT(second.worstLateral, 9.0f);
}

TEST_F(AiRace, TheSameRaceTwiceEndsInTheSameState) {
  RaceRun first = RunRace(20000);
  // Without the first race's files the second starts from the same line.
  for (const std::string& name : first.knowledgeFiles) SysDeleteFile(name.c_str());
  RaceRun second = RunRace(20000);
  EXPECT_EQ(first.steps, second.steps);
  EXPECT_EQ(first.laps, second.laps);
  EXPECT_EQ(first.checksum, second.checksum);
  // The same in the sanitizer and the release builds. (Re-pinned when the
  // kit's cars were balanced with their drivers aboard,
  // and when the kit's body models took plain paint: their fitted shell
  // density moved in its last bits.)
  EXPECT_EQ(first.checksum, 0x7f8b1ca1u) << std::hex << first.checksum;
}

}  // namespace

namespace {

// An open stage: a straight road of 40 nodes 4 m apart, run northward.
void AddOpenStage(World* world) {
  world->configs = new TrackConfig[1];
  world->configCount = 1;
  world->config = 1;
  TrackPath& path = world->configs[0].path;
  path.flags = PATH_TIMING;
  path.nodeCount = 40;
  path.nodes = new PathNode[40];
  for (int i = 0; i < 40; ++i) {
    PathNode& node = path.nodes[i];
    node.position = Metres(0.0f, 4.0f * (float)i, 0.0f);
    node.leftLimit = -9.0f;
    node.rightLimit = 9.0f;
    node.leftEdge = -6.0f;
    node.rightEdge = 6.0f;
    node.distance = 4.0f * (float)i;
    node.segmentLength = 20;
  }
  world->currentPath = world->timingPath = &path;
}

}  // namespace

TEST_F(AiRace, AtTheEndOfAnOpenStageTheDriverStopsInNeutralWithTheHandbrakeOn) {
  DrivingRig rig(true);
  AddOpenStage(rig.world());
  RaceSession& session = rig.session();
  GameState = GAME_RACING;
  Car* car = rig.AddCar(0, 0.0f, 12.0f, 0.0f, PLAYER_AI_FLAGS);
  ASSERT_NE(car, nullptr);
  car->engine.Start();
  AIDriver* ai = MakeAiSlot(rig, "Eve", "Kit", 2);
  ASSERT_NE(ai, nullptr);
  int stoppedAt = -1;
  float top = 0.0f;
  for (int step = 0; step < 3000; ++step) {
    session.StepAiDrivers();
    rig.Step();
    top = std::fmax(top, car->speed);
    if (getenv("AIRACE_TRACE") && step % 50 == 0)
      printf("%5d node %3d ai %3d y %6.2f v %5.2f gear %d mode %d thr %.2f brk %.2f hb %d\n", step,
             car->follower.node, ai->route.node, FixedToMetres(car->position.y), car->speed, car->gear, ai->mode,
             ai->targetThrottle, ai->targetBrake, car->controls[CONTROL_HANDBRAKE]);
    if (ai->mode == AI_MODE_STOP && stoppedAt < 0) stoppedAt = step;
  }
  // It left at step 100 (no lap count), drove the stage and stopped past
  // its last node.
  EXPECT_GT(top, 5.0f);
  ASSERT_GE(stoppedAt, 0);
  EXPECT_EQ(ai->mode, AI_MODE_STOP);
  EXPECT_LT(car->speed, 0.05f);
  EXPECT_EQ(car->gear, 1);
  EXPECT_EQ(car->controls[CONTROL_HANDBRAKE], 65535);
  EXPECT_GT(FixedToMetres(car->position.y), 4.0f * 38.0f);
  delete ai;
  session.slots[0].ai = nullptr;
  GameState = GAME_MENUS;
}
