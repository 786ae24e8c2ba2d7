// The options screen's root page (its tabs with and without playback, the
// remembered tab, OK), and the audio, display and interface tabs driven by
// clicks and drags and read back from the settings files.
#include <gtest/gtest.h>

#include "vehicle/carsound.h"
#include "audio/music.h"
#include "graphics/madetextures.h"
#include "state/gamestate.h"
#include "screens/audiooptions.h"
#include "screens/displayoptions.h"
#include "screens/tests/optionstest.h"
#include "ui/fileselector.h"

namespace {

// Runs the options screen inside the test: a page is opened on a tab number, worked by clicks and
// drags, and checked through Config, the globals it drives and the saved file. The root page adds
// the tabs and holds the open tab's page as its child; an entry or editor is in turn a child of
// that page, and the tabs are gone while it is open. The round trips change settings, close with
// OK, which does the saving, and then name the keys to compare. GameState and the radio channels
// are global, so the tests that change them put them back.
struct TabSeen {
  const char* text;
  float top;
};

// A tab is known by its owner and its left edge, which keeps the root's OK out. The texts are
// pointers, not copies, so they are to be compared before the page closes.
std::vector<TabSeen> TabsShown(const Page* root) {
  std::vector<TabSeen> tabs;
  for (int i = 0; i < ButtonList.Count; ++i) {
    const Button& b = ButtonList.Buttons[i];
    if (b.Owner == root && b.X1 == -0.95f) tabs.push_back({b.Text.Text(), b.Y1});
  }
  return tabs;
}

TEST_F(OptionsTest, TabsWithAndWithoutPlayback) {
  struct Case {
    int gameState;
    std::vector<std::pair<std::string, float>> tabs;
  };
  // Tabs stand 0.12 apart from -0.72. A replay has no Player or Controls, and the tabs below close
  // the gap: Game moves from 0.12 up to -0.12.
  const Case cases[] = {
      {GAME_MENUS,
       {{"Audio", -0.72f}, {"Screen", -0.60f}, {"Graphics", -0.48f}, {"View", -0.36f}, {"Display", -0.24f},
        {"Player", -0.12f}, {"Controls", 0.0f}, {"Game", 0.12f}, {"Misc", 0.24f}}},
      {GAME_REPLAY,
       {{"Audio", -0.72f}, {"Screen", -0.60f}, {"Graphics", -0.48f}, {"View", -0.36f}, {"Display", -0.24f},
        {"Game", -0.12f}, {"Misc", 0.0f}}},
  };
  for (const Case& c : cases) {
    GameState = c.gameState;
    OpenOn(9);
    const std::vector<TabSeen> tabs = TabsShown(RootPage);
    // The sizes must agree before the loop, which indexes both lists with one counter.
    ASSERT_EQ(tabs.size(), c.tabs.size()) << c.gameState;
    for (size_t i = 0; i < tabs.size(); ++i) {
      EXPECT_EQ(tabs[i].text, c.tabs[i].first) << c.gameState;
      EXPECT_NEAR(tabs[i].top, c.tabs[i].second, 1e-5) << c.tabs[i].first;
    }
    // The selected tab in "Text Selected", the others in "Big Text"; OK is value 0.
    EXPECT_EQ(Find("Display")->Colour, &InterfaceColours.TextSelected);
    EXPECT_EQ(Find("Audio")->Colour, &InterfaceColours.BigText);
    EXPECT_EQ(Find(Texts[TX_3A_CAPITLOK])->Value.Int(), 0);
    CloseWithOk();
  }
  GameState = GAME_MENUS;
}

TEST_F(OptionsTest, RememberedTabThatCannotOpenBecomesAudio) {
  struct Case {
    int gameState, remembered, opened;
  };
  // In a replay a remembered 8 opens tab 1, while 7 opens as it is; tab 8 falls back in the menus
  // too.
  const Case cases[] = {
      {GAME_REPLAY, 4, 1}, {GAME_REPLAY, 5, 1}, {GAME_REPLAY, 8, 1}, {GAME_REPLAY, 7, 7},
      {GAME_MENUS, 8, 1},  {GAME_MENUS, 10, 10},
  };
  for (const Case& c : cases) {
    GameState = c.gameState;
    OpenOn(c.remembered);
    EXPECT_EQ(OptionsTabOpen, c.opened) << c.remembered;
    // The fallback is written to Config as well, so the tab that could not open is no longer
    // remembered.
    EXPECT_EQ(Config.options, c.opened) << c.remembered;
    EXPECT_NE(TabPage(), nullptr) << c.remembered;
    CloseWithOk();
  }
  GameState = GAME_MENUS;
}

TEST_F(OptionsTest, SwitchingTabsStoresTheTabAndClickingTheSelectedOneKeepsItsPage) {
  OpenOn(1);
  Page* audio = TabPage();
  // The selected tab clicked: the same page, and an open text entry stays.
  ClickText("Audio");
  EXPECT_EQ(TabPage(), audio);
  ClickText("Misc");
  EXPECT_EQ(OptionsTabOpen, 7);
  EXPECT_EQ(Config.options, 7);
  EXPECT_NE(TabPage(), audio);
  ClickText("Game");
  ASSERT_EQ(OptionsTabOpen, 6);
  // The option cycles through three values, so the expected one wraps: from 2 it goes to 0.
  const int saving = Config.sprAutoSave;
  ClickControl(Texts[TX_3A_SPRSVOPT]);   // a row still works after the switch
  EXPECT_EQ(Config.sprAutoSave, (saving + 1) % 3);
  // An entry open on the page: the root adds no tabs over it, and keeps it.
  ClickControl("AI driver 1 :");
  ASSERT_NE(TabPage()->Child, nullptr);
  EXPECT_EQ(Find("Game"), nullptr);
  // The same pointer after two more frames proves that the root neither closed the entry nor
  // opened it afresh.
  Page* entry = TabPage()->Child;
  Frames(2);
  EXPECT_EQ(TabPage()->Child, entry);
  Key("Escape");
  EXPECT_EQ(TabPage()->Child, nullptr);
}

TEST_F(OptionsTest, OkSavesWhenTheTabClosesAndClosesTheRootTheFrameAfter) {
  OpenOn(1);
  Config.volCar = 7.0f;   // changed behind the page: written by the close
  const Button* ok = Find(Texts[TX_3A_CAPITLOK]);
  ASSERT_NE(ok, nullptr);
  // The click point is worked out before any frame runs, as the Button belongs to a list that
  // frames fill again.
  const int x = Px((ok->X1 + ok->X2) * 0.5f), y = Py((ok->Y1 + ok->Y2) * 0.5f);
  // Press and release are scripted singly, one frame each, so that the test can count frames:
  // nothing is saved in the frame of the release, the file is there one frame later, and the root
  // is gone one frame after that.
  SysScriptMouseButton(1, true, x, y);
  Frame();
  SysScriptMouseButton(1, false, x, y);
  Frame();   // the click: the tab page closes
  EXPECT_FALSE(std::filesystem::exists("cfg.txt"));
  Frame();   // the tab page saves and goes; the root closes
  EXPECT_TRUE(std::filesystem::exists("cfg.txt"));
  EXPECT_NE(FileText("cfg.txt").find("Vol Car 7"), std::string::npos);
  ASSERT_NE(RootPage, nullptr);
  EXPECT_EQ(RootPage->Child, nullptr);
  EXPECT_FALSE(RootPage->IsOpen);
  Frame();
  EXPECT_EQ(RootPage, nullptr);
  EXPECT_EQ(OptionsTabOpen, 0);
  QuitRequested = 0;
}

// ---- Audio

class AudioOptionsTest : public OptionsTest {
 protected:
  // Channel 0, "Setup", gets no button on the audio tab; the other two give the tests something to
  // choose between.
  void SetUp() override {
    OptionsTest::SetUp();
    ResetMusicGlobals();
    RadioChannelCount = 3;
    snprintf(RadioChannelNames[0], MUSIC_CHANNEL_NAME, "Setup");
    snprintf(RadioChannelNames[1], MUSIC_CHANNEL_NAME, "Rock");
    snprintf(RadioChannelNames[2], MUSIC_CHANNEL_NAME, "Calm");
  }
  // The page is closed first, so it never runs on channels already reset.
  void TearDown() override {
    OptionsTest::TearDown();
    ResetMusicGlobals();
  }
};

TEST_F(AudioOptionsTest, RoundTrip) {
  // Starts on channel 1 so that the click on the second button, channel 2, is a real change.
  Config.musicChannel = 1;
  Begin(1);
  for (int row : {TX_3A_CARSNDVL, TX_3A_SKIDVBOO, TX_3G_WINDVBOO, TX_3G_ECHOVBOO, TX_3A_MSCVOLUM})
    DragFloat(Texts[row]);
  for (int row : {TX_3A_MSCSETUP, TX_3A_MSCRACIN, TX_3A_MSCRPLAY}) ClickControl(Texts[row]);
  ClickControl(Texts[TX_3A_INGMMUSC], 1);   // channel 2
  EXPECT_EQ(Config.musicChannel, 2);
  CloseWithOk();
  ExpectRoundTrip({"Vol Car ", "Skid Boost ", "Wind Boost ", "Echo Boost ", "Vol Music ", "Music Setup ",
                   "Music Game ", "Music Replay ", "Music Channel "});
}

TEST_F(AudioOptionsTest, VolumesApplyAtOnce) {
  Config.volCar = Config.volMusic = 15.0f;
  SetCarVolume(15.0f);
  SetMusicVolume(15.0f);
  OpenOn(1);
  const float car = CarVolume, music = MusicVolume;
  DragFloat(Texts[TX_3A_CARSNDVL]);
  EXPECT_NE(CarVolume, car);
  // The setting is an exponent: 15 gives 1.15^15 * 0.06109855, about 0.497. No OK has been clicked
  // yet, so the drag itself must have applied it.
  EXPECT_NEAR(CarVolume, std::pow(1.15, Config.volCar) * 0.06109855, 1e-5);
  DragFloat(Texts[TX_3A_MSCVOLUM]);
  EXPECT_NE(MusicVolume, music);
  EXPECT_NEAR(MusicVolume, std::pow(1.15, Config.volMusic) * 0.06109855, 1e-5);
  ASSERT_NE(TabPage(), nullptr);   // still open
}

TEST_F(AudioOptionsTest, ChannelButtonsFromOneAndTheCurrentInSelectedColour) {
  struct Case {
    int channels;
    std::vector<std::string> buttons;
  };
  // One channel gives no button, since the first is left out; three give two.
  const Case cases[] = {{0, {}}, {1, {}}, {3, {"Rock", "Calm"}}};
  for (const Case& c : cases) {
    RadioChannelCount = c.channels;
    Config.musicChannel = 2;
    OpenOn(1);
    std::vector<std::string> shown;
    for (int k = 0;; ++k) {
      const Button* b = Control(Texts[TX_3A_INGMMUSC], k);
      // Channel buttons have the value 100 plus the channel number, so channel 2 is 102. A missing
      // Button or a lower value ends the row's channels.
      if (!b || b->Value.Int() < 100) break;
      shown.push_back(b->Text.Text());
      EXPECT_EQ(b->Colour, b->Value.Int() == 102 ? &InterfaceColours.TextSelected : &InterfaceColours.TextUnselected);
    }
    EXPECT_EQ(shown, c.buttons) << c.channels;
    CloseWithOk();
  }
}

TEST_F(AudioOptionsTest, NowPlayingSkipSelectAndChannels) {
  EXPECT_STREQ(NowPlayingText(), "[None playing]");
  OpenOn(1);
  ClickText("Select");
  auto* selector = static_cast<FileSelector*>(TabPage()->Child);
  // The cast checks no type; this only makes sure that a page opened at all.
  ASSERT_NE(selector, nullptr);
  EXPECT_STREQ(selector->Pattern1, "data\\ogg\\*.ogg");
  Key("Escape");
  EXPECT_EQ(TabPage()->Child, nullptr);
  ClickText("Channels");
  ASSERT_NE(TabPage()->Child, nullptr);
  EXPECT_EQ(Find("Audio"), nullptr);   // the editor covers the tabs
}

// ---- Display and interface colours

TEST_F(OptionsTest, DisplayRoundTripWithTheBitsOneAtATime) {
  Begin(9);
  for (int row : {TX_3A_FPS_DISP, TX_3A_DIGISPDO, TX_3A_MIRRMODE, TX_3A_SHOWPEDS, TX_3A_SMALLMAP, TX_3A_DROPSHAD,
                  TX_3A_CHPTEXTO, TX_3A_SHIFTIND})
    ClickNextChoice(Texts[row]);
  DragFloat(Texts[TX_3A_MSGTSIZE]);
  // A label, the word that holds its option, and the one bit its click may flip.
  struct Bit {
    int label;
    int* flags;
    int mask;
  };
  for (const Bit& b : {Bit{TX_3A_POS_LIST, &Config.screenOptions, 0x1000}, Bit{TX_3A_DISPRESU, &Config.screenOptions, 0x800},
                       Bit{TX_3A_TIMEDISP, &Config.screenOptions, 0x2000},
                       Bit{TX_3B_VIRTUALS, &Config.editorOptions, 0x100}}) {
    const int was = *b.flags;
    ClickControl(Texts[b.label]);
    // Comparing the whole word shows that the bit flipped and that its neighbours in the same word
    // stayed.
    EXPECT_EQ(*b.flags, was ^ b.mask) << Texts[b.label];
  }
  // The virtual start lights leave the layout editor's bit 0x10 alone.
  EXPECT_EQ(Config.editorOptions & 0x10, 33 & 0x10);
  for (int label : {TX_3A_CLNDLCOL, TX_3A_CLTXTCOL, TX_3A_CTTXTCOL}) DragByte(Texts[label], 2);
  CloseWithOk();
  ExpectRoundTrip({"Show FPS ", "Digital Speedo ", "Mirror Mode ", "Virtual Pedals ", "Small Map ", "Allow Drop ",
                   "Checkpoint Text ", "Shift Indicator ", "Msg Text Size ", "Screen Options ", "Editor Options ",
                   "Clock Needle ", "Clock Text ", "Split Text "});
}

TEST_F(OptionsTest, MirrorModeClearsTheMirrorToOpaqueBlack) {
  // The special textures have to exist before the mode change can lock one.
  ASSERT_EQ(CreateSpecialTextures(), 1);
  OpenOn(9);
  // Counted after the page has opened, so that only locks made from the click on count.
  const int locks = SysCountRecorded(REC_LOCK_TEXTURE);
  ClickControl(Texts[TX_3A_MIRRMODE], 2);
  EXPECT_EQ(Config.mirrorMode, 2);
  EXPECT_GT(SysCountRecorded(REC_LOCK_TEXTURE), locks);
}

TEST_F(OptionsTest, InterfaceColoursRoundTripAndTheAlphaWordsFollowTheOpacity) {
  Begin(9);
  ClickText(Texts[TX_3G_INTERFAC]);
  ASSERT_NE(TabPage()->Child, nullptr);
  const uint32_t big = BigAlphaWord, button = ButtonAlphaWord;
  DragFloat("Big button opacity %.2f");
  EXPECT_NE(BigAlphaWord, big);
  // The opacity fills the top byte, rounded: 0.5 gives 127.5, then 128, so the word is 0x80000000.
  EXPECT_EQ(BigAlphaWord, (uint32_t)std::lround(InterfaceColours.BigOpacity * 255.0f) << 24);
  DragFloat("Button opacity %.2f");
  EXPECT_NE(ButtonAlphaWord, button);
  const char* rows[] = {"Big button colour", "Big button text", "Button colour",   "Text unselected",
                        "Text selected",     "Text unavailable", "Text string",    "Title colour",
                        "Button green",      "Button red",       "Button alternate"};
  for (const char* row : rows) DragByte(row, 1);
  // The samples do nothing.
  ClickText("Test button");
  ClickText("Big button");
  ASSERT_NE(TabPage()->Child, nullptr);
  // Two closes are needed: this OK ends only the interface page, and the tab page below it saves
  // on the next one.
  ClickText(Texts[TX_3A_CAPITLOK]);   // the interface page's own OK
  EXPECT_EQ(TabPage()->Child, nullptr);
  CloseWithOk();
  // The keys come from the program's own table, so a colour added there is checked here too.
  std::set<std::string> keys;
  for (const char* key : InterfaceColourKeys) keys.insert(key);
  ExpectRoundTrip({}, {}, keys);
}

}  // namespace
