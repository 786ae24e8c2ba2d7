// The main window and its messages.
#pragma once

struct Page;

extern void* MainWindow;        // none in run mode 3
extern int QuitRequested;
extern unsigned char KeyStates[256];
extern Page* InputFocus;

void InstallMessageHandlers();
// Creates the main window (the host status window in run mode 2). 1 on success.
int CreateMainWindow(int showCommand, int hostWindow);
void DestroyMainWindow();
void RequestQuit();
void SetInputFocus(Page* page);
// Takes every waiting message from the queue and handles it; a quit
// message or signal requests the quit.
void PumpMessages();

// Set while the graphics start or a display-mode switch runs, so that a
// window-size message cannot re-enter the switch.
extern int GraphicsBusy;
// The window has been shown; the main loop draws only then.
extern int MainWindowShown;
// Window style for windowed or full screen, client area = the render size.
void ApplyWindowStyle();
// After a device reset or display-mode change: rebuilds the render resources
// that depend on the device and the screen size.
void RebuildAfterDeviceReset();
