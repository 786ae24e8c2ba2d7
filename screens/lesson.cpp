/*
 * Opens a lesson, makes its track the current world and runs its page, from the texts through the
 * driven exercise to the verdict. LessonStep carries out one frame at a time: it steps the loader,
 * runs a waiting choice, and then gives the frame either to the race view or to the page's own
 * drawing. Buttons and keys meet in LessonAction, which holds a choice back while a race view
 * exists. StartExercise builds an offline session and sets LessonState, RunningLesson and the
 * stop-box flag, which the page clears again afterwards. Player settings changed for the exercise
 * are saved on opening and put back by FreeLessonScreen.
 */
#include "screens/lesson.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/text.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/session.h"
#include "platform/files.h"
#include "state/gamestate.h"
#include "race/previews.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "race/racetime.h"
#include "race/raceview.h"
#include "race/trackchoice.h"
#include "screens/training.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "vehicle/car.h"
#include "world/layout.h"
#include "world/world.h"

LessonPage* CurrentLessonPage = nullptr;

namespace {

constexpr int ESCAPE_KEY = 27;
// The three AI drivers of a race lesson: name and plate.
const char* const LessonAiNames[3] = {"PRO", "QUICK", "OK"};

// The track's meshes count: the world draws nothing while they are rebuilt,
// and an exercise started meanwhile drives through an empty world.
bool TrackLoading() { return CurrentWorld && CurrentWorld->LoaderBusy(); }

// Null without a session or without a local human slot, so callers must be ready for a missing
// car.
Car* LocalHumanCar() {
  RaceSession* session = CurrentRaceSession;
  if (!session) return nullptr;
  DriverSlot* slot = session->FirstLocalHumanSlot();
  return slot ? slot->car : nullptr;
}

// Frees the old picture first, because ReloadLessonPicture runs this again on an open page.
// Without a device, a picture name or the file, the page goes on without a picture.
void LoadPicture(LessonPage* p) {
  FreeMaterial(&p->Picture);
  if (!EngineDevice || !p->Lesson.pictureName[0]) return;
  char path[96];
  snprintf(path, sizeof path, "data\\lesson\\%s.jpg", p->Lesson.pictureName);
  if (!FileExists(path)) return;
  // Both switches are global. They are changed for this one load and put back at once, or the next
  // texture loaded elsewhere would be looked for in the wrong way.
  const int savedMode = TexturePathMode, savedDds = TextureUseDdsFolder;
  TexturePathMode = 2;
  TextureUseDdsFolder = 0;
  p->Picture = GetMaterial(p->Lesson.pictureName, 0, 0, 1, 0, nullptr);
  TexturePathMode = savedMode;
  TextureUseDdsFolder = savedDds;
}

// Does nothing while a session runs, while the track loads or without a world. Started then keeps
// its value, so the page stays on the texts and the button can be pressed again.
void StartExercise(LessonPage* p) {
  if (SessionType != 0 || TrackLoading() || !CurrentWorld) return;
  const LessonRecord& l = p->Lesson;
  ResetMultiplayerState(1, 0);
  memcpy(GameConnections[OwnConnectionIndex].name, LocalPlayer.name, 32);
  // One race session exists at a time, so the old one is deleted as the new one takes over the
  // global pointer.
  delete CurrentRaceSession;
  RaceSession* session = CurrentRaceSession = new RaceSession();
  session->skillLevel = 4;
  snprintf(session->trackName, sizeof session->trackName, "%s", l.trackName);
  session->qualifyMinutes = 0;
  session->raceLengthCode = (uint8_t)RaceLaps;
  session->windSetting = 0;
  session->config = CurrentWorld->config;
  session->reversed = 0;
  session->lighting = CurrentWorld->lightScheme;
  ResetPitStrategy();
  // A stop lesson ends in its box: a slow car past the last checkpoint has
  // finished. Set before the layout's timing lines are built.
  LayoutState.stopBoxFinish = l.type == LESSON_STOP;
  if (l.layoutName[0]) {
    // The layout objects already in the world go first, so that trying a lesson again does not
    // stack a second set on them.
    CurrentWorld->RemoveLayoutObjects();
    if (LoadLessonLayout(l.layoutName)) {
      // Its timing lines and its objects' bodies, as a layout loaded in a race has.
      RebuildLayoutMarkers(0);
      CurrentWorld->RebuildMovableObjects();
      // RaceLaps is read again after the layout has loaded. OpenLessonScreen sets it to 1 just for
      // lessons without a layout, so the value read earlier may be out of date here.
      session->raceLengthCode = (uint8_t)RaceLaps;
    }
  }
  LessonState = 1;
  // The car, the setup index and the auto-save setting belong to the player. They may be
  // overwritten here because the page saved them when it opened.
  snprintf(SelectedCar, sizeof SelectedCar, "%s", l.carName);
  Config.setupIndex = CurrentWorld->IsRallycross() ? 1 : 0;
  // Offline the drivers take their slots at once, each with its car set up.
  int playerId = 1;
  // In a race lesson whose layout has no start of its own, the AI drivers take player ids 1 to 3
  // and the player gets 4. In other cases the loop is skipped and the player has id 1.
  if (l.type == LESSON_RACE && !LayoutHasStart()) {
    const int savedColours = Config.coloursIndex;
    for (int i = 0; i < 3; ++i) {
      char nameField[32] = {};
      // The 32-byte field holds the name in its first 24 bytes and the plate in the last 8. Both
      // get the same text, and the longest, "QUICK", still leaves room for its terminator in the
      // plate.
      snprintf(nameField, 24, "%s", LessonAiNames[i]);
      snprintf(nameField + 24, 8, "%s", LessonAiNames[i]);
      PlayerInfo info;
      info.MakeAi(nameField, 0);
      info.playerId = (uint8_t)playerId++;
      if (DriverSlot* slot = session->AddSlot(info)) {
        Config.coloursIndex = i + 1;   // built-in colour schemes 1 to 3
        slot->setup.BuildOwn();
      }
    }
    // The player's own colours must be back before the own slot builds its setup below.
    Config.coloursIndex = savedColours;
  }
  PlayerInfo own;
  own.MakeLocal();
  own.playerId = (uint8_t)playerId;
  if (DriverSlot* slot = session->AddSlot(own)) slot->setup.BuildOwn();
  session->FindLocalSlot();
  Config.sprAutoSave = 1;
  Config.showNames = 0;
  SessionType = 1;
  GameState = GAME_RACING;
  ClearLessonCheck(&LessonWatch);
  LessonCollision = 0;
  RunningLesson = &p->Lesson;
  CreateRaceView(p, RACE_VIEW_RACE, 0);
  // Started set with Evaluated clear is what tells LessonStep that a verdict is still due.
  p->Started = 1;
  p->Evaluated = 0;
  p->TextsShown = 0;
}

// Runs once for each exercise, because its callers test Evaluated first. A failed attempt is not
// recorded, so it leaves the lesson's stored standard alone.
void Evaluate(LessonPage* p) {
  EvaluateLesson(p->Lesson, &LessonWatch, &p->Outcome);
  if (p->Outcome.standard != STANDARD_FAILED) RecordLessonStandard(p->Index, p->Outcome.standard);
  p->Evaluated = 1;
}

// Expects the race view to be gone, since starting an exercise deletes the session that a view
// would be showing. LessonAction and LessonStep see to that.
void RunChoice(LessonPage* p, int choice) {
  switch (choice) {
    case LESSON_START:
      StartExercise(p);
      return;
    case LESSON_SHOW_TEXTS:
      LoadLessonTexts(p);
      p->TextsShown = 1;
      // With Started clear, LessonStep draws the texts and the start button again instead of the
      // outcome.
      p->Started = 0;
      p->Evaluated = 0;
      return;
    case LESSON_NEXT:
      if (CurrentTraining) CurrentTraining->NextRequest = 1;
      p->Close();
      return;
    default:
      p->Close();
      return;
  }
}

void ChoicePressed(Page* page, int, int choice) { LessonAction(static_cast<LessonPage*>(page), choice); }

void DrawOutcome(LessonPage* p) {
  for (int i = 0; i < p->Outcome.lineCount; ++i) {
    // Rows lie 0.07 apart and are 0.06 high: the third line runs from -0.26 to -0.20, with a gap
    // of 0.01 before the next.
    const float y = -0.4f + 0.07f * (float)i;
    AddButton(nullptr, -0.9f, y, 0.9f, y + 0.06f, 0, p->Outcome.lines[i], CARET_NONE, 0, BT_TEXT_LINE, &ColourWhite, nullptr);
  }
}

Page* LessonStep(Page* page) {
  LessonPage* p = static_cast<LessonPage*>(page);
  // A closed page outlives its race view: the view was created with this page as its owner, and
  // RunningLesson points into the page.
  if (!p->IsOpen && !CurrentRaceView) {
    FreeLessonScreen(p);
    return nullptr;
  }
  StepWorldLoader();
  if (p->PendingChoice >= 0 && !CurrentRaceView) {
    const int choice = p->PendingChoice;
    // Cleared before the choice runs, so that it runs once and LessonAction accepts new choices
    // again.
    p->PendingChoice = -1;
    RunChoice(p, choice);
  }
  if (CurrentRaceView) {
    LessonWatchedCar = LocalHumanCar();
    RaceView::Step(CurrentRaceView);
    // The step above may have ended the view, so the pointer is tested again before the car is
    // watched.
    if (CurrentRaceView) WatchLessonCar(LocalHumanCar(), FrameStepMs);
    // StartExercise sets LessonState to 1. From 2 on the verdict is due, even while the race view
    // is still open.
    if (!p->Evaluated && p->Started && LessonState >= 2) Evaluate(p);
    if (!CurrentRaceView) LessonWatchedCar = nullptr;
    return p;
  }
  if (p->Started) {
    // The race view is gone: the exercise is over, however it ended.
    if (!p->Evaluated) Evaluate(p);
    LessonState = 0;
    LessonWatchedCar = nullptr;
    LayoutState.stopBoxFinish = 0;
  }
  p->StepChild();
  if (p->Child || SkipDrawing) return p;
  ScreenTitle(p->Title, 0, 1.0f, 0);
  // While the track loads, the page shows its title and the loader's status but no buttons, so no
  // exercise can be started.
  if (TrackLoading()) {
    AddButton(nullptr, -1.0f, 0.9f, 1.0f, 0.96f, 0, CurrentWorld->statusText, CARET_NONE, 0, BT_TEXT_LINE, &ColourGrey, nullptr);
    return p;
  }
  BackButton(p, LESSON_BACK, ChoicePressed, nullptr);
  if (p->Evaluated && p->Started) {
    DrawOutcome(p);
    if (LessonWatch.passed) {
      const bool last = CurrentTraining && CurrentTraining->LastLesson;
      const char* next = Texts[last ? TX_3G_LSN_FINI : TX_3G_LSN_NEXT];
      OkButton(p, LESSON_NEXT, ChoicePressed, next);
      // "try again" stands left of the next-lesson button, not under it.
      const float x2 = OkButtonLeft(next) - 0.02f;
      AddButton(p, x2 - 0.25f, 0.83f, x2, 0.95f, LESSON_SHOW_TEXTS, Texts[TX_3G_LSN_TRYA], 0, 0, BT_TEXT_ARG,
                &InterfaceColours.ButtonAlt, ChoicePressed);
    } else {
      BottomRightButton(p, LESSON_SHOW_TEXTS, ChoicePressed, Texts[TX_3G_LSN_TRYA], &InterfaceColours.ButtonAlt);
    }
  } else {
    DrawLessonTexts(p);
    OkButton(p, LESSON_START, ChoicePressed, Texts[TX_3A_CAPITLOK]);
  }
  return p;
}

// Returns 1 for a key that was used. An open race view gets the input first. While the track
// loads, every key is swallowed, Escape included.
int LessonInput(Page* page, int kind, void* data) {
  LessonPage* p = static_cast<LessonPage*>(page);
  if (CurrentRaceView) return RaceView::Key(CurrentRaceView, kind, data);
  if (kind == 1 && data) {
    if (TrackLoading()) return 1;
    const int key = *(const int32_t*)data;
    if (key == ESCAPE_KEY || key == 'Q' || key == 'q' || key == 'X' || key == 'x') {
      LessonAction(p, LESSON_BACK);
      return 1;
    }
    return 0;
  }
  return Page::DefaultKey(page, kind, data);
}

// Reads one part of the texts, keeping the title and at most `lines` lines.
void ReadPart(FILE* file, TextPage* page, const char* title, int width, int lines) {
  page->Clear();
  if (file) page->Read(file, title, width);
  page->ClearFrom(1 + lines);
}

}  // namespace

void DrawLessonTexts(LessonPage* p) {
  const float height = 0.06f;
  const float pictureHeight = 0.6f;
  const float pictureWidth = LessonPictureWidth(RenderWidth, RenderHeight, WideView, pictureHeight);
  const float right = 0.98f, top = -0.8f;
  if (p->Picture && p->Picture->texture && EngineDevice) {
    // The texture coordinates stop 1/256 short of each edge, which keeps filtering away from the
    // texture's outer border.
    const float lo = 1.0f / 256.0f, hi = 255.0f / 256.0f;
    const float x1 = right - pictureWidth, y2 = top + pictureHeight;
    RenderEngine::SetScreenMaterial(p->Picture);
    int a = RenderEngine::AddScreenVertex(x1, top, lo, lo, 0xFFFFFFFFu);
    int b = RenderEngine::AddScreenVertex(right, top, hi, lo, 0xFFFFFFFFu);
    int c = RenderEngine::AddScreenVertex(x1, y2, lo, hi, 0xFFFFFFFFu);
    int d = RenderEngine::AddScreenVertex(right, y2, hi, hi, 0xFFFFFFFFu);
    // The two triangles share the edge from b to c and run in the same direction, so both face the
    // same way.
    RenderEngine::AddTriangle(a, b, c);
    RenderEngine::AddTriangle(b, d, c);
    RenderEngine::FlushScreenBatch();
  }
  const Colour* text = &ColourWhite;
  const float textRight = right - pictureWidth - 0.04f;
  p->Pages[0].Draw(-0.96f, textRight, top, height, text);
  // Purpose and tips down the left, one below the other, each as wide as the
  // objective: beside each other they would squeeze 60 characters a line
  // into a third of that.
  const float purposeTop = top + 0.3f;
  const int purposeLines = p->Pages[1].LineCount();
  p->Pages[1].Draw(-0.96f, textRight, purposeTop, height, text);
  p->Pages[2].Draw(-0.96f, textRight, purposeTop + height * (float)(purposeLines + 1), height, text);
  p->Pages[3].Draw(right - pictureWidth, right, top + pictureHeight + 0.04f, height, text);
}

// Whatever can fail comes before the page is created, so a null return leaves no half-made page
// behind. The race's track choice may already have changed by then.
Page* OpenLessonScreen(Page* owner, const char* name) {
  LessonRecord lesson;
  if (!name || !ReadLesson(&lesson, name, owner)) return nullptr;
  if (lesson.layoutName[0]) {
    char path[96];
    snprintf(path, sizeof path, "data\\lesson\\%s.lyt", lesson.layoutName);
    if (!FileExists(path)) {
      AddMessageText(Texts[TX_3A_CNOCOLON], lesson.layoutName, &ColourPaleRed);
      return nullptr;
    }
  } else {
    RaceLaps = 1;
  }
  snprintf(RaceTrackName, sizeof RaceTrackName, "%s", lesson.trackName);
  RaceTrackConfig = lesson.config;
  RaceReversed = 0;
  RaceWeather = 0;
  // A world already showing this track is kept, and just its configuration and lighting are
  // adjusted, which saves a full load.
  if (CurrentWorld && !CurrentWorld->IsLoading() && !strcasecmp(Config.mapName, lesson.trackName)) {
    CurrentWorld->SelectConfig(lesson.config, 0);
    if (CurrentWorld->lightScheme != 0) {
      CurrentWorld->lightScheme = 0;
      CurrentWorld->ApplyLightScheme(1);
    }
  } else {
    StartRace();
    if (!CurrentWorld || strcasecmp(Config.mapName, lesson.trackName) != 0) {   // refused
      AddMessageText(Texts[TX_3A_CNOCOLON], lesson.trackName, &ColourPaleRed);
      return nullptr;
    }
  }
  LessonPage* p = new LessonPage();
  p->Init(owner, LessonStep, LessonInput, "lesson", 1);
  p->Lesson = lesson;
  // The index has a meaning only when the training page itself is the owner. Any other owner gives
  // -1, no place in the list.
  p->Index = CurrentTraining && owner == CurrentTraining ? CurrentTraining->Current : -1;
  snprintf(p->LessonName, sizeof p->LessonName, "%s", name);
  // The title reads as the lesson list's row: the file name's underscores as blanks.
  snprintf(p->Title, sizeof p->Title, "%s", name);
  for (char* c = p->Title; *c; ++c)
    if (*c == '_') *c = ' ';
  p->PendingChoice = -1;
  LoadLessonTexts(p);
  p->TextsShown = 1;
  // Saved before any exercise can run, because StartExercise overwrites several of these.
  p->SavedSprAutoSave = Config.sprAutoSave;
  p->SavedSetupIndex = Config.setupIndex;
  p->SavedColoursIndex = Config.coloursIndex;
  memcpy(p->SavedSetupName, Config.setupName, sizeof p->SavedSetupName);
  memcpy(p->SavedColoursName, Config.coloursName, sizeof p->SavedColoursName);
  memcpy(p->SavedCar, SelectedCar, sizeof p->SavedCar);
  CurrentLessonPage = p;
  RunningLesson = &p->Lesson;
  LoadPicture(p);
  SetInputFocus(p);
  return p;
}

// LessonStep calls this once the page is closed and no race view is left. The globals are cleared
// only where they still refer to this page, and before the delete, since RunningLesson points into
// its memory.
void FreeLessonScreen(Page* page) {
  LessonPage* p = static_cast<LessonPage*>(page);
  Config.sprAutoSave = p->SavedSprAutoSave;
  Config.setupIndex = p->SavedSetupIndex;
  Config.coloursIndex = p->SavedColoursIndex;
  memcpy(Config.setupName, p->SavedSetupName, sizeof p->SavedSetupName);
  memcpy(Config.coloursName, p->SavedColoursName, sizeof p->SavedColoursName);
  memcpy(SelectedCar, p->SavedCar, sizeof p->SavedCar);
  if (CurrentLessonPage == p) CurrentLessonPage = nullptr;
  if (RunningLesson == &p->Lesson) RunningLesson = nullptr;
  if (!CurrentRaceView) {
    LessonState = 0;
    LessonWatchedCar = nullptr;
    LayoutState.stopBoxFinish = 0;
  }
  FreeMaterial(&p->Picture);
  delete p;
}

// A second choice is ignored while one is waiting. During an exercise the view is asked to leave
// and the choice is kept; LessonStep runs it in a later frame, once CurrentRaceView is null.
void LessonAction(LessonPage* p, int choice) {
  if (p->PendingChoice >= 0) return;
  if (CurrentRaceView) {
    LeaveRaceView();
    p->PendingChoice = choice;
    return;
  }
  RunChoice(p, choice);
}

void LoadLessonTexts(LessonPage* p) {
  for (TextPage& page : p->Pages) page.Clear();
  char path[128];
  FILE* file = nullptr;
  if (Config.translation[0]) {
    snprintf(path, sizeof path, "data\\lesson\\%s_%s.txt", p->LessonName, Config.translation);
    file = SysOpenFile(path, "rb");
  }
  // The path is written again for the plain file, so a missing text is reported under that name
  // and not under the translated one.
  if (!file) {
    snprintf(path, sizeof path, "data\\lesson\\%s.txt", p->LessonName);
    file = SysOpenFile(path, "rb");
  }
  if (!file) {
    // The user learns which file is missing.
    snprintf(p->Pages[0].Lines[0], TEXT_PAGE_LINE_BYTES, "%s", path);
  } else {
    // The three parts are read one after the other through the same open file: objective, purpose,
    // tips.
    ReadPart(file, &p->Pages[0], Texts[TX_3G_TIT_OBJE], 120, 3);
    ReadPart(file, &p->Pages[1], Texts[TX_3G_TIT_PURP], 60, 6);
    ReadPart(file, &p->Pages[2], Texts[TX_3G_TIT_TIPS], 60, 9);
    fclose(file);
  }
  if (p->Lesson.type == LESSON_COURSE) {
    TextPage& t = p->Pages[3];
    snprintf(t.Lines[0], TEXT_PAGE_LINE_BYTES, "%s", Texts[TX_3G_TIT_TARG]);
    const uint32_t times[3] = {p->Lesson.proTime, p->Lesson.quickTime, p->Lesson.okTime};
    for (int i = 0; i < 3; ++i) FormatRaceTime(t.Lines[1 + i], TEXT_PAGE_LINE_BYTES, StandardWord(i), 1, (int)times[i]);
  }
}

// Screen coordinates span the same range across and down, so the width is divided by the screen's
// aspect. At 1600 by 1200 a height of 0.6 gives 1.37 * 0.6 / 1.333 = 0.617. A screen higher than
// wide would give more than 0.822, and the result is capped there. An unusable render size counts
// as 4:3.
float LessonPictureWidth(int renderWidth, int renderHeight, int wideView, float height) {
  // A picture 1.37 times as wide as high, on a screen of this shape.
  float aspect = renderWidth > 0 && renderHeight > 0 ? (float)renderWidth / (float)renderHeight : 4.0f / 3.0f;
  if (wideView) aspect /= 3.0f;
  const float width = 1.37f * height / aspect;
  return width > 1.37f * height ? 1.37f * height : width;
}

void ReloadLessonPicture() {
  if (CurrentLessonPage) LoadPicture(CurrentLessonPage);
}
