// Lessons: the list and lesson files, the unlock rule, the hooks the race
// calls and the evaluation of an exercise.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "race/lessons.h"
#include "race/tests/racetest.h"
#include "tools/datakit/lessonwriter.h"

namespace {

// Fixture over the lesson globals: RunningLesson and LessonWatch outlive a test, so both are reset
// before each one. The lesson paths are relative, so files land under the current working
// directory.
class LessonsTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    std::filesystem::create_directories("data/lesson");
    std::filesystem::create_directories("data/misc");
    RunningLesson = nullptr;
    ClearLessonCheck(&LessonWatch);
  }
  void TearDown() override {
    // A test may point RunningLesson at a lesson on its own stack. An ASSERT that returns early
    // skips the test's own reset, so the pointer is cleared here before the base class tears down.
    RunningLesson = nullptr;
    RaceTest::TearDown();
  }
  // A plain course lesson that tests alter field by field. Fields not set here stay zero, among
  // them stopLimit, leastSpeed and minimumPitStop, so a test that needs one of those rules must
  // set it.
  static LessonRecord Course() {
    LessonRecord r = {};
    r.type = LESSON_COURSE;
    r.config = 1;
    r.count = 1;
    r.proTime = 3000;
    r.quickTime = 3500;
    r.okTime = 4500;
    snprintf(r.carName, sizeof r.carName, "KT1");
    snprintf(r.trackName, sizeof r.trackName, "Tarnfield");
    snprintf(r.layoutName, sizeof r.layoutName, "cones1");
    snprintf(r.pictureName, sizeof r.pictureName, "cones1");
    return r;
  }
};

TEST_F(LessonsTest, ListReadsEntriesUpToTheResultBlock) {
  LessonList list;
  EXPECT_EQ(LoadLessonList(&list), 0);   // no file: an empty list
  EXPECT_EQ(list.entries, nullptr);

  // 300 entries are more than a list may hold: the load must stop at LESSON_LIST_MAX rather than
  // return 300.
  std::vector<LessonListEntry> entries(300);
  for (int i = 0; i < 300; ++i) {
    snprintf(entries[i].name, sizeof entries[i].name, "lesson%d", i);
    entries[i].difficulty = (uint8_t)(i % 3);
  }
  ASSERT_TRUE(WriteLessonList("data/lesson/lessons.lll", entries));
  ASSERT_EQ(LoadLessonList(&list), LESSON_LIST_MAX);
  EXPECT_STREQ(list.entries[255].name, "lesson255");
  EXPECT_EQ(list.entries[4].difficulty, 1);
  FreeLessonList(&list);
  EXPECT_EQ(list.count, 0);

  // A list cut short keeps the whole entries before the cut.
  entries.resize(3);
  ASSERT_TRUE(WriteLessonList("data/lesson/lessons.lll", entries));
  // The cut leaves 94 bytes: 12 before the entries, two entries of 36 and 10 bytes of the third.
  // The third is incomplete, so the load returns 2.
  std::filesystem::resize_file("data/lesson/lessons.lll", 8 + 4 + 36 * 2 + 10);
  EXPECT_EQ(LoadLessonList(&list), 2);
  FreeLessonList(&list);
}

// The same kind of record is written in versions 3, 1 and 0, so what differs on reading comes from
// the format. Version 1 keeps the stop limit and least speed but yields a default picture name;
// version 0 yields zero for both limits. In both old versions the car name XYZ_DV1 reads as XYZ.
TEST_F(LessonsTest, LessonVersionsAndTheirRules) {
  LessonRecord r = Course();
  ASSERT_TRUE(WriteLessonFile("data/lesson/v3.lsn", r, 3));
  LessonRecord read;
  ASSERT_EQ(ReadLesson(&read, "v3", nullptr), 1);
  EXPECT_EQ(read.okTime, 4500u);
  EXPECT_STREQ(read.layoutName, "cones1");
  EXPECT_STREQ(read.pictureName, "cones1");

  r.type = LESSON_STOP;
  r.stopLimit = 1200;
  r.leastSpeed = 12.5f;
  snprintf(r.carName, sizeof r.carName, "XYZ_DV1");
  ASSERT_TRUE(WriteLessonFile("data/lesson/v1.lsn", r, 1));
  ASSERT_EQ(ReadLesson(&read, "v1", nullptr), 1);
  EXPECT_STREQ(read.carName, "XYZ");
  EXPECT_EQ(read.stopLimit, 1200u);
  EXPECT_EQ(read.leastSpeed, 12.5f);
  EXPECT_STREQ(read.pictureName, "zzz_default");
  EXPECT_STREQ(read.trackName, "Tarnfield");

  ASSERT_TRUE(WriteLessonFile("data/lesson/v0.lsn", r, 0));
  ASSERT_EQ(ReadLesson(&read, "v0", nullptr), 1);
  EXPECT_STREQ(read.carName, "XYZ");
  // The record read into still holds 1200 and 12.5 from the version 1 file, so these zeros show
  // that the reader overwrites fields which version 0 does not supply.
  EXPECT_EQ(read.stopLimit, 0u);
  EXPECT_EQ(read.leastSpeed, 0.0f);
  EXPECT_STREQ(read.layoutName, "cones1");

  // The name makes a test drive, whatever the type says; count 0 reads 1.
  r = Course();
  r.count = 0;
  // The record written says LESSON_COURSE with times 3000, 3500 and 4500. All four values must be
  // replaced on reading because of the file name alone.
  ASSERT_TRUE(WriteLessonFile("data/lesson/Testdrive_a.lsn", r, 3));
  ASSERT_EQ(ReadLesson(&read, "Testdrive_a", nullptr), 1);
  EXPECT_EQ(read.type, LESSON_TEST_DRIVE);
  EXPECT_EQ(read.proTime, 0u);
  EXPECT_EQ(read.quickTime, 0u);
  EXPECT_EQ(read.okTime, TEST_DRIVE_TIME);
  EXPECT_EQ(read.count, 1);

  EXPECT_EQ(ReadLesson(&read, "missing", nullptr), 0);
  // This file read correctly at full length above; cut to 40 bytes it must be refused, not
  // returned half filled.
  std::filesystem::resize_file("data/lesson/v3.lsn", 40);
  EXPECT_EQ(ReadLesson(&read, "v3", nullptr), 0);
}

TEST_F(LessonsTest, RowsUnlockUpToTheThirdNotPassed) {
  // Rows count from 0, and rows 0 and 1 are passed. Row 4 has two rows not passed above it (2 and
  // 3) and is open; row 5 has three (2, 3 and 4) and is locked. A row's own result does not open
  // it, as row 6 shows below.
  uint8_t results[LESSON_LIST_MAX] = {1, 2};
  const bool first[8] = {true, true, true, true, true, false, false, false};
  for (int row = 0; row < 8; ++row) EXPECT_EQ(LessonRowSelectable(results, row) != 0, first[row]) << row;
  results[6] = 1;   // lesson 7 passed: lesson 6 is still the fourth not passed above it
  EXPECT_FALSE(LessonRowSelectable(results, 6));
  EXPECT_TRUE(LessonRowSelectable(results, 4));
  EXPECT_STREQ(LessonResultWord(0), "-");
  EXPECT_STREQ(LessonResultWord(2), "QUICK");
}

TEST_F(LessonsTest, StandardOnlyRises) {
  EXPECT_EQ(RecordLessonStandard(4, STANDARD_QUICK), 1);
  EXPECT_EQ(RecordLessonStandard(4, STANDARD_OK), 0);
  EXPECT_EQ(PlayerProfile.lessonResults[4], 2);
  // The profile in memory is wiped and read back from disk. Nothing in this test saves explicitly,
  // so the 2 found afterwards proves that recording a better standard writes the player file.
  ResetPlayerProfile();
  ASSERT_EQ(LoadPlayerFile(), 1);   // saved
  EXPECT_EQ(PlayerProfile.lessonResults[4], 2);
  EXPECT_EQ(RecordLessonStandard(4, STANDARD_PRO), 1);
  EXPECT_EQ(PlayerProfile.lessonResults[4], 3);
}

TEST_F(LessonsTest, EvaluationLinesInOrder) {
  // One row per evaluation. A time of -1 means no finish, and a place of -1 means no place was
  // noted. The lines must match in order and number, including the two empty ones of a pass.
  struct Case {
    int type;
    int32_t time;
    int objects, pitSpeed, collision, timedOut, place;
    float speed;
    int32_t stop;
    // Zero asks for no pit stop. With 5 required, a longest stop of 0 gives the "didn't make" line
    // and 300 gives the "long enough" line; 300 falling short of 5 means that the two fields use
    // different units.
    int minimumPit;
    std::vector<std::string> lines;
    int standard;
  } cases[] = {
      {LESSON_COURSE, 2900, 0, 0, 0, 0, -1, 0, 0, 0,
       {"Congratulations!  You passed the test!", "", "", "For this lesson, your standard is : PRO"}, STANDARD_PRO},
      {LESSON_COURSE, 3500, 0, 0, 0, 0, -1, 0, 0, 0,
       {"Congratulations!  You passed the test!", "", "", "For this lesson, your standard is : QUICK"}, STANDARD_QUICK},
      {LESSON_COURSE, 4500, 0, 0, 0, 0, -1, 0, 0, 0,
       {"Congratulations!  You passed the test!", "", "", "For this lesson, your standard is : OK"}, STANDARD_OK},
      {LESSON_COURSE, 4600, 3, 1, 1, 0, -1, 0, 0, 0,
       {"You completed the course, but...", "- You took too long to finish", "- You hit 3 objects",
        "- You exceeded the pit lane speed limit", "- You had a collision with another car"},
       STANDARD_FAILED},
      {LESSON_STOP, 5000, 1, 0, 0, 0, -1, 10.0f, 0, 0,
       {"You completed the course, but...", "- You took too long to stop",
        "- You weren't driving fast enough at the checkpoint", "- You hit an object"},
       STANDARD_FAILED},
      {LESSON_COURSE, 3000, 0, 0, 0, 0, -1, 0, 0, 5,
       {"You completed the course, but...", "- You didn't make a pit stop"}, STANDARD_FAILED},
      {LESSON_COURSE, 3000, 0, 0, 0, 0, -1, 0, 300, 5,
       {"You completed the course, but...", "- You didn't stop for long enough"}, STANDARD_FAILED},
      {LESSON_RACE, 9000, 0, 0, 0, 0, 1, 0, 0, 0,
       {"Congratulations!  You passed the test!", "", "", "For this lesson, your standard is : QUICK"}, STANDARD_QUICK},
      {LESSON_RACE, 9000, 0, 0, 0, 0, 3, 0, 0, 0, {"You completed the course, but..."}, STANDARD_FAILED},
      {LESSON_COURSE, -1, 0, 0, 0, 1, -1, 0, 0, 0, {"You didn't finish in time!"}, STANDARD_FAILED},
      {LESSON_COURSE, -1, 0, 0, 0, 0, -1, 0, 0, 0, {"You didn't finish the course!"}, STANDARD_FAILED},
  };
  for (const Case& c : cases) {
    LessonRecord lesson = Course();
    lesson.type = c.type;
    lesson.minimumPitStop = c.minimumPit;
    // The stop row breaks both limits: time 5000 is over 1500 and speed 10 is under 15. Its time
    // is also over the course's okTime of 4500, yet only the stopping line is expected, so a stop
    // lesson is timed by stopLimit.
    if (c.type == LESSON_STOP) {
      lesson.stopLimit = 1500;
      lesson.leastSpeed = 15.0f;
    }
    LessonCheck check;
    ClearLessonCheck(&check);
    check.achievedTime = c.time;
    check.objectsHit = c.objects;
    check.pitLaneSpeed = c.pitSpeed;
    check.collision = c.collision;
    check.timedOut = c.timedOut;
    check.placeResult = c.place;
    check.checkpointSpeed = c.speed;
    check.longestStop = c.stop;
    LessonOutcome outcome;
    // The check is passed by pointer because the evaluation writes back to it: passed becomes 1
    // for any standard but failed, and a finished but failed run gets its placeResult overwritten.
    EvaluateLesson(lesson, &check, &outcome);
    std::vector<std::string> lines(outcome.lines, outcome.lines + outcome.lineCount);
    EXPECT_EQ(lines, c.lines) << "type " << c.type << " time " << c.time;
    EXPECT_EQ(outcome.standard, c.standard);
    EXPECT_EQ(check.passed, c.standard != STANDARD_FAILED ? 1 : 0);
    if (c.standard == STANDARD_FAILED && c.time >= 0) {
      EXPECT_EQ(check.placeResult, STANDARD_FAILED);
    }
  }
}

TEST_F(LessonsTest, ThirdAiHomeFirstFailsTheRaceAtOnce) {
  LessonRecord lesson = Course();
  lesson.type = LESSON_RACE;
  RunningLesson = &lesson;
  DriverSlot human = {}, ai = {};
  human.info.kind = PLAYER_LOCAL_HUMAN;
  ai.info.kind = PLAYER_LOCAL_AI;
  // Places count from 0. Two AI cars home leave the result open at -1; the third, at place 2,
  // settles it as failed and sets timedOut and the countdown without the player finishing.
  LessonNoteFinish(&ai, 0);
  LessonNoteFinish(&ai, 1);
  EXPECT_EQ(LessonWatch.placeResult, -1);
  LessonNoteFinish(&ai, 2);
  EXPECT_EQ(LessonWatch.placeResult, STANDARD_FAILED);
  EXPECT_EQ(LessonWatch.timedOut, 1);
  EXPECT_EQ(LessonWatch.countdown, 5000);
  LessonOutcome outcome;
  EvaluateLesson(lesson, &LessonWatch, &outcome);
  ASSERT_EQ(outcome.lineCount, 1);
  EXPECT_STREQ(outcome.lines[0], "You didn't finish in time!");

  // The player home second: that place is the standard.
  ClearLessonCheck(&LessonWatch);
  LessonNoteFinish(&ai, 0);
  LessonNoteFinish(&human, 1);
  // A third car home after the player must not undo the player's result: the AI at place 2 would
  // fail the race if no place had been noted yet.
  LessonNoteFinish(&ai, 2);
  EXPECT_EQ(LessonWatch.placeResult, STANDARD_QUICK);
  EXPECT_EQ(LessonWatch.timedOut, 0);

  // No lesson: the hooks do nothing.
  RunningLesson = nullptr;
  // The watch still holds the QUICK result from above, so it is cleared first; otherwise the -1
  // below could not show that the hook left it alone.
  ClearLessonCheck(&LessonWatch);
  LessonNoteFinish(&human, 0);
  EXPECT_EQ(LessonWatch.placeResult, -1);
}

// Of the five states tried, only state 1 counts a collision, both in LessonCollision and in the
// watch. RunningLesson is null throughout, so this hook goes by LessonState and not by that
// pointer.
TEST_F(LessonsTest, CollisionsCountWhileTheExerciseIsDriven) {
  for (int state : {0, 1, 2, 3, 4}) {
    LessonState = state;
    LessonCollision = 0;
    LessonWatch.collision = 0;
    LessonNoteCollision();
    EXPECT_EQ(LessonWatch.collision, state == 1 ? 1 : 0) << state;
    EXPECT_EQ(LessonCollision, state == 1 ? 1 : 0) << state;
  }
  // The fixture's own code does not reset LessonState, so the loop's last value, 4, is put back
  // here.
  LessonState = 0;
}

}  // namespace
