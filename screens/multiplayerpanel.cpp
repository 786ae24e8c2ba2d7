#include "screens/multiplayerpanel.h"

// The panel comes with the host's panel work.
Page* OpenMultiplayerPanel(Page* owner) {
  (void)owner;
  return nullptr;
}

PanelSetupCopy& PanelCopiedSetup() { static PanelSetupCopy copy; return copy; }
