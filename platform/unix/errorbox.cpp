// The error box: stderr always, an SDL message box where there is a display.
#include "platform/errorbox.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/unix/seamstate.h"

bool ErrorBoxSuppressed = false;

bool SysHasDisplay() {
  const char* driver = getenv("SDL_VIDEODRIVER");
  if (driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0)) return false;
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

void SysErrorBox(const char* title, const char* text) {
  // A box without a caption of its own carries the program's name, as the
  // system's boxes do; on stderr it tells the user which program spoke.
  if (!title || !*title) title = program_invocation_short_name;
  fprintf(stderr, "%s: %s\n", title, text);
  fflush(stderr);
  const char* env = getenv("ZVR_NO_ERROR_BOX");
  if (ErrorBoxSuppressed || (env && *env && strcmp(env, "0") != 0) || !SysHasDisplay()) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}
