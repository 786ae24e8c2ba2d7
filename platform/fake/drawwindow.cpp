// Hidden windows for drawing without a screen (benchmarks and tests).
#include "platform/drawwindow.h"

#include <SDL.h>

#include "platform/unix/sdlstart.h"

namespace {
// A hidden window given back is kept for the next one asked for: destroying
// the last window would unload the OpenGL driver, which keeps memory of its
// own until the process ends.
SDL_Window* Spare = nullptr;
}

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
