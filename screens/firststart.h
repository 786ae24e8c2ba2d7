// The first-start wizard: on the first run it leads the new user through the
// player page, the garage, the controls screen and the first tips, each as
// its child with the wizard's back and next buttons below it. Finishing
// saves every setting and opens the entry screen; leaving from the first two
// steps ends the program through the credits.
#pragma once

#include "ui/pages.h"

struct FirstStartWizard : Page {
  int Step;         // 0 player page, 1 garage, 2 controls, 3 first tips; -1 and 4 the ways out
  int PendingMove;  // -1 back, +1 next, 0 none; carried out by the next frame
};

// The wizard as the owner's child (null owner: the root page), with the
// input focus and the player page as its child.
Page* OpenFirstStartWizard(Page* owner);
Page* FirstStartWizardStep(Page* page);
int FirstStartWizardInput(Page* page, int kind, void* data);
// The back (value 0) and next (value 1) buttons.
void WizardButton(Page* page, int word, int value);
