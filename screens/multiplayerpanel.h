// The host's multiplayer panel.
#pragma once

#include "vehicle/carsetup.h"

struct Page;

// The panel as the owner's child; null while it does not exist.
Page* OpenMultiplayerPanel(Page* owner);

// The driver setup copied for "save setup" (the panel's page record keeps it).
struct PanelSetupCopy { CarSetup setup{}; char carName[32]{}; bool held = false; };
PanelSetupCopy& PanelCopiedSetup();
