// The multiplayer menu: its rows, the command line's join, the rejoin and
// the closing that waits for the connection threads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/app.h"
#include "app/cmdline.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/texts.h"
#include "net/connectionslots.h"
#include "net/dispatch.h"
#include "net/mpframe.h"
#include "net/session.h"
#include "net/transport.h"
#include "screens/joinscreen.h"
#include "screens/multiplayermenu.h"
#include "tools/testing/testutil.h"
#include "ui/buttons.h"

namespace {

// Runs the multiplayer menu without a window or a main loop: a test opens the menu, then each Step
// moves both clocks on, empties the button list and draws one frame. Results are read from the
// button texts, the menu's own fields and the globals it shares with the join screen, the
// connection slots and the session. As those globals outlive a test, SetUp resets them before each
// one and TearDown closes whatever is still open.
class MultiplayerMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConfigDefaults();
    ResetTranslations();
    BuildCrcTable();
    ClearConnectionSlots();
    ResetMultiplayerState(1, 0);
    MultiplayerActive = 0;
    RejoinRequest = 0;
    SessionEndCode = 0;
    StartAction = START_NONE;
    RunMode = RUN_NORMAL;
    SkipDrawing = 0;
    TotalTimeMs = 1000;
    NowMs = 1000;
    Config.windowedLink = 0;
  }
  void TearDown() override {
    if (menu) {
      // The join screen closes first, while the menu still runs the frames. The slots are cleared
      // next, since a busy slot would hold up the menu's closing. Both loops stop after three
      // frames, so a screen that stays open cannot hang the run.
      if (CurrentJoinScreen) {
        CurrentJoinScreen->closeRequest = 1;
        for (int i = 0; i < 3 && CurrentJoinScreen; ++i) Step();
      }
      ClearConnectionSlots();
      menu->closing = 1;
      for (int i = 0; i < 3 && menu; ++i) Step();
    }
    ShutdownNetwork();
    StartAction = START_NONE;
    RunMode = RUN_NORMAL;
  }
  void Open() { menu = (MultiplayerMenu*)OpenMultiplayerMenu(nullptr, 0.0f); }
  void Step(uint32_t ms = 1) {
    TotalTimeMs += ms;
    NowMs += ms;
    ClearButtons();
    // A frame that returns 0 ends the menu, so the pointer is dropped and later Steps and TearDown
    // leave it alone.
    if (menu && !MultiplayerMenuFrame(menu)) menu = nullptr;
  }
  std::string Texts_() {
    std::string out;
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      // Buttons of other owners, such as a child screen, are left out.
      if (b.Owner != menu || !b.Text.pointer) continue;
      out += std::string(b.Text.Text()) + "|";
    }
    return out;
  }

  TempFolder folder;
  MultiplayerMenu* menu = nullptr;
};

TEST_F(MultiplayerMenuTest, TheRowsAndADedicatedHostsBackButton) {
  Open();
  Step();
  std::string rows = Texts_();
  for (const char* row : {"Display list of games", "Join specific game", "Start new game", "Find user online"})
    EXPECT_NE(rows.find(row), std::string::npos) << row << " in " << rows;
  // The mode changes under an open menu, and the next frame alone must swap the rows.
  RunMode = RUN_HOST_INVISIBLE;
  Step();
  rows = Texts_();
  for (const char* row : {"Display list of games", "Join specific game", "Start new game", "Find user online"})
    EXPECT_EQ(rows.find(row), std::string::npos) << row << " in " << rows;
  EXPECT_NE(rows.find(Texts[TX_3A_BACKBUTT]), std::string::npos) << rows;
}

TEST_F(MultiplayerMenuTest, ClosingWaitsForTheConnectionSlots) {
  Open();
  // Busy and abandoned slots both count, hence 2 in the title, then 1 once slot 5 is free.
  ConnectionSlots[2].state = SLOT_BUSY;
  ConnectionSlots[5].state = SLOT_ABANDONED;
  MultiplayerMenuButton(menu, 0, 0);
  Step();
  Step();
  EXPECT_STREQ(menu->title, "Closing 2 connects");
  ConnectionSlots[5].state = SLOT_FREE;
  Step();
  EXPECT_STREQ(menu->title, "Closing 1 connect");
  ConnectionSlots[2].state = SLOT_FREE;
  Step();
  Step();
  EXPECT_EQ(menu, nullptr);
}

TEST_F(MultiplayerMenuTest, TheCommandLinesJoinOpensTheJoinScreenAtOnce) {
  // Set before Open, which uses up the start action without waiting for a frame.
  StartAction = START_JOIN;
  Config.addressName = 0;
  strcpy(Config.serverIp, "127.0.0.1");
  strcpy(Config.serverPort, "1");
  Open();
  EXPECT_EQ(StartAction, START_NONE);
  ASSERT_NE(CurrentJoinScreen, nullptr);
  EXPECT_EQ(menu->Child, CurrentJoinScreen);
  EXPECT_EQ(CurrentJoinScreen->state, 7);
  Step();
  EXPECT_EQ(Texts_().find("Join specific game"), std::string::npos);
}

TEST_F(MultiplayerMenuTest, ARejoinRequestReconnectsTwoSecondsLater) {
  Config.addressName = 0;
  strcpy(Config.serverIp, "127.0.0.1");
  strcpy(Config.serverPort, "1");
  Open();
  Step();
  RejoinRequest = 1;
  Step();
  EXPECT_EQ(RejoinRequest, 0);
  ASSERT_NE(CurrentJoinScreen, nullptr);
  EXPECT_EQ(CurrentJoinScreen->kind, JOIN_RECONNECT);
  // 1990 ms after the request was taken the screen still waits in state 0; 20 ms more makes 2010
  // and passes the two seconds.
  Step(1990);
  EXPECT_EQ(CurrentJoinScreen->state, 0);
  Step(20);
  EXPECT_EQ(CurrentJoinScreen->state, 7);
}

TEST_F(MultiplayerMenuTest, AnEmptyUserNameIsRefused) {
  Open();
  FindUserEntered(menu, "", 0);
  EXPECT_EQ(menu->searchPending, 0);
  ASSERT_NE(menu->Child, nullptr);
  menu->DropChild();
  FindUserEntered(menu, "Someone", 0);
  EXPECT_STREQ(Config.findUser, "Someone");
  EXPECT_EQ(menu->searchPending, 1);
}

}  // namespace
