/*
 * Runs a chain of screens as successive children of one page. A button click closes the current
 * child and leaves a direction in PendingMove; the step function carries that out, opens the next
 * screen, then steps the child and draws the two buttons under it. The wizard deletes itself
 * inside its step function, so the caller must go on with the page returned there, which may be a
 * different one or null.
 */
#include "screens/firststart.h"

#include "audio/music.h"
#include "core/app.h"
#include "core/window.h"
#include "input/controllers.h"
#include "screens/controls.h"
#include "screens/credits.h"
#include "screens/entry.h"
#include "screens/garage.h"
#include "screens/playerpage.h"
#include "ui/buttons.h"
#include "ui/helptext.h"
#include "ui/menutoolkit.h"
#include "world/world.h"

Page* OpenFirstStartWizard(Page* owner) {
  FirstStartWizard* w = new FirstStartWizard{};
  w->Init(owner, FirstStartWizardStep, FirstStartWizardInput, nullptr, 0);
  SetInputFocus(w);
  w->SetChild(OpenPlayerPage(w, 1));
  return w;
}

int FirstStartWizardInput(Page* page, int kind, void* data) {
  if (kind == 2) return HandleControlEvent(page, (const MouseStateRecord*)data);
  if (kind == 1 && data) {
    const int code = *(const int*)data;
    if (code == 27 || code == 'Q' || code == 'q' || code == 'X' || code == 'x') {
      page->Close();
      return 1;
    }
  }
  return 0;
}

void WizardButton(Page* page, int, int value) {
  FirstStartWizard* w = (FirstStartWizard*)page;
  // A click is ignored while the child has a page of its own open.
  if (!w->Child || w->Child->Child) return;
  w->PendingMove = value ? 1 : -1;
  w->Child->Close();
  w->StepChild();
  // A child that refused to close keeps the step.
  if (w->Child) w->PendingMove = 0;
}

Page* FirstStartWizardStep(Page* page) {
  FirstStartWizard* w = (FirstStartWizard*)page;
  while (w->PendingMove) {
    const int move = w->PendingMove;
    w->Step += move;
    // Back from the garage gives 1 - 1 = 0, which becomes -1: the player page is not reopened, and
    // the way out is taken.
    if (w->Step == 0) w->Step = -1;
    // Cleared before the switch, so the loop ends unless the screen chosen fails to open and sets
    // it again.
    w->PendingMove = 0;
    switch (w->Step) {
      case -1: {
        delete CurrentWorld;
        CurrentWorld = nullptr;
        // Read before the delete, since the next page needs the owner and w is gone by then.
        Page* owner = w->Owner;
        delete w;
        return OpenCreditsScreen(owner);
      }
      case 1:
        // The garage in its first-start (read-only) form.
        w->SetChild(OpenGarageScreen(w, 1));
        break;
      case 2:
        w->SetChild(OpenControlsScreen(w, 1));
        break;
      case 3:
        w->SetChild(OpenHelpText(w, "Five Tips", "first_tips", 1));
        break;
      case 4: {
        Page* owner = w->Owner;
        Page* entry = OpenEntryScreen(owner);
        SaveAllSettings();
        SaveCalibration();
        delete w;
        return entry;
      }
      default:
        break;
    }
    // A step whose screen cannot open is passed over in the same direction.
    if (!w->Child && w->Step >= 1 && w->Step <= 3) w->PendingMove = move;
  }
  if (!w->IsOpen) {
    // Children go with the wizard.
    while (w->Child) {
      Page* child = w->Child;
      child->Close();
      w->StepChild();
      if (w->Child == child) {
        // The child refused to close (the player page during a connection).
        w->IsOpen = 1;
        return w;
      }
    }
    delete w;
    return nullptr;
  }
  w->StepChild();
  if (w->Child && !SkipDrawing && !w->Child->Child) {
    BackButton(w, 0, WizardButton, w->Step <= 1 ? "exit" : nullptr);
    OkButton(w, 1, WizardButton, w->Step < 3 ? "next" : nullptr);
  }
  UpdateMusicPlayer();
  return w;
}
