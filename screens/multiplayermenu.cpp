/*
 * Runs the multiplayer menu as a step called once a frame that works down a fixed order of cases.
 * Closing comes first, then a child screen, then what a callback left for later (a user search,
 * the host list), then a rejoin, the end of a session, a notice and a running session. The menu's
 * own rows are drawn when none of these applies. Cases that open a child return at once, so the
 * new screen gets its first step on the following frame.
 */
#include "screens/multiplayermenu.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/texts.h"
#include "core/window.h"
#include "graphics/renderengine.h"
#include "net/connectionslots.h"
#include "net/hostrequests.h"
#include "net/mpframe.h"
#include "net/session.h"
#include "net/skindownload.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "screens/hostsetup.h"
#include "screens/joinscreen.h"
#include "screens/lobby.h"
#include "screens/setupscreen.h"
#include "ui/helptext.h"
#include "ui/menutoolkit.h"
#include "ui/popups.h"

MultiplayerMenu* CurrentMultiplayerMenu = nullptr;

namespace {

// Holds the addresses of entries in Texts, not the strings themselves, so the row reads whatever
// text is there when it is drawn.
const char* const* const NoYesTexts[2] = {&Texts[TX_3A_SMALL_NO], &Texts[TX_3A_SMALLYES]};

// Every state but SLOT_FREE counts, so a slot that is still winding down also holds up the
// closing.
int BusySlots() {
  int busy = 0;
  for (const ConnectionSlot& slot : ConnectionSlots)
    if (slot.state != SLOT_FREE) ++busy;
  return busy;
}

// The flag is set only when this menu made the switch itself, so a player who already ran in a
// window is left there. Clearing it makes the repeated calls from the frame step harmless.
void UndoWindowed(MultiplayerMenu* menu) {
  if (!menu->windowed) return;
  menu->windowed = 0;
  GoToFullScreen(DisplayModeIndex);
}

// The host list needs the master server's help page first.
Page* OpenHostList(Page* owner) { return OpenLobbyScreen(owner); }

void DrawMenu(MultiplayerMenu* menu) {
  ScreenTitle(Texts[TX_3A_TIT_MPLY], 1, 1.0f, 0);
  // Read before the layout is switched below, so the row spacing is that of the layout in force
  // after the title.
  float h = CurrentRowLayout->RowHeight;
  float y = menu->firstButtonY;
  // The toggle in the label-and-control columns, the buttons in the menu's.
  CurrentRowLayout = &RowLayouts[0];
  ToggleRow(menu, Texts[TX_3A_WINDOCON], y, &Config.windowedLink, 1, NoYesTexts, nullptr, "con_wind");
  CurrentRowLayout = &RowLayouts[1];
  y += h * 1.5f;
  if (RunMode == RUN_NORMAL) {
    LabelRow(menu, Texts[TX_3A_DISPGAME], y, 3, MultiplayerMenuButton);
    y += h;
    LabelRow(menu, Texts[TX_3A_JOINGAME], y, 2, MultiplayerMenuButton);
    y += h;
    LabelRow(menu, Texts[TX_3A_STARTNEW], y, 1, MultiplayerMenuButton);
    y += h;
    LabelRow(menu, Texts[TX_3A_FINDUSER], y, 4, MultiplayerMenuButton);
  }
  BackButton(menu, 0, MultiplayerMenuButton, nullptr);
}

}  // namespace

Page* OpenMultiplayerMenu(Page* owner, float panelY) {
  // The parentheses zero the whole struct, so the flags start clear and the title empty.
  MultiplayerMenu* menu = new MultiplayerMenu();
  menu->Init(owner, MultiplayerMenuFrame, Page::DefaultKey, "multi", 0);
  CurrentMultiplayerMenu = menu;
  menu->value = panelY;
  menu->firstButtonY = -0.4f;
  SetInputFocus(menu);
  if (StartAction == START_HOST) {
    EnterWindowedForConnect(menu);
    menu->SetChild(OpenHostScreen(menu));
  } else if (StartAction == START_JOIN) {
    EnterWindowedForConnect(menu);
    menu->SetChild(OpenJoinScreen(menu, nullptr, nullptr, nullptr, JOIN_SPECIFIC));
  }
  return menu;
}

void EnterWindowedForConnect(MultiplayerMenu* menu) {
  if (!Config.windowedLink || ScreenWindowed || RunMode != RUN_NORMAL) return;
  // A failed switch leaves the flag at 0, and UndoWindowed then has nothing to take back.
  if (GoToWindow()) menu->windowed = 1;
}

void MultiplayerMenuButton(Page* page, int, int code) {
  MultiplayerMenu* menu = (MultiplayerMenu*)page;
  switch (code) {
    case 0: menu->closing = 1; break;
    case 1:
      EnterWindowedForConnect(menu);
      menu->SetChild(OpenHostScreen(menu));
      break;
    case 2:
      EnterWindowedForConnect(menu);
      JoinHostChosen = 0;
      menu->SetChild(OpenJoinScreen(menu, nullptr, nullptr, nullptr, JOIN_SPECIFIC));
      break;
    case 3:
      menu->helpOpen = 1;
      menu->SetChild(OpenHelpText(menu, Texts[TX_3A_DISPGAME], "master_help", 1));
      break;
    case 4: {
      // One byte longer than the setting and zeroed, so the text ends even when the name fills the
      // whole field.
      char initial[sizeof Config.findUser + 1] = {};
      memcpy(initial, Config.findUser, sizeof Config.findUser);
      ShowTextEntryBox(menu, FindUserEntered, Texts[TX_3A_USERFIND], 24, 0, initial, 0, 1);
      break;
    }
    case 5:
    case 6:
      // Both codes close the help page; OK (6) also sets lobbyPending, while back (5) leaves it 0.
      // The host list opens from the frame step once the child is gone.
      if (menu->helpOpen && menu->Child) {
        menu->Child->Close();
        menu->helpOpen = 0;
        menu->lobbyPending = code == 6;
      }
      break;
    default: break;
  }
}

void FindUserEntered(Page* page, const char* name, int) {
  MultiplayerMenu* menu = (MultiplayerMenu*)page;
  if (!name || !name[0]) {
    ShowMessageBoxWith(menu, Texts[TX_3A_VALIDNAM], nullptr);
    return;
  }
  // Clears the old name's tail, and comes after the empty-name test so that a refused entry keeps
  // the stored name.
  memset(Config.findUser, 0, sizeof Config.findUser);
  snprintf(Config.findUser, sizeof Config.findUser, "%s", name);
  menu->searchPending = 1;
}

Page* MultiplayerMenuFrame(Page* page) {
  MultiplayerMenu* menu = (MultiplayerMenu*)page;
  if (!menu->IsOpen) {
    UndoWindowed(menu);
    // The global is cleared only if it still names this page, so a newer menu keeps its entry.
    if (CurrentMultiplayerMenu == menu) CurrentMultiplayerMenu = nullptr;
    delete menu;
    return nullptr;
  }
  // 1. Closing: the connection threads end first.
  if (menu->closing) {
    SkinServerFlags = 0;
    SessionOnline = 0;
    // This branch runs on each frame until the slots are free, so the release and the 50 ms pause
    // depend on the user still being marked active.
    if (WinsockUsersActive[WU_MULTIPLAYER]) {
      WinsockRelease(WU_MULTIPLAYER);
      SysSleep(50);
    }
    int busy = BusySlots();
    if (!busy) {
      menu->Close();
      return menu;
    }
    if (busy == 1)
      snprintf(menu->title, sizeof menu->title, "%s", Texts[TX_3A_CLS1CONN]);
    else
      snprintf(menu->title, sizeof menu->title, Texts[TX_3A_CLSXCONN], busy);
    if (!SkipDrawing) ScreenTitle(menu->title, 1, 1.0f, 0);
    return menu;
  }
  // 2. A child screen runs.
  if (menu->Child) {
    menu->StepChild();
    if (menu->Child && menu->helpOpen && !SkipDrawing) {
      BackButton(menu, 5, MultiplayerMenuButton, nullptr);
      OkButton(menu, 6, MultiplayerMenuButton, Texts[TX_3A_CAPITLOK]);
    }
    // Tested again because StepChild may have ended the child; if so, the pending requests below
    // are handled in this same frame.
    if (menu->Child) return menu;
  }
  if (menu->searchPending) {
    menu->searchPending = 0;
    EnterWindowedForConnect(menu);
    menu->SetChild(OpenJoinScreen(menu, nullptr, nullptr, nullptr, JOIN_USER_SEARCH));
    return menu;
  }
  if (menu->lobbyPending) {
    menu->lobbyPending = 0;
    menu->SetChild(OpenHostList(menu));
    return menu;
  }
  // 3.
  if (RejoinRequest) {
    RejoinRequest = 0;
    EnterWindowedForConnect(menu);
    menu->SetChild(OpenJoinScreen(menu, JoinTargetAddress, JoinTargetName, JoinTargetPort, JOIN_RECONNECT));
    return menu;
  }
  // Comes before the MultiplayerActive test, so an ended session leads to closing and not back
  // into the setup screen.
  if (SessionEndCode != 0) {
    menu->closing = 1;
    return menu;
  }
  UndoWindowed(menu);
  // Why the host sent this guest away, held until the user dismisses it.
  if (SessionEndNotice[0] && !MultiplayerActive) {
    char notice[sizeof SessionEndNotice];
    snprintf(notice, sizeof notice, "%s", SessionEndNotice);
    // Emptied before the box opens, or the same notice would come up again on later frames.
    SessionEndNotice[0] = 0;
    ShowMessageBoxWith(menu, notice, nullptr);
    return menu;
  }
  if (MultiplayerActive) {
    menu->SetChild(OpenSetupScreen(menu));
    return menu;
  }
  if (!SkipDrawing) DrawMenu(menu);
  return menu;
}
