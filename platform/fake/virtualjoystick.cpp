// Virtual joysticks under SDL's own joystick layer: the real input backend
// finds them as it finds a plugged-in device.
#include <SDL.h>

#include <vector>

#include "platform/input.h"
#include "platform/unix/sdlstart.h"

namespace {
std::vector<SDL_Joystick*> VirtualJoysticks;
}

int SysAttachVirtualJoystick(int axes, int buttons, int hats) {
  // Its own hold on the subsystem: the joysticks outlive the program's
  // releasing and starting its controllers again.
  if (!SdlStartSubsystem(SDL_INIT_JOYSTICK)) return -1;
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, hats);
  if (index < 0) return -1;
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  if ((int)VirtualJoysticks.size() <= index) VirtualJoysticks.resize((size_t)index + 1, nullptr);
  VirtualJoysticks[(size_t)index] = joystick;
  return index;
}

void SysDetachVirtualJoystick(int index) {
  if (index < 0 || index >= (int)VirtualJoysticks.size()) return;
  if (VirtualJoysticks[(size_t)index]) SDL_JoystickClose(VirtualJoysticks[(size_t)index]);
  VirtualJoysticks[(size_t)index] = nullptr;
  SDL_JoystickDetachVirtual(index);
}

void SysSetVirtualJoystickAxis(int index, int axis, int raw) {
  if (index >= 0 && index < (int)VirtualJoysticks.size())
    SDL_JoystickSetVirtualAxis(VirtualJoysticks[(size_t)index], axis, (Sint16)raw);
}

void SysSetVirtualJoystickButton(int index, int button, bool down) {
  if (index >= 0 && index < (int)VirtualJoysticks.size())
    SDL_JoystickSetVirtualButton(VirtualJoysticks[(size_t)index], button, down ? 1 : 0);
}

void SysSetVirtualJoystickHat(int index, int hat, int sdlHatBits) {
  if (index >= 0 && index < (int)VirtualJoysticks.size())
    SDL_JoystickSetVirtualHat(VirtualJoysticks[(size_t)index], hat, (Uint8)sdlHatBits);
}
