/*
 * Shows the lessons as rows of buttons and runs the chosen one as a child page. TrainingStep is
 * the centre: it finishes leaving, frees a closed page, serves a request for the next lesson,
 * steps the child and only then draws the list. Row and start buttons both end in OpenLessonRow,
 * which clamps the row, scrolls to it and sets the child. The player's track and settings are
 * stored on opening, and LeaveTraining puts them back, keeping the page alive while that track
 * loads.
 */
#include "screens/training.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/config.h"
#include "core/profile.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/madetextures.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "state/racesettings.h"
#include "race/trackchoice.h"
#include "screens/lesson.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "world/world.h"

// Cleared in FreeTrainingScreen only while it still points at the page being freed, so a page
// opened since keeps its pointer.
TrainingPage* CurrentTraining = nullptr;

namespace {

constexpr int ESCAPE_KEY = 27;
// Larger y is further down the list: twelve rows of 0.09 from -0.62 end at 0.46, less the 0.01 gap
// under each row.
constexpr float LIST_TOP = -0.62f, ROW_HEIGHT = 0.09f;
constexpr float LIST_LEFT = -0.8f, LIST_RIGHT = 0.72f;

const char* DifficultyWord(int d) {
  switch (d) {
    case 0: return Texts[TX_3G_DIF_EASY];
    case 1: return Texts[TX_3G_DIF_MEDI];
    case 2: return Texts[TX_3G_DIF_HARD];
    default: return "-";
  }
}

void RowPressed(Page* page, int, int row) { OpenLessonRow(static_cast<TrainingPage*>(page), row); }

// Takes the row from the function that also gives the button its text, so the two cannot disagree.
void StartPressed(Page* page, int, int) {
  TrainingPage* t = static_cast<TrainingPage*>(page);
  int row = 0;
  TrainingStartText(t, &row);
  OpenLessonRow(t, row);
}

void BackPressed(Page* page, int, int) { LeaveTraining(static_cast<TrainingPage*>(page)); }

void DrawList(TrainingPage* t) {
  // Static, so the texts handed to AddButton still exist after this call returns. They are indexed
  // by list row, not by place on the screen.
  static char numbers[LESSON_LIST_MAX][8];
  static char names[LESSON_LIST_MAX][LESSON_NAME_BYTES];
  const float x[4] = {LIST_LEFT, LIST_LEFT + 0.12f, LIST_LEFT + 0.92f, LIST_LEFT + 1.2f};
  const Colour* head = &InterfaceColours.TitleGrey;
  AddButton(nullptr, x[0], LIST_TOP - 0.08f, x[1], LIST_TOP - 0.01f, 0, "#", 0, 0, BT_LABEL, head, nullptr);
  AddButton(nullptr, x[1], LIST_TOP - 0.08f, x[2], LIST_TOP - 0.01f, 0, "Lesson Name", 0, 0, BT_LABEL, head, nullptr);
  AddButton(nullptr, x[2], LIST_TOP - 0.08f, x[3], LIST_TOP - 0.01f, 0, "", 0, 0, BT_LABEL, head, nullptr);
  AddButton(nullptr, x[3], LIST_TOP - 0.08f, LIST_RIGHT, LIST_TOP - 0.01f, 0, Texts[TX_3G_HDR_DIFF], 0, 0, BT_LABEL,
            head, nullptr);
  const uint8_t* results = PlayerProfile.lessonResults;
  for (int i = 0; i < TRAINING_VISIBLE_ROWS; ++i) {
    const int row = t->FirstRow + i;
    if (row >= t->List.count) break;
    const float y1 = LIST_TOP + ROW_HEIGHT * (float)i, y2 = y1 + ROW_HEIGHT - 0.01f;
    const bool open = LessonRowSelectable(results, row);
    // The current row's colour is tested first and wins even over a locked row.
    const Colour* colour = row == t->Current ? &InterfaceColours.TextSelected
                           : open            ? &InterfaceColours.TextUnselected
                                             : &InterfaceColours.TextUnavailable;
    snprintf(numbers[row], sizeof numbers[row], "%d", row + 1);
    // A locked row is still drawn, but with neither owner nor callback, so pressing it opens no
    // lesson.
    Page* owner = open ? t : nullptr;
    ButtonCallback press = open ? RowPressed : nullptr;
    const LessonListEntry& e = t->List.entries[row];
    // A lesson's name is its file's name: the list reads it with blanks.
    snprintf(names[row], sizeof names[row], "%s", e.name);
    for (char* c = names[row]; *c; ++c)
      if (*c == '_') *c = ' ';
    AddButton(owner, x[0], y1, x[1] - 0.01f, y2, row, numbers[row], 0, 0, BT_TEXT, colour, press);
    AddButton(owner, x[1], y1, x[2] - 0.01f, y2, row, names[row], 0, 0, BT_TEXT, colour, press);
    AddButton(owner, x[2], y1, x[3] - 0.01f, y2, row, LessonResultWord(results[row]), 0, 0, BT_TEXT, colour, press);
    AddButton(owner, x[3], y1, LIST_RIGHT, y2, row, DifficultyWord(e.difficulty), 0, 0, BT_TEXT, colour, press);
  }
  if (t->List.count > TRAINING_VISIBLE_ROWS)
    ScrollBar(t, LIST_LEFT, LIST_RIGHT + 0.02f, LIST_TOP, LIST_RIGHT + 0.08f,
              LIST_TOP + ROW_HEIGHT * TRAINING_VISIBLE_ROWS - 0.01f, &t->FirstRow, TRAINING_VISIBLE_ROWS,
              t->List.count);
}

Page* TrainingStep(Page* page) {
  TrainingPage* t = static_cast<TrainingPage*>(page);
  // Stands before the IsOpen test, so a page closed here can be freed in the same step.
  if (t->Leaving && t->IsOpen) {
    if (!StepWorldLoader()) t->Close();
  }
  // A closed page waits until its child is gone. After the free, t must not be touched; null tells
  // the caller that the page no longer exists.
  if (!t->IsOpen && !t->Child) {
    Page* owner = t->Owner;
    FreeTrainingScreen(t);
    (void)owner;
    return nullptr;
  }
  // Waits for the old lesson page to go, as opening a row sets a new child. The request is cleared
  // first, so on the last lesson it is simply dropped.
  if (t->NextRequest && !t->Child) {
    t->NextRequest = 0;
    if (t->Current + 1 < t->List.count) OpenLessonRow(t, t->Current + 1);
  }
  t->StepChild();
  // While the player's track loads the list stays undrawn too, so no lesson can be started from
  // it.
  if (t->Child || SkipDrawing || t->Leaving) return t;
  ScreenTitle("Select Lesson", 0, 1.0f, 0);
  DrawList(t);
  if (t->List.count > 0) OkButton(t, 0, StartPressed, TrainingStartText(t, nullptr));
  BackButton(t, 0, BackPressed, nullptr);
  return t;
}

int TrainingInput(Page* page, int kind, void* data) {
  TrainingPage* t = static_cast<TrainingPage*>(page);
  if (kind == 1 && data) {
    const int key = *(const int32_t*)data;
    if (key == ESCAPE_KEY || key == 'Q' || key == 'q' || key == 'X' || key == 'x') {
      // The key still counts as handled during leaving, but does not start the track a second
      // time.
      if (!t->Leaving) LeaveTraining(t);
      return 1;
    }
    return 0;
  }
  return Page::DefaultKey(page, kind, data);
}

}  // namespace

Page* OpenTrainingScreen(Page* owner) {
  TrainingPage* t = new TrainingPage();
  t->Init(owner, TrainingStep, TrainingInput, "training", 1);
  CurrentTraining = t;
  // Must be copied before a lesson loads its own track and changes these settings.
  snprintf(t->SavedTrack, sizeof t->SavedTrack, "%s", Config.mapName);
  t->SavedConfig = RaceTrackConfig;
  t->SavedReversed = RaceReversed;
  t->SavedLighting = RaceWeather;
  t->LastLesson = 0;
  LoadLessonList(&t->List);
  t->Current = -1;
  // The list needs the room; the logo comes back when training ends.
  FreeMaterial(&LogoMaterial);
  SetInputFocus(t);
  return t;
}

void FreeTrainingScreen(Page* page) {
  TrainingPage* t = static_cast<TrainingPage*>(page);
  if (CurrentTraining == t) CurrentTraining = nullptr;
  FreeLessonList(&t->List);
  // Skipped without a device, or when the logo is already loaded.
  if (EngineDevice && !LogoMaterial) LoadLogoTexture();
  delete t;
}

const char* TrainingStartText(const TrainingPage* t, int* row) {
  if (t->Current < 0) {
    if (row) *row = 0;
    return Texts[TX_3G_LSN_FIRS];
  }
  const int last = t->Current + 1 >= t->List.count;
  // With ten lessons and Current 4 the answer is row 5, unless LessonsNotPassed gives 3 or more:
  // then row 4 is offered again. Current 9 is the last and also stays.
  if (last || LessonsNotPassed(PlayerProfile.lessonResults, t->Current) >= 3) {
    if (row) *row = t->Current;
    return Texts[TX_3A_CAPITLGO];
  }
  if (row) *row = t->Current + 1;
  return Texts[TX_3G_LSN_NEXT];
}

void OpenLessonRow(TrainingPage* t, int row) {
  if (t->List.count <= 0) return;
  if (row < 0) row = 0;
  if (row >= t->List.count) row = t->List.count - 1;
  t->Current = row;
  t->LastLesson = row == t->List.count - 1;
  // Moves the window just far enough: with FirstRow 0, row 12 gives FirstRow 1, so rows 1 to 12
  // show.
  if (row < t->FirstRow) t->FirstRow = row;
  if (row >= t->FirstRow + TRAINING_VISIBLE_ROWS) t->FirstRow = row - TRAINING_VISIBLE_ROWS + 1;
  t->SetChild(OpenLessonScreen(t, t->List.entries[row].name));
}

void LeaveTraining(TrainingPage* t) {
  const bool lessonTrackLoaded = CurrentWorld && !strcasecmp(Config.mapName, LESSON_TRACK_NAME);
  // Nothing is reloaded if the player was on the lesson track already or no track name was saved.
  if (lessonTrackLoaded && t->SavedTrack[0] && strcasecmp(t->SavedTrack, LESSON_TRACK_NAME)) {
    // The race settings must be in place before StartRace, which takes no arguments.
    snprintf(RaceTrackName, sizeof RaceTrackName, "%s", t->SavedTrack);
    RaceTrackConfig = t->SavedConfig;
    RaceReversed = t->SavedReversed;
    RaceWeather = t->SavedLighting;
    StartRace();
    if (CurrentWorld && CurrentWorld->IsLoading()) {
      t->Leaving = 1;
      return;
    }
  }
  t->Close();
}
