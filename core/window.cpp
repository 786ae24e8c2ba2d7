// The main window's, the keyboard's and the mouse's state that core/window.h
// declares, kept here below every subsystem that reads it (the window's
// message handling in app/ writes it), and the window's style set from the
// settings.
#include "core/window.h"

#include "core/app.h"
#include "core/config.h"
#include "platform/window.h"

SysWindow* MainWindow = nullptr;
int QuitRequested = 0;
unsigned char KeyStates[KEY_STATE_COUNT];
Page* InputFocus = nullptr;
int ShiftHeld = 0, CtrlHeld = 0, AltHeld = 0;
int ArrowPressed[4];
int PageUpPressed = 0, PageDownPressed = 0;
MouseStateRecord MouseState;
AltCodeRecord AltCode;
int InfoPanel = 0;
int InfoPanelRow = 0;
int PopupQuickMessage = 0;
int GraphicsBusy = 0;
int MainWindowShown = 0;

namespace {

void MoveInputFocus(Page* page) { InputFocus = page; }
int AnyActionAllowed() { return 1; }
void RebuildNothing() {}

}  // namespace

SetInputFocusHook SetInputFocus = MoveInputFocus;
ActionAllowedHook ActionAllowed = AnyActionAllowed;
RebuildAfterDeviceResetHook RebuildAfterDeviceReset = RebuildNothing;

void ApplyWindowStyle() {
  if (!MainWindow) return;
  SysSetWindowBordered(MainWindow, Config.startWindowed != 0);
  SysShowWindow(MainWindow, true);
  SysSetClientSize(MainWindow, RenderWidth, RenderHeight);
  // Full screen: the client area at the screen's corner.
  if (!Config.startWindowed) SysSetWindowPosition(MainWindow, 0, 0);
}
