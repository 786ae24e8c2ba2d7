// Input service: game controllers shaped as the program reads them. A device
// has up to eight axes of fixed kinds (X, Y, Z, RX, RY, RZ, slider 0,
// slider 1), 32 buttons and up to four point-of-view hats; it is acquired and
// polled, and a force-feedback device carries constant-force effects.
//
// Over SDL2 joysticks and haptics, defined so: SDL axis i is axis kind i for
// i below 8 (further axes are not used); axis values scale linearly from
// -32768..32767 onto -1000..1000, rounded to the nearest integer (0 reads
// 0); a hat reads in hundredths of a degree clockwise from up (0, 4500, ...,
// 31500) and -1 when centred; a button byte is 0x80 while down.
//
// A fake backend (SysUseFakeInput) holds devices that tests set up and
// records every force-feedback effect it is given.
#pragma once
#include <cstdint>

struct InputDevice;
struct InputEffect;

enum InputErrors {
  INPUT_OK = 0,
  INPUT_ERR_FAILED = -1,
  INPUT_ERR_NOT_ACQUIRED = -2,
  INPUT_ERR_INPUT_LOST = -3,   // the device went away or was taken
  INPUT_ERR_UNSUPPORTED = -4,
};

constexpr int INPUT_AXIS_KINDS = 8;
constexpr int INPUT_BUTTONS = 32;
constexpr int INPUT_HATS = 4;

// One reading of a device, laid out as the program's code reads it.
struct InputState {
  int32_t axes[INPUT_AXIS_KINDS];   // -1000..1000 by kind; 0 where the device has none
  int32_t hats[INPUT_HATS];         // hundredths of a degree, -1 centred
  uint8_t buttons[INPUT_BUTTONS];   // 0x80 while down
};
static_assert(sizeof(InputState) == 80, "the device state is 80 bytes");

struct InputObjects {
  uint8_t axisPresent[INPUT_AXIS_KINDS];
  int hatCount;        // all the device has (the caller takes at most 4)
  int buttonCount;
  int forceAxisCount;  // axes that force feedback can push (0 without it)
};

// Starts the service; 0 or an error.
int SysInputStart();
void SysInputStop();
// The ids of the attached game controllers in enumeration order (only those
// with force feedback when asked); returns the count, at most max.
int SysEnumInputDevices(bool forceFeedbackOnly, int* ids, int max);
InputDevice* SysCreateInputDevice(int id);
void SysReleaseInputDevice(InputDevice* device);
int SysGetInputObjects(InputDevice* device, InputObjects* objects);
int SysSetInputDeadZone(InputDevice* device, int deadZone);   // 0: none
int SysAcquireInputDevice(InputDevice* device);
void SysUnacquireInputDevice(InputDevice* device);
// Poll, then read: 0, INPUT_ERR_NOT_ACQUIRED or INPUT_ERR_INPUT_LOST.
int SysPollInputDevice(InputDevice* device);
int SysGetInputState(InputDevice* device, InputState* state);

// Force feedback.
int SysSetAutoCentre(InputDevice* device, bool on);
// A constant force on one (X) or two (X, Y) axes: infinite duration, full
// gain, direction (0, 0), magnitude 0. Null on failure.
InputEffect* SysCreateConstantForce(InputDevice* device, int axisCount);
// Sets magnitude (-10000..10000) and cartesian direction, and starts the
// effect, in one call; 0 or an error.
int SysSetConstantForce(InputEffect* effect, int magnitude, int directionX, int directionY);
int SysStartEffect(InputEffect* effect);
void SysReleaseEffect(InputEffect* effect);

// The fake backend.
struct FakeInputDevice {
  int axisCount;        // SDL-like: axes 0..axisCount-1
  int buttonCount;
  int hatCount;
  int forceAxisCount;   // 0: no force feedback
  bool failAutoCentre;  // force-feedback set-up failures to show
  bool failEffect;
};
struct FakeEffectCall {
  int device;           // index of the fake device
  int magnitude, directionX, directionY;
  bool started;
};
void SysUseFakeInput(bool on);
// Adds a device; returns its index (its id in enumeration order).
int SysAddFakeInputDevice(const FakeInputDevice& device);
void SysSetFakeInputAxis(int device, int axis, int raw);   // raw -32768..32767
void SysSetFakeInputButton(int device, int button, bool down);
void SysSetFakeInputHat(int device, int hat, int hundredths);   // -1 centred
void SysLoseFakeInputDevice(int device);   // it stops answering, as if unplugged
// Every effect call so far, oldest first, and how many there were.
const FakeEffectCall* SysFakeEffectCalls(int* count);

// SDL's virtual joysticks, for tests of the real backend.
int SysAttachVirtualJoystick(int axes, int buttons, int hats);   // device index or -1
void SysDetachVirtualJoystick(int index);
void SysSetVirtualJoystickAxis(int index, int axis, int raw);
void SysSetVirtualJoystickButton(int index, int button, bool down);
// SDL hat bits: 1 up, 2 right, 4 down, 8 left, 0 centred.
void SysSetVirtualJoystickHat(int index, int hat, int sdlHatBits);
