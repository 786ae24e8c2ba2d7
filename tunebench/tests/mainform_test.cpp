// The editor's form against the stand-in simulator, with the poll and the
// edit timer driven directly and the boxes and dialogs answered by the test.
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tunebench/carclass.h"
#include "tunebench/mainform.h"
#include "tunebench/platform/simprocess.h"
#include "tunebench/simbinding.h"
#include "tunebench/tests/fixtureprocess.h"

namespace {

constexpr int GT = 5 * 64;  // class 5's record: GTR is a GT car

// Stands in for the form's boxes and file dialogs. Each call returns at once, so no test waits on
// a user. Message and AskYesNo append to lists that a test clears itself when it needs a fresh
// count. By default the answer is No and the file choice is a cancel, so a test opts in to
// anything else.
struct FakeDialogs : FormDialogs {
  std::vector<std::pair<QString, QString>> messages;
  std::vector<std::pair<QString, QString>> questions;
  bool answerYes = false;
  QString chosenFile;  // empty: the user cancels
  QString lastFilter, lastPattern;

  void Message(const QString& title, const QString& text) override { messages.push_back({title, text}); }
  bool AskYesNo(const QString& title, const QString& text) override {
    questions.push_back({title, text});
    return answerYes;
  }
  QString OpenPreset(const QString&, const QString& filter, const QString& pattern) override {
    lastFilter = filter;
    lastPattern = pattern;
    return chosenFile;
  }
  // Saving shares chosenFile with loading, so a test sets the path once, saves, and then loads the
  // same file. The recorded filter and pattern are those of the latest call of either kind.
  QString SavePreset(const QString& folder, const QString& filter, const QString& pattern) override {
    return OpenPreset(folder, filter, pattern);
  }
};

// Binary mode and raw buffer iterators keep CR LF and blanks as they are on disk. A file that
// can't be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test gets its own child process holding a fresh table, because the test framework builds a
// new fixture object per test. No timer is waited for: tests call the form's handlers directly,
// first getSTATE_TMR_Timer to load the car into the boxes, then edits or buttons, and afterwards
// compare the boxes with the child's own table.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default locale, the injected error and the window's process are process-wide, so they
    // are set before the form is built and put back in TearDown. The C locale pins the decimal
    // point that most of the expected texts rely on.
    QLocale::setDefault(QLocale::c());
    ResetSimBinding();
    SysInjectProcessError(0);
    ASSERT_TRUE(zvr.ready());
    SysSetWindowProcessForTests(zvr.pid());
    form = std::make_unique<MainForm>(&dialogs);
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tunebench-form.XXXXXX";
    folder = mkdtemp(pattern);
  }
  void TearDown() override {
    form.reset();
    SysInjectProcessError(0);
    SysSetWindowProcessForTests(0);
    QLocale::setDefault(QLocale::c());
    std::filesystem::remove_all(folder);
  }
  QString Box(int k) const { return form->cTXTval[k]->text(); }
  // setText alone doesn't mark a line edit as modified by the user. The three key events do, and
  // leave the text unchanged: End moves the cursor behind "6.5", the space makes it "6.5 ", and
  // the backspace removes it again.
  void Type(int k, const QString& text) {
    form->cTXTval[k]->setText(text);
    // One key as a user types it, so the box counts as edited.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QCoreApplication::sendEvent(form->cTXTval[k], &press);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QCoreApplication::sendEvent(form->cTXTval[k], &space);
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(form->cTXTval[k], &back);
  }
  // Sends the press alone, without a release, straight to the widget. sendEvent delivers
  // synchronously, so the handler has run by the time this returns.
  void Click(QWidget* w) {
    QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
  }
  // Splits on CR LF and keeps empty lines, so an index matches the line's place in the file. Text
  // after the last CR LF leaves "at" short of the size and fails the check. A missing file gives
  // no lines and passes that check, which is why callers also test the count.
  std::vector<std::string> PresetLines(const std::string& path) {
    std::string text = ReadFile(path);
    std::vector<std::string> lines;
    size_t at = 0, end;
    while ((end = text.find("\r\n", at)) != std::string::npos) {
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    EXPECT_EQ(at, text.size()) << "every line ends with CR LF";
    return lines;
  }

  // Declared first, so it is destroyed last and outlives the form that reads from it. The same
  // order keeps dialogs alive longer than the form, which holds a pointer to it.
  FixtureProcess zvr{TUNEBENCH_FIXTURE, "GTR"};
  FakeDialogs dialogs;
  std::unique_ptr<MainForm> form;
  std::string folder;
};

TEST_F(FormTest, ThePollShowsTheSelectedCarsClass) {
  // Before the first poll the form is in its small view with a red lamp, although the child is
  // already running. Building the form doesn't look for the simulator by itself.
  EXPECT_FALSE(form->FullView());
  EXPECT_EQ(form->StatusLabel->text(), " Looking for ZVR ...");
  EXPECT_EQ(MainForm::LampColour(form->ZVRstate_led), LAMP_RED);
  EXPECT_EQ(form->windowTitle(), "Garagio K2");

  form->getSTATE_TMR_Timer();
  EXPECT_TRUE(form->FullView());
  EXPECT_TRUE(form->StatusFrame->isHidden());
  EXPECT_EQ(MainForm::LampColour(form->ZVRstate_led), LAMP_GREEN);
  EXPECT_EQ(MainForm::LampColour(form->CARstate_led), LAMP_GREEN);
  EXPECT_EQ(form->CarName_lbl->text(), "GTR Granite Racing");
  EXPECT_EQ(form->CarID_lbl->text(), "XXX");
  EXPECT_EQ(form->CarTypeFrame->title(), "Cartype5 - GT");
  const char* shown[FIELD_COUNT] = {"0.150", "4",     "8",     "1",     "12",    "1000",
                                    "8000",  "2.225", "0.600", "0.190", "0.550", "0.000"};
  for (int k = 0; k < FIELD_COUNT; ++k) EXPECT_EQ(Box(k), shown[k]) << "box " << k;
  EXPECT_EQ(form->PresetTXT->text(), "Preset Comments:");
  // Filling the boxes from a poll doesn't count as an edit, so there is nothing to apply yet.
  EXPECT_FALSE(form->SendBTN->isEnabled());
  EXPECT_GT(form->height(), 400);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FormTest, AValueOutsideItsLimitsIsShownClampedAndKeptInZvr) {
  zvr.PokeByte(GT + 15, 2);  // Gears
  form->getSTATE_TMR_Timer();
  EXPECT_EQ(Box(2), "3");
  // Showing a car must not write: the box reads 3 while the table still holds 2 until the user
  // applies.
  EXPECT_EQ(zvr.ByteAt(GT + 15), 2);
}

TEST_F(FormTest, TheStatusLineSaysWhyThereIsNothingToEdit) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* status;
    // This lamp tells whether the window's process was found, not whether its memory can be used.
    // That is why it is red in the first case and green in the other three, while the car lamp is
    // red in all four.
    int zvrLamp;
  } cases[] = {
      {"no window", [] { SysSetWindowProcessForTests(0); }, "ZVR not found! Start ZVR 0.5P", LAMP_RED},
      {"no car", [&] { zvr.Command("clear"); }, "No car found, select a car !", LAMP_GREEN},
      {"no rights", [] { SysInjectProcessError(EPERM); }, "No access to ZVR's memory", LAMP_GREEN},
      {"still starting", [&] { zvr.Command("empty"); }, "ZVR is still starting", LAMP_GREEN},
  };
  for (const Case& c : cases) {
    // Polling here puts the form in the full view, so the small view checked below must come from
    // the case just arranged and not from the one before it.
    form->getSTATE_TMR_Timer();  // a car first, in the full view
    ASSERT_TRUE(form->FullView()) << c.what;
    c.arrange();
    form->getSTATE_TMR_Timer();
    EXPECT_FALSE(form->FullView()) << c.what;
    EXPECT_TRUE(form->StatusLabel->text().startsWith(c.status)) << c.what << ": " << form->StatusLabel->text().toStdString();
    EXPECT_EQ(MainForm::LampColour(form->ZVRstate_led), c.zvrLamp) << c.what;
    EXPECT_EQ(MainForm::LampColour(form->CARstate_led), LAMP_RED) << c.what;
    EXPECT_TRUE(form->CarName_lbl->text().isEmpty()) << c.what;
    // Back to a ZVR with a car.
    SysInjectProcessError(0);
    SysSetWindowProcessForTests(zvr.pid());
    zvr.Command("select GTR");  // (an emptied table stays empty: that case comes last)
  }
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FormTest, ReselectingTheSameCarReadsItsClassAgain) {
  form->getSTATE_TMR_Timer();
  EXPECT_EQ(Box(9), "0.190");
  zvr.PokeFloat(GT + 40, 0.2f);  // Power changes in ZVR
  form->getSTATE_TMR_Timer();
  EXPECT_EQ(Box(9), "0.190");  // the same car: not read again
  zvr.Command("clear");
  // This poll matters: the form has to see the gap without a car to forget the last one. If clear
  // and select both fell between two polls, the code would look unchanged and the box would stay
  // at 0.190.
  form->getSTATE_TMR_Timer();
  EXPECT_FALSE(form->FullView());
  zvr.Command("select GTR");
  form->getSTATE_TMR_Timer();
  EXPECT_TRUE(form->FullView());
  EXPECT_EQ(Box(9), "0.200");
  EXPECT_EQ(form->PresetTXT->text(), "Preset Comments:");
}

TEST_F(FormTest, ASecondClickWithinTheEditTimeFormatsOnlyTheSecondBox) {
  form->getSTATE_TMR_Timer();
  // setText leaves both boxes unformatted. The second click moves the pending edit from box 2 to
  // box 5, so when the timer fires "9" stays as it is and "5" becomes "10".
  form->cTXTval[2]->setText("9");
  form->cTXTval[5]->setText("5");
  Click(form->cTXTval[2]);
  Click(form->cTXTval[5]);
  EXPECT_TRUE(form->EditTMR->isActive());
  EXPECT_EQ(form->EditTMR->interval(), 1505);
  // Calling the handler stands in for the 1505 ms running out. It must also stop the timer, as
  // checked below.
  form->EditTMR_Timer();
  EXPECT_EQ(Box(2), "9");
  EXPECT_EQ(Box(5), "10");
  EXPECT_FALSE(form->EditTMR->isActive());
  EXPECT_EQ(zvr.FloatAt(GT + 20), 1000.0f);  // the box only: ZVR changes with APPLY
}

TEST_F(FormTest, ApplyWritesEveryBoxAndRoundsBytesHalfToEven) {
  form->getSTATE_TMR_Timer();
  EXPECT_FALSE(form->SendBTN->isEnabled());
  // Halves go to the even neighbour: 6.5 becomes 6 here and 2.5 becomes 2 in box 4. Rounding
  // halves up would give 7 and 3.
  Type(2, "6.5");
  EXPECT_TRUE(form->SendBTN->isEnabled());  // an edit makes it usable again
  Type(4, "2.5");
  Type(0, "0.2");
  Type(11, "150");
  // click() does nothing on a disabled button, so this also depends on the edits having enabled
  // it.
  form->SendBTN->click();
  EXPECT_EQ(zvr.ByteAt(GT + 15), 6);
  EXPECT_EQ(zvr.ByteAt(GT + 19), 2);
  EXPECT_EQ(zvr.FloatAt(GT + 4), 0.2f);
  EXPECT_EQ(zvr.FloatAt(GT + 60), 150.0f);
  EXPECT_FALSE(form->SendBTN->isEnabled());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FormTest, ApplyStopsAtATextThatIsNoNumber) {
  form->getSTATE_TMR_Timer();
  Type(0, "0.3");
  // Boxes are written in index order and the first unreadable one ends the run. Box 0 has then
  // reached the table and stays there, while box 5 keeps its old value. The button remains enabled
  // so that the user can correct the text and apply again.
  Type(3, "many");
  Type(5, "1500");
  form->SendBTN_Click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].second, "Error: Main.SendCartypeData");
  EXPECT_EQ(zvr.FloatAt(GT + 4), 0.3f);     // before the bad box: written
  EXPECT_EQ(zvr.FloatAt(GT + 20), 1000.0f); // after it: not
  EXPECT_TRUE(form->SendBTN->isEnabled());
}

TEST_F(FormTest, AllWritesTheDefaultsOfFiveClassesWhateverCarIsSelected) {
  form->getSTATE_TMR_Timer();
  // Every editable field of every record changed in ZVR first.
  for (int c = 0; c < CLASS_COUNT; ++c)
    for (const ClassField& f : ClassFields) {
      // The fill values 2 and 7.0 mark fields that nobody wrote. The classes without defaults must
      // still show the 2 in their Gears byte afterwards.
      if (f.type == VALUE_BYTE) zvr.PokeByte(c * 64 + f.offset, 2);
      else zvr.PokeFloat(c * 64 + f.offset, 7.0f);
    }
  form->PresetTXT->setText("something");
  form->DefAll->click();

  std::vector<uint8_t> table = zvr.Table();
  ASSERT_EQ(table.size(), 768u);
  for (int column = 0; column < DEFAULT_CLASS_COUNT; ++column) {
    // The rows of ClassDefaults follow DefaultClasses, not the class number, so the record's
    // offset has to come from this lookup.
    int c = DefaultClasses[column];
    for (int k = 0; k < FIELD_COUNT; ++k) {
      const ClassField& f = ClassFields[k];
      if (f.type == VALUE_BYTE) {
        EXPECT_EQ(table[(size_t)(c * 64 + f.offset)], ClassDefaults[column][k]) << "class " << c << " box " << k;
      } else {
        float v;
        // Copied out rather than read through a cast pointer, since the table is a plain byte
        // vector.
        memcpy(&v, table.data() + c * 64 + f.offset, 4);
        // The default is narrowed to float first, because the table holds floats and a value such
        // as 0.19 differs between float and double.
        EXPECT_EQ(v, (float)ClassDefaults[column][k]) << "class " << c << " box " << k;
      }
    }
  }
  for (int c : {0, 3, 6, 7, 8, 9, 10}) EXPECT_EQ(table[(size_t)(c * 64 + 15)], 2) << "class " << c;
  EXPECT_EQ(form->PresetTXT->text(), "Preset Comments:");
  EXPECT_EQ(form->CarTypeFrame->title(), "Cartype5 - GT");  // the selected class read back
  // The child starts with 0.000 in this box, so 157.065 shows that the boxes were read again after
  // the write.
  EXPECT_EQ(Box(11), "157.065");
}

TEST_F(FormTest, CarWritesTheDefaultsOfTheSelectedClassOnly) {
  zvr.Command("select FXS");  // class 11
  form->getSTATE_TMR_Timer();
  zvr.PokeFloat(11 * 64 + 48, 0.9f);
  // The same field is changed in class 1 as well, at byte 112 against byte 752 for class 11. Its
  // 0.9 must survive, which shows that the write stays within one record.
  zvr.PokeFloat(1 * 64 + 48, 0.9f);
  form->DefCar_Click();
  EXPECT_EQ(zvr.FloatAt(11 * 64 + 48), 0.2f);
  EXPECT_EQ(zvr.FloatAt(11 * 64 + 60), 104.71f);
  EXPECT_EQ(zvr.FloatAt(1 * 64 + 48), 0.9f);
  EXPECT_EQ(Box(8), "0.200");
}

TEST_F(FormTest, APresetSavedAndLoadedBringsBackItsBoxesAsTheyStood) {
  form->getSTATE_TMR_Timer();
  Type(2, "12");  // beyond the box's limits: kept as typed
  Type(9, "0.205");
  form->PresetTXT->setText("Dry, low fuel");
  dialogs.chosenFile = QString::fromStdString(folder + "/dry.ct5");
  form->PresetSAVE_Click();
  EXPECT_EQ(dialogs.lastFilter, "Garagio (*.ct5)");
  EXPECT_EQ(dialogs.lastPattern, "*.ct5");

  std::vector<std::string> lines = PresetLines(folder + "/dry.ct5");
  // Four header lines, twelve values and one comment make 17, so box k is on line k + 4: box 2 is
  // lines[6].
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], "Garagio K2, ZVR K2 0.5P");
  EXPECT_EQ(lines[1], "5");
  EXPECT_EQ(lines[2], "GT");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "0.150");
  EXPECT_EQ(lines[6], "12");
  EXPECT_EQ(lines[16], "Dry, low fuel");

  // The boxes are changed after saving, so the values seen after the load can only come from the
  // file.
  Type(2, "5");
  Type(9, "0.1");
  form->PresetTXT->setText("other");
  form->PresetLOAD_Click();
  EXPECT_EQ(Box(2), "12");
  EXPECT_EQ(Box(9), "0.205");
  EXPECT_EQ(form->PresetTXT->text(), "Dry, low fuel");
  // Loading also writes to the simulator without a separate apply, and the 12 isn't clamped on the
  // way.
  EXPECT_EQ(zvr.ByteAt(GT + 15), 12);  // written as it stood
  EXPECT_EQ(zvr.FloatAt(GT + 40), 0.205f);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FormTest, TheRestingCommentIsNotSavedAndComesBackOnLoad) {
  form->getSTATE_TMR_Timer();
  dialogs.chosenFile = QString::fromStdString(folder + "/plain.ct5");
  form->PresetSAVE_Click();
  EXPECT_EQ(PresetLines(folder + "/plain.ct5").size(), 16u);
  form->PresetTXT->setText("x");
  form->PresetLOAD_Click();
  EXPECT_EQ(form->PresetTXT->text(), "Preset Comments:");

  form->PresetTXT->setText("preset comments:");  // differs in letter case only
  dialogs.chosenFile = QString::fromStdString(folder + "/case.ct5");
  form->PresetSAVE_Click();
  std::vector<std::string> lines = PresetLines(folder + "/case.ct5");
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[16], "preset comments:");
}

TEST_F(FormTest, PresetsOfAnotherClassOrCutShortChangeNothing) {
  form->getSTATE_TMR_Timer();
  Type(9, "0.3");  // an edit of the user's, not yet applied
  std::vector<uint8_t> before = zvr.Table();
  std::string body = "Garagio K2, ZVR K2 0.5P\r\n2\r\nSaloon\r\n\r\n";
  for (int k = 0; k < FIELD_COUNT; ++k) body += "7\r\n";
  // The unnamed stream is closed at the end of this statement, so the file is complete on disk
  // before the form opens it.
  std::ofstream(folder + "/saloon.ct2", std::ios::binary) << body;
  dialogs.chosenFile = QString::fromStdString(folder + "/saloon.ct2");
  form->PresetLOAD_Click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].first, "Wrong cartype");
  EXPECT_EQ(dialogs.messages[0].second, "Could not load this preset. Select a car\nusing Cartype2, and try again.");

  // The class matches here but only two of twelve values follow. The load must check the whole
  // file before touching a box, or box 0 would end up as "1" instead of "0.150".
  std::ofstream(folder + "/short.ct5", std::ios::binary) << "Garagio K2, ZVR K2 0.5P\r\n5\r\nGT\r\n\r\n1\r\n2\r\n";
  std::ofstream(folder + "/noclass.ct5", std::ios::binary) << "Garagio K2, ZVR K2 0.5P\r\nfive\r\n";
  for (const char* name : {"short.ct5", "noclass.ct5", "missing.ct5"}) {
    dialogs.messages.clear();
    dialogs.chosenFile = QString::fromStdString(folder + "/" + name);
    form->PresetLOAD_Click();
    ASSERT_EQ(dialogs.messages.size(), 1u) << name;
    EXPECT_EQ(dialogs.messages[0].second, "Error: Preset.PresetLOAD") << name;
  }
  dialogs.messages.clear();
  // An empty name ends the load silently, while a name whose file doesn't exist, such as
  // missing.ct5, is reported as an error.
  dialogs.chosenFile.clear();  // cancelled
  form->PresetLOAD_Click();
  EXPECT_TRUE(dialogs.messages.empty());

  EXPECT_EQ(Box(9), "0.3");
  EXPECT_EQ(Box(0), "0.150");
  EXPECT_EQ(zvr.Table(), before);
}

TEST_F(FormTest, AWriteTheBindingRefusesIsNamedInTheStatusLine) {
  form->getSTATE_TMR_Timer();
  zvr.Command("poke 244 0000a040");  // the table no longer checks out
  // Taken after the poke, so the comparison below covers only what the form might write.
  std::vector<uint8_t> before = zvr.Table();
  Type(2, "5");
  form->SendBTN_Click();
  EXPECT_FALSE(form->FullView());
  EXPECT_TRUE(form->StatusLabel->text().contains("nothing is written"));
  EXPECT_EQ(zvr.Table(), before);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FormTest, BoxesUseTheLocalesSeparators) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  form->getSTATE_TMR_Timer();
  // The form was built under the C locale in SetUp, so the comma shows that the separators are
  // looked up when a value is shown and not fixed at construction.
  EXPECT_EQ(Box(0), "0,150");
  EXPECT_EQ(Box(11), "0,000");
  Type(7, "2,5");
  // The period groups thousands in German, so this is twelve thousand. In the English half below
  // the two signs swap roles, and "1,250.5" is 1250.5.
  Type(6, "12.000");
  form->SendBTN_Click();
  EXPECT_EQ(zvr.FloatAt(GT + 28), 2.5f);
  EXPECT_EQ(zvr.FloatAt(GT + 24), 12000.0f);

  // A new form under English settings reads the boxes again.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // The existing form wouldn't read the boxes again, because the selected car hasn't changed.
  form = std::make_unique<MainForm>(&dialogs);
  form->getSTATE_TMR_Timer();
  EXPECT_EQ(Box(0), "0.150");
  Type(6, "12,000");
  Type(7, "1,250.5");
  form->SendBTN_Click();
  EXPECT_EQ(zvr.FloatAt(GT + 24), 12000.0f);
  EXPECT_EQ(zvr.FloatAt(GT + 28), 1250.5f);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FormTest, ClosingAsksFirstAndNoKeepsTheProgram) {
  form->show();
  dialogs.answerYes = false;
  // close() returns false when the form ignores the close event, which is how the answer No is
  // seen here.
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].first, "Close program ?");
  EXPECT_EQ(dialogs.questions[0].second, "Are you sure you want to exit Garagio ?");
  dialogs.answerYes = true;
  EXPECT_TRUE(form->close());
}

}  // namespace
