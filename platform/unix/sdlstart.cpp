#include "platform/unix/sdlstart.h"

#include "platform/unix/sanitizer.h"

#include <SDL.h>

#include <cstdlib>

bool SdlStartSubsystem(uint32_t sdlFlags) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The plain status window is painted through the window's own pixel
  // surface. An accelerated surface would make SDL destroy the window and
  // make it again with OpenGL at the first paint: for a moment there would be
  // no window, and what was set on the first one would be lost.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The X11 class of every window ("ZVR"), read when the video subsystem starts.
  setenv("SDL_VIDEO_X11_WMCLASS", "ZVR", 0);
  SDL_SetHint(SDL_HINT_APP_NAME, "ZVR");
  // A joystick keeps reporting while the window is in the background, as the
  // controllers are released and re-acquired by the program itself.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // A click that comes with the window's activation is a click: the press is
  // not dropped, so a short click is never left with only its release.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  return SDL_InitSubSystem(sdlFlags) == 0;
}

void SdlStopSubsystem(uint32_t sdlFlags) { SDL_QuitSubSystem(sdlFlags); }

// The leak checker of the sanitizer builds: memory that the system's
// libraries keep for the life of the process (SDL's desktop-session
// connection, the OpenGL driver) is theirs, not the program's.
#if defined(ZVR_ADDRESS_SANITIZER)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libSDL2-2.0.so\n"
         "leak:libEGL_mesa.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libgallium\n"
         "leak:_dri.so\n"
         "leak:libLLVM\n";
}
#endif
