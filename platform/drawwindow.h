// Where the window layer and the graphics device meet. Above platform/ a
// window is an opaque handle (MainWindow); the window layer registers the SDL
// window behind each handle it makes, created with SysDrawWindowFlags() among
// its flags, and the device draws into that window.
#pragma once
#include <cstdint>

void SysRegisterDrawWindow(void* handle, void* sdlWindow);
void SysUnregisterDrawWindow(void* handle);
// The SDL window registered for a handle; null when none.
void* SysDrawWindowOf(void* handle);
// The SDL window flags a window needs for the device to draw into it.
uint32_t SysDrawWindowFlags();
// A hidden window of the device's own (tests; a program without a window
// layer): its handle, registered; null when none can be made.
void* SysCreateHiddenDrawWindow(int width, int height);
void SysDestroyHiddenDrawWindow(void* handle);
// Shows, raises and focuses a registered window.
void SysShowDrawWindow(void* handle);
// The size of a registered window's drawing area in pixels; 0 when unknown.
int SysDrawWindowSize(void* handle, int* width, int* height);
