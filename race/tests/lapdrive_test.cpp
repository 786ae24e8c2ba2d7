// A kit car drives laps of the test oval with a pit stop on the way: its
// laps are timed, the stop is served, and the whole run repeats bit for bit
// with its lap times and final state pinned.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/crc.h"
#include "core/messages.h"
#include "tools/testing/testoval.h"

namespace {

bool KitCarTestHasLine(const char* text) {
  for (const MessageLine& line : CurrentLines)
    if (strstr(line.text, text)) return true;
  return false;
}

struct LapRun {
  std::vector<int32_t> laps;
  std::vector<uint8_t> state;
  int pitStops = 0;
  int lapsDone = 0;
  bool pitFinished = false;
};

LapRun DriveOval(int steps) {
  DrivingRig rig(true);
  AddTestOval(rig.world());
  Car* car = rig.AddCar(0, 0.0f, 0.0f, 0.0f, 0x0208);
  LapRun run;
  if (!car) return run;
  PlaceOnOval(car, OVAL_NODES - 4);
  car->engine.Start();
  rig.session().slots[0].info.pitOptions[1] = 60;
  rig.session().slots[0].info.pitOptions[2] = 0;
  OvalDriver driver;
  driver.speed = 15.0f;
  ClearMessageLines();
  for (int step = 0; step < steps; ++step) {
    // The pit stop on the third lap.
    if (car->lapsDone == 2 && !driver.stopAtPit && !driver.waitSteps && car->offlinePitStops == 0)
      driver.stopAtPit = 1;
    driver.Drive(car, step);
    rig.Step();
    if (car->timingShown && (run.laps.empty() || car->lapsDone != (int)run.laps.size())) {
      if (car->lapsDone > (int)run.laps.size()) run.laps.push_back(car->lastTime);
    }
    if (KitCarTestHasLine("Finished refuelling : 29.2 litres")) run.pitFinished = true;
    if (getenv("LAPDRIVE_TRACE") && step % 100 == 0)
      printf("%5d node %3d lat %6.2f v %5.2f gear %d pit %d stage %d fuel %.2f laps %d slow %d\n", step,
             car->follower.node, car->lateral, car->speed, car->gear, car->pitLaneState, car->pitWorkStage, car->fuel,
             car->lapsDone, car->slowFlag);
  }
  run.pitStops = car->offlinePitStops;
  run.lapsDone = car->lapsDone;
  auto put = [&](const void* p, size_t n) { run.state.insert(run.state.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
  put(&car->position, sizeof car->position);
  put(&car->orientation, sizeof car->orientation);
  put(&car->velocity, sizeof car->velocity);
  put(&car->angularMomentum, sizeof car->angularMomentum);
  put(&car->fuel, 4);
  put(&car->lapsDone, 2);
  put(&car->bestLap, 4);
  put(car->splits, sizeof car->splits);
  put(&car->lapDistance, 4);
  put(&car->lateral, 4);
  put(&car->roadLane, 4);
  put(&car->follower.node, 4);
  put(&car->pitLaneState, 4);
  put(&car->penaltyRequested, 1);
  for (int i = 0; i < car->wheelCount; ++i) {
    put(&car->wheels[i].angularVelocity, 4);
    put(car->wheels[i].temperatureBytes, 8);
  }
  for (int32_t lap : run.laps) put(&lap, 4);
  return run;
}

}  // namespace

TEST(LapDrive, KitCarLapsTheOvalWithAPitStopRepeatably) {
  BuildCrcTable();
  const int steps = 19000;
  LapRun first = DriveOval(steps);
  for (size_t i = 0; i < first.laps.size(); ++i) printf("lap %zu: %d\n", i + 1, first.laps[i]);
  printf("laps done %d, pit stops %d\n", first.lapsDone, first.pitStops);
  for (const MessageLine& line : CurrentLines)
    if (line.text[0]) printf("message: %s\n", line.text);
  ASSERT_EQ(first.laps.size(), 4u);
  EXPECT_EQ(first.pitStops, 1);
  EXPECT_TRUE(first.pitFinished);
  // The stop (four tyres and the fuel) makes the third lap the long one.
  EXPECT_GT(first.laps[2], first.laps[1] + 1500);
  EXPECT_LT(abs(first.laps[3] - first.laps[1]), 30);
  LapRun second = DriveOval(steps);
  EXPECT_EQ(first.laps, second.laps);
  ASSERT_EQ(first.state.size(), second.state.size());
  EXPECT_TRUE(first.state == second.state);
  uint32_t crc = Crc32(first.state.data(), (int)first.state.size());
  // The same in the sanitizer and the release builds. (Re-pinned when the
  // kit's cars were balanced with their drivers aboard, and again when their
  // bodies took the paint's colour materials: the shell's density moved in
  // its last bits; and when pit service held the car on its brake until the
  // work was done, which made the stop's lap 12 ms longer.)
  EXPECT_EQ(crc, 0x75b22521u) << std::hex << crc << std::dec << " over " << first.state.size() << " bytes";
}
