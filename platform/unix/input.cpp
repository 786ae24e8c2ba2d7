// Input service over SDL2 joysticks and haptics, with the fake backend in
// the same switch.
#include "platform/input.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/unix/sdlstart.h"
#include "platform/unix/seamstate.h"

// Joystick handle that callers create, acquire, poll, read and release, with force effects hanging
// off it. The backend is chosen from FakeInput.on at creation and kept in fake, so later calls on
// the handle branch on that field: a fake handle indexes FakeInput.devices, a real one goes
// through its SDL joystick. The haptic pointer starts null and is opened when auto-centring or a
// force effect first needs it. Polling refreshes SDL's values, and reading the state then copies
// them out.
struct InputDevice {
  bool fake;
  int fakeIndex;
  SDL_Joystick* joystick;
  SDL_Haptic* haptic;
  bool acquired;
};

// The device pointer is borrowed: setting, starting and releasing an effect all go through it, so
// effects must be released before their device.
struct InputEffect {
  InputDevice* device;
  int sdlEffect;   // SDL's effect id (real backend)
  int axisCount;
  SDL_HapticEffect description;
};

FakeInputState FakeInput;

namespace {

// Guards start and stop so that a repeated call to either does nothing. It stays false when the
// fake backend answers the start.
bool SdlStarted = false;

// -32768..32767 onto -1000..1000, the ends onto the ends, to the nearest
// integer; the middle (0) reads 0.
int32_t ScaleAxis(int raw) {
  // Adding 32767, half the divisor, rounds to nearest. Raw 16384 shifts to 49152, and (98304000 +
  // 32767) / 65535 is 1500, giving 500.
  int64_t shifted = (int64_t)raw + 32768;   // 0..65535
  return (int32_t)((shifted * 2000 + 32767) / 65535) - 1000;
}

// Turns SDL's direction bits into hundredths of a degree clockwise from up, so right is 9000. A
// centred hat, or a combination not listed, gives -1.
int32_t HatHundredths(uint8_t bits) {
  switch (bits) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
  }
}


}  // namespace

int SysInputStart() {
  if (FakeInput.on) return INPUT_OK;
  if (!SdlStarted) {
    // On failure SdlStarted stays false, so a later call tries again.
    if (!SdlStartSubsystem(SDL_INIT_JOYSTICK)) return INPUT_ERR_FAILED;
    // Haptics are optional: a system without them still has joysticks.
    SdlStartSubsystem(SDL_INIT_HAPTIC);
    SdlStarted = true;
  }
  return INPUT_OK;
}

void SysInputStop() {
  if (SdlStarted) {
    SdlStopSubsystem(SDL_INIT_HAPTIC);
    SdlStopSubsystem(SDL_INIT_JOYSTICK);
    SdlStarted = false;
  }
}

// Writes at most max ids and returns how many. Ids are device indices, not positions in the
// result: if devices 0 and 2 of three have force feedback, the filtered list is 0, 2.
int SysEnumInputDevices(bool forceFeedbackOnly, int* ids, int max) {
  int count = 0;
  if (FakeInput.on) {
    for (int i = 0; i < (int)FakeInput.devices.size() && count < max; ++i)
      if (!forceFeedbackOnly || FakeInput.devices[i].shape.forceAxisCount > 0) ids[count++] = i;
    return count;
  }
  if (!SdlStarted) return 0;
  SDL_JoystickUpdate();
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n && count < max; ++i) {
    if (forceFeedbackOnly) {
      // Haptic support is asked of an open joystick, so each candidate is opened briefly and
      // closed again before the verdict is used.
      SDL_Joystick* joystick = SDL_JoystickOpen(i);
      bool haptic = joystick && SDL_JoystickIsHaptic(joystick) == SDL_TRUE;
      if (joystick) SDL_JoystickClose(joystick);
      if (!haptic) continue;
    }
    ids[count++] = i;
  }
  return count;
}

InputDevice* SysCreateInputDevice(int id) {
  if (FakeInput.on) {
    // Valid must come first, since it guards the index into devices.
    if (!FakeInput.Valid(id) || FakeInput.devices[id].lost) return nullptr;
    return new InputDevice{true, id, nullptr, nullptr, false};
  }
  SDL_Joystick* joystick = SDL_JoystickOpen(id);
  if (!joystick) return nullptr;
  return new InputDevice{false, -1, joystick, nullptr, false};
}

void SysReleaseInputDevice(InputDevice* device) {
  if (!device) return;
  // The haptic was opened from the joystick, so it is closed before it.
  if (device->haptic) SDL_HapticClose(device->haptic);
  if (device->joystick) SDL_JoystickClose(device->joystick);
  delete device;
}

int SysGetInputObjects(InputDevice* device, InputObjects* objects) {
  // Zeroing first means axes not marked below read as absent, and a device without usable haptics
  // reports no force axes.
  memset(objects, 0, sizeof *objects);
  int axes;
  if (device->fake) {
    const FakeInputDevice& shape = FakeInput.devices[device->fakeIndex].shape;
    axes = shape.axisCount;
    objects->hatCount = shape.hatCount;
    objects->buttonCount = shape.buttonCount;
    objects->forceAxisCount = shape.forceAxisCount;
  } else {
    axes = SDL_JoystickNumAxes(device->joystick);
    objects->hatCount = SDL_JoystickNumHats(device->joystick);
    objects->buttonCount = SDL_JoystickNumButtons(device->joystick);
    if (axes < 0 || objects->hatCount < 0 || objects->buttonCount < 0) return INPUT_ERR_FAILED;
    if (SDL_JoystickIsHaptic(device->joystick) == SDL_TRUE) {
      // Borrows the device's haptic if one is open. Otherwise it opens a temporary one, closed
      // below, so that a query leaves the device unchanged.
      SDL_Haptic* haptic = device->haptic ? device->haptic : SDL_HapticOpenFromJoystick(device->joystick);
      if (haptic) {
        int n = SDL_HapticNumAxes(haptic);
        // Force axes count only when the device can play constant forces, the one effect kind
        // created here.
        objects->forceAxisCount = (SDL_HapticQuery(haptic) & SDL_HAPTIC_CONSTANT) && n > 0 ? n : 0;
        if (!device->haptic) SDL_HapticClose(haptic);
      }
    }
  }
  for (int i = 0; i < axes && i < INPUT_AXIS_KINDS; ++i) objects->axisPresent[i] = 1;
  return INPUT_OK;
}

int SysSetInputDeadZone(InputDevice* device, int deadZone) {
  // SDL reports raw axis values: there is no dead zone to remove.
  (void)device;
  (void)deadZone;
  return INPUT_OK;
}

int SysAcquireInputDevice(InputDevice* device) {
  // Acquiring takes no hold on the hardware: it checks that the device is still there and sets the
  // flag that polling and reading require.
  if (device->fake ? FakeInput.devices[device->fakeIndex].lost : SDL_JoystickGetAttached(device->joystick) != SDL_TRUE)
    return INPUT_ERR_INPUT_LOST;
  device->acquired = true;
  return INPUT_OK;
}

void SysUnacquireInputDevice(InputDevice* device) {
  if (device) device->acquired = false;
}

int SysPollInputDevice(InputDevice* device) {
  if (!device->acquired) return INPUT_ERR_NOT_ACQUIRED;
  if (device->fake ? FakeInput.devices[device->fakeIndex].lost : SDL_JoystickGetAttached(device->joystick) != SDL_TRUE) {
    // Clearing the flag makes later polls and reads return INPUT_ERR_NOT_ACQUIRED until the device
    // is acquired again.
    device->acquired = false;
    return INPUT_ERR_INPUT_LOST;
  }
  if (!device->fake) SDL_JoystickUpdate();
  return INPUT_OK;
}

// Reads the values SDL last gathered without refreshing them, so call SysPollInputDevice first.
// Controls beyond the state's arrays are dropped.
int SysGetInputState(InputDevice* device, InputState* state) {
  if (!device->acquired) return INPUT_ERR_NOT_ACQUIRED;
  memset(state, 0, sizeof *state);
  // Zero would mean a hat pushed up, so hats the device lacks are set to -1, the centred value.
  for (int32_t& hat : state->hats) hat = -1;
  if (device->fake) {
    const FakeDevice& d = FakeInput.devices[device->fakeIndex];
    for (int i = 0; i < d.shape.axisCount && i < INPUT_AXIS_KINDS; ++i) state->axes[i] = ScaleAxis(d.axes[i]);
    for (int i = 0; i < d.shape.hatCount && i < INPUT_HATS; ++i) state->hats[i] = d.hats[i];
    for (int i = 0; i < d.shape.buttonCount && i < INPUT_BUTTONS; ++i) state->buttons[i] = d.buttons[i] ? 0x80 : 0;
    return INPUT_OK;
  }
  SDL_Joystick* j = device->joystick;
  int axes = SDL_JoystickNumAxes(j), hats = SDL_JoystickNumHats(j), buttons = SDL_JoystickNumButtons(j);
  for (int i = 0; i < axes && i < INPUT_AXIS_KINDS; ++i) state->axes[i] = ScaleAxis(SDL_JoystickGetAxis(j, i));
  for (int i = 0; i < hats && i < INPUT_HATS; ++i) state->hats[i] = HatHundredths(SDL_JoystickGetHat(j, i));
  for (int i = 0; i < buttons && i < INPUT_BUTTONS; ++i) state->buttons[i] = SDL_JoystickGetButton(j, i) ? 0x80 : 0;
  return INPUT_OK;
}

int SysSetAutoCentre(InputDevice* device, bool on) {
  if (device->fake) {
    const FakeInputDevice& shape = FakeInput.devices[device->fakeIndex].shape;
    return shape.forceAxisCount > 0 && !shape.failAutoCentre ? INPUT_OK : INPUT_ERR_FAILED;
  }
  // Opened once and kept on the device, to be shared with its effects and closed on release.
  if (!device->haptic) device->haptic = SDL_HapticOpenFromJoystick(device->joystick);
  if (!device->haptic) return INPUT_ERR_UNSUPPORTED;
  // A device without an auto-centre spring has none to switch off.
  if (!(SDL_HapticQuery(device->haptic) & SDL_HAPTIC_AUTOCENTER)) return INPUT_OK;
  return SDL_HapticSetAutocenter(device->haptic, on ? 100 : 0) == 0 ? INPUT_OK : INPUT_ERR_FAILED;
}

InputEffect* SysCreateConstantForce(InputDevice* device, int axisCount) {
  InputEffect* effect = new InputEffect;
  effect->device = device;
  effect->sdlEffect = -1;
  // Clamped to one or two axes: 0 becomes 1 and 3 becomes 2.
  effect->axisCount = axisCount < 2 ? 1 : 2;
  memset(&effect->description, 0, sizeof effect->description);
  SDL_HapticConstant& c = effect->description.constant;
  c.type = SDL_HAPTIC_CONSTANT;
  c.direction.type = SDL_HAPTIC_CARTESIAN;
  // The force holds until it is changed or the effect is destroyed, with level 0 until a magnitude
  // is set.
  c.length = SDL_HAPTIC_INFINITY;
  c.level = 0;
  if (device->fake) {
    if (FakeInput.devices[device->fakeIndex].shape.failEffect) {
      delete effect;
      return nullptr;
    }
    return effect;
  }
  if (!device->haptic) device->haptic = SDL_HapticOpenFromJoystick(device->joystick);
  // SDL returns a negative id on failure. The -1 set above covers a haptic that would not open, so
  // one test below catches both.
  if (device->haptic) effect->sdlEffect = SDL_HapticNewEffect(device->haptic, &effect->description);
  if (effect->sdlEffect < 0) {
    delete effect;
    return nullptr;
  }
  return effect;
}

int SysSetConstantForce(InputEffect* effect, int magnitude, int directionX, int directionY) {
  // The clamp also keeps the scaled level within 16 bits: 10000 becomes 32767, and 5000 becomes
  // 16383.5, rounded to 16384.
  if (magnitude > 10000) magnitude = 10000;
  if (magnitude < -10000) magnitude = -10000;
  if (effect->device->fake) {
    FakeInput.calls.push_back(FakeEffectCall{effect->device->fakeIndex, magnitude, directionX, directionY, true});
    return INPUT_OK;
  }
  SDL_HapticConstant& c = effect->description.constant;
  // SDL's level spans -32767..32767 where the program's spans -10000..10000.
  c.level = (Sint16)std::lround(magnitude * 32767.0 / 10000.0);
  c.direction.dir[0] = directionX;
  c.direction.dir[1] = directionY;
  // A zero vector has no direction, so X stands in for it.
  if (directionX == 0 && directionY == 0) c.direction.dir[0] = 1;   // along X
  SDL_Haptic* haptic = effect->device->haptic;
  if (SDL_HapticUpdateEffect(haptic, effect->sdlEffect, &effect->description) != 0) return INPUT_ERR_FAILED;
  // Updating does not start an effect, so it is run here too, and setting a force is enough to
  // make it felt.
  return SDL_HapticRunEffect(haptic, effect->sdlEffect, 1) == 0 ? INPUT_OK : INPUT_ERR_FAILED;
}

int SysStartEffect(InputEffect* effect) {
  if (effect->device->fake) {
    FakeInput.calls.push_back(FakeEffectCall{effect->device->fakeIndex, effect->description.constant.level, 0, 0, true});
    return INPUT_OK;
  }
  return SDL_HapticRunEffect(effect->device->haptic, effect->sdlEffect, 1) == 0 ? INPUT_OK : INPUT_ERR_FAILED;
}

void SysReleaseEffect(InputEffect* effect) {
  if (!effect) return;
  // The SDL effect belongs to the open haptic, so it is destroyed there before its record is
  // freed.
  if (!effect->device->fake && effect->device->haptic && effect->sdlEffect >= 0)
    SDL_HapticDestroyEffect(effect->device->haptic, effect->sdlEffect);
  delete effect;
}
