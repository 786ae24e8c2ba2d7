// The training and lesson pages: opening a lesson and its failures, the
// lesson texts, the start button and leaving.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/profile.h"
#include "state/racesettings.h"
#include "race/lessons.h"
#include "race/tests/racetest.h"
#include "screens/lesson.h"
#include "screens/training.h"
#include "tools/datakit/lessonwriter.h"
#include "tools/testing/kitfont.h"
#include "screens/tests/layoutcheck.h"
#include "core/texts.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/pages.h"

namespace {

// Checks the lesson and training pages against small lesson files, text files and lists that the
// tests write under data/lesson, so each case decides what the pages find there. A lesson record
// goes from Lesson() either through a file into OpenLessonScreen or straight into a LessonPage
// whose texts are then loaded. Drawing is skipped throughout; layout is judged from the Buttons
// left in ButtonList, which is why the tests that measure clear that list first.
class LessonPageTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    std::filesystem::create_directories("data/lesson");
    SkipDrawing = 1;
  }
  void TearDown() override {
    SkipDrawing = 0;
    // Global, so it would otherwise still point at a lesson when the next test starts.
    RunningLesson = nullptr;
    RaceTest::TearDown();
  }
  // Times are in hundredths of a second: 2000 shows as "PRO 0:20.00" and 3000 as "OK 0:30.00".
  static LessonRecord Lesson(const char* layout) {
    LessonRecord r = {};
    r.type = LESSON_COURSE;
    r.config = 1;
    r.count = 1;
    r.proTime = 2000;
    r.quickTime = 2500;
    r.okTime = 3000;
    snprintf(r.carName, sizeof r.carName, "HTC Hatch Compact");
    snprintf(r.trackName, sizeof r.trackName, "Tarnfield");
    snprintf(r.layoutName, sizeof r.layoutName, "%s", layout);
    return r;
  }
};

TEST_F(LessonPageTest, LessonsThatCannotOpenCloseThePage) {
  Page owner;
  owner.Init(nullptr, nullptr, nullptr, "training", 1);
  EXPECT_EQ(OpenLessonScreen(&owner, "absent"), nullptr);

  // The lesson file itself is readable, but no layout "gone" exists; the message names the layout,
  // not the lesson.
  ASSERT_TRUE(WriteLessonFile("data/lesson/coned.lsn", Lesson("gone")));
  EXPECT_EQ(OpenLessonScreen(&owner, "coned"), nullptr);
  EXPECT_EQ(CountLines("Could not open file : gone"), 1);

  // No such track here: its name is reported.
  ASSERT_TRUE(WriteLessonFile("data/lesson/open.lsn", Lesson("")));
  EXPECT_EQ(OpenLessonScreen(&owner, "open"), nullptr);
  EXPECT_EQ(CountLines("Could not open file : Tarnfield"), 1);
  EXPECT_EQ(RaceLaps, 1);   // no layout: a one-lap exercise
  EXPECT_EQ(RunningLesson, nullptr);
}

TEST_F(LessonPageTest, TextsByLanguageAndTheirLimits) {
  LessonPage page{};
  page.Lesson = Lesson("");
  snprintf(page.LessonName, sizeof page.LessonName, "cones");
  LoadLessonTexts(&page);
  // With no text file to read, the first page shows the path that was tried.
  EXPECT_STREQ(page.Pages[0].Lines[0], "data\\lesson\\cones.txt");   // the file tried

  std::string longObjective;
  for (int i = 0; i < 60; ++i) longObjective += "word ";
  {
    // A single backslash in the file parts objective, purpose and tips. The fourth page, the
    // target times, comes from the lesson record instead.
    std::ofstream("data/lesson/cones.txt") << longObjective << "\\purpose one\\tips one";
    std::ofstream("data/lesson/cones_Deutsch.txt") << "Ziel\\Zweck\\Tipps";
  }
  LoadLessonTexts(&page);
  EXPECT_STREQ(page.Pages[0].Lines[0], "^7OBJECTIVE");
  EXPECT_NE(page.Pages[0].Lines[3][0], 0);   // 300 characters at 120: three lines
  // The title and the three wrapped lines.
  EXPECT_EQ(page.Pages[0].LineCount(), 4);
  EXPECT_STREQ(page.Pages[1].Lines[0], "^7PURPOSE");
  EXPECT_STREQ(page.Pages[1].Lines[1], "purpose one");
  EXPECT_STREQ(page.Pages[2].Lines[1], "tips one");
  EXPECT_STREQ(page.Pages[3].Lines[0], "^7TARGET TIMES");
  EXPECT_STREQ(page.Pages[3].Lines[1], "PRO 0:20.00");
  EXPECT_STREQ(page.Pages[3].Lines[3], "OK 0:30.00");

  snprintf(Config.translation, sizeof Config.translation, "Deutsch");
  LoadLessonTexts(&page);
  EXPECT_STREQ(page.Pages[0].Lines[1], "Ziel");
  snprintf(Config.translation, sizeof Config.translation, "Cymraeg");   // none: the English texts
  LoadLessonTexts(&page);
  EXPECT_STREQ(page.Pages[1].Lines[1], "purpose one");
}

TEST_F(LessonPageTest, TextsStandOnTheScreenApartAndAtTheirWidth) {
  LessonPage page{};
  page.Lesson = Lesson("");
  snprintf(page.LessonName, sizeof page.LessonName, "cones");
  std::string words;
  for (int i = 0; i < 60; ++i) words += "word ";
  std::ofstream("data/lesson/cones.txt") << words << "\\" << words << "\\" << words << words;
  LoadLessonTexts(&page);
  // 600 characters would fill only five lines at the objective's 120 each, so nine show that the
  // tips wrap at a shorter length.
  ASSERT_EQ(page.Pages[2].LineCount(), 10);   // the title and nine lines
  ClearButtons();
  DrawLessonTexts(&page);
  EXPECT_EQ(layoutcheck::Faults(), "");
  // The tips' lines as wide as the purpose's.
  float purpose = 0, tips = 0;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    if (b.Type != BT_LABEL || !b.Text.pointer) continue;
    // Compares addresses, not characters: a label is recognised by pointing at the page's own
    // line, so equal wording elsewhere cannot match.
    if (b.Text.Text() == page.Pages[1].Lines[1]) purpose = b.X2 - b.X1;
    if (b.Text.Text() == page.Pages[2].Lines[1]) tips = b.X2 - b.X1;
  }
  // Also proves the label was found: if neither were, both widths would stay 0 and the comparison
  // below would pass.
  EXPECT_GT(purpose, 0.9f);
  EXPECT_FLOAT_EQ(tips, purpose);
}

TEST_F(LessonPageTest, StartButtonFollowsTheResults) {
  std::vector<LessonListEntry> entries(6);
  for (int i = 0; i < 6; ++i) snprintf(entries[i].name, sizeof entries[i].name, "L%d", i + 1);
  ASSERT_TRUE(WriteLessonList("data/lesson/lessons.lll", entries));
  Page owner;
  owner.Init(nullptr, nullptr, nullptr, "entry", 1);
  TrainingPage* t = static_cast<TrainingPage*>(OpenTrainingScreen(&owner));
  ASSERT_EQ(t->List.count, 6);
  int row = -1;
  EXPECT_STREQ(TrainingStartText(t, &row), "first lesson");
  EXPECT_EQ(row, 0);
  // No lesson has a result yet, so one is unpassed up to here and the next row is still offered.
  t->Current = 0;
  EXPECT_STREQ(TrainingStartText(t, &row), "next lesson");
  EXPECT_EQ(row, 1);
  t->Current = 2;   // three not passed up to it: this one again
  EXPECT_STREQ(TrainingStartText(t, &row), "GO");
  EXPECT_EQ(row, 2);
  // Passing the first lesson leaves two unpassed up to row 2 instead of three, which is enough to
  // move on.
  PlayerProfile.lessonResults[0] = 1;
  EXPECT_STREQ(TrainingStartText(t, &row), "next lesson");
  t->Current = 5;   // the last
  EXPECT_STREQ(TrainingStartText(t, &row), "GO");
  EXPECT_EQ(row, 5);

  // A lesson that cannot open leaves the list as it was; Escape leaves.
  OpenLessonRow(t, 99);
  // Row 99 lies beyond the six entries; the selection stays and no child page opens.
  EXPECT_EQ(t->Current, 5);
  EXPECT_EQ(t->LastLesson, 1);
  EXPECT_EQ(t->Child, nullptr);
  int escape = 27;
  t->OnInput(t, 1, &escape);
  // Escape only marks the page closed. The following Step finishes it and returns null, so t must
  // not be used after that.
  EXPECT_FALSE(t->IsOpen);
  EXPECT_EQ(t->Step(t), nullptr);
  EXPECT_EQ(CurrentTraining, nullptr);
}

// The training and lesson pages' answer buttons hold their texts at a
// readable width: "first lesson", "next lesson", "try again" and the others
// are not squeezed to fit.
TEST_F(LessonPageTest, AnswerTextsFitTheirButtons) {
  // Squeezed() passes over texts whose measured width is 0, so the check needs a real font to mean
  // anything.
  ASSERT_TRUE(LoadKitFont());
  for (const int text : {TX_3G_LSN_FIRS, TX_3G_LSN_NEXT, TX_3G_LSN_FINI, TX_3A_CAPITLGO, TX_3A_CAPITLOK}) {
    // Emptied for each text, so that a fault belongs to the one named in the message.
    ClearButtons();
    OkButton(nullptr, 0, nullptr, Texts[text]);
    EXPECT_EQ(layoutcheck::Squeezed(0.9f), "") << Texts[text];
  }
  ClearButtons();
  BottomRightButton(nullptr, 0, nullptr, Texts[TX_3G_LSN_TRYA], &InterfaceColours.ButtonAlt);
  BackButton(nullptr, 0, nullptr, nullptr);
  // At 0.9, a text 0.40 wide needs 0.36 of room, thus a button at least 0.38 wide, since 0.02 is
  // taken off for the margins.
  EXPECT_EQ(layoutcheck::Squeezed(0.9f), "");
  ClearButtons();
  FreeFont();
}

}  // namespace
