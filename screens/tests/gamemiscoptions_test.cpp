// The game tab (its sections, the AI names and quick messages written only on
// close, the languages) and the misc tab (the steppers, the rows that come
// and go, the vsync reset, the skin downloads), driven by clicks and read
// back from the settings files.
#include <gtest/gtest.h>

#include "core/app.h"
#include "net/skindownload.h"
#include "net/transport.h"
#include "race/ainames.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "screens/gameoptions.h"
#include "screens/miscoptions.h"
#include "screens/tests/optionstest.h"
#include "vehicle/car.h"

namespace {

// Drives the game tab (6) and the misc tab (7) of the options by clicking their controls, then
// checks the live settings, the buttons on the page and the files written on closing. A round trip
// runs from Begin through the clicks to CloseWithOk, and ExpectRoundTrip then takes the keys of
// the settings touched. Other tests just open a tab with OpenOn and look at the page. Names,
// messages, translations and skin requests are globals that outlive a test, so the fixtures reset
// them. The frame time table is tested without a page.
class GameOptionsTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    ResetAiNames();
    // Starting from the built-in texts lets the test expect exactly the built-in message plus the
    // typed character.
    for (int i = 0; i < QUICK_MESSAGE_COUNT; ++i)
      snprintf(QuickMessages[i], QUICK_MESSAGE_BYTES, "%s", BuiltInQuickMessages[i]);
  }
  void TearDown() override {
    OptionsTest::TearDown();
    // The language test replaces the global texts; left in place, they would change the labels by
    // which later tests find their controls.
    ResetTranslations();
  }
  // Types the text at the end of the field's entry and accepts it.
  void Append(const char* label, const char* text) {
    // The click opens a text entry as the tab page's child, and Return closes it again. The label
    // must belong to the section now shown. A failed ASSERT here ends only this helper, not the
    // test.
    ClickControl(label);
    ASSERT_NE(TabPage()->Child, nullptr) << label;
    SysScriptText(text);
    // This frame lets the entry take the scripted text before Return accepts it.
    Frame();
    Key("Return");
    ASSERT_EQ(TabPage()->Child, nullptr) << label;
  }
  static std::vector<uint8_t> Bytes(const char* path) {
    const std::string s = FileText(path);
    return std::vector<uint8_t>(s.begin(), s.end());
  }
};

TEST_F(GameOptionsTest, RoundTripWithSectionsKeptAndNameFilesWrittenOnClose) {
  Begin(6);
  for (int row : {TX_3A_SPRSVOPT, TX_3A_MPRSVOPT, TX_3A_NONQRACR}) ClickControl(Texts[row]);
  Append("AI driver 1 :", "x");
  ClickControl("AI driver 2 :", 2);   // woman
  // The buttons 0, 1 and 2 of this row switch between the AI names and two sets of eight function
  // keys. F1 in the first set is message 0; F8 in the second is message 8 + 7 = 15.
  ClickControl(Texts[TX_3A_CHANGBTN], 1);
  Append("F1 :", "!");
  ClickControl(Texts[TX_3A_CHANGBTN], 2);
  Append("F8 :", "?");
  // Back to the AI names, because the colour checks below need the buttons of that section on the
  // page.
  ClickControl(Texts[TX_3A_CHANGBTN], 0);
  EXPECT_STREQ(AiNameTable[0].name, "AI 1x");
  EXPECT_EQ(AiNameTable[1].figure, 1);
  EXPECT_EQ(Control("AI driver 2 :", 2)->Colour, &InterfaceColours.TextSelected);
  EXPECT_EQ(Control("AI driver 2 :", 1)->Colour, &InterfaceColours.TextUnselected);
  EXPECT_EQ(std::string(QuickMessages[0]), std::string(BuiltInQuickMessages[0]) + "!");
  EXPECT_EQ(std::string(QuickMessages[15]), std::string(BuiltInQuickMessages[15]) + "?");
  // The edits are live in memory by now, but neither file may exist before the page closes.
  EXPECT_FALSE(std::filesystem::exists("data/misc/drv.nam"));
  EXPECT_FALSE(std::filesystem::exists("data/misc/fkeys.msg"));
  CloseWithOk();
  ExpectRoundTrip({"SPR Auto Save ", "MPR Auto Save ", "Race Start "});

  // The plates follow the names; both files read back and write the same bytes.
  EXPECT_EQ(std::string(AiNameTable[0].plate, 5), "AI 1X");
  // These bytes are the reference for the second save at the end.
  const std::vector<uint8_t> names = Bytes("data/misc/drv.nam"), keys = Bytes("data/misc/fkeys.msg");
  ASSERT_FALSE(names.empty());
  ASSERT_FALSE(keys.empty());
  // Wiping the names first proves that the values checked next come from the file and not from
  // memory.
  ResetAiNames();
  // The program takes its paths with backslashes, while the test's own checks reach the same file
  // with slashes.
  LoadAiNames("data\\misc\\drv.nam");
  LoadQuickMessages("data\\misc\\fkeys.msg");
  EXPECT_STREQ(AiNameTable[0].name, "AI 1x");
  EXPECT_EQ(AiNameTable[1].figure, 1);
  // Saving what was just loaded must give identical bytes, so a field lost or altered by either
  // direction shows up.
  ASSERT_EQ(SaveAiNames("data\\misc\\drv.nam"), 1);
  ASSERT_EQ(SaveQuickMessages("data\\misc\\fkeys.msg"), 1);
  EXPECT_EQ(Bytes("data/misc/drv.nam"), names);
  EXPECT_EQ(Bytes("data/misc/fkeys.msg"), keys);
}

TEST_F(GameOptionsTest, LanguageButtonsRelabelAndReload) {
  {
    // The inner block closes the stream, so the whole file is on disk before the page looks for
    // languages.
    std::ofstream out("data/language/Deutsch.txt", std::ios::binary);
    // A line is the key, a space and the text. The %d takes the row's number, which gives
    // "KI-Fahrer 1 :" below.
    out << "3a_aidrvnum KI-Fahrer %d :\r\n3a_f_keynum Taste F%d :\r\n";
  }
  OpenOn(6);
  ASSERT_NE(Find("Deutsch"), nullptr);
  EXPECT_EQ(Find("help"), nullptr);
  EXPECT_EQ(Find("Deutsch")->Colour, &InterfaceColours.TextUnselected);
  ClickText("Deutsch");
  EXPECT_STREQ(Config.translation, "Deutsch");
  ASSERT_NE(Find("KI-Fahrer 1 :"), nullptr);
  EXPECT_EQ(Find("AI driver 1 :"), nullptr);
  EXPECT_EQ(Find("Deutsch")->Colour, &InterfaceColours.TextSelected);
  ClickControl(Texts[TX_3A_CHANGBTN], 1);
  EXPECT_NE(Find("Taste F3 :"), nullptr);
  // The current language chosen again loads it again; the page stays.
  ClickText("Deutsch");
  ASSERT_NE(TabPage(), nullptr);
  EXPECT_NE(Find("Taste F3 :"), nullptr);
}

TEST_F(GameOptionsTest, WithoutLanguageFilesOnlyTheLabel) {
  OpenOn(6);
  ASSERT_NE(Find(Texts[TX_3G_LANG_CLN]), nullptr);
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    // Language buttons are told by their place, a left edge at 0.55, since without files there is
    // no name to search for.
    EXPECT_FALSE(b.Owner && b.X1 == 0.55f) << b.Text.Text();
  }
}

// ---- Misc

TEST(FrameTimeStepper, StepsThroughTheTableAndByOneBelowIt) {
  struct Case {
    int ms, faster, slower;
  };
  // Each row holds a time, the next faster one and the next slower one. From 20 down the faster
  // step is a single ms (20 to 19) and stops at 10; above, it follows the table (30 to 28 or 33)
  // and stops at 100. A time outside the table, such as 45, is treated like the slow end and gives
  // 83 and 100.
  const Case cases[] = {{30, 28, 33}, {20, 19, 22}, {21, 20, 100}, {19, 18, 20}, {100, 83, 100},
                        {10, 10, 11}, {22, 20, 25}, {45, 83, 100}};
  for (const Case& c : cases) {
    EXPECT_EQ(FrameTimeFaster(c.ms), c.faster) << c.ms;
    EXPECT_EQ(FrameTimeSlower(c.ms), c.slower) << c.ms;
  }
}

class MiscOptionsTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    InitSkinDownloadLocks();
    ClearSkinRequests();
    // The skin tests place their requests with multiplayer networking active and a session online;
    // the tear-down takes both back.
    WinsockUsersActive[WU_MULTIPLAYER] = 1;
    SessionOnline = 1;
    SkinServerFlags = 0;
    RunMode = RUN_NORMAL;
  }
  void TearDown() override {
    OptionsTest::TearDown();
    ClearSkinRequests();
    WinsockUsersActive[WU_MULTIPLAYER] = 0;
    SessionOnline = 0;
  }
  float LabelTop(const char* text) {
    const Button* b = Find(text);
    // A missing label gives a place far off the screen, so the comparison fails instead of reading
    // through null.
    return b ? b->Y1 : -99.0f;
  }
};

TEST_F(MiscOptionsTest, RoundTripWithTheSteppersAndTheRowsThatFollowTheirOptions) {
  Begin(7);
  // The recorder may already hold resets from opening the page, so only the increase by one
  // counts.
  const int resets = SysCountRecorded(REC_RESET);
  ClickControl(Texts[TX_3A_FLSVSYNC]);
  EXPECT_EQ(SysCountRecorded(REC_RESET), resets + 1);
  EXPECT_EQ(VerticalSync, 1);
  // 10 ms: the left arrow slows to 11; the right arrow stays at 10.
  ClickControl(Texts[TX_3A_MAXFRMRT], 0);
  EXPECT_EQ(Config.minFrameTime, 11);
  // 1000 / 11 is 90.9, and the page shows it cut to whole frames.
  EXPECT_NE(Find("90 fps"), nullptr);
  // Right raises and left lowers, so from 1 the three clicks go 2, 3, 2.
  ClickControl(Texts[TX_3A_MINSLEEP], 1);
  ClickControl(Texts[TX_3A_MINSLEEP], 1);
  ClickControl(Texts[TX_3A_MINSLEEP], 0);
  EXPECT_EQ(Config.minSleep, 2);
  ClickControl(Texts[TX_3A_SCRENCLR], 0);
  for (int row : {TX_3A_LOGMESGS, TX_3A_USEPLSET, TX_3A_USEPLCOL, TX_3G_AUTOGETS}) ClickControl(Texts[row]);
  // The draw distance has to be dragged now, while its row is still there; the same goes for the
  // frame rate clicked above.
  for (int row : {TX_3A_SNDLGVAL, TX_3A_ANLGSVAL, TX_3G_MULTIDST, TX_3G_DYNAMLOD}) DragFloat(Texts[row]);
  ClickControl(Texts[TX_3A_UPDTPATH], 1);
  const int options = Config.editorOptions;
  ClickControl(Texts[TX_3A_INTREXIT]);
  // The click flips one bit, so the exclusive or also checks that the other editor options keep
  // their values.
  EXPECT_EQ(Config.editorOptions, options ^ 4);

  // The speed-up option off hides the draw distance; the limit off hides the
  // frame rate and the rows below move up a row.
  ClickControl(Texts[TX_3A_MULTISPD]);
  EXPECT_EQ(Find(Texts[TX_3G_MULTIDST]), nullptr);
  // Both places are taken before the limit goes off, as the shift can only be measured against
  // them.
  const float sleepTop = LabelTop(Texts[TX_3A_MINSLEEP]), logTop = LabelTop(Texts[TX_3A_LOGMESGS]);
  ClickControl(Texts[TX_3A_LIMITFPS]);
  EXPECT_EQ(Find(Texts[TX_3A_MAXFRMRT]), nullptr);
  // One row is 0.06 high, and a smaller Y is further up the screen.
  EXPECT_NEAR(LabelTop(Texts[TX_3A_MINSLEEP]), sleepTop - 0.06f, 1e-5);
  EXPECT_NEAR(LabelTop(Texts[TX_3A_LOGMESGS]), logTop - 0.06f, 1e-5);
  CloseWithOk();
  ExpectRoundTrip({"Vertical Sync ", "Min Frame Time ", "Min Sleep ", "Screen Clear ", "Log Messages ",
                   "AI Use Ply Setup ", "AI Use Ply Colours ", "Auto Get Skins ", "Sound Lag ", "Steer Smooth ",
                   "MP Draw Dist ", "Dynamic Lod ", "Update Path ", "Editor Options ", "MP Speedup Opt ",
                   "Game Limit FPS "});
}

TEST_F(MiscOptionsTest, StepperEndsOnThePage) {
  struct Case {
    int* setting;
    int start, arrow, after;
    int label;
  };
  // Arrow 0 is left and 1 is right. Four cases push against an end (100 and 10 ms, sleep 1 and 20)
  // and must leave the value alone; 30 to 28 shows an ordinary step.
  const Case cases[] = {{&Config.minFrameTime, 100, 0, 100, TX_3A_MAXFRMRT},
                        {&Config.minFrameTime, 10, 1, 10, TX_3A_MAXFRMRT},
                        {&Config.minFrameTime, 30, 1, 28, TX_3A_MAXFRMRT},
                        {&Config.minSleep, 1, 0, 1, TX_3A_MINSLEEP},
                        {&Config.minSleep, 20, 1, 20, TX_3A_MINSLEEP}};
  OpenOn(7);
  for (const Case& c : cases) {
    *c.setting = c.start;
    // The setting was written behind the page's back, so a frame runs with the new value before
    // the click.
    Frame();
    ClickControl(Texts[c.label], c.arrow);
    EXPECT_EQ(*c.setting, c.after) << Texts[c.label] << " " << c.start;
  }
}

TEST_F(MiscOptionsTest, SkinDownloadsOffLeavesTheOneInProgress) {
  for (const char* name : {"one", "two", "three"}) ASSERT_EQ(RequestSkinDownload("HEL", name, 1), 1);
  OpenOn(7);
  ASSERT_NE(Find(Texts[TX_3G_SKIN_D_Q]), nullptr);
  EXPECT_NE(Find("HEL_three"), nullptr);
  ClickControl(Texts[TX_3G_AUTOGETS]);
  EXPECT_EQ(Config.autoGetSkins, 0);
  // The first request is the one in progress and stays; the two still waiting are dropped, and
  // their rows go with them.
  ASSERT_EQ(SkinRequestCount(), 1);
  EXPECT_STREQ(SkinRequestAt(0)->skinName, "one");
  EXPECT_NE(Find("HEL_one"), nullptr);
  EXPECT_EQ(Find("HEL_two"), nullptr);
}

TEST_F(MiscOptionsTest, SkinDownloadsOnAskForMissingSafeSkinsOnce) {
  auto* session = new RaceSession();
  Car* cars[3] = {new Car, new Car, new Car};
  // Only "miss" may lead to a request: "../x" would point out of the skins folder, and "DEFAULT"
  // is not asked for either.
  const char* helmets[3] = {"miss", "../x", "DEFAULT"};
  for (int i = 0; i < 3; ++i) {
    snprintf(cars[i]->helmetName, sizeof cars[i]->helmetName, "%s", helmets[i]);
    session->slots[i].car = cars[i];
  }
  CurrentRaceSession = session;
  Config.autoGetSkins = 0;
  OpenOn(7);
  ClickControl(Texts[TX_3G_AUTOGETS]);
  EXPECT_EQ(Config.autoGetSkins, 1);
  ASSERT_EQ(SkinRequestCount(), 1);
  EXPECT_STREQ(SkinRequestAt(0)->carCode, "HEL");
  EXPECT_STREQ(SkinRequestAt(0)->skinName, "miss");
  // Asking again while "miss" is still queued must not add a second request.
  RequestMissingSkins();
  EXPECT_EQ(SkinRequestCount(), 1);
  // A skin that is there is not asked for.
  ClearSkinRequests();
  std::filesystem::create_directories("data/skins");
  // The temporary stream closes at the end of the statement. A single byte is enough, as the file
  // only has to exist under the name made of car code and skin name.
  std::ofstream("data/skins/HEL_miss.jpg") << "x";
  RequestMissingSkins();
  EXPECT_EQ(SkinRequestCount(), 0);
  CurrentRaceSession = nullptr;
  for (int i = 0; i < 3; ++i) {
    // The slots let go of the cars before these are deleted, so the session's own deletion meets
    // no freed car.
    session->slots[i].car = nullptr;
    delete cars[i];
  }
  delete session;
}

}  // namespace
