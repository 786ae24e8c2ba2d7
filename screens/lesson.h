// The lesson page: one lesson's texts and picture, its exercise driven in
// the race view, and the verdict with the way on (try again, next lesson).
#pragma once

#include "race/lessons.h"
#include "ui/textpage.h"
#include "ui/pages.h"

struct Material;

enum LessonChoices {
  LESSON_BACK = 0,
  LESSON_START = 1,
  LESSON_SHOW_TEXTS = 2,
  LESSON_NEXT = 3,
};

struct LessonPage : Page {
  LessonRecord Lesson;
  int Index;                  // the lesson's place in the list (its profile byte), -1 none
  char LessonName[LESSON_NAME_BYTES];
  char Title[LESSON_NAME_BYTES];   // the name as the lesson list shows it, with blanks
  TextPage Pages[4];          // objective, purpose, tips, target times
  Material* Picture;
  int TextsShown;
  int Started;                // an exercise was started
  int Evaluated;              // its verdict is in Outcome
  LessonOutcome Outcome;
  int PendingChoice;          // -1 none; waits for the race view to go
  // The player's own settings, put back when the page closes.
  int SavedSprAutoSave, SavedSetupIndex, SavedColoursIndex;
  char SavedSetupName[16], SavedColoursName[16], SavedCar[32];
};

// The lesson page, null while none is open.
extern LessonPage* CurrentLessonPage;

// The lesson page for data\lesson\<name>.lsn; null (and the reason shown on
// the owner) when the lesson, its layout or its track cannot be opened.
Page* OpenLessonScreen(Page* owner, const char* name);
void FreeLessonScreen(Page* page);
// 0 back, 1 start, 2 show the texts again, 3 next lesson.
void LessonAction(LessonPage* page, int choice);
// The lesson's texts into the four text pages: data\lesson\<name>_<language>.txt
// with a translation selected and present, else data\lesson\<name>.txt.
void LoadLessonTexts(LessonPage* page);
// The texts of the lesson, its picture and its target times, for this frame.
void DrawLessonTexts(LessonPage* page);
// The lesson page's picture box: its width for the render size (at most
// 1.37 of its height; a third in the wide view).
float LessonPictureWidth(int renderWidth, int renderHeight, int wideView, float height);
