#include "core/window.h"

#include <cstring>

#include "platform/process.h"

void* MainWindow = nullptr;
int QuitRequested = 0;
unsigned char KeyStates[256];
Page* InputFocus = nullptr;

void InstallMessageHandlers() {}

int CreateMainWindow(int showCommand, int hostWindow) {
  // The window layer comes with the main-window work; without it only the
  // invisible host can run.
  (void)showCommand;
  (void)hostWindow;
  return 0;
}

void DestroyMainWindow() { MainWindow = nullptr; }

void RequestQuit() { QuitRequested = 1; }

void SetInputFocus(Page* page) { InputFocus = page; }

void PumpMessages() {
  if (SysQuitSignalled()) RequestQuit();
}
