#include "screens/options.h"

#include "core/texts.h"
#include "screens/plainpage.h"

// The option tabs come with the options screen's work: until then the page
// shows its title and a way back.
Page* OpenOptions(Page* owner) { return OpenPlainPage(owner, "options", Texts[TX_3A_OPSELECT]); }
