// The host's multiplayer panel.
#pragma once

struct Page;

// The panel as the owner's child; null while it does not exist.
Page* OpenMultiplayerPanel(Page* owner);
