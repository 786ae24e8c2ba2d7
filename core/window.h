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
