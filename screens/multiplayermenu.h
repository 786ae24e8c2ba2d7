// The multiplayer menu: hosting, joining and the host list.
#pragma once

struct Page;

// The menu with its panel at y, for the owner to make its child. A host or
// join asked for on the command line is taken (StartAction becomes none).
Page* OpenMultiplayerMenu(Page* owner, float panelY);
