/*
 * Loads the lesson list and lesson files, watches the car while a lesson is driven, and judges the
 * result. WatchLessonCar and the race hooks gather what happens in the shared LessonWatch, where a
 * finish or a time-out starts a countdown that ends in EndLesson. EvaluateLesson turns that check
 * into text lines and a standard, which RecordLessonStandard stores. The check has to be cleared
 * before each exercise, because hits, stops and flags are only raised while watching.
 */
#include "race/lessons.h"

#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "core/profile.h"
#include "core/texts.h"
#include "state/gamestate.h"
#include "race/raceservices.h"
#include "state/racesession.h"
#include "vehicle/car.h"

const LessonRecord* RunningLesson = nullptr;
LessonCheck LessonWatch = {-1, 0, -1, 0, 0, 0, 0, -1, 0, 0.0f};

namespace {

// A fixed-width name field read into a terminated text.
void ReadName(DataFile& f, char* out, int size) {
  f.ReadText(out, size);
  out[size - 1] = 0;
}

// False for an empty name or a cut path: snprintf returns the full length needed, so n >= size
// means truncation.
bool LessonPath(char* out, size_t size, const char* name, const char* extension) {
  int n = snprintf(out, size, "data\\lesson\\%s.%s", name, extension);
  return name[0] && n > 0 && (size_t)n < size;
}

}  // namespace

int LoadLessonList(LessonList* list) {
  // Frees the old entries first, so the list must be initialised, and each failure below leaves it
  // empty.
  FreeLessonList(list);
  DataFile f;
  int headerByte = 0, version = 0;
  if (!f.Open(nullptr, "data\\lesson\\lessons.lll", LESSON_LIST_MAGIC, &headerByte, &version, LESSON_LIST_VERSION))
    return 0;
  int count = f.ReadInt();
  if (f.overran || count <= 0) return 0;
  // Entries past the profile's result block could never keep a result.
  if (count > LESSON_LIST_MAX) count = LESSON_LIST_MAX;
  LessonListEntry* entries = new LessonListEntry[count]();
  int read = 0;
  for (; read < count; ++read) {
    LessonListEntry& e = entries[read];
    ReadName(f, e.name, LESSON_NAME_BYTES);
    e.difficulty = (uint8_t)f.ReadByte();
    e.kept = (uint8_t)f.ReadByte();
    f.ReadWord();
    // Leaves before the increment, so a partly read entry is not counted: a file promising 10 but
    // ending inside the fifth yields 4.
    if (f.overran) break;
  }
  if (read == 0) {
    delete[] entries;
    return 0;
  }
  list->entries = entries;
  list->count = read;
  return read;
}

void FreeLessonList(LessonList* list) {
  delete[] list->entries;
  list->entries = nullptr;
  list->count = 0;
}

int ReadLesson(LessonRecord* lesson, const char* name, Page* screen) {
  char path[96];
  if (!name || !LessonPath(path, sizeof path, name, "lsn")) return 0;
  DataFile f;
  int headerByte = 0, version = 0;
  if (!f.Open(screen, path, LESSON_MAGIC, &headerByte, &version, LESSON_VERSION)) return 0;
  // Filled locally, so a failed read leaves the caller's record untouched.
  LessonRecord r = {};
  r.type = f.ReadByte();
  r.config = f.ReadByte();
  r.minimumPitStop = f.ReadByte();
  r.count = f.ReadByte();
  if (r.count == 0) r.count = 1;
  r.proTime = f.ReadUInt();
  r.quickTime = f.ReadUInt();
  r.okTime = f.ReadUInt();
  // Version 0 has neither field: they stay 0, and reading them anyway would shift all the names
  // that follow.
  if (version >= 1) {
    r.stopLimit = f.ReadUInt();
    r.leastSpeed = f.ReadFloat();
  }
  ReadName(f, r.carName, sizeof r.carName);
  ReadName(f, r.trackName, sizeof r.trackName);
  ReadName(f, r.layoutName, sizeof r.layoutName);
  if (version >= 3) ReadName(f, r.pictureName, sizeof r.pictureName);
  else snprintf(r.pictureName, sizeof r.pictureName, "zzz_default");
  if (f.overran || r.type > LESSON_TEST_DRIVE) return 0;
  if (version < 3) {
    // Older lessons named a car's variant: "XYZ_DV1" drives "XYZ".
    size_t n = strlen(r.carName);
    // The length test keeps n - 4 in range; the character after "_DV" may be anything.
    if (n >= 4 && r.carName[n - 4] == '_' && r.carName[n - 3] == 'D' && r.carName[n - 2] == 'V') r.carName[n - 4] = 0;
  }
  if (!strncmp(name, "Testdrive", 9)) r.type = LESSON_TEST_DRIVE;
  if (r.type == LESSON_TEST_DRIVE) {
    // Zero times put PRO and QUICK out of reach of a time above 0, so a passed test drive earns
    // OK.
    r.proTime = r.quickTime = 0;
    r.okTime = TEST_DRIVE_TIME;
  }
  *lesson = r;
  return 1;
}

int LessonsNotPassed(const uint8_t* results, int row) {
  int n = 0;
  for (int i = 0; i <= row && i < LESSON_LIST_MAX; ++i) n += results[i] == 0;
  return n;
}

// The row itself counts: with only rows 0 and 1 passed, row 4 has three open lessons and is
// selectable, row 5 has four and is not.
int LessonRowSelectable(const uint8_t* results, int row) { return LessonsNotPassed(results, row) <= 3; }

const char* LessonResultWord(int resultByte) {
  switch (resultByte) {
    case 1: return Texts[TX_3A_RSK_OKOK];
    case 2: return Texts[TX_3A_RSK_QUIK];
    case 3: return Texts[TX_3A_RSK_PROF];
    default: return "-";
  }
}

const char* StandardWord(int standard) {
  return standard >= STANDARD_PRO && standard <= STANDARD_OK ? LessonResultWord(3 - standard) : "-";
}

void ClearLessonCheck(LessonCheck* check) { *check = LessonCheck{-1, 0, -1, 0, 0, 0, 0, -1, 0, 0.0f}; }

void WatchLessonCar(Car* car, int frameMs) {
  const LessonRecord* lesson = RunningLesson;
  if (!lesson) return;
  LessonCheck& w = LessonWatch;
  if (car) {
    // Whole 200s of penalty time count as objects, so 450 gives 2; the highest count is kept even
    // if the penalty later drops.
    int hit = car->penaltyTime / 200;
    if (hit > w.objectsHit) w.objectsHit = hit;
    if (car->finished) {
      w.achievedTime = car->raceTime;
      w.checkpointSpeed = car->layoutCheckpointSpeed;
    }
    if (car->penaltyState) w.pitLaneSpeed = 1;
    if (car->pitStopDuration > w.longestStop) w.longestStop = car->pitStopDuration;
  } else if (w.countdown < 0) {
    // Started only when idle; restarting it each frame would keep it from running out.
    w.countdown = 1000;
  }
  if (w.countdown >= 0) {
    w.countdown -= frameMs;
    if (w.countdown <= 0) {
      w.countdown = -1;
      EndLesson();
    }
    // While counting down, the code below can't restart the countdown or repeat the time-out
    // message.
    return;
  }
  if (!car) return;
  if (car->finished) {
    w.countdown = 3000;
    return;
  }
  if (lesson->type == LESSON_RACE) return;
  // Each object hit costs 2 s of the limit.
  const int32_t driven = car->stepCounter - car->raceStartStep - 200 * w.objectsHit;
  const uint32_t limit = lesson->type == LESSON_STOP ? lesson->stopLimit : lesson->okTime;
  // The sign test comes first because a negative value cast to unsigned would look like a huge
  // time: -200 becomes 4294967096.
  if (driven > 0 && (uint32_t)driven > limit) {
    SetRaceStatusText(Texts[TX_3G_NOT_TIME]);
    w.timedOut = 1;
    w.countdown = 5000;
  }
}

void LessonNoteCollision() {
  if (LessonState == 1) {
    LessonCollision = 1;
    LessonWatch.collision = 1;
  }
}

void LessonNoteFinish(DriverSlot* slot, int place) {
  if (!RunningLesson || !slot) return;
  LessonCheck& w = LessonWatch;
  if (slot->info.kind == PLAYER_LOCAL_HUMAN) {
    // Places 0 to 2 serve as the standards PRO, QUICK and OK as they stand; later places become 3,
    // failed.
    w.placeResult = place < 3 ? place : 3;
    w.countdown = 3000;
  } else if (slot->info.kind == PLAYER_LOCAL_AI && place == 2 && w.placeResult < 0) {
    // Three drivers are home before the player: nothing left to win.
    SetRaceStatusText(Texts[TX_3G_NOT_TIME]);
    w.timedOut = 1;
    w.countdown = 5000;
    w.placeResult = 3;
  }
}

void LessonEndReplay() {
  if (!RunningLesson) return;
  LessonState = 4;
  LeaveRaceView();
}

namespace {

void AddLine(LessonOutcome* o, const char* text) {
  if (o->lineCount >= LESSON_RESULT_LINES) return;
  snprintf(o->lines[o->lineCount++], LESSON_RESULT_LINE_BYTES, "%s", text);
}

}  // namespace

void EvaluateLesson(const LessonRecord& lesson, LessonCheck* check, LessonOutcome* o) {
  o->lineCount = 0;
  o->standard = STANDARD_FAILED;
  check->passed = 0;
  if (check->achievedTime < 0) {
    AddLine(o, Texts[check->timedOut ? TX_3G_NOT_TIME : TX_3G_NOT_FINI]);
    return;
  }
  const uint32_t time = (uint32_t)check->achievedTime;
  const char* failures[8];
  int n = 0;
  // Declared out here because failures keeps a pointer to it until the lines are added.
  char objects[LESSON_RESULT_LINE_BYTES];
  if ((lesson.type == LESSON_COURSE || lesson.type == LESSON_STOP) && time > lesson.okTime)
    failures[n++] = Texts[lesson.type == LESSON_STOP ? TX_3G_SLO_STOP : TX_3G_TOO_LONG];
  if (lesson.type == LESSON_STOP && check->checkpointSpeed < lesson.leastSpeed) failures[n++] = Texts[TX_3G_NOT_FAST];
  bool lostRace = lesson.type == LESSON_RACE && check->placeResult == STANDARD_FAILED;
  // Seconds against hundredths: a minimum of 5 needs 500, so 499 is too short and 500 passes.
  if (lesson.minimumPitStop > 0) {
    if (check->longestStop <= 0) failures[n++] = Texts[TX_3G_NOPITSTP];
    else if (check->longestStop < lesson.minimumPitStop * 100) failures[n++] = Texts[TX_3G_NOT_LONG];
  }
  if (check->objectsHit == 1) {
    failures[n++] = Texts[TX_3G_HIT_1_OB];
  } else if (check->objectsHit > 1) {
    snprintf(objects, sizeof objects, Texts[TX_3G_HIT_X_OB], check->objectsHit);
    failures[n++] = objects;
  }
  if (check->pitLaneSpeed) failures[n++] = Texts[TX_3G_EXCE_SPD];
  if (check->collision) failures[n++] = Texts[TX_3G_COLL_CAR];
  if (n > 0 || lostRace) {
    AddLine(o, Texts[TX_3G_COMP_BUT]);
    for (int i = 0; i < n; ++i) AddLine(o, failures[i]);
    check->placeResult = STANDARD_FAILED;
    return;
  }
  int standard;
  if (lesson.type == LESSON_RACE) {
    // A finish without a noted place (-1) falls back to OK.
    standard = check->placeResult >= STANDARD_PRO && check->placeResult <= STANDARD_OK ? check->placeResult : STANDARD_OK;
  } else {
    // Tested from slowest to best, the later match winning: with quick 6500 and pro 6000, 6400
    // gives QUICK and 6000 gives PRO.
    standard = STANDARD_OK;
    if (time <= lesson.quickTime) standard = STANDARD_QUICK;
    if (time <= lesson.proTime) standard = STANDARD_PRO;
  }
  check->passed = 1;
  o->standard = standard;
  AddLine(o, Texts[TX_3G_CONGRATS]);
  AddLine(o, "");
  AddLine(o, "");
  char line[LESSON_RESULT_LINE_BYTES];
  snprintf(line, sizeof line, Texts[TX_3G_STNDRD_X], StandardWord(standard));
  AddLine(o, line);
}

int RecordLessonStandard(int lessonIndex, int standard) {
  if (lessonIndex < 0 || lessonIndex >= NUM_LESSON_RESULTS) return 0;
  if (standard < STANDARD_PRO || standard > STANDARD_OK) return 0;
  uint8_t& result = PlayerProfile.lessonResults[lessonIndex];
  const int value = 3 - standard;
  // With QUICK (2) stored, a new OK (1) or QUICK changes nothing and saves nothing, while PRO (3)
  // is stored.
  if (value <= result) return 0;
  result = (uint8_t)value;
  SavePlayerFile();
  return 1;
}
