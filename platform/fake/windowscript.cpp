// Scripted events: what a user's keyboard and mouse would make SDL send,
// pushed into SDL's queue so that the real translation handles them.
#include <SDL.h>

#include "platform/window.h"

namespace {

// Builds SDL events from scripted keys, text, mouse actions and window changes and pushes them
// onto SDL's queue. The held modifiers, held buttons and last pointer position kept here carry
// over between calls, so an event reports what earlier calls pressed and where they left the
// pointer. SysScriptReset returns that memory to its start.
uint16_t ScriptModifiers = 0;
// A bit for each held button, as SDL_BUTTON makes them: 1, 2 and 4 for buttons 1, 2 and 3.
int ScriptButtons = 0;
int ScriptX = 0, ScriptY = 0;

// Scripted events name no window (id 0): the service takes them for its window.
uint32_t FocusWindowId() { return 0; }

// Left and right keys keep separate bits, so releasing one Shift leaves the other held.
uint16_t ModifierOf(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_LSHIFT: return KMOD_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return KMOD_RSHIFT;
    case SDL_SCANCODE_LCTRL: return KMOD_LCTRL;
    case SDL_SCANCODE_RCTRL: return KMOD_RCTRL;
    case SDL_SCANCODE_LALT: return KMOD_LALT;
    case SDL_SCANCODE_RALT: return KMOD_RALT;
    default: return 0;
  }
}

}  // namespace

void SysScriptKey(const char* keyName, bool down, bool repeat) {
  SDL_Scancode scancode = SDL_GetScancodeFromName(keyName);
  if (scancode == SDL_SCANCODE_UNKNOWN) return;
  uint16_t modifier = ModifierOf(scancode);
  // Updated before the event is filled in, so a Shift press already carries its own bit and its
  // release no longer does.
  if (down) ScriptModifiers |= modifier;
  else ScriptModifiers &= (uint16_t)~modifier;
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = FocusWindowId();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = down && repeat ? 1 : 0;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  // Num Lock is reported as on in every key event without being remembered in ScriptModifiers.
  e.key.keysym.mod = (uint16_t)(ScriptModifiers | KMOD_NUM);
  SDL_PushEvent(&e);
}

void SysScriptText(const char* utf8) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_TEXTINPUT;
  e.text.windowID = FocusWindowId();
  // Text too long for the event's fixed array is cut, leaving room for the terminator.
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  SDL_PushEvent(&e);
}

void SysScriptMouseMove(int x, int y) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = FocusWindowId();
  e.motion.state = (uint32_t)ScriptButtons;
  // The differences must be taken before the old position is overwritten below: from (10, 20) to
  // (15, 18) gives 5 and -2.
  e.motion.xrel = x - ScriptX;
  e.motion.yrel = y - ScriptY;
  e.motion.x = ScriptX = x;
  e.motion.y = ScriptY = y;
  SDL_PushEvent(&e);
}

void SysScriptMouseButton(int button, bool down, int x, int y) {
  if (button < 1 || button > 3) return;
  uint32_t mask = SDL_BUTTON(button);
  if (down) ScriptButtons |= (int)mask;
  else ScriptButtons &= ~(int)mask;
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = FocusWindowId();
  e.button.button = (uint8_t)button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  // A click also moves the remembered pointer, without a motion event, so the next move is
  // measured from here.
  e.button.x = ScriptX = x;
  e.button.y = ScriptY = y;
  SDL_PushEvent(&e);
}

void SysScriptWheel(int steps) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = FocusWindowId();
  e.wheel.y = steps;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&e);
}

static void PushWindowEvent(uint8_t event) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = FocusWindowId();
  e.window.event = event;
  SDL_PushEvent(&e);
}

void SysScriptClose() { PushWindowEvent(SDL_WINDOWEVENT_CLOSE); }

void SysScriptFocus(bool gained) {
  PushWindowEvent(gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

// Events already pushed stay in SDL's queue.
void SysScriptReset() {
  ScriptModifiers = 0;
  ScriptButtons = 0;
  ScriptX = ScriptY = 0;
}
