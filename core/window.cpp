#include "core/window.h"

#include <cstring>

#include "core/app.h"
#include "graphics/renderengine.h"
#include "platform/drawwindow.h"
#include "platform/process.h"

void* MainWindow = nullptr;
int QuitRequested = 0;
unsigned char KeyStates[256];
Page* InputFocus = nullptr;

void InstallMessageHandlers() {}

int CreateMainWindow(int showCommand, int hostWindow) {
  // The window layer comes with the main-window work; until then the main
  // window is a hidden window the graphics device can draw into, shown when
  // the graphics start.
  (void)showCommand;
  (void)hostWindow;
  MainWindow = SysCreateHiddenDrawWindow(RenderWidth > 0 ? RenderWidth : 640, RenderHeight > 0 ? RenderHeight : 480);
  return MainWindow != nullptr;
}

void DestroyMainWindow() {
  SysDestroyHiddenDrawWindow(MainWindow);
  MainWindow = nullptr;
}

void RequestQuit() { QuitRequested = 1; }

void SetInputFocus(Page* page) { InputFocus = page; }

void PumpMessages() {
  if (SysQuitSignalled()) RequestQuit();
}

int GraphicsBusy = 0;
int MainWindowShown = 0;

void ApplyWindowStyle() {}

void RebuildAfterDeviceReset() { CreateSpecialTextures(); }
