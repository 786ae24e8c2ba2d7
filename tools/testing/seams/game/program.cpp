// Seams for tests that the front end and the replays keep: pages' inner
// state read back, the single-player replay's and the window's state put
// back.
#include <cstring>

#include "core/window.h"
#include "race/raceservices.h"
#include "race/spr.h"
#include "screens/credits.h"
#include "screens/intro.h"
#include "screens/screenstate.h"
#include "screens/skinwindow.h"

// Values the modules keep to themselves.
namespace sprstate {
// Declared here by hand, so the name and namespace must match the module's definition or the link
// fails; a differing type can pass the linker unnoticed.
extern RaceSession* PreviousSession;
}
namespace windowstate {
extern int HandlerCount;
extern bool AnyPress, AnyAction;
}
using namespace sprstate;
using namespace windowstate;
using namespace screenstate;

// The static_cast checks nothing at run time: this and the three readers below need a page that
// really is an IntroPage.
int IntroState(const Page* intro) { return static_cast<const IntroPage*>(intro)->State; }
int IntroTimer(const Page* intro) { return static_cast<const IntroPage*>(intro)->Timer; }
int IntroSkipped(const Page* intro) { return static_cast<const IntroPage*>(intro)->Skip; }
const char* IntroChosenReplay(const Page* intro) { return static_cast<const IntroPage*>(intro)->Chosen; }
Material* const* FinalPictureMaterials(Page* page) { return ((FinalPage*)page)->Materials; }
// Tells the window by its step function, so no cast is needed; a null page gives 0.
int IsSkinDownloadWindow(const Page* page) { return page && page->Step == SkinWindowStep; }

// Closes both streams before clearing the fields that describe them.
void ResetSprState() {
  SprReplay.writer.Close();
  SprReplay.reader.Close();
  SprReplay.readerVersion = SprReplay.readerFormat = 0;
  SprReplay.nextTick = 0;
  // The kind goes back to -1, not to 0 like its neighbours.
  SprReplay.nextKind = -1;
  SprReplay.nextArgument = 0;
  memset(SprReplay.name, 0, sizeof SprReplay.name);
  SprReplay.newSession = 0;
  SprReplay.fileLength = 0;
  memset(SprReplay.playerName, 0, sizeof SprReplay.playerName);
  memset(SprReplay.carName, 0, sizeof SprReplay.carName);
  SpReplayRecording = 0;
  // Only the pointer is dropped; the session is not deleted here.
  PreviousSession = nullptr;
}

void ResetWindowGlobals() {
  // Forgets the window without destroying it, so whoever opened it must close it.
  MainWindow = nullptr;
  QuitRequested = 0;
  memset(KeyStates, 0, sizeof KeyStates);
  InputFocus = nullptr;
  ShiftHeld = CtrlHeld = AltHeld = 0;
  memset(ArrowPressed, 0, sizeof ArrowPressed);
  PageUpPressed = PageDownPressed = 0;
  memset(&MouseState, 0, sizeof MouseState);
  AltCode = AltCodeRecord{0, 0};
  InfoPanel = InfoPanelRow = PopupQuickMessage = 0;
  HandlerCount = 0;
  AnyPress = false;
  AnyAction = false;
}
