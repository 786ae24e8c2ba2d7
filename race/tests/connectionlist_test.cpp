// The connections list over test sessions: where its columns go for each
// level and column switch, which cells each row carries, and what its
// take-over and control-method buttons do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/window.h"
#include "core/colours.h"
#include "net/connection.h"
#include "net/session.h"
#include "race/connectionlist.h"
#include "race/raceview.h"
#include "race/tests/racetest.h"
#include "race/connectionactions.h"
#include "screens/setupactions.h"
#include "tools/testing/racerig.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "vehicle/tests/packetcapture.h"

namespace {

Page* StayOpen(Page* page) { return page; }

class ConnectionListTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    InitNamedColours();
    SetInterfaceColourDefaults();
    ResetButtonList();
    owner.Init(nullptr, StayOpen, Page::DefaultKey, "race", 0);
  }
  void TearDown() override {
    CtrlHeld = ShiftHeld = 0;
    MultiplayerReplayPlaying = 0;
    ActiveHostFlags = 0;
    RaceTest::TearDown();
  }
  // A session of count connections, this machine's at index own.
  void Session(int count, int own, int host) {
    ResetMultiplayerState(count, own);
    MultiplayerActive = 1;
    MultiplayerHostFlag = host;
    static const char* const tags[3] = {"W", "M", "X"};
    for (int i = 0; i < count; ++i) {
      GameConnection& c = GameConnections[i];
      c.id = (uint8_t)(i + 1);
      snprintf(c.name, sizeof c.name, "Player%d", i);
      snprintf(c.userName, sizeof c.userName, "user%d", i);
      c.controlTag = tags[i % 3];
    }
  }
  void List(int level, int setup, int takeOver) {
    ClearButtons();
    AddConnectionList(&owner, level, setup, takeOver);
  }
  static const Button* Find(const char* text, int nth = 0) {
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (b.Text.Text() && strcmp(b.Text.Text(), text) == 0 && nth-- == 0) return &b;
    }
    return nullptr;
  }
  // The cells of a row, left to right, as "text@x1-x2" (an empty text for a
  // grey cell, "!" after a clickable one).
  static std::vector<std::string> Row(float y) {
    std::vector<std::string> cells;
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (std::fabs(b.Y1 - y) > 1e-5f) continue;
      char cell[64];
      snprintf(cell, sizeof cell, "%s@%.2f-%.2f%s", b.Text.Text(), b.X1, b.X2, b.Owner ? "!" : "");
      cells.push_back(cell);
    }
    return cells;
  }

  Page owner{};
};

TEST_F(ConnectionListTest, ColumnsFollowTheLevelAndTheSwitches) {
  struct Case {
    int host, hostFlags, replay, level, setup, takeOver;
    float left;
    int kicks;
  } cases[] = {
      {1, 0, 0, 0, 0, 0, 0.70f, 0},   // a list only: no admin column
      {1, 0, 0, 0, 1, 1, 0.55f, 0},   {1, 0, 0, 1, 0, 0, 0.45f, 2}, {1, 0, 0, 1, 1, 0, 0.40f, 2},
      {1, 0, 0, 1, 0, 1, 0.35f, 2},   {1, 0, 0, 2, 1, 1, 0.30f, 2},
      {1, 0, 1, 1, 0, 0, 0.65f, 0},   // a multiplayer replay plays
      {0, 0, 0, 1, 0, 0, 0.65f, 0},   // a guest without the vote rule
      {0, 1, 0, 1, 0, 0, 0.45f, 1},   // with it: kick the other guest only
  };
  for (const Case& c : cases) {
    Session(3, c.host ? 0 : 1, c.host);
    ActiveHostFlags = (uint32_t)c.hostFlags;
    MultiplayerReplayPlaying = c.replay;
    List(c.level, c.setup, c.takeOver);
    const Button* header = Find("Connections");
    ASSERT_NE(header, nullptr);
    EXPECT_NEAR(header->X1, c.left, 1e-5f) << c.level << c.setup << c.takeOver << c.host;
    EXPECT_FLOAT_EQ(header->X2, 0.95f);
    EXPECT_NEAR(header->Y1, 0.75f, 1e-5f);
    EXPECT_EQ(header->Colour, &InterfaceColours.TitleGrey);
    EXPECT_NEAR(Find("Player0")->X1, c.left, 1e-5f);
    EXPECT_NEAR(Find("Player2")->Y2, 0.95f, 1e-5f);
    int kicks = 0;
    while (Find("kick", kicks)) ++kicks;
    EXPECT_EQ(kicks, c.kicks) << c.level << c.host << c.replay;
    EXPECT_EQ(Find("ban", kicks), nullptr);
  }
}

TEST_F(ConnectionListTest, EachRowCarriesItsCells) {
  Session(3, 0, 1);
  GameConnections[1].setupSent = 1;
  List(CONNECTION_LIST_INTERACTIVE, 1, 1);
  // The host's own row: options, a take-over marker, grey setup cell.
  EXPECT_EQ(Row(0.80f), (std::vector<std::string>{"Player0@0.30-0.55", "Options@0.55-0.75!", "T@0.75-0.85",
                                                  "@0.85-0.95", "W@0.95-1.00!"}));
  EXPECT_EQ(Row(0.85f), (std::vector<std::string>{"Player1@0.30-0.55!", "kick@0.55-0.65!", "ban@0.65-0.75!",
                                                  "T@0.75-0.85!", "S@0.85-0.90!", "S@0.90-0.95!",
                                                  "M@0.95-1.00!"}));
  EXPECT_EQ(Row(0.90f)[4], "SS@0.85-0.95!");
  EXPECT_EQ(Find("Options")->Colour, &ColourPaleYellow);
  EXPECT_EQ(Find("Options")->Callback, OpenHostPanel);
  EXPECT_EQ(Find("kick")->Value.Int(), 1);
  EXPECT_EQ(Find("ban", 1)->Value.Int(), 2);
  EXPECT_EQ(Find("ban", 1)->Callback, BanButton);
  EXPECT_EQ(Find("S", 0)->Callback, SendSetupButton);
  EXPECT_EQ(Find("S", 1)->Callback, SaveDriverSetupButton);
  EXPECT_EQ(Find("S", 1)->Colour, &ColourPaleGreen);
  EXPECT_EQ(Find("Player2")->Callback, ConnectionRowClick);

  // Level 2 greys the host's options; a list-only level clicks nothing.
  List(CONNECTION_LIST_NO_OPTIONS, 0, 0);
  EXPECT_EQ(Find("Options")->Owner, nullptr);
  EXPECT_EQ(Find("Options")->Colour, &ColourGrey);
  List(CONNECTION_LIST_VIEW, 0, 0);
  for (int i = 0; i < ButtonList.Count; ++i) EXPECT_EQ(ButtonList.Buttons[i].Owner, nullptr);
}

TEST_F(ConnectionListTest, AGuestSeesTheHostRowGreyAndItsOwnRowGrey) {
  Session(3, 1, 0);
  ActiveHostFlags = 1;
  List(CONNECTION_LIST_INTERACTIVE, 0, 0);
  EXPECT_EQ(Row(0.80f), (std::vector<std::string>{"Player0@0.45-0.70!", "@0.70-0.90", "W@0.90-0.95!"}));
  EXPECT_EQ(Row(0.85f), (std::vector<std::string>{"Player1@0.45-0.70", "@0.70-0.90", "M@0.90-0.95!"}));
  EXPECT_EQ(Find("Options"), nullptr);
}

TEST_F(ConnectionListTest, TwentyConnectionsShareTheHeight) {
  Session(20, 0, 1);
  List(CONNECTION_LIST_INTERACTIVE, 0, 0);
  EXPECT_NEAR(Find("Connections")->Y1, 0.1f, 1e-5f);
  EXPECT_NEAR(Find("Player0")->Y1, 0.15f, 1e-5f);
  EXPECT_NEAR(Find("Player0")->Y2 - Find("Player0")->Y1, 0.04f, 1e-5f);
  EXPECT_NEAR(Find("Player19")->Y2, 0.95f, 1e-5f);
}

TEST_F(ConnectionListTest, CtrlAndShiftShowUserNames) {
  Session(3, 0, 1);
  CtrlHeld = 1;
  List(CONNECTION_LIST_INTERACTIVE, 0, 0);
  EXPECT_NE(Find("Player1"), nullptr);
  ShiftHeld = 1;
  List(CONNECTION_LIST_INTERACTIVE, 0, 0);
  EXPECT_EQ(Find("Player1"), nullptr);
  EXPECT_NE(Find("user1"), nullptr);
  EXPECT_EQ(Find("user1")->Codepage, 0);
}

// Three AI cars, one for each connection; the second connection's is a human.
class ConnectionListRaceTest : public ConnectionListTest {
 protected:
  void Drive(RaceRig& rig) {
    RaceSession* s = rig.session();
    for (int i = 0; i < 3; ++i) s->slots[i].info.connectionIndex = (uint8_t)i;
    s->slots[1].info.kind = PLAYER_REMOTE_HUMAN;
    Session(3, 0, 1);
  }
};

TEST_F(ConnectionListRaceTest, TheControlMethodButtonViewsThatCar) {
  RaceRig rig(4, 1);
  RaceView* view = rig.Create();
  ASSERT_NE(view, nullptr);
  Drive(rig);
  // The fourth car is a second, AI, car of the second connection: its human's car is viewed.
  rig.session()->slots[3].info.connectionIndex = 1;
  List(CONNECTION_LIST_INTERACTIVE, 0, 0);
  const Button* m = Find("M");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Callback, ViewDriverButton);
  m->Callback(m->Owner, 0, m->Value.Int());
  EXPECT_EQ(view->ViewedCar, rig.session()->slots[1].car);
  const Button* x = Find("X");
  x->Callback(x->Owner, 0, x->Value.Int());
  EXPECT_EQ(view->ViewedCar, rig.session()->slots[2].car);
}

TEST_F(ConnectionListRaceTest, TheTakeOverButtonFollowsWhoHasACar) {
  RaceRig rig(3, 1);
  ASSERT_NE(rig.Create(), nullptr);
  Drive(rig);
  PacketCapture capture;
  // This machine drives the first car: it can hand it to nobody with a car.
  rig.session()->slots[2].car->driverChange[1] = GameConnections[0].id;
  List(CONNECTION_LIST_INTERACTIVE, 0, 1);
  EXPECT_EQ(Find("T", 0)->Colour, &ColourPaleGreen);   // its own car
  EXPECT_EQ(Find("T", 0)->Owner, nullptr);
  EXPECT_EQ(Find("T", 1)->Colour, &InterfaceColours.TextUnselected);
  EXPECT_EQ(Find("T", 2)->Colour, &ColourPaleGreen);   // a car it shares
  const Button* t = Find("T", 1);
  t->Callback(t->Owner, 0, t->Value.Int());
  EXPECT_EQ(CountLines("You can only change drivers when a pit stop is finished"), 1);

  // Without a car of its own, it asks to take over the other's car.
  rig.session()->slots[0].info.connectionIndex = 5;
  List(CONNECTION_LIST_INTERACTIVE, 0, 1);
  capture.Clear();
  t = Find("T", 1);
  t->Callback(t->Owner, 0, t->Value.Int());
  EXPECT_EQ(capture.Packets(), (std::vector<std::vector<uint8_t>>{{71, 1, 2, 0}}));
}

}  // namespace
