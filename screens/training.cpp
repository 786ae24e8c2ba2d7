#include "screens/training.h"

#include "core/texts.h"
#include "screens/plainpage.h"

// The lessons' list comes with the training work: until then it is empty.
Page* OpenTrainingScreen(Page* owner) { return OpenPlainPage(owner, "training", Texts[TX_3G_TR_TITLE]); }
