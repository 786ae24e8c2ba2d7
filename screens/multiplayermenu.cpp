#include "screens/multiplayermenu.h"

#include "core/cmdline.h"
#include "core/texts.h"
#include "screens/plainpage.h"

// Hosting and joining come with the multiplayer menu's work: until then the
// page shows its title and a way back, and a command-line host or join is
// taken so that it is not asked for again.
Page* OpenMultiplayerMenu(Page* owner, float panelY) {
  (void)panelY;
  StartAction = START_NONE;
  return OpenPlainPage(owner, "multi", Texts[TX_3A_TIT_MPLY]);
}
