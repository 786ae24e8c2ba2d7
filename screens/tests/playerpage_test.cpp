// The player page and the first-start wizard as a user works them: scripted
// clicks and keys on the offscreen window, one frame between events, over a
// temporary data folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/session.h"
#include "input/controllers.h"
#include "screens/controls.h"
#include "screens/credits.h"
#include "screens/entry.h"
#include "screens/firststart.h"
#include "screens/garage.h"
#include "screens/playerpage.h"
#include "screens/tests/entrytest.h"
#include "ui/menutoolkit.h"
#include "world/humans.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

// Runs the player page and the first-start wizard through their global state: LocalPlayer,
// PlayerProfile, Config, RootPage and the files under data/misc. A test first prepares a profile
// on disk, then opens a page as RootPage and lets a frame fill ButtonList. The helpers find a
// button in that list by its text and click its middle, or call the page's callbacks directly.
// Results are read from the globals, the next frame's buttons, or the files after the values in
// memory were overwritten. A change made directly in memory needs a Frame before ButtonList shows
// it.
class PlayerPageTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    ResetPlayerProfile();
    SessionBusy = 0;
  }
  void TearDown() override {
    CloseAll();
    ForgetCalibration();
    // The figure stepping test points Humans at an array on its own stack, which is gone once the
    // test body returns, so the pointer must not reach the next test.
    Humans.figures = nullptr;
    Humans.figureCount = 0;
    SessionBusy = 0;
    FrontEndTest::TearDown();
  }

  // Closes the root page, and whatever takes its place, until none is left.
  void CloseAll() {
    // The bound keeps a page that refuses to close, as the player page does while SessionBusy is
    // set, from hanging the run.
    for (int i = 0; i < 20 && RootPage; ++i) {
      RootPage->Close();
      Frame();
    }
  }
  // Saves a profile under the name with the given credits and helmet.
  static void MakeProfile(const char* name, int credits, const char* helmet) {
    // The profile is written by way of the globals, so the one made last stays current: after
    // Carol and then Alice, the page opens on Alice and lists Carol among the others.
    memset(LocalPlayer.name, 0, sizeof LocalPlayer.name);
    strncpy(LocalPlayer.name, name, 24);
    ResetPlayerProfile();
    PlayerProfile.credits = credits;
    strncpy(PlayerProfile.helmetName, helmet, 15);
    ASSERT_EQ(SavePlayerFile(), 1);
  }
  // Directory order is unspecified, so the names are sorted before tests compare them. Nothing is
  // filtered by extension: a leftover temporary file would make such a comparison fail too.
  static std::vector<std::string> ProfileFiles() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator("data/misc")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  PlayerPage* OpenAsRoot(int firstStart = 0) {
    RootPage = OpenPlayerPage(nullptr, firstStart);
    Frame();
    return (PlayerPage*)RootPage;
  }
  // Clicks the middle of this frame's Button with that text.
  bool ClickText(const char* text) {
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      // Labels and titles are left out, as they only name things. The first match wins and the
      // search ends there, because the click runs frames that change the list being walked.
      const bool textual = b.Type == BT_TEXT || b.Type == BT_BIG || b.Type == BT_TEXT_ARG;
      if (b.Owner && textual && b.Text.pointer && strcmp(b.Text.Text(), text) == 0) {
        Click((b.X1 + b.X2) * 0.5f, (b.Y1 + b.Y2) * 0.5f);
        return true;
      }
    }
    return false;
  }
  // Clicks the control column of the row whose label has that text.
  bool ClickBeside(const char* label) {
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      const bool textual = b.Type == BT_LABEL || b.Type == BT_TEXT_ARG;
      // The left edge must be the label column's, so the same words elsewhere on the page do not
      // match. The click takes its height from the label and its x from the control column, which
      // reaches the control whatever its type.
      if (textual && b.X1 == CurrentRowLayout->LabelX1 && b.Text.pointer && strcmp(b.Text.Text(), label) == 0) {
        Click((CurrentRowLayout->ControlX1 + CurrentRowLayout->ControlX2) * 0.5f, (b.Y1 + b.Y2) * 0.5f);
        return true;
      }
    }
    return false;
  }
  static bool Shown(const char* text) {
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      // Wider than ClickText: labels, titles and buttons without an owner count as well, so a text
      // that is shown need not be one that can be clicked.
      const bool textual = b.Type == BT_TEXT || b.Type == BT_BIG || b.Type == BT_LABEL || b.Type == BT_TITLE ||
                           b.Type == BT_TEXT_ARG;
      if (textual && b.Text.pointer && strcmp(b.Text.Text(), text) == 0)
        return true;
    }
    return false;
  }
  // "exit" after that many "next": the world deleted, the credits shown and
  // no file written.
  void ExitsThroughTheCredits(int nexts) {
    MakeProfile("Al", 1, "RED");
    // The player stays current in memory but has no file, so an Al.ply found at the end could only
    // have been written by the wizard.
    fs::remove("data/misc/Al.ply");
    StartRecalibration();
    RootPage = OpenFirstStartWizard(nullptr);
    Frame();
    for (int i = 0; i < nexts; ++i) ASSERT_TRUE(ClickText("next"));
    // Read through FirstStartWizard, Step is the wizard's position counted from 0; read through
    // Page, as below, it tells which kind of page it is.
    ASSERT_EQ(((FirstStartWizard*)RootPage)->Step, nexts);
    // Leaving has to delete a world, so one is put in place here; the test does not delete it
    // itself.
    CurrentWorld = new World();
    ASSERT_TRUE(ClickText("exit"));
    Frames(2);
    ASSERT_NE(RootPage, nullptr);
    EXPECT_NE(RootPage->Step, FirstStartWizardStep);
    EXPECT_EQ(CurrentEntryScreen, nullptr);
    EXPECT_EQ(CurrentWorld, nullptr);
    EXPECT_EQ(CurrentPlayerPage, nullptr);
    for (const char* f : {"cfg.txt", "card_cfg.txt", "interface_cfg.txt", "data/misc/Al.ply", "data/misc/cfg.clb"})
      EXPECT_FALSE(fs::exists(f)) << f;
  }
  static const char* PopupText(Page* page) {
    // The kind is checked before the cast, since a child can be another sort of page. Without a
    // popup the result is an empty string, so a comparison fails with a readable message instead
    // of following a null pointer.
    return page->Child && page->Child->Step == MessagePopupStep ? ((MessagePopupRecord*)page->Child)->Text : "";
  }
};

// Every text of the page comes from the text table: a language file that
// sets the page's entries shows its words in place of the English ones.
TEST_F(PlayerPageTest, ALanguageFileTranslatesThePage) {
  fs::create_directories("data/language");
  {
    std::ofstream out("data/language/Deutsch.txt", std::ios::binary);
    out << "3a_sel_plyr Spieler\r\n3a_plyrname Spielername :\r\n3g_otherply Andere Spieler :\r\n"
           "3g_adnewply neuer Spieler\r\n3a_numplate Nummernschild :\r\n3a_poschoos Fahrerposition :\r\n"
           "3a_speedcho Tempoanzeige :\r\n3a_pressure Druckanzeige :\r\n3a_hlpbrake Bremshilfe :\r\n"
           "3a_hlpthrtl Gashilfe :\r\n3a_rght_brk [rechts]\r\n3a_left_brk [links]\r\n"
           "3a_brak_mph [Meilen]\r\n3a_brak_kmh [Kilometer]\r\n3a_brak_psi [Psi-D]\r\n3a_brak_bar [Bar-D]\r\n"
           "3a_smlnobrk [nein]\r\n3a_smlysbrk [ja]\r\n";
  }
  // The file must exist before this call, which takes the words from it: each line is a key, a
  // space and the text up to the line's end.
  SetLanguage("Deutsch");
  Config.milesKm = 0;
  Config.psiBar = 1;
  PlayerProfile.driverPosition = 1;
  OpenAsRoot();
  for (const char* german : {"Spieler", "Spielername :", "Andere Spieler :", "neuer Spieler", "Nummernschild :",
                             "Fahrerposition :", "Tempoanzeige :", "Druckanzeige :", "Bremshilfe :", "Gashilfe :"})
    EXPECT_TRUE(Shown(german)) << german;
  for (const char* english : {"Player", "Player name :", "Other players :", "add new player", "Number plate :",
                              "Driver position :", "Speed display :", "Pressure display :", "Brake help :",
                              "Throttle help :", "[right]", "[left]", "[mph]", "[km/h]", "[psi]", "[bar]", "[no]",
                              "[yes]"})
    EXPECT_FALSE(Shown(english)) << english;
  // The driver's side cycle shows its value's translated word (the page
  // takes the side from the profile it opens).
  const char* side = nullptr;
  // A cycle button's Text points to a table of word references instead of one string, so the
  // button is found by the address of the value it edits, and the word is read at that value's
  // index.
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    if (b.Type == BT_CYCLE && b.Value.pointer == &PlayerProfile.driverPosition)
      side = *b.Text.As<const TextReference>()[PlayerProfile.driverPosition & 1];
  }
  ASSERT_NE(side, nullptr);
  // Only the lowest bit counts: an odd position is the left side, an even one the right.
  EXPECT_STREQ(side, (PlayerProfile.driverPosition & 1) ? "[links]" : "[rechts]");
  CloseAll();
  SetLanguage("English");
}

TEST_F(PlayerPageTest, RenameKeepsTheProfileAndRefusesWhatItMust) {
  MakeProfile("Carol", 7, "BLUE");
  MakeProfile("Alice", 500, "RED");
  PlayerPage* p = OpenAsRoot();

  PlayerRenamed(p, "", 0);
  EXPECT_STREQ(PopupText(p), "Can't save with no name");
  p->DropChild();
  // Carol.ply exists, and the lower-case spelling must still be recognised as the same player.
  PlayerRenamed(p, "carol", 0);
  EXPECT_STREQ(PopupText(p), "Player already exists");
  p->DropChild();
  EXPECT_EQ(ProfileFiles(), (std::vector<std::string>{"Alice.ply", "Carol.ply"}));

  // A save that cannot be written keeps the old file.
  fs::create_directories("data/misc/Dave.ply.tmp~");
  // A directory now stands where the save would create its temporary file, so the write fails and
  // the name must go back to Alice.
  PlayerRenamed(p, "Dave", 0);
  EXPECT_STREQ(LocalPlayer.name, "Alice");
  p->DropChild();
  EXPECT_TRUE(fs::exists("data/misc/Alice.ply"));
  fs::remove("data/misc/Dave.ply.tmp~");

  PlayerRenamed(p, "Bob", 0);
  EXPECT_EQ(ProfileFiles(), (std::vector<std::string>{"Bob.ply", "Carol.ply"}));
  // Emptied in memory first, so the 500 credits and the helmet can only come from Bob.ply.
  PlayerProfile = {};
  ASSERT_EQ(LoadPlayerFile(), 1);
  EXPECT_EQ(PlayerProfile.credits, 500);
  EXPECT_STREQ(PlayerProfile.helmetName, "RED");

  // Only the letter case: one file in the new spelling.
  PlayerRenamed(p, "BOB", 0);
  // The name equals the player's own old one when case is ignored, so it must neither be refused
  // as taken nor lose its file when the old spelling is removed.
  EXPECT_EQ(ProfileFiles(), (std::vector<std::string>{"BOB.ply", "Carol.ply"}));
  EXPECT_STREQ(LocalPlayer.name, "BOB");
  CloseAll();
}

TEST_F(PlayerPageTest, NewSwitchAndDeleteProfiles) {
  MakeProfile("Carol", 7, "BLUE");
  MakeProfile("Alice", 500, "RED");
  PlayerPage* p = OpenAsRoot();
  Frame();
  EXPECT_TRUE(Shown("Carol"));
  EXPECT_TRUE(Shown("New"));
  EXPECT_EQ(p->Profiles.count, 1);  // the current player is not listed

  PlayerCreated(p, "Eve", 0);
  EXPECT_STREQ(LocalPlayer.name, "Eve");
  EXPECT_EQ(PlayerProfile.credits, 0);
  EXPECT_TRUE(fs::exists("data/misc/Eve.ply"));
  EXPECT_EQ(p->Changed, 1);

  // A profile button: the current one saved, the chosen one loaded.
  p->Changed = 0;
  // These credits exist only in memory; they survive the switch to Alice only if choosing a
  // profile saves Eve first.
  PlayerProfile.credits = 33;
  int alice = -1;
  // The index is looked up because the list's order is not part of what is tested.
  for (int i = 0; i < p->Profiles.count; ++i)
    if (!strcmp(p->Profiles.entries[i].name, "Alice")) alice = i;
  ASSERT_GE(alice, 0);
  PlayerProfileChosen(p, 0, alice);
  EXPECT_STREQ(LocalPlayer.name, "Alice");
  EXPECT_EQ(PlayerProfile.credits, 500);
  EXPECT_EQ(p->Changed, 1);
  // Four bytes include the terminator, which cuts off the rest of "Alice". The name decides which
  // file LoadPlayerFile reads.
  memcpy(LocalPlayer.name, "Eve\0", 4);
  ASSERT_EQ(LoadPlayerFile(), 1);
  EXPECT_EQ(PlayerProfile.credits, 33);
  memcpy(LocalPlayer.name, "Alice\0", 6);
  LoadPlayerFile();

  // Deleting down to one profile left: "add new player" alone.
  PlayerDeleteConfirmed(p, 0, 0);
  // Alice, Carol and Eve had files; two deletions leave one, and that player is the current one,
  // so there is no other to list.
  PlayerDeleteConfirmed(p, 0, 0);
  EXPECT_EQ(ProfileFiles().size(), 1u);
  Frame();
  EXPECT_TRUE(Shown("add new player"));
  EXPECT_FALSE(Shown("New"));
  EXPECT_FALSE(Shown("Delete"));
  CloseAll();
}

TEST_F(PlayerPageTest, TypedNameStaysInsideTheProfileFolder) {
  MakeProfile("Al", 1, "DEFAULT");
  OpenAsRoot();
  ASSERT_TRUE(ClickText("Al"));
  Key("Backspace");
  Key("Backspace");
  SysScriptText("a/../b");
  Frame();
  Key("Return");
  // The search covers the whole data tree, so a profile that the typed slashes led into another
  // folder there would be found. The spelling the name ends up with is left open; only the place
  // and the number of files are fixed.
  for (const auto& e : fs::recursive_directory_iterator("data"))
    if (e.path().extension() == ".ply") EXPECT_EQ(e.path().parent_path(), fs::path("data/misc")) << e.path();
  EXPECT_FALSE(fs::exists("data/misc/Al.ply"));
  EXPECT_EQ(ProfileFiles().size(), 1u);
  CloseAll();
}

TEST_F(PlayerPageTest, AidRowsFollowControlTypeAndShifting) {
  MakeProfile("Al", 1, "DEFAULT");
  // With control type 1 the shift type decides and autoGear is ignored: SHIFT_SEQUENTIAL is manual
  // even with autoGear 1. With control type 0 it is the reverse: autoGear 0 is manual even with
  // SHIFT_AUTO. The clutch and throttle blip rows show only for manual shifting.
  struct Case {
    int controlType, shiftType, autoGear;
    bool manual;
  } cases[] = {{1, SHIFT_AUTO, 0, false}, {1, SHIFT_SEQUENTIAL, 1, true}, {0, SHIFT_SEQUENTIAL, 1, false},
               {0, SHIFT_AUTO, 0, true}};
  PlayerPage* p = OpenAsRoot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.controlType * 10 + c.shiftType);
    Config.controlType = c.controlType;
    PlayerProfile.shiftType = c.shiftType;
    PlayerProfile.autoGearShift = c.autoGear;
    Frame();
    EXPECT_EQ(Shown("Shift type :"), c.controlType == 1);
    EXPECT_EQ(Shown("Auto gear shift :"), c.controlType == 0);
    EXPECT_EQ(Shown("Auto clutch :"), c.manual);
    EXPECT_EQ(Shown("Throttle blip on downshift :"), c.manual);
    EXPECT_FALSE(Shown("Language :"));
  }
  // The brake help row writes the current control type's value only.
  Config.controlType = 1;
  PlayerProfile.brakeHelp[0] = PlayerProfile.brakeHelp[1] = 0;
  Frame();
  for (int i = 0; i < ButtonList.Count; ++i)
    if (ButtonList.Buttons[i].Value.pointer == &PlayerProfile.brakeHelp[1]) {
      // Found by the address of its value, which tells the two control types' entries apart. The
      // loop must stop after the click, as a second one would switch the value back.
      const Button& b = ButtonList.Buttons[i];
      Click((b.X1 + b.X2) * 0.5f, (b.Y1 + b.Y2) * 0.5f);
      break;
    }
  EXPECT_EQ(PlayerProfile.brakeHelp[1], 1);
  EXPECT_EQ(PlayerProfile.brakeHelp[0], 0);
  (void)p;
  CloseAll();

  RootPage = OpenPlayerPage(nullptr, 1);
  Frame();
  EXPECT_TRUE(Shown("Welcome to Vorax"));
  EXPECT_TRUE(Shown("Language :"));
  EXPECT_FALSE(Shown("Brake help :"));
  CloseAll();
}

TEST_F(PlayerPageTest, FigureSteppingSkipsUnflaggedFiguresAndStopsAfterATurn) {
  DriverFigure figures[4] = {};
  figures[0].flags = 1;
  figures[1].flags = 0;
  figures[2].flags = 1;
  figures[3].flags = 0;
  Humans.figures = figures;
  Humans.figureCount = 4;
  // Direction 1 steps up, 0 steps down, and both wrap around. From 2 upwards, figure 3 has no flag
  // and is skipped, giving 0; from 0 downwards, 3 is skipped, giving 2. With everything set the
  // flags are ignored, so 0 leads to 1 or 3.
  struct Case {
    int from, direction, everything, to;
  } cases[] = {{0, 1, 0, 2}, {2, 1, 0, 0}, {0, 0, 0, 2}, {2, 0, 0, 0}, {0, 1, 1, 1}, {0, 0, 1, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(StepDriverFigure(c.from, c.direction, c.everything), c.to) << c.from << " " << c.direction;
  // With no figure flagged, a search for the next one would never end by itself; after one turn
  // the starting figure is returned.
  for (DriverFigure& f : figures) f.flags = 0;
  EXPECT_EQ(StepDriverFigure(1, 1, 0), 1);
  EXPECT_EQ(StepDriverFigure(1, 0, 0), 1);
}

TEST_F(PlayerPageTest, HelmetFromTheSelectorDropsItsPrefix) {
  MakeProfile("Al", 1, "RED");
  PlayerPage* p = OpenAsRoot();
  PlayerHelmetChosen(p, "HEL_DEFAULT", 0);
  EXPECT_STREQ(PlayerProfile.helmetName, "DEFAULT");
  EXPECT_EQ(p->Changed, 1);
  CloseAll();
}

TEST_F(PlayerPageTest, ClosingWaitsWhileAPlayerConnects) {
  MakeProfile("Al", 1, "RED");
  PlayerPage* p = OpenAsRoot();
  // While this is set, Close must leave the page open and current; the two frames would bring out
  // a close that was merely delayed.
  SessionBusy = 1;
  p->Close();
  Frames(2);
  EXPECT_EQ(RootPage, p);
  EXPECT_EQ(CurrentPlayerPage, p);
  EXPECT_TRUE(p->IsOpen);
  SessionBusy = 0;
  PlayerProfile.driverPosition = 1;
  Config.milesKm = 1;
  p->Close();
  Frames(2);
  EXPECT_EQ(CurrentPlayerPage, nullptr);
  EXPECT_TRUE(fs::exists("cfg.txt"));
  // The round trip: the settings and the profile read back.
  Config.milesKm = 0;
  LoadConfig();
  EXPECT_EQ(Config.milesKm, 1);
  PlayerProfile.driverPosition = 0;
  ASSERT_EQ(LoadPlayerFile(), 1);
  EXPECT_EQ(PlayerProfile.driverPosition, 1);
}

TEST_F(PlayerPageTest, SettingsChosenOnThePageAreReadBackAfterClosing) {
  MakeProfile("Al", 1, "RED");
  // Control type 0 makes the page edit entry 0 of the help arrays and show the gear shift row.
  // Starting from automatic shifting, one click on that row turns it off and brings up the clutch
  // row.
  Config.controlType = 0;
  PlayerProfile.autoGearShift = 1;
  PlayerProfile.brakeHelp[0] = PlayerProfile.throttleHelp[0] = 0;
  PlayerProfile.driverPosition = 0;
  Config.milesKm = Config.psiBar = 0;
  PlayerPage* p = OpenAsRoot();
  Frame();
  ASSERT_TRUE(ClickBeside("Number plate :"));
  for (int i = 0; i < 8; ++i) Key("Backspace");
  SysScriptText("ZV 64");
  Frame();
  Key("Return");
  EXPECT_STREQ(p->Plate, "ZV 64");
  // Each row is clicked exactly once, since these values have two states and a second click would
  // undo the first.
  for (const char* row : {"Driver position :", "Speed display :", "Pressure display :", "Auto gear shift :",
                          "Brake help :", "Throttle help :"})
    ASSERT_TRUE(ClickBeside(row)) << row;
  // Manual shifting now: its rows came with the click on "Auto gear shift :".
  ASSERT_TRUE(ClickBeside("Auto clutch :"));
  // Taken after the click instead of assumed, because the starting value comes from the profile's
  // defaults.
  const int clutch = PlayerProfile.autoClutch;
  p->Close();
  Frames(2);
  ASSERT_EQ(CurrentPlayerPage, nullptr);

  Config.milesKm = Config.psiBar = 0;
  ResetPlayerProfile();
  // The name selects the file to load, so it is set before LoadPlayerFile; the values wiped above
  // must then come back from disk.
  memcpy(LocalPlayer.name, "Al\0", 3);
  LoadConfig();
  ASSERT_EQ(LoadPlayerFile(), 1);
  EXPECT_EQ(Config.milesKm, 1);
  EXPECT_EQ(Config.psiBar, 1);
  EXPECT_EQ(std::string(LocalPlayer.plate, 5), "ZV 64");
  EXPECT_EQ(PlayerProfile.driverPosition & 1, 1);
  EXPECT_EQ(PlayerProfile.autoGearShift, 0);
  EXPECT_EQ(PlayerProfile.brakeHelp[0], 1);
  EXPECT_EQ(PlayerProfile.throttleHelp[0], 1);
  EXPECT_EQ(PlayerProfile.autoClutch, clutch);
}

TEST_F(PlayerPageTest, WizardGoesThroughItsStepsToTheEntryScreenAndSaves) {
  MakeProfile("Al", 1, "RED");
  fs::remove("data/misc/Al.ply");
  Config.firstTime = 1;
  // A calibration this run measured: finishing writes it.
  StartRecalibration();
  FirstStartWizard* w = (FirstStartWizard*)(RootPage = OpenFirstStartWizard(nullptr));
  Frame();
  // The wizard's left and right button at each step: player page, garage, controls, tips. Only the
  // first two offer "exit"; later ones go back.
  const struct {
    const char* back;
    const char* ok;
  } steps[] = {{"exit", "next"}, {"exit", "next"}, {"back", "next"}, {"back", "GO"}};
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(RootPage, (Page*)w);
    ASSERT_EQ(w->Step, step);
    ASSERT_NE(w->Child, nullptr);
    EXPECT_EQ(w->Child == CurrentPlayerPage, step == 0);
    if (step == 1) EXPECT_EQ(w->Child->Step, GarageStep);
    if (step == 2) EXPECT_EQ(w->Child->Step, ControlsScreenStep);
    if (step == 3) {
      // The tips keep open with no button of their own.
      EXPECT_TRUE(Shown("Five Tips"));
      EXPECT_EQ(ButtonTexts(w->Child), "");
    }
    EXPECT_TRUE(Shown(steps[step].back));
    EXPECT_TRUE(Shown(steps[step].ok));
    // Checked before each click, the last one included: the settings file may appear only after
    // "GO".
    EXPECT_FALSE(fs::exists("cfg.txt"));
    ASSERT_TRUE(ClickText(steps[step].ok));
  }
  Frames(2);
  EXPECT_EQ(RootPage, (Page*)CurrentEntryScreen);
  for (const char* f : {"cfg.txt", "card_cfg.txt", "interface_cfg.txt", "data/misc/Al.ply", "data/misc/cfg.clb"})
    EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_EQ(CurrentPlayerPage, nullptr);
}

TEST_F(PlayerPageTest, WizardExitOnThePlayerPageLeavesThroughTheCreditsWithoutSaving) {
  ExitsThroughTheCredits(0);
}

// One "next" leads to the garage, the last step whose left button is "exit".
TEST_F(PlayerPageTest, WizardExitInTheGarageLeavesThroughTheCreditsWithoutSaving) {
  ExitsThroughTheCredits(1);
}

TEST_F(PlayerPageTest, WizardButtonsWaitForThePopupAndEscapeEndsIt) {
  MakeProfile("Al", 1, "RED");
  Page* w = RootPage = OpenFirstStartWizard(nullptr);
  Frame();
  // An empty name is refused with a popup on the player page, not on the wizard itself; the wizard
  // must still hide its own button until that popup is gone.
  PlayerRenamed(w->Child, "", 0);
  Frame();
  EXPECT_FALSE(Shown("next"));
  w->Child->DropChild();
  Frame();
  EXPECT_TRUE(Shown("next"));
  SetInputFocus(w);
  Key("Escape");
  Frames(2);
  // Unlike "exit", which puts another page in the wizard's place, Escape leaves no root page at
  // all.
  EXPECT_EQ(RootPage, nullptr);
  EXPECT_EQ(CurrentPlayerPage, nullptr);
}

}  // namespace
