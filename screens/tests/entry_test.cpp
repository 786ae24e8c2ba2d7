#include <gtest/gtest.h>

#include <cstring>

#include "app/cmdline.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "platform/sound.h"
#include "net/mpframe.h"
#include "net/sessionhelpers.h"
#include "race/raceview.h"
#include "screens/credits.h"
#include "screens/entry.h"
#include "screens/hostsetup.h"
#include "screens/multiplayermenu.h"
#include "screens/intro.h"
#include "state/gamestate.h"
#include "screens/tests/entrytest.h"
#include "ui/fileselector.h"
#include "ui/helptext.h"
#include "world/world.h"

namespace {

class EntryTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    if (HasFatalFailure()) return;
    StartAction = START_NONE;
    SessionEndCode = 0;
    HotLapMode = 0;
  }
  void TearDown() override {
    FreeRootPage(RootPage);
    CurrentEntryScreen = nullptr;
    FrontEndTest::TearDown();
  }
  EntryScreen* Open() {
    RootPage = OpenEntryScreen(nullptr);
    Frame();
    return CurrentEntryScreen;
  }
  // Drops the child the last action opened (the pages free themselves when
  // closed: Escape closes each of them, Q the setup screen, where Escape
  // opens the options).
  void CloseChild() {
    const bool setup = CurrentEntryScreen->Child && CurrentEntryScreen->Child->Name &&
                       strcmp(CurrentEntryScreen->Child->Name, "setup") == 0;
    if (setup) Key("Q", "q");
    else Key("Escape");
    Frame();
    ASSERT_EQ(CurrentEntryScreen->Child, nullptr);
  }
};

TEST_F(EntryTest, EachRowOpensItsChildAndResetsTheSlotLimit) {
  struct Row {
    float x, y;
    const char* child;   // the child page's name; null for the file selector, "?" for help
  } rows[] = {
      {0.4f, -0.03f, "training"}, {0.4f, 0.11f, "multi"}, {0.4f, 0.25f, "setup"},
      {0.4f, 0.39f, "setup"},     {0.4f, 0.53f, nullptr},       {0.4f, 0.67f, "options"},
      {-0.4f, 0.67f, "?"},
  };
  EntryScreen* e = Open();
  ASSERT_NE(e, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.y);
    SlotLimit = 24;
    Click(row.x, row.y);
    ASSERT_NE(e->Child, nullptr);
    EXPECT_EQ(SlotLimit, 12);
    if (row.child && row.child[0] != '?') {
      ASSERT_NE(e->Child->Name, nullptr);
      EXPECT_STREQ(e->Child->Name, row.child);
    } else if (row.child) {
      EXPECT_STREQ(static_cast<HelpPage*>(e->Child)->Title, "About Vorax K2");
    } else {
      FileSelector* s = static_cast<FileSelector*>(e->Child);
      EXPECT_STREQ(s->Title1, "Single Player Replays");
      EXPECT_STREQ(s->Title2, "Multiplayer Replays");
      EXPECT_EQ(s->SortOrder, 1);
      EXPECT_EQ(s->MaxNameLength, 63);
      EXPECT_EQ(s->FlagsWord, &Config.editorOptions);
      EXPECT_EQ(s->BitMask, 0x200);
      EXPECT_EQ(s->ShowingList2, 0);
    }
    if (row.y == 0.39f) EXPECT_EQ(HotLapMode, 1);
    if (row.y == 0.67f && row.x > 0) EXPECT_EQ(Config.options, 4);
    CloseChild();
  }
  // Once list 2 was shown, the replays open on it.
  Config.editorOptions |= 0x200;
  Click(0.4f, 0.53f);
  ASSERT_NE(e->Child, nullptr);
  EXPECT_EQ(static_cast<FileSelector*>(e->Child)->ShowingList2, 1);
}

TEST_F(EntryTest, ExitIsAskedAndYesPutsTheCreditsInItsPlace) {
  EntryScreen* e = Open();
  // As a keyboard gives them: Q and X with their characters, which must
  // not answer the question the key-down asked.
  const char* keys[3][2] = {{"Q", "q"}, {"X", "x"}, {"Escape", nullptr}};
  for (const auto& k : keys) {
    const char* key = k[0];
    SCOPED_TRACE(key);
    SlotLimit = 24;
    Key(key, k[1]);
    Frame();
    ASSERT_EQ(e->Child, &YesNoPopup);
    EXPECT_STREQ(YesNoPopup.Question, "Exit program?");
    EXPECT_EQ(SlotLimit, 12);
    Key("N", "n");
    Frame();
    EXPECT_EQ(e->Child, nullptr);
    EXPECT_EQ(RootPage, e);
  }
  // The exit button shows the text table's word (here a translation of it)
  // and asks the same question.
  const char* english = Texts[TX_3A_EXIT_BTN];
  Texts[TX_3A_EXIT_BTN] = "Beenden";
  Frame();
  const Button* exitButton = nullptr;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    if (b.Owner && b.Text.pointer && strcmp(b.Text.Text(), "Beenden") == 0) exitButton = &b;
  }
  Texts[TX_3A_EXIT_BTN] = english;
  ASSERT_NE(exitButton, nullptr);
  Click((exitButton->X1 + exitButton->X2) * 0.5f, (exitButton->Y1 + exitButton->Y2) * 0.5f);
  Frame();
  ASSERT_EQ(e->Child, &YesNoPopup);
  EXPECT_STREQ(YesNoPopup.Question, "Exit program?");
  Key("N", "n");
  Frame();
  ASSERT_EQ(e->Child, nullptr);
  CurrentWorld = new World;
  Key("Escape");
  Key("Y", "y");
  Frame();
  ASSERT_NE(RootPage, nullptr);
  EXPECT_STREQ(RootPage->Name, "credits");
  EXPECT_EQ(CurrentEntryScreen, nullptr);
  EXPECT_EQ(CurrentWorld, nullptr);
}

TEST_F(EntryTest, SlashAsTheKeyOrAsTheCharacterOpensTheTypedLine) {
  EntryScreen* e = Open();
  Key("/");   // the key-down alone: virtual-key 191
  ASSERT_EQ(e->Child, &TextEntryPopup);
  EXPECT_STREQ(TextEntryPopup.Entry.Text, "/");
  Key("Escape");
  Frame();
  ASSERT_EQ(e->Child, nullptr);
  SysAdvanceFakeClock(600);
  const int32_t slash = '/';
  EntryScreenInput(e, 1, (void*)&slash);
  ASSERT_EQ(e->Child, &TextEntryPopup);
  EXPECT_STREQ(TextEntryPopup.Entry.Text, "/");
}

// On the race setup screen, as on this one, T and "/" open the typed line
// as the keyboard gives them (the key-down, then its character): empty, and
// with one slash.
TEST_F(EntryTest, TheSetupScreensTypedLineOpensEmptyOrWithOneSlash) {
  EntryScreen* e = Open();
  Click(0.4f, 0.25f);   // single player
  ASSERT_NE(e->Child, nullptr);
  Page* setup = e->Child;
  ASSERT_STREQ(setup->Name, "setup");
  const char* keys[2][3] = {{"T", "t", ""}, {"/", "/", "/"}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k[0]);
    SysAdvanceFakeClock(600);   // past the pause between two actions
    Key(k[0], k[1]);
    ASSERT_EQ(setup->Child, &TextEntryPopup);
    EXPECT_STREQ(TextEntryPopup.Entry.Text, k[2]);
    Key("Escape");
    Frame();
    ASSERT_EQ(setup->Child, nullptr);
  }
  CloseChild();
}

TEST_F(EntryTest, AReplayThatCannotOpenLeavesTheMenuAsItWas) {
  EntryScreen* e = Open();
  // A replay of a later version than this program reads.
  const unsigned char later[] = {'Z', 'V', 'R', 'S', 'P', 'R', 0, 251, 6, 0, 0, 0};
  WriteWholeFile("data/spr/later.spr", std::vector<unsigned char>(later, later + sizeof later));
  struct Case {
    const char* name;
    int kind;
  } cases[] = {{"missing", 0}, {"later", 0}, {"missing", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestReplay(c.name, c.kind);
    EXPECT_EQ(e->ReplayState, ENTRY_REPLAY_OPEN);
    Frame();
    EXPECT_EQ(e->ReplayState, ENTRY_REPLAY_IDLE);
    ASSERT_EQ(e->Child, &MessagePopup);
    EXPECT_EQ(CurrentRaceView, nullptr);
    Key("Escape");
    Frame();
    EXPECT_EQ(e->Child, nullptr);
  }
  // A name that is not a plain file name is not even asked for.
  RequestReplay("..\\x", 0);
  RequestReplay("../x", 1);
  EXPECT_EQ(e->ReplayState, ENTRY_REPLAY_IDLE);
  Frame();
  EXPECT_EQ(e->Child, nullptr);
}

TEST_F(EntryTest, IdleConditionsGateReplaysAndTheSetupScreen) {
  EXPECT_EQ(EntryScreenIdle(), 0);   // no entry screen
  RequestReplay("x", 0);
  OpenSinglePlayerFromEntry();
  EntryScreen* e = Open();
  EXPECT_EQ(EntryScreenIdle(), 1);

  // A race view, a child or a replay on its way: nothing is asked.
  RaceView* fakeView = reinterpret_cast<RaceView*>(e);
  CurrentRaceView = fakeView;
  EXPECT_EQ(EntryScreenIdle(), 0);
  RequestReplay("x", 0);
  OpenSinglePlayerFromEntry();
  CurrentRaceView = nullptr;
  EXPECT_EQ(e->ReplayState, ENTRY_REPLAY_IDLE);
  EXPECT_EQ(e->Child, nullptr);

  e->ReplayState = ENTRY_REPLAY_LOADING;
  RequestReplay("x", 1);
  OpenSinglePlayerFromEntry();
  EXPECT_EQ(e->ReplayKind, 0);
  EXPECT_EQ(e->Child, nullptr);
  e->ReplayState = ENTRY_REPLAY_IDLE;

  OpenSinglePlayerFromEntry();
  ASSERT_NE(e->Child, nullptr);
  EXPECT_STREQ(e->Child->Name, "setup");
  EXPECT_EQ(EntryScreenIdle(), 0);
  RequestReplay("x", 1);
  EXPECT_EQ(e->ReplayState, ENTRY_REPLAY_IDLE);
}

// Music files that will not play, on the entry screen for a minute of its
// frames: each is tried and reported once (its "OGG: " reason, "Error
// initialising" and "Failed" lines), not again every frame; a file that
// changes is tried again.
TEST_F(EntryTest, DamagedMusicFilesAreReportedOnceAMinute) {
  SysUseNullSound(true);
  ASSERT_EQ(InitSound(), 1);
  Config.logMessages = 1;
  Config.musicSetup = 1;
  std::filesystem::create_directories("data/ogg");
  WriteWholeFile("data/ogg/noise.ogg", std::vector<unsigned char>(5000, 'x'));
  WriteWholeFile("data/ogg/cut.ogg", {'O', 'g', 'g', 'S', 0});
  const char names[1][MUSIC_CHANNEL_NAME] = {"Menus"};
  RadioTrack tracks[2] = {};
  snprintf(tracks[0].name, sizeof tracks[0].name, "noise");
  snprintf(tracks[1].name, sizeof tracks[1].name, "cut");
  tracks[0].weights[0] = 2;
  tracks[1].weights[0] = 1;
  ASSERT_EQ(WriteRadioFile(nullptr, "data\\ogg\\radio.rad", 1, names, 2, tracks), 1);
  ASSERT_EQ(LoadRadioChannels("data\\ogg\\radio.rad"), 1);
  Open();
  const auto count = [](const std::string& text) {
    const std::string log = ReadTextFile("deb.log");
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  const auto minute = [&] {
    for (int i = 0; i < 300; ++i) {   // five frames a second
      SysAdvanceFakeClock(200);
      Frame();
    }
  };
  minute();
  for (const char* name : {"noise", "cut"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(count(std::string("Failed : ") + name), 1);
    EXPECT_EQ(count(std::string("data\\ogg\\") + name + ".ogg"), 1);   // "Error initialising : <path>"
  }
  EXPECT_EQ(count("OGG: "), 2);
  EXPECT_FALSE(MusicFileOpen());

  // The cut file grows (still no music): it is tried once more.
  WriteWholeFile("data/ogg/cut.ogg", {'O', 'g', 'g', 'S', 0, 0, 0});
  minute();
  EXPECT_EQ(count("Failed : noise"), 1);
  EXPECT_EQ(count("Failed : cut"), 2);
  CloseSound();
  SysUseNullSound(false);
}

TEST_F(EntryTest, AHostRestartWaitsThreeSecondsAndOpensOneMenu) {
  EntryScreen* e = Open();
  SessionEndCode = 2;
  Frame();
  EXPECT_TRUE(MessageShown("Host will restart in 3 seconds"));
  EXPECT_EQ(SessionEndCode, 3);
  SysAdvanceFakeClock(2900);
  Frame();
  EXPECT_EQ(SessionEndCode, 3);
  EXPECT_EQ(e->Child, nullptr);
  SysAdvanceFakeClock(200);
  Frames(3);
  EXPECT_EQ(SessionEndCode, 0);
  ASSERT_NE(e->Child, nullptr);
  EXPECT_STREQ(e->Child->Name, "multi");
  // One menu, which took the host request: its child is the host screen.
  EXPECT_EQ(e->Child, CurrentMultiplayerMenu);
  EXPECT_EQ(e->Child->Child, CurrentHostScreen);
  EXPECT_EQ(StartAction, START_NONE);
}

TEST_F(EntryTest, SessionEndByRunMode) {
  // A dedicated host without a window ends without the credits.
  Open();
  RunMode = RUN_HOST_INVISIBLE;
  SessionEndCode = 1;
  Frames(2);
  EXPECT_EQ(RootPage, nullptr);
  EXPECT_EQ(CurrentEntryScreen, nullptr);

  // In the normal run mode the code is cleared and the menu stays.
  RunMode = RUN_NORMAL;
  EntryScreen* e = Open();
  SessionEndCode = 1;
  Frame();
  EXPECT_EQ(SessionEndCode, 0);
  EXPECT_EQ(RootPage, e);
}

TEST_F(EntryTest, AHostAskedOnTheCommandLineGetsOneMultiplayerMenu) {
  StartAction = START_HOST;
  EntryScreen* e = Open();
  Frames(10);
  ASSERT_NE(e->Child, nullptr);
  EXPECT_STREQ(e->Child->Name, "multi");
  EXPECT_EQ(e->Child, CurrentMultiplayerMenu);
  EXPECT_EQ(e->Child->Child, CurrentHostScreen);
  EXPECT_EQ(StartAction, START_NONE);
}

TEST_F(EntryTest, OpeningNamesAnUnnamedPlayerAndClearsTheFirstStart) {
  LocalPlayer.name[0] = 0;
  Config.firstTime = 1;
  Open();
  EXPECT_STREQ(LocalPlayer.name, "unnamed");
  EXPECT_EQ(Config.firstTime, 0);
}

}  // namespace
