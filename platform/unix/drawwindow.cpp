// The registry of windows the graphics device may draw into.
#include "platform/drawwindow.h"

#include <SDL.h>

#include "platform/unix/sanitizer.h"
#include "platform/unix/sdlstart.h"

#include <map>

namespace {
std::map<void*, SDL_Window*> Windows;
}

void SysRegisterDrawWindow(void* handle, void* sdlWindow) {
  if (handle) Windows[handle] = static_cast<SDL_Window*>(sdlWindow);
}

void SysUnregisterDrawWindow(void* handle) { Windows.erase(handle); }

void* SysDrawWindowOf(void* handle) {
  auto found = Windows.find(handle);
  return found == Windows.end() ? nullptr : found->second;
}

uint32_t SysDrawWindowFlags() { return SDL_WINDOW_OPENGL; }

void SysShowDrawWindow(void* handle) {
  SDL_Window* window = static_cast<SDL_Window*>(SysDrawWindowOf(handle));
  if (!window) return;
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
}

int SysDrawWindowSize(void* handle, int* width, int* height) {
  SDL_Window* window = static_cast<SDL_Window*>(SysDrawWindowOf(handle));
  if (!window) return 0;
  SDL_GL_GetDrawableSize(window, width, height);
  return 1;
}
// Mesa's drivers are loaded at run time and keep dynamic thread-local
// storage. The sanitizer runtime of this compiler can misread the range of
// such storage from the block it is handed and then crash its leak check as
// the program ends; the blocks are heap blocks reached from each thread's own
// descriptor anyway, so they need no tracking of their own.
#if defined(ZVR_ADDRESS_SANITIZER)
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
