// Starting SDL subsystems, for the SDL backends of platform/ only. Every
// backend starts its subsystem through here, so that SDL never installs its
// own SIGINT and SIGTERM handlers (the program's own ask for the quit, see
// platform/process.h) and the window gets the program's class name.
#pragma once
#include <cstdint>

// SDL_InitSubSystem with the program's hints set first; true on success.
bool SdlStartSubsystem(uint32_t sdlFlags);
void SdlStopSubsystem(uint32_t sdlFlags);
