// A kit lesson driven end to end: the lesson page on the loaded lesson
// track starts the exercise in a race view, a scripted driver holds the
// throttle and steers along the lane of cones, and the verdict passes the
// lesson and raises its result in the profile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/app.h"
#include "core/cartables.h"
#include "core/window.h"
#include "race/lessons.h"
#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "screens/lesson.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/drivingrig.h"
#include "tools/testing/racerig.h"
#include "world/world.h"

// The arrow keys steer, accelerate and brake (arrowkeys.cpp).
void AssignArrowKeys();

namespace {

constexpr int KEY_LEFT = 37, KEY_UP = 38, KEY_RIGHT = 39;

Car* DrivenCar() {
  RaceSession* session = CurrentRaceSession;
  DriverSlot* slot = session ? session->FirstLocalHumanSlot() : nullptr;
  return slot ? slot->car : nullptr;
}

TEST_F(RaceTest, AScriptedDriverPassesTheStraightLane) {
  DrivingRig rig(false);
  World* track = LoadKitTrack(3, "data");
  ASSERT_NE(track, nullptr);
  std::string error;
  ASSERT_EQ(WriteKitLessons("data", &error), 1) << error;
  CurrentWorld = track;
  snprintf(Config.mapName, sizeof Config.mapName, "%s", LESSON_TRACK_NAME);
  SkipDrawing = 1;
  Config.controlType = 0;
  Config.steerKb = 1;
  PlayerProfile.autoGearShift = 1;
  PlayerProfile.autoClutch = 1;
  AssignArrowKeys();

  Page owner;
  owner.Init(nullptr, nullptr, nullptr, "training", 1);
  LessonPage* page = static_cast<LessonPage*>(OpenLessonScreen(&owner, "Straight_lane"));
  ASSERT_NE(page, nullptr);
  page->Index = 1;
  LessonAction(page, LESSON_START);
  ASSERT_NE(CurrentRaceView, nullptr);
  EXPECT_EQ(LessonState, 1);
  ASSERT_NE(CurrentRaceSession, nullptr);
  ASSERT_EQ(CurrentRaceSession->slotCount, 1);
  ASSERT_NE(DrivenCar(), nullptr);

  double lastX = 0, lastY = 0;
  bool moved = false;
  for (int frame = 0; frame < 6000 && !page->Evaluated; ++frame) {
    if (Car* car = DrivenCar()) {
      const double x = car->position.x / 65536.0, y = car->position.y / 65536.0;
      KeyStates[KEY_UP] = 1;
      KeyStates[KEY_LEFT] = KeyStates[KEY_RIGHT] = 0;
      if (moved && (std::fabs(x - lastX) + std::fabs(y - lastY)) > 0.01) {
        // Aim 30 m ahead on the road's straight (y = -60, driven to +x).
        const double course = std::atan2(y - lastY, x - lastX);
        const double wanted = std::atan2(-60.0 - y, 30.0);
        const double error = wanted - course;
        if (error > 0.01) KeyStates[KEY_LEFT] = 1;
        if (error < -0.01) KeyStates[KEY_RIGHT] = 1;
      }
      lastX = x;
      lastY = y;
      moved = true;
    }
    FrameStepMs = FrameRealMs = 20;
    TotalTimeMs += 20;
    page->Step(page);
  }
  KeyStates[KEY_UP] = KeyStates[KEY_LEFT] = KeyStates[KEY_RIGHT] = 0;
  ASSERT_TRUE(page->Evaluated) << LessonWatch.achievedTime;
  ASSERT_GE(page->Outcome.lineCount, 1);
  EXPECT_STREQ(page->Outcome.lines[0], "Congratulations!  You passed the test!")
      << page->Outcome.lines[1] << " time " << LessonWatch.achievedTime << " objects " << LessonWatch.objectsHit;
  // Flat out down the lane is the kit's reference run: the best standard.
  EXPECT_EQ(page->Outcome.standard, STANDARD_PRO) << LessonWatch.achievedTime;
  EXPECT_EQ(PlayerProfile.lessonResults[1], 3);
  // Leaving puts the player's settings back.
  LessonAction(page, LESSON_BACK);
  for (int frame = 0; frame < 10 && page->IsOpen; ++frame) page->Step(page);
  EXPECT_EQ(page->Step(page), nullptr);
  EXPECT_EQ(RunningLesson, nullptr);
  if (CurrentRaceSession) {
    CurrentRaceSession->ReleaseCars();
    delete CurrentRaceSession;
    CurrentRaceSession = nullptr;
  }
  delete track;
  CurrentWorld = nullptr;
  SkipDrawing = 0;
}

TEST_F(RaceTest, TheRaceLessonLinesUpThreeAiDriversWhoRace) {
  DrivingRig rig(false);
  World* track = LoadKitTrack(3, "data");
  ASSERT_NE(track, nullptr);
  std::string error;
  ASSERT_EQ(WriteKitLessons("data", &error), 1) << error;
  CurrentWorld = track;
  snprintf(Config.mapName, sizeof Config.mapName, "%s", LESSON_TRACK_NAME);
  SkipDrawing = 1;
  Page owner;
  owner.Init(nullptr, nullptr, nullptr, "training", 1);
  LessonPage* page = static_cast<LessonPage*>(OpenLessonScreen(&owner, "Race"));
  ASSERT_NE(page, nullptr);
  // The lesson's configuration loads on the track already there.
  for (int frame = 0; frame < 100000 && CurrentWorld->IsLoading(); ++frame) page->Step(page);
  LessonAction(page, LESSON_START);
  ASSERT_NE(CurrentRaceView, nullptr);
  RaceSession* session = CurrentRaceSession;
  ASSERT_EQ(session->slotCount, 4);
  const char* names[3] = {"PRO", "QUICK", "OK"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(session->slots[i].info.name, names[i]);
    EXPECT_EQ(session->slots[i].info.kind, PLAYER_LOCAL_AI);
  }
  EXPECT_EQ(session->slots[3].info.kind, PLAYER_LOCAL_HUMAN);
  EXPECT_EQ(CurrentWorld->config, 4);
  for (int frame = 0; frame < 1000 && CurrentRaceView; ++frame) {
    FrameStepMs = FrameRealMs = 20;
    TotalTimeMs += 20;
    page->Step(page);
  }
  ASSERT_NE(CurrentRaceView, nullptr);
  // Twenty seconds on: the AI drivers are away from the grid.
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(session->slots[i].car, nullptr);
    EXPECT_GT(session->slots[i].car->speed, 5.0f) << names[i];
  }
  LessonAction(page, LESSON_BACK);
  for (int frame = 0; frame < 10 && page->IsOpen; ++frame) page->Step(page);
  EXPECT_EQ(page->Step(page), nullptr);
  if (CurrentRaceSession) {
    CurrentRaceSession->ReleaseCars();
    delete CurrentRaceSession;
    CurrentRaceSession = nullptr;
  }
  delete track;
  CurrentWorld = nullptr;
  SkipDrawing = 0;
}

}  // namespace
