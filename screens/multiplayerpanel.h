// The host's multiplayer panel, opened in a session from the "options"
// button of the connections list: the master-server link, visibility, the
// host's name and option rows, the bans and the host's rules and cars.
#pragma once
#include "ui/pages.h"

struct MultiplayerPanelPage : Page {
  int state;            // 0 the rows, 1 waiting for the master report worker
  char bansText[32];    // "%d banned" or "No bans"
};

// The panel for the owner to make its child: state 0, with the input focus.
Page* OpenMultiplayerPanel(Page* owner);
Page* MultiplayerPanelFrame(Page* page);
// "connect": resets the master connection and starts the report worker.
void PanelConnectButton(Page* page, int a, int value);
