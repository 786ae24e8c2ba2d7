// The escape menu's rows by race kind and the player's place in it, and its
// actions run on the frame after the choice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/app.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "net/packetbundle.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "race/raceview.h"
#include "screens/escapemenu.h"
#include "screens/intro.h"
#include "tools/datakit/layoutwriter.h"
#include "tools/testing/physicsbodies.h"
#include "ui/buttons.h"
#include "ui/pages.h"
#include "world/layout.h"
#include "world/world.h"

namespace {

// Opens the escape menu under a bare parent page, steps it or hands it an action, and reads the
// outcome from the button list, the message lines, the packet bundle and the parent's child. The
// set-up describes an offline race with an empty session through globals, and the tests then
// change the few they need. Rows looks at one drawn frame, while Choose hands over an action and
// steps the parent once, since the effect comes in that step. PacketBundle[0] acts as the fill
// count: still at the header size, it means no request was queued.
bool MessageShown(const char* text) {
  // Unused lines have an empty text and are skipped, so an empty text never counts as shown.
  for (const MessageLine& line : CurrentLines)
    if (line.text[0] && !strcmp(line.text, text)) return true;
  return false;
}

class EscapeMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTranslations();
    InitNamedColours();
    ResetMessageLines();
    ResetButtonList();
    session = new RaceSession;
    CurrentRaceSession = session;
    GameState = GAME_RACING;
    MultiplayerActive = 0;
    MultiplayerHostFlag = 0;
    OwnConnectionIndex = 0;
    SessionBusy = 0;
    LessonState = 0;
    // Twelve slots leave room for the Join row; the guest test lowers this to 1 to fill the
    // session with its single driver.
    SlotLimit = 12;
    RaceQualifyMinutes = 0;
    // A plate is eight bytes padded with spaces, with no terminator copied. Pits appear when the
    // player's own slot carries these same bytes.
    memcpy(LocalPlayer.plate, "ZVR 001 ", 8);
    // An empty bundle lets the tests compare exact sizes and find their packet right behind the
    // header.
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    owner.Init(nullptr, nullptr, nullptr, "race", 0);
  }
  void TearDown() override {
    // The global lets go of the session before it is freed, so it never points at freed memory.
    CurrentRaceSession = nullptr;
    delete session;
    if (CurrentWorld) {
      // The world leaves the global first, so whatever runs during its destructor finds no current
      // world.
      World* w = CurrentWorld;
      CurrentWorld = nullptr;
      delete w;
    }
    TestDriveRequest = 0;
    SetInputFocus(nullptr);
  }
  // A driver slot of the kind on the connection with the plate.
  void AddDriver(int kind, int connection, const char* plate) {
    PlayerInfo info{};
    snprintf(info.name, sizeof info.name, "driver%d", session->slotCount);
    memcpy(info.plate, plate, 8);
    info.kind = (uint8_t)kind;
    info.connectionIndex = (uint8_t)connection;
    // Ids start at 1: the first driver of an empty session, with slotCount 0, gets id 1.
    info.playerId = (uint8_t)(session->slotCount + 1);
    // A failed ASSERT leaves only this helper; the test that called it runs on.
    ASSERT_NE(session->AddSlot(info), nullptr);
  }
  // A flat world whose layout holds a start marker.
  void PlaceStartMarker() {
    BuildTrigTables();
    ResetIdentityFrame();
    TrackObject* ground = new FlatGround(1000.0f, 0.0f, 0);
    World* world = MakeWorld(1000.0f, 1, &ground);
    // Only the array of pointers is freed. The ground object lives on and becomes entry 0 of a
    // zeroed array with room for the start marker added below.
    delete[] world->objects;
    world->objects = new TrackObject*[WORLD_MAX_OBJECTS]{};
    world->objects[0] = ground;
    world->duplicators[0].flagBytes[2] = 1;
    world->BuildMapSquares();
    CurrentWorld = world;
    // A fresh layout state makes LayoutHasStart answer for the one object added here.
    LayoutState = LayoutStatus();
    int needsBody = 0;
    const LayoutObjectRecord start = {0, 0, 0, 0x80, 0, 128};
    ASSERT_EQ(AddLayoutObject(start, 0, 0, &needsBody), 1);
    ASSERT_EQ(LayoutHasStart(), 1);
  }
  // The row texts of one frame of a fresh menu of the kind.
  std::string Rows(int kind) {
    // This local owner hides the fixture's one and never gets the menu as its child, so nothing
    // else frees the menu.
    Page owner;
    owner.Init(nullptr, nullptr, nullptr, "race", 0);
    Page* menu = OpenEscapeMenu(&owner, kind);
    ClearButtons();
    EXPECT_EQ(menu->Step(menu), menu);
    std::string out;
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      // Buttons of other pages, or of none, are left out of the comparison.
      if (b.Owner != menu) continue;
      if (!out.empty()) out += "|";
      out += b.Text.Text();
    }
    // The texts are already copied into the result, so the menu can go; the cast deletes it as the
    // type it was made as.
    delete static_cast<EscapeMenu*>(menu);
    return out;
  }
  // Chooses the action in a menu of the kind and runs the frame after; the
  // page that took the menu's place.
  Page* Choose(int kind, int action) {
    // Unlike in Rows, the menu becomes the child of the fixture's owner, which can then drop or
    // replace it. A null result means it closed with nothing in its place; a page returned here is
    // the caller's to free.
    Page* menu = OpenEscapeMenu(&owner, kind);
    owner.SetChild(menu);
    EscapeMenuButton(menu, 0, action);
    owner.StepChild();
    return owner.Child;
  }

  RaceSession* session = nullptr;
  Page owner{};
};

TEST_F(EscapeMenuTest, RowsByKindAndPlace) {
  const std::string R = "Options|", tail = "Resume|end race";
  // Offline, the player driving with the own plate.
  AddDriver(PLAYER_LOCAL_HUMAN, 0, "ZVR 001 ");
  EXPECT_EQ(Rows(0), R + "Pits|Spectate|Replay|Start race|" + tail);
  EXPECT_EQ(Rows(1), R + "Replay|Output lap data|Start race|" + tail);
  // In this kind the row reads Test drive where the other two have Start race, and it is chosen
  // with the same ESCAPE_RESTART action.
  EXPECT_EQ(Rows(2), R + "Replay|Output lap data|Test drive|" + tail);
  // A lesson: no pits, spectate or garage.
  LessonState = 2;
  EXPECT_EQ(Rows(0), R + "Replay|Start race|" + tail);
  LessonState = 0;
  // Qualifying and a start marker.
  RaceQualifyMinutes = 10;
  // The world stays until the end of the test, so the row reads Restart from here on, even after
  // the qualifying minutes return to 0.
  PlaceStartMarker();
  EXPECT_EQ(Rows(0), R + "Pits|Spectate|Replay|Restart|Qualify|" + tail);
  RaceQualifyMinutes = 0;
  // Another plate on the own slot: no pits.
  memcpy(session->slots[0].info.plate, "OTHER   ", 8);
  EXPECT_EQ(Rows(0), R + "Spectate|Replay|Restart|" + tail);

  // The host of a session: no replay.
  MultiplayerActive = 1;
  MultiplayerHostFlag = 1;
  // Pits are already gone through the plate changed above, so this line proves nothing about pits
  // for a host.
  EXPECT_EQ(Rows(0), R + "Spectate|Restart|" + tail);
}

TEST_F(EscapeMenuTest, GuestRowsWithAndWithoutADriver) {
  MultiplayerActive = 1;
  // The only driver sits on connection 0, so none belongs to this player on connection 2.
  OwnConnectionIndex = 2;
  AddDriver(PLAYER_REMOTE_HUMAN, 0, "HOST    ");
  // A spectating guest: the garage and join, while there is room.
  EXPECT_EQ(Rows(0), "Options|Garage|Join|Vote to start race|Vote to end race|Resume|leave");
  SlotLimit = 1;
  EXPECT_EQ(Rows(0), "Options|Garage|Vote to start race|Vote to end race|Resume|leave");
  SlotLimit = 12;
  RaceQualifyMinutes = 5;
  // Now a slot matches connection 2: Garage and Join give way to Pits and Spectate, and the 5
  // qualifying minutes add the third vote.
  AddDriver(PLAYER_LOCAL_HUMAN, 2, "ZVR 001 ");
  EXPECT_EQ(Rows(0), "Options|Pits|Spectate|Vote to start race|Vote to end race|Vote to qualify|Resume|leave");
}

TEST_F(EscapeMenuTest, KeysThatResume) {
  // 27 is Escape and 13 is Return. Each key needs a menu of its own because the one before has
  // closed.
  for (int code : {27, 13, (int)'Q', (int)'X'}) {
    Page* menu = OpenEscapeMenu(&owner, 0);
    owner.SetChild(menu);
    EXPECT_EQ(menu->OnInput(menu, 1, &code), 1) << code;
    owner.StepChild();
    EXPECT_EQ(owner.Child, nullptr) << code;
  }
  EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);   // nothing was asked
}

TEST_F(EscapeMenuTest, OptionsTakeTheMenusPlace) {
  Page* options = Choose(0, ESCAPE_OPTIONS);
  ASSERT_NE(options, nullptr);
  EXPECT_STREQ(options->Name, "options");
  FreeRootPage(options);
  // The child was freed by hand, so the pointer must be cleared before the next SetChild.
  owner.Child = nullptr;

  // No race running: the menu gives way to the options at once.
  GameState = GAME_MENUS;
  Page* menu = OpenEscapeMenu(&owner, 0);
  owner.SetChild(menu);
  owner.StepChild();
  ASSERT_NE(owner.Child, nullptr);
  EXPECT_STREQ(owner.Child->Name, "options");
  FreeRootPage(owner.Child);
  owner.Child = nullptr;
}

TEST_F(EscapeMenuTest, AGuestWithoutADriverHasNoVote) {
  MultiplayerActive = 1;
  OwnConnectionIndex = 2;
  AddDriver(PLAYER_REMOTE_HUMAN, 0, "HOST    ");
  for (int action : {ESCAPE_RESTART, ESCAPE_END_RACE, ESCAPE_QUALIFY}) {
    // Cleared on each pass, or the message from the previous action would satisfy the check.
    ResetMessageLines();
    EXPECT_EQ(Choose(0, action), nullptr);
    EXPECT_TRUE(MessageShown("No vote - no local players in race")) << action;
  }
}

TEST_F(EscapeMenuTest, TestDriveNeedsARealPlayer) {
  // A local driver is not enough: the AI is refused, and adding one human beside it lets the same
  // choice through.
  AddDriver(PLAYER_LOCAL_AI, 0, "AI      ");
  Choose(2, ESCAPE_RESTART);
  EXPECT_TRUE(MessageShown("Can't test drive - no real player in replay"));
  EXPECT_EQ(TestDriveRequest, 0);
  EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);

  AddDriver(PLAYER_LOCAL_HUMAN, 0, "ZVR 001 ");
  Choose(2, ESCAPE_RESTART);
  EXPECT_EQ(TestDriveRequest, 1);
  ASSERT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES + 5);
  const uint8_t restart[5] = {4, 17, 1, 0, 0};
  EXPECT_EQ(memcmp(PacketBundle + BUNDLE_HEADER_BYTES, restart, 5), 0);
}

TEST_F(EscapeMenuTest, PitsWhileAPlayerConnectsAreRefused) {
  AddDriver(PLAYER_LOCAL_HUMAN, 0, "ZVR 001 ");
  SessionBusy = 1;
  Choose(0, ESCAPE_PITS);
  EXPECT_TRUE(MessageShown("Can't enter pits - a player is connecting"));
  // The refusal queued nothing, so the 5 bytes expected below come from the second choice alone.
  EXPECT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES);
  SessionBusy = 0;
  Choose(0, ESCAPE_PITS);
  ASSERT_EQ(PacketBundle[0], BUNDLE_HEADER_BYTES + 5);
  const uint8_t pits[5] = {4, 18, 0, 0, 0};
  EXPECT_EQ(memcmp(PacketBundle + BUNDLE_HEADER_BYTES, pits, 5), 0);
}

TEST_F(EscapeMenuTest, OutputLapDataAsksForTheFileNameNextFrame) {
  // The view lives on the stack, so the global pointing at it is cleared before the test returns.
  RaceView view{};
  CurrentRaceView = &view;
  EXPECT_EQ(Choose(ESCAPE_MENU_INSTANT_REPLAY, ESCAPE_LAP_DATA), nullptr);
  EXPECT_EQ(view.LapDataPrompt, 1);
  CurrentRaceView = nullptr;
}

TEST_F(EscapeMenuTest, NothingWithoutASession) {
  CurrentRaceSession = nullptr;
  Page* menu = OpenEscapeMenu(&owner, 0);
  ClearButtons();
  // A closed menu normally goes away in its next step, as the resume keys show. Here it still
  // returns itself and adds no button, so without a session the step does nothing at all.
  menu->IsOpen = 0;
  EXPECT_EQ(menu->Step(menu), menu);
  EXPECT_EQ(ButtonList.Count, 0);
  delete static_cast<EscapeMenu*>(menu);
}

}  // namespace
