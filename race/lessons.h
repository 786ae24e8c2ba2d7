// Lessons: the lesson list and lesson files, the rule that unlocks lessons
// in order, the watching of the driven car while an exercise runs, the hooks
// the race calls, and the evaluation that turns what was watched into the
// lines the lesson page shows and the result the profile keeps.
//
// data\lesson\lessons.lll ("ZVRLLL" version 3): int32 count, then 36-byte
// entries (32 name, 1 difficulty, 1 kept byte, 2 unused).
// data\lesson\<name>.lsn ("ZVRLSN" versions 0, 1, 3): see ReadLesson.
#pragma once
#include <cstdint>

class Car;
struct DriverSlot;
struct Page;

constexpr const char* LESSON_LIST_MAGIC = "ZVRLLL";
constexpr const char* LESSON_MAGIC = "ZVRLSN";
constexpr int LESSON_LIST_VERSION = 3;
constexpr int LESSON_VERSION = 3;
constexpr int LESSON_ENTRY_BYTES = 36;
// The profile keeps one result byte per lesson index, so no list is longer.
constexpr int LESSON_LIST_MAX = 256;
constexpr int LESSON_NAME_BYTES = 32;
constexpr int LESSON_PICTURE_BYTES = 16;
// The OK time of a test drive (hundredths).
constexpr uint32_t TEST_DRIVE_TIME = 360000;

enum LessonTypes {
  LESSON_COURSE = 0,      // drive the course within the OK time
  LESSON_STOP = 1,        // stop within the stop limit, fast enough at the checkpoint
  LESSON_RACE = 2,        // a race against three AI drivers: finish in the top three
  LESSON_TEST_DRIVE = 3,
};

// Standards, best first; a profile byte is 3 - standard (0 not passed).
enum LessonStandards { STANDARD_PRO = 0, STANDARD_QUICK = 1, STANDARD_OK = 2, STANDARD_FAILED = 3 };

struct LessonListEntry {
  char name[LESSON_NAME_BYTES];
  uint8_t difficulty;   // 0 Easy, 1 Medium, 2 Hard
  uint8_t kept;         // read and kept; nothing uses it
};

struct LessonList {
  int count = 0;
  LessonListEntry* entries = nullptr;   // count entries, null when empty
};

// Reads data\lesson\lessons.lll into the list (at most LESSON_LIST_MAX
// entries); an absent or unreadable file gives an empty list. The count.
int LoadLessonList(LessonList* list);
void FreeLessonList(LessonList* list);

struct LessonRecord {
  int type;              // LessonTypes
  int config;            // track configuration
  int minimumPitStop;    // seconds; 0 no pit stop needed
  int count;             // read and kept (0 read as 1)
  uint32_t proTime, quickTime, okTime;   // hundredths; the OK time is the limit of types 0 and 1
  uint32_t stopLimit;    // type 1: hundredths
  float leastSpeed;      // type 1: m/s at the checkpoint
  char carName[32];
  char trackName[32];
  char layoutName[32];   // empty: no layout
  char pictureName[LESSON_PICTURE_BYTES];
};

// Reads data\lesson\<name>.lsn into the record; the open's failure is shown
// on the screen (none: not shown). 1 when read.
int ReadLesson(LessonRecord* lesson, const char* name, Page* screen);

// ---- Unlocking.
// The lessons from 0 to row (inclusive) whose result byte is 0.
int LessonsNotPassed(const uint8_t* results, int row);
// A row can be chosen while at most three lessons down to it are not passed.
int LessonRowSelectable(const uint8_t* results, int row);
// "-", "OK", "QUICK" or "PRO" for a profile byte.
const char* LessonResultWord(int resultByte);
// The standard's word: "PRO", "QUICK", "OK".
const char* StandardWord(int standard);

// ---- The exercise.
struct LessonCheck {
  int32_t achievedTime;    // hundredths; -1 until the car finished
  int objectsHit;
  int countdown;           // ms; -1 idle
  int timedOut;
  int passed;
  int pitLaneSpeed;        // the car was given a penalty (pit lane speeding)
  int32_t longestStop;     // hundredths
  int placeResult;         // -1 none, 0-2 a standard, 3 failed
  int collision;
  float checkpointSpeed;   // m/s
};

// The running lesson the hooks see: null while no lesson page runs one.
extern const LessonRecord* RunningLesson;
extern LessonCheck LessonWatch;

// Clears the check for a new exercise (place result -1, countdown idle).
void ClearLessonCheck(LessonCheck* check);
// One frame of watching the driven car (null: none) while the race view
// runs; ends the exercise when the countdown runs out.
void WatchLessonCar(Car* car, int frameMs);

// Hooks of the race. A contact of the watched car with another car while
// the exercise is driven.
void LessonNoteCollision();
// A finish was announced: the slot and its 0-based place.
void LessonNoteFinish(DriverSlot* slot, int place);
// The race view ends the exercise while its replay plays: the lesson page
// takes over.
void LessonEndReplay();

// ---- Evaluation.
constexpr int LESSON_RESULT_LINES = 12;
constexpr int LESSON_RESULT_LINE_BYTES = 96;
struct LessonOutcome {
  int lineCount;
  char lines[LESSON_RESULT_LINES][LESSON_RESULT_LINE_BYTES];
  int standard;   // LessonStandards; STANDARD_FAILED when not passed
};
// Judges the exercise: the lines in order, the standard; sets the check's
// passed flag and, on a failure, its place result 3.
void EvaluateLesson(const LessonRecord& lesson, LessonCheck* check, LessonOutcome* outcome);
// The lesson's profile byte rises to the standard's (never falls); the
// profile is saved when it rose. 1 when it rose.
int RecordLessonStandard(int lessonIndex, int standard);

// The track every lesson is driven on; the training page compares the loaded
// track with it to know whether to load the player's track back.
constexpr const char* LESSON_TRACK_NAME = "Tarnfield";
