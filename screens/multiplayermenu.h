// The multiplayer menu: the way to the host list, a join, a new host and a
// user search; it hands a running session to the race setup screen and,
// when the session ends, waits for the connection threads before it closes.
#pragma once
#include <cstdint>

#include "ui/pages.h"

struct MultiplayerMenu : Page {
  float value;          // the opener's value (where its panel goes)
  int helpOpen;         // the master server's help page is open
  int windowed;         // switched to windowed mode for a connect
  int closing;          // the session ended: closing once the slots are free
  float firstButtonY;
  int searchPending;    // a user name was entered: the search opens next frame
  int lobbyPending;     // the help page's OK: the host list opens next frame
  char title[48];
};

// The menu, null while none is open.
extern MultiplayerMenu* CurrentMultiplayerMenu;

// The menu with its panel at y, for the owner to make its child. A host or
// join asked for on the command line goes straight on to its screen.
Page* OpenMultiplayerMenu(Page* owner, float panelY);
Page* MultiplayerMenuFrame(Page* page);
// 0 close, 1 host, 2 join, 3 host list, 4 user search, 5 and 6 the help
// page's back and OK.
void MultiplayerMenuButton(Page* page, int a, int code);
// With "Windowed Link " on and a full screen: windowed mode until the menu
// shows again.
void EnterWindowedForConnect(MultiplayerMenu* menu);
// The user search's name.
void FindUserEntered(Page* page, const char* name, int tag);
