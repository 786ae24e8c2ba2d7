// The training screen: the lessons to choose from, unlocked in order, with
// the standard reached in each. The lesson page opens as its child.
#pragma once

#include "race/lessons.h"
#include "ui/pages.h"

constexpr int TRAINING_VISIBLE_ROWS = 12;

struct TrainingPage : Page {
  LessonList List;
  int FirstRow;          // the first visible row
  int Current;           // the lesson chosen last, -1 none
  int LastLesson;        // the current lesson is the list's last
  int NextRequest;       // the lesson page asks for the next lesson
  int Leaving;           // the player's track loads; the page closes once it has
  char SavedTrack[32];   // what was loaded before training, put back on leaving
  int SavedConfig, SavedReversed, SavedLighting;
};

// The training page, null while none exists.
extern TrainingPage* CurrentTraining;

// The training page, for the owner to make its child.
Page* OpenTrainingScreen(Page* owner);
// Frees a training page (and its list).
void FreeTrainingScreen(Page* page);
// The start button's text for the list and the current lesson: "first
// lesson", "GO" or "next lesson"; and the row it opens.
const char* TrainingStartText(const TrainingPage* page, int* row);
// Opens the lesson of the row (clamped to the list) as the page's child.
void OpenLessonRow(TrainingPage* page, int row);
// Leaves training: at once, or once the player's track has loaded again.
void LeaveTraining(TrainingPage* page);
