// The registry of windows the graphics device may draw into.
#include "platform/drawwindow.h"

#include <SDL.h>

#include "platform/unix/sdlstart.h"

#include <map>

namespace {
std::map<void*, SDL_Window*> Windows;
// A hidden window given back is kept for the next one asked for: destroying
// the last window would unload the OpenGL driver, which keeps memory of its
// own until the process ends.
SDL_Window* Spare = nullptr;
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

void* SysCreateHiddenDrawWindow(int width, int height) {
  if (Spare) {
    SDL_Window* window = Spare;
    Spare = nullptr;
    SDL_SetWindowSize(window, width < 1 ? 1 : width, height < 1 ? 1 : height);
    SysRegisterDrawWindow(window, window);
    return window;
  }
  if (!SdlStartSubsystem(SDL_INIT_VIDEO)) return nullptr;
  SDL_Window* window = SDL_CreateWindow("Vorax", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        width < 1 ? 1 : width, height < 1 ? 1 : height,
                                        SDL_WINDOW_HIDDEN | SysDrawWindowFlags());
  if (!window) return nullptr;
  SysRegisterDrawWindow(window, window);
  return window;
}

void SysDestroyHiddenDrawWindow(void* handle) {
  SDL_Window* window = static_cast<SDL_Window*>(SysDrawWindowOf(handle));
  if (!window) return;
  SysUnregisterDrawWindow(handle);
  SDL_HideWindow(window);
  if (Spare) SDL_DestroyWindow(Spare);
  Spare = window;
}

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
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
