#include "screens/setupscreen.h"

#include "core/texts.h"
#include "screens/plainpage.h"
#include "screens/racesetup.h"

// The race setup comes with the setup screen's work: until then the page
// shows its title and a way back, and a hot-lap request ends with it.
Page* OpenSetupScreen(Page* owner) {
  return OpenPlainPage(owner, "setup", HotLapMode ? Texts[TX_3A_TIT_HOTL] : Texts[TX_3A_TIT_SPLY]);
}
