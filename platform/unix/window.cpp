// Window service over SDL2: SDL's events become the window's messages.
#include "platform/window.h"
#include "platform/drawwindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/unix/sdlkeys.h"
#include "platform/unix/sdlstart.h"

struct SysWindow {
  SDL_Window* sdl;
  uint32_t id;
  bool openGL;
  SysWindowProc procedure;
};

namespace {

// The one window of the program (the service offers one; a second creation
// before the first is destroyed fails).
SysWindow* TheWindow = nullptr;
// Messages made from one event that wait behind the first (a key and its
// character, a paint after showing).
std::deque<SysMessage> Pending;

// Keyboard and mouse state as the events have told it, so that messages
// carry the modifiers even for events that do not (typed text, mouse).
bool AltDown = false, CtrlDown = false, ShiftDown = false;
int ButtonFlags = 0;   // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON
int MouseX = 0, MouseY = 0;
int CursorCount = 0;

intptr_t PackPosition(int x, int y) {
  return (intptr_t)(uint32_t)(((uint32_t)(uint16_t)(int16_t)x) | ((uint32_t)(uint16_t)(int16_t)y << 16));
}

void Post(int message, uintptr_t first, intptr_t second) {
  if (!TheWindow) return;
  Pending.push_back(SysMessage{TheWindow, message, first, second});
}

int MouseFlags() {
  return ButtonFlags | (ShiftDown ? MK_SHIFT : 0) | (CtrlDown ? MK_CONTROL : 0);
}

void NoteModifiers(uint16_t mod) {
  AltDown = (mod & KMOD_ALT) != 0;
  CtrlDown = (mod & KMOD_CTRL) != 0;
  ShiftDown = (mod & KMOD_SHIFT) != 0;
}

void TranslateKey(const SDL_KeyboardEvent& key, bool translate) {
  bool down = key.type == SDL_KEYDOWN;
  NoteModifiers(key.keysym.mod);
  int vk = SdlVirtualKey(key.keysym.scancode, key.keysym.sym, (key.keysym.mod & KMOD_NUM) != 0);
  if (vk == 0) return;
  // Alt without Ctrl makes the "system" key messages; Ctrl+Alt is AltGr.
  bool system = AltDown && !CtrlDown;
  intptr_t second = 1 | ((intptr_t)(key.keysym.scancode & 0xFF) << 16) | (AltDown ? (1 << 29) : 0) |
                    (key.repeat || !down ? (1 << 30) : 0) | (down ? 0 : (intptr_t)1 << 31);
  Post(down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP), (uintptr_t)vk, second);
  if (!down || !translate) return;
  // Characters that SDL never sends as text, made from the keys as a
  // Windows window receives them.
  if (AltDown) {
    int digit = -1;
    if (vk >= '0' && vk <= '9') digit = vk - '0';
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) digit = vk - VK_NUMPAD0;
    if (digit >= 0) Post(system ? WM_SYSCHAR : WM_CHAR, (uintptr_t)('0' + digit), second);
    return;
  }
  int character = 0;
  if (vk == VK_BACK) character = CtrlDown ? 127 : 8;
  else if (vk == VK_TAB) character = 9;
  else if (vk == VK_RETURN) character = 13;
  else if (vk == VK_ESCAPE) character = 27;
  if (character) Post(WM_CHAR, (uintptr_t)character, second);
}

void TranslateText(const char* utf8) {
  char text[sizeof(SDL_TextInputEvent::text) + 1];
  int n = SysUtf8ToCodePage(utf8, text, (int)sizeof text);
  for (int i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)text[i];
    // Digits typed with Alt held come from their keys (see TranslateKey).
    if (AltDown && c >= '0' && c <= '9') continue;
    Post(AltDown && !CtrlDown ? WM_SYSCHAR : WM_CHAR, c, 1);
  }
}

void TranslateButton(const SDL_MouseButtonEvent& button) {
  bool down = button.type == SDL_MOUSEBUTTONDOWN;
  int flag, message;
  switch (button.button) {
    case SDL_BUTTON_LEFT: flag = MK_LBUTTON; message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: flag = MK_RBUTTON; message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: flag = MK_MBUTTON; message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    default: return;
  }
  if (down) ButtonFlags |= flag;
  else ButtonFlags &= ~flag;
  MouseX = button.x;
  MouseY = button.y;
  // Every press is a plain button-down: the program decides double clicks.
  Post(message, (uintptr_t)MouseFlags(), PackPosition(button.x, button.y));
}

// Set while the last event was a key-down fetched without translation: the
// text SDL sends right after it belongs to that key, which made no
// characters, even when the key moved the focus to a page that takes them.
bool KeyDownUntranslated = false;

// Turns one SDL event into messages.
void Translate(const SDL_Event& e, bool translate) {
  const bool textOfUntranslatedKey = KeyDownUntranslated;
  KeyDownUntranslated = false;
  switch (e.type) {
    case SDL_QUIT:
      Pending.push_back(SysMessage{TheWindow, WM_QUIT, 0, 0});
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(e.key, translate);
      KeyDownUntranslated = e.type == SDL_KEYDOWN && !translate;
      break;
    case SDL_TEXTINPUT:
      if (translate && !textOfUntranslatedKey) TranslateText(e.text.text);
      break;
    case SDL_MOUSEMOTION:
      ButtonFlags = ((e.motion.state & SDL_BUTTON_LMASK) ? MK_LBUTTON : 0) |
                    ((e.motion.state & SDL_BUTTON_RMASK) ? MK_RBUTTON : 0) |
                    ((e.motion.state & SDL_BUTTON_MMASK) ? MK_MBUTTON : 0);
      MouseX = e.motion.x;
      MouseY = e.motion.y;
      Post(WM_MOUSEMOVE, (uintptr_t)MouseFlags(), PackPosition(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      TranslateButton(e.button);
      break;
    case SDL_MOUSEWHEEL: {
      int steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (steps == 0) break;
      uint32_t first = (uint32_t)MouseFlags() | ((uint32_t)(uint16_t)(int16_t)(steps * 120) << 16);
      Post(WM_MOUSEWHEEL, first, PackPosition(MouseX, MouseY));
      break;
    }
    case SDL_WINDOWEVENT:
      // Id 0: a scripted event (platform/fake), meant for the window.
      if (!TheWindow || (e.window.windowID != TheWindow->id && e.window.windowID != 0)) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: Post(WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_EXPOSED: Post(WM_PAINT, 0, 0); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          Post(WM_SIZE, 0, PackPosition(e.window.data1, e.window.data2));
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: Post(WM_ACTIVATE, 1, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          AltDown = CtrlDown = ShiftDown = false;
          Post(WM_ACTIVATE, 0, 0);
          break;
        default: break;
      }
      break;
    default:
      break;
  }
}

// On X11: the class and the owning process stay set on the window, where
// other programs look for them.
void MarkX11Window(SysWindow* window, const char* className) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  Window xwindow = info.info.x11.window;
  XClassHint hint;
  hint.res_name = const_cast<char*>(className);
  hint.res_class = const_cast<char*>(className);
  XSetClassHint(display, xwindow, &hint);
  Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  long pid = (long)getpid();
  XChangeProperty(display, xwindow, pidAtom, XA_CARDINAL, 32, PropModeReplace, (unsigned char*)&pid, 1);
  XFlush(display);
}

}  // namespace

SysWindow* SysCreateWindow(const char* className, const char* title, int x, int y, int width, int height,
                           bool withOpenGL, SysWindowProc procedure) {
  if (TheWindow || !procedure) return nullptr;
  if (!SdlStartSubsystem(SDL_INIT_VIDEO)) {
    fprintf(stderr, "SDL video : %s\n", SDL_GetError());
    return nullptr;
  }
  // The OpenGL library stays loaded once loaded: destroying the window must
  // not unload a driver that the render engine or a later window still uses.
  static bool glLoaded = false;
  if (withOpenGL && !glLoaded) glLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
  uint32_t flags = SDL_WINDOW_HIDDEN | (withOpenGL ? SysDrawWindowFlags() : 0);
  SDL_Window* sdl = SDL_CreateWindow(title, x, y, width < 1 ? 1 : width, height < 1 ? 1 : height, flags);
  if (!sdl) {
    fprintf(stderr, "SDL window : %s\n", SDL_GetError());
    SdlStopSubsystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SysWindow* window = new SysWindow{sdl, SDL_GetWindowID(sdl), withOpenGL, procedure};
  TheWindow = window;
  // The render engine draws into the window behind the program's handle.
  if (withOpenGL) SysRegisterDrawWindow(window, sdl);
  MarkX11Window(window, className);
  AltDown = CtrlDown = ShiftDown = false;
  ButtonFlags = 0;
  return window;
}

void SysDestroyWindow(SysWindow* window) {
  if (!window || window != TheWindow) return;
  window->procedure(window, WM_DESTROY, 0, 0);
  TheWindow = nullptr;
  Pending.clear();
  SysUnregisterDrawWindow(window);
  SDL_DestroyWindow(window->sdl);
  delete window;
}

void SysShowWindow(SysWindow* window, bool show) {
  if (!window) return;
  if (show) {
    SDL_ShowWindow(window->sdl);
    // A window that appears is painted, as the windowing system would ask.
    Post(WM_PAINT, 0, 0);
  } else {
    SDL_HideWindow(window->sdl);
  }
}

void SysSetWindowBordered(SysWindow* window, bool bordered) {
  if (!window) return;
  SDL_SetWindowBordered(window->sdl, bordered ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(window->sdl, bordered ? SDL_TRUE : SDL_FALSE);
}

void SysSetWindowPosition(SysWindow* window, int x, int y) {
  if (window) SDL_SetWindowPosition(window->sdl, x, y);
}

void SysSetClientSize(SysWindow* window, int width, int height) {
  if (window) SDL_SetWindowSize(window->sdl, width < 1 ? 1 : width, height < 1 ? 1 : height);
}

void SysGetClientSize(SysWindow* window, int* width, int* height) {
  *width = *height = 0;
  if (window) SDL_GetWindowSize(window->sdl, width, height);
}

unsigned long SysWindowSystemId(SysWindow* window) {
  if (!window) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return (unsigned long)info.info.x11.window;
}

void SysInvalidateWindow(SysWindow* window) {
  if (window == TheWindow) Post(WM_PAINT, 0, 0);
}

int SysGetMessage(SysMessage* message, bool translate) {
  if (Pending.empty() && SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_Event e;
    while (Pending.empty() && SDL_PollEvent(&e)) Translate(e, translate);
  }
  if (Pending.empty()) return 0;
  *message = Pending.front();
  Pending.pop_front();
  return 1;
}

intptr_t SysDispatchMessage(const SysMessage* message) {
  SysWindow* window = message->window;
  if (!window || window != TheWindow) return 0;
  if (message->message == WM_PAINT && !window->openGL) {
    // A plain window is painted over its black background.
    int width, height, pitch;
    if (uint32_t* pixels = SysLockWindowPixels(window, &width, &height, &pitch)) {
      for (int y = 0; y < height; ++y) memset(pixels + (size_t)y * (size_t)pitch, 0, (size_t)width * 4);
    }
    intptr_t result = window->procedure(window, message->message, message->first, message->second);
    if (window == TheWindow) SysUpdateWindowPixels(window);
    return result;
  }
  return window->procedure(window, message->message, message->first, message->second);
}

intptr_t SysDefaultWindowProc(SysWindow* window, int message, uintptr_t first, intptr_t second) {
  (void)first;
  (void)second;
  if (message == WM_CLOSE) SysDestroyWindow(window);
  return 0;
}

void SysCaptureMouse(SysWindow* window, bool capture) {
  if (window) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void SysWarpMouse(SysWindow* window, int x, int y) {
  if (!window) return;
  SDL_WarpMouseInWindow(window->sdl, x, y);
  MouseX = x;
  MouseY = y;
}

int SysShowCursor(bool show) {
  CursorCount += show ? 1 : -1;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(CursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return CursorCount;
}

void SysClipCursor(SysWindow* window, bool clip) {
  if (window) SDL_SetWindowMouseGrab(window->sdl, clip ? SDL_TRUE : SDL_FALSE);
}

int SysSetClipboardText(const char* text) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
  size_t length = strlen(text ? text : "");
  char* utf8 = new char[length * 3 + 1];
  SysCodePageToUtf8(text, utf8, (int)(length * 3 + 1));
  int ok = SDL_SetClipboardText(utf8) == 0;
  delete[] utf8;
  return ok;
}

int SysGetClipboardText(char* buffer, int size) {
  if (size <= 0) return 0;
  buffer[0] = 0;
  if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return 0;
  char* utf8 = SDL_GetClipboardText();
  if (!utf8) return 0;
  int n = SysUtf8ToCodePage(utf8, buffer, size);
  SDL_free(utf8);
  return n;
}

void SysGetDesktopSize(int* width, int* height) {
  *width = 1024;
  *height = 768;
  if (!SdlStartSubsystem(SDL_INIT_VIDEO)) return;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    *width = mode.w;
    *height = mode.h;
  }
  // The video subsystem stays up: the window and the render engine use it next.
}

uint32_t* SysLockWindowPixels(SysWindow* window, int* width, int* height, int* pitchInPixels) {
  if (!window || window->openGL) return nullptr;
  SDL_Surface* surface = SDL_GetWindowSurface(window->sdl);
  if (!surface || surface->format->BytesPerPixel != 4) return nullptr;
  *width = surface->w;
  *height = surface->h;
  *pitchInPixels = surface->pitch / 4;
  return (uint32_t*)surface->pixels;
}

void SysUpdateWindowPixels(SysWindow* window) {
  if (window && !window->openGL) SDL_UpdateWindowSurface(window->sdl);
}
