/*
 * Runs the menu opened over a race or a replay. A button only stores its action and closes the
 * menu; the next step carries the action out, deletes the menu and returns the page that the
 * action opened, if any, to take its place. The rows offered depend on the menu's kind, on whether
 * a local human is driving and on whether this player is a guest in multiplayer.
 */
#include "screens/escapemenu.h"

#include <cstdint>
#include <cstring>

#include "core/messages.h"
#include "core/profile.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/app.h"
#include "net/packetbundle.h"
#include "net/raceactions.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "net/votes.h"
#include "state/gamestate.h"
#include "race/raceinterface.h"
#include "state/racesession.h"
#include "state/racesettings.h"
#include "race/raceservices.h"
#include "race/raceview.h"
#include "screens/options.h"
#include "ui/menutoolkit.h"
#include "world/layout.h"

namespace {


const char* Title(int kind) {
  switch (kind) {
    case ESCAPE_MENU_INSTANT_REPLAY: return Texts[TX_3A_REPMENIG];
    case ESCAPE_MENU_LOADED_REPLAY: return Texts[TX_3A_REPMENLD];
    default: return Texts[TX_3A_ESC_MENU];
  }
}

bool IsGuest() { return MultiplayerActive && !MultiplayerHostFlag; }

// A guest without a driver of its own has no vote.
bool GuestWithoutVote(const RaceSession* session) {
  // This also shows the message, so it belongs only where a vote is about to be cast, not in code
  // that merely decides which rows to add.
  if (IsGuest() && !session->HasOwnSlot()) {
    AddInfoMessage(Texts[TX_3A_NOVTNOLO]);
    return true;
  }
  return false;
}

void SendFour(uint8_t a, uint8_t b) {
  const uint8_t packet[4] = {a, b, 0, 0};
  SendGamePacket(packet, 4);
}

// Runs the chosen action; the page it opened for the owner, or null.
Page* RunAction(EscapeMenu* menu, RaceSession* session) {
  Page* owner = menu->Owner;
  switch (menu->Action) {
    case ESCAPE_OPTIONS:
      return OpenOptions(owner);
    case ESCAPE_PITS:
      if (SessionBusy && session->HasLocalHuman()) {
        RefuseWhileConnecting(Texts[TX_3A_SEL_PITS], -1);
      } else {
        StopSpReplayRecording();
        SendFour(18, 0);
      }
      return nullptr;
    case ESCAPE_REPLAY:
      if (!MultiplayerActive) {
        // InstantReplay returns nothing, so a page it opened is found by comparing the owner's
        // child before and after. The menu itself is ruled out because the caller is about to
        // delete it.
        Page* before = owner ? owner->Child : nullptr;
        InstantReplay();
        if (owner && owner->Child && owner->Child != before && owner->Child != menu) return owner->Child;
      }
      return nullptr;
    case ESCAPE_RESTART:
      if (GuestWithoutVote(session)) return nullptr;
      // In a loaded replay the restart action means a test drive, which needs a local human.
      // Otherwise it becomes a vote to restart.
      if (menu->Kind == ESCAPE_MENU_LOADED_REPLAY) {
        if (session->HasLocalHuman()) {
          TestDriveRequest = 1;
          SendFour(17, 1);
        } else {
          AddInfoMessage(Texts[TX_3A_NOTDNORD]);
        }
      } else {
        VoteRestart();
      }
      return nullptr;
    case ESCAPE_END_RACE:
      if (!GuestWithoutVote(session)) VoteEndRace();
      return nullptr;
    case ESCAPE_LEAVE:
      LeaveRace();
      return nullptr;
    case ESCAPE_SPECTATE:
      Spectate();
      return nullptr;
    case ESCAPE_JOIN:
      JoinRace();
      return nullptr;
    case ESCAPE_LAP_DATA:
      RequestLapDataPrompt();
      return nullptr;
    case ESCAPE_QUALIFY:
      if (!GuestWithoutVote(session)) VoteQualify();
      return nullptr;
    default:
      return nullptr;
  }
}

void AddRows(EscapeMenu* menu, RaceSession* session) {
  ScreenTitle(Title(menu->Kind), 3, 1.0f, 0);
  // The rows start below the race's small map where it reaches down to them.
  float y = SmallMapBottom + 0.04f > -0.72f ? SmallMapBottom + 0.04f : -0.72f;
  // Captures y by reference, so each row added moves the next one down by 0.12 (-0.72, -0.60,
  // -0.48) and a row left out leaves no gap.
  auto row = [&](const char* text, int value) {
    LabelRow(menu, text, y, value, EscapeMenuButton);
    y += 0.12f;
  };
  row(Texts[TX_3A_OPSELECT], ESCAPE_OPTIONS);
  if (menu->Kind == ESCAPE_MENU_RACE && LessonState == 0) {
    if (session->HasLocalHuman()) {
      const DriverSlot* slot = session->FirstLocalHumanSlot();
      if (slot) {
        // Offered only when the first local human's plate matches the local player's over the
        // whole array, bytes after the terminator included.
        if (!memcmp(slot->info.plate, LocalPlayer.plate, sizeof LocalPlayer.plate)) row("Pits", ESCAPE_PITS);
        row(Texts[TX_3A_SEL_SPEC], ESCAPE_SPECTATE);
      }
    } else {
      row(Texts[TX_3A_GARAGBTN], ESCAPE_PITS);
      if (session->slotCount < SlotLimit) row(Texts[TX_3A_SEL_JOIN], ESCAPE_JOIN);
    }
  }
  if (!MultiplayerActive) row(Texts[TX_3A_SEL_REPL], ESCAPE_REPLAY);
  if (menu->Kind != ESCAPE_MENU_RACE) row(Texts[TX_3A_SEL_OUTP], ESCAPE_LAP_DATA);
  // Guests get vote rows, and their back button leaves the race; for everyone else the back button
  // ends it.
  if (IsGuest()) {
    row(LayoutHasStart() ? Texts[TX_3A_SEL_RSTR] : Texts[TX_3A_VOTE_STR], ESCAPE_RESTART);
    row(Texts[TX_3A_VOTE_END], ESCAPE_END_RACE);
    if (RaceQualifyMinutes != 0) row(Texts[TX_3A_VOTE_QUA], ESCAPE_QUALIFY);
    row(Texts[TX_3A_RESUMEGM], ESCAPE_RESUME);
    BackButton(menu, ESCAPE_LEAVE, EscapeMenuButton, Texts[TX_3A_LEAVEBTN]);
  } else {
    if (menu->Kind == ESCAPE_MENU_LOADED_REPLAY) {
      row(Texts[TX_3A_TEST_DRV], ESCAPE_RESTART);
    } else {
      row(LayoutHasStart() ? Texts[TX_3A_SEL_RSTR] : Texts[TX_3A_STARTRAC], ESCAPE_RESTART);
      if (RaceQualifyMinutes != 0) row(Texts[TX_3A_HQUALIFY], ESCAPE_QUALIFY);
    }
    row(Texts[TX_3A_RESUMEGM], ESCAPE_RESUME);
    BackButton(menu, ESCAPE_END_RACE, EscapeMenuButton, Texts[TX_3A_ACTNENDS]);
  }
}

}  // namespace

Page* OpenEscapeMenu(Page* owner, int kind) {
  EscapeMenu* menu = new EscapeMenu();
  menu->Init(owner, EscapeMenuStep, Page::DefaultKey, nullptr, 1);
  menu->Kind = kind;
  // RunAction does nothing for this value, so a menu closed without a button just goes away.
  menu->Action = ESCAPE_RESUME;
  SetInputFocus(menu);
  return menu;
}

void EscapeMenuButton(Page* page, int, int value) {
  ((EscapeMenu*)page)->Action = value;
  page->Close();
}

Page* EscapeMenuStep(Page* page) {
  EscapeMenu* menu = (EscapeMenu*)page;
  RaceSession* session = CurrentRaceSession;
  // 1.
  if (!session) return menu;
  // 3. Closed: the action, and the page it opened in the menu's place.
  if (!menu->IsOpen) {
    // The action must run before the delete, since it reads the menu's Action, Kind and Owner.
    Page* opened = RunAction(menu, session);
    delete menu;
    // The new page is stepped at once, so no frame passes without it. The result of that step is
    // returned, not the page, because a step may delete its page and hand back another.
    return opened && opened->Step ? opened->Step(opened) : opened;
  }
  // 4. No race running: the options in the menu's place.
  if (GameState == GAME_MENUS) {
    menu->Action = ESCAPE_OPTIONS;
    Page* opened = RunAction(menu, session);
    delete menu;
    return opened && opened->Step ? opened->Step(opened) : opened;
  }
  // 5.
  menu->StepChild();
  if (menu->Child || SkipDrawing) return menu;
  // 6.
  AddRows(menu, session);
  return menu;
}
