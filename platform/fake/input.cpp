// The fake input backend's controls: devices that tests set up, move and
// unplug, and the force effects the program played on them.
#include "platform/input.h"

#include <cstring>

#include "platform/unix/seamstate.h"

// Switching on or off empties both lists, so device indices handed out earlier no longer hold.
void SysUseFakeInput(bool on) {
  FakeInput.on = on;
  FakeInput.devices.clear();
  FakeInput.calls.clear();
}

int SysAddFakeInputDevice(const FakeInputDevice& shape) {
  FakeDevice d;
  memset(&d, 0, sizeof d);
  d.shape = shape;
  // Must follow the memset, which leaves the hats at 0 instead of -1.
  for (int32_t& hat : d.hats) hat = -1;
  FakeInput.devices.push_back(d);
  return (int)FakeInput.devices.size() - 1;
}

void SysSetFakeInputAxis(int device, int axis, int raw) {
  if (FakeInput.Valid(device) && axis >= 0 && axis < 16) FakeInput.devices[device].axes[axis] = raw;
}

void SysSetFakeInputButton(int device, int button, bool down) {
  if (FakeInput.Valid(device) && button >= 0 && button < INPUT_BUTTONS) FakeInput.devices[device].buttons[button] = down;
}

void SysSetFakeInputHat(int device, int hat, int hundredths) {
  if (FakeInput.Valid(device) && hat >= 0 && hat < INPUT_HATS) FakeInput.devices[device].hats[hat] = hundredths;
}

// The device is only marked and keeps its place in the list, so the other indices don't shift.
void SysLoseFakeInputDevice(int device) {
  if (FakeInput.Valid(device)) FakeInput.devices[device].lost = true;
}

// The pointer leads into the list's own storage: use it before another call is recorded or
// SysUseFakeInput clears the list.
const FakeEffectCall* SysFakeEffectCalls(int* count) {
  *count = (int)FakeInput.calls.size();
  return FakeInput.calls.data();
}

