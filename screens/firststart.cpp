#include "screens/firststart.h"

#include "screens/entry.h"

Page* OpenFirstStartWizard(Page* owner) { return OpenEntryScreen(owner); }
