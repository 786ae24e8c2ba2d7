// Kit lessons driven end to end: the lesson page on the loaded lesson track
// starts the exercise in a race view, a scripted driver keeps to the lane of
// cones, and the verdict passes the lesson and raises its result in the
// profile; the race lesson's AI drivers race its lap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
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
#include "world/layout.h"
#include "world/world.h"

// The arrow keys steer, accelerate and brake (arrowkeys.cpp).
void AssignArrowKeys();

namespace {

constexpr int KEY_LEFT = 37, KEY_UP = 38, KEY_RIGHT = 39, KEY_DOWN = 40;

Car* DrivenCar() {
  RaceSession* session = CurrentRaceSession;
  DriverSlot* slot = session ? session->FirstLocalHumanSlot() : nullptr;
  return slot ? slot->car : nullptr;
}

// The pedals of a scripted run: true to brake, false to accelerate, from the
// distance driven (m) and the speed (m/s).
using Pedals = bool (*)(double driven, double speed);

bool FlatOut(double, double) { return false; }

// Through the checkpoint at 200 m flat out, then braking so as to stop in
// the box from 300 m to 330 m (about 8 m/s2 on the open area's tarmac).
bool StopInTheBox(double driven, double speed) { return driven > 200.0 && driven + speed * speed / 16.0 > 290.0; }

// A kit lesson on the loaded lesson track, driven by a scripted driver who
// keeps to the road's straight (y = -60, driven to +x) with the pedals given,
// until the lesson page has its verdict.
class LessonDrive : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    rig_ = std::make_unique<DrivingRig>(false);
    track_ = LoadKitTrack(3, "data");
    ASSERT_NE(track_, nullptr);
    std::string error;
    ASSERT_EQ(WriteKitLessons("data", &error), 1) << error;
    CurrentWorld = track_;
    snprintf(Config.mapName, sizeof Config.mapName, "%s", LESSON_TRACK_NAME);
    SkipDrawing = 1;
    Config.controlType = 0;
    Config.steerKb = 1;
    PlayerProfile.autoGearShift = 1;
    PlayerProfile.autoClutch = 1;
    AssignArrowKeys();
    owner_.Init(nullptr, nullptr, nullptr, "training", 1);
  }
  void TearDown() override {
    KeyStates[KEY_UP] = KeyStates[KEY_DOWN] = KeyStates[KEY_LEFT] = KeyStates[KEY_RIGHT] = 0;
    if (page_) {
      // Leaving puts the player's settings back.
      LessonAction(page_, LESSON_BACK);
      for (int frame = 0; frame < 10 && page_->IsOpen; ++frame) page_->Step(page_);
      EXPECT_EQ(page_->Step(page_), nullptr);
      EXPECT_EQ(RunningLesson, nullptr);
      EXPECT_EQ(LayoutState.stopBoxFinish, 0);
    }
    if (CurrentRaceSession) {
      CurrentRaceSession->ReleaseCars();
      delete CurrentRaceSession;
      CurrentRaceSession = nullptr;
    }
    delete track_;
    CurrentWorld = nullptr;
    rig_.reset();
    SkipDrawing = 0;
    RaceTest::TearDown();
  }

  // Opens the lesson of that list index and drives it; the page is kept.
  void Drive(const char* name, int index, Pedals pedals) {
    page_ = static_cast<LessonPage*>(OpenLessonScreen(&owner_, name));
    ASSERT_NE(page_, nullptr);
    page_->Index = index;
    LessonAction(page_, LESSON_START);
    ASSERT_NE(CurrentRaceView, nullptr);
    EXPECT_EQ(LessonState, 1);
    ASSERT_NE(CurrentRaceSession, nullptr);
    ASSERT_EQ(CurrentRaceSession->slotCount, 1);
    ASSERT_NE(DrivenCar(), nullptr);
    const double startX = DrivenCar()->position.x / 65536.0;
    double lastX = 0, lastY = 0;
    bool moved = false;
    for (int frame = 0; frame < 6000 && !page_->Evaluated; ++frame) {
      if (Car* car = DrivenCar()) {
        const double x = car->position.x / 65536.0, y = car->position.y / 65536.0;
        const bool brake = pedals(x - startX, car->speed);
        KeyStates[KEY_UP] = !brake;
        KeyStates[KEY_DOWN] = brake;
        KeyStates[KEY_LEFT] = KeyStates[KEY_RIGHT] = 0;
        if (moved && (std::fabs(x - lastX) + std::fabs(y - lastY)) > 0.01) {
          // Aim 30 m ahead on the straight.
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
      page_->Step(page_);
    }
    KeyStates[KEY_UP] = KeyStates[KEY_DOWN] = KeyStates[KEY_LEFT] = KeyStates[KEY_RIGHT] = 0;
  }

  std::unique_ptr<DrivingRig> rig_;
  World* track_ = nullptr;
  Page owner_;
  LessonPage* page_ = nullptr;
};

// The kit's reference runs: each passes its lesson at the best standard,
// and the lesson's PRO time is its time rounded up to the second.
TEST_F(LessonDrive, AScriptedDriverPassesTheStraightLane) {
  Drive("Straight_lane", 1, FlatOut);
  ASSERT_TRUE(page_->Evaluated) << LessonWatch.achievedTime;
  ASSERT_GE(page_->Outcome.lineCount, 1);
  EXPECT_STREQ(page_->Outcome.lines[0], "Congratulations!  You passed the test!")
      << page_->Outcome.lines[1] << " time " << LessonWatch.achievedTime << " objects " << LessonWatch.objectsHit;
  EXPECT_EQ(page_->Outcome.standard, STANDARD_PRO) << LessonWatch.achievedTime;
  EXPECT_EQ(PlayerProfile.lessonResults[1], 3);
  EXPECT_EQ((uint32_t)(LessonWatch.achievedTime + 99) / 100 * 100, page_->Lesson.proTime) << LessonWatch.achievedTime;
}

TEST_F(LessonDrive, TheStopLessonEndsWhenTheCarStopsInItsBox) {
  Drive("Brake_and_stop", 4, StopInTheBox);
  ASSERT_TRUE(page_->Evaluated) << LessonWatch.achievedTime;
  ASSERT_GE(page_->Outcome.lineCount, 1);
  EXPECT_STREQ(page_->Outcome.lines[0], "Congratulations!  You passed the test!")
      << page_->Outcome.lines[1] << " time " << LessonWatch.achievedTime << " speed " << LessonWatch.checkpointSpeed;
  EXPECT_EQ(page_->Outcome.standard, STANDARD_PRO) << LessonWatch.achievedTime;
  EXPECT_GE(LessonWatch.checkpointSpeed, page_->Lesson.leastSpeed);
  EXPECT_EQ(PlayerProfile.lessonResults[4], 3);
  EXPECT_EQ((uint32_t)(LessonWatch.achievedTime + 99) / 100 * 100, page_->Lesson.proTime) << LessonWatch.achievedTime;
  // It stopped short of the box's far line: the stop, not the line, ended it.
  const Car* car = DrivenCar();
  ASSERT_NE(car, nullptr);
  EXPECT_LT(car->speed, 1.0f);
}

// The race lesson with a player who never drives: its AI drivers, PRO,
// QUICK and OK, race the lap; the third home ends the lesson at once. Their
// times are the reference runs of the perimeter lap's standards.
TEST_F(LessonDrive, TheRaceLessonsThirdAiHomeBeforeThePlayerFailsIt) {
  page_ = static_cast<LessonPage*>(OpenLessonScreen(&owner_, "Race"));
  ASSERT_NE(page_, nullptr);
  // The lesson's configuration loads on the track already there.
  for (int frame = 0; frame < 100000 && CurrentWorld->IsLoading(); ++frame) page_->Step(page_);
  // While the track's meshes are made again (as after a display change) the
  // exercise waits: the world would show nothing.
  CurrentWorld->BeginPreload();
  ASSERT_TRUE(CurrentWorld->LoaderBusy());
  LessonAction(page_, LESSON_START);
  EXPECT_EQ(CurrentRaceView, nullptr);
  for (int frame = 0; frame < 100000 && CurrentWorld->LoaderBusy(); ++frame) page_->Step(page_);
  LessonAction(page_, LESSON_START);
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
  int32_t finish[3] = {0, 0, 0};
  int endFrame = -1, thirdHome = -1;
  bool playerFinished = false;
  for (int frame = 0; frame < 20000 && !page_->Evaluated; ++frame) {
    FrameStepMs = FrameRealMs = 20;
    TotalTimeMs += 20;
    page_->Step(page_);
    for (int i = 0; i < 3 && CurrentRaceView; ++i)
      if (const Car* car = session->slots[i].car; car && car->finished && !finish[i]) finish[i] = car->raceTime;
    if (CurrentRaceView && session->slots[3].car && session->slots[3].car->finished) playerFinished = true;
    if (thirdHome < 0 && finish[0] && finish[1] && finish[2]) thirdHome = frame;
    if (page_->Evaluated) endFrame = frame;
  }
  ASSERT_TRUE(page_->Evaluated);
  // Home in the order of their skill, and the lesson failed at once: the
  // 5 s countdown from the third finish's announcement (which follows the
  // line within the results' delay), the player still on the grid.
  EXPECT_LT(finish[0], finish[1]);
  EXPECT_LT(finish[1], finish[2]);
  ASSERT_GE(thirdHome, 0);
  EXPECT_LE(endFrame - thirdHome, 6500 / 20);
  EXPECT_FALSE(playerFinished);
  ASSERT_GE(page_->Outcome.lineCount, 1);
  EXPECT_STREQ(page_->Outcome.lines[0], "You didn't finish in time!");
  EXPECT_EQ(LessonWatch.placeResult, 3);
  EXPECT_EQ(PlayerProfile.lessonResults[7], 0);

  // The perimeter lap's standards are these drivers' times, rounded up to
  // the second.
  LessonRecord lap;
  ASSERT_EQ(ReadLesson(&lap, "Perimeter_lap", nullptr), 1);
  const uint32_t standards[3] = {lap.proTime, lap.quickTime, lap.okTime};
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(standards[i], (uint32_t)finish[i]) << names[i] << " " << finish[i];
    EXPECT_LT(standards[i], (uint32_t)finish[i] + 100) << names[i] << " " << finish[i];
  }
}


// The test drive, ended by the user with Shift+X after a short drive: its
// replay plays in the race view at once, the car moving in it as it moved,
// and the lesson leaves it to the user, who ends it with Shift+X too; the
// page then says the drive was not finished. No line tells of a saved
// replay: the lesson's replay is deleted with the race view.
TEST_F(LessonDrive, ATestDriveEndedWithShiftXShowsItsReplay) {
  page_ = static_cast<LessonPage*>(OpenLessonScreen(&owner_, "Testdrive"));
  ASSERT_NE(page_, nullptr);
  for (int frame = 0; frame < 100000 && CurrentWorld->IsLoading(); ++frame) page_->Step(page_);
  LessonAction(page_, LESSON_START);
  ASSERT_NE(CurrentRaceView, nullptr);
  ASSERT_NE(DrivenCar(), nullptr);
  auto frame = [&] {
    FrameStepMs = FrameRealMs = 20;
    TotalTimeMs += 20;
    page_->Step(page_);
  };
  auto shiftX = [&] {
    int32_t k = 'X';
    ShiftHeld = 1;
    page_->OnInput(page_, PAGE_EVENT_KEY, &k);
    ShiftHeld = 0;
  };
  // 15 s at full throttle.
  KeyStates[KEY_UP] = 1;
  float fastest = 0.0f;
  for (int f = 0; f < 750 && DrivenCar(); ++f) {
    frame();
    if (DrivenCar()) fastest = std::max(fastest, DrivenCar()->speed);
  }
  KeyStates[KEY_UP] = 0;
  ASSERT_GT(fastest, 5.0f);
  shiftX();
  ASSERT_NE(CurrentRaceView, nullptr);
  EXPECT_EQ(LessonState, 3);
  EXPECT_TRUE(CurrentRaceView->ReplayPlaying);
  EXPECT_NE(CurrentRaceView->TempReplayName[0], 0);
  int told = 0;
  for (const MessageLine& line : CurrentLines) told += strstr(line.text, "Saved SP replay") != nullptr;
  for (const MessageLine& line : MessageHistory) told += strstr(line.text, "Saved SP replay") != nullptr;
  EXPECT_EQ(told, 0);
  int replayed = 0;
  float replayedFastest = 0.0f;
  for (; replayed < 600 && CurrentRaceView && CurrentRaceView->ReplayPlaying; ++replayed) {
    frame();
    if (Car* car = CurrentRaceView ? CurrentRaceView->ViewedCar : nullptr)
      replayedFastest = std::max(replayedFastest, car->speed);
  }
  EXPECT_EQ(replayed, 600) << "the replay ended after " << replayed * 20 << " ms";
  EXPECT_GT(replayedFastest, 5.0f);
  shiftX();
  for (int f = 0; f < 100 && CurrentRaceView; ++f) frame();
  EXPECT_EQ(CurrentRaceView, nullptr);
  ASSERT_TRUE(page_->Evaluated);
  ASSERT_GE(page_->Outcome.lineCount, 1);
  EXPECT_STREQ(page_->Outcome.lines[0], "You didn't finish the course!");
}

}  // namespace
