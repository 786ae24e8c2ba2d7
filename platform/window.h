// Window service: one top-level window with a window procedure that receives
// numbered messages (the numbers, key flags and virtual-key codes below are
// the program's own identifiers, with the values its code was written
// against), a message queue fed by the windowing system, the cursor, the
// clipboard and the desktop size. Over SDL2; tests script the events that the
// real translation turns into messages.
#pragma once
#include <cstdint>

// Messages.
enum WindowMessage : int {
  WM_DESTROY = 0x0002,
  WM_SIZE = 0x0005,         // second parameter: client width | height << 16
  WM_ACTIVATE = 0x0006,     // first parameter: 0 inactive, 1 active
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_KEYDOWN = 0x0100,      // first parameter: virtual key; second: repeat count, bit 30 repeat
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,         // first parameter: character in the input code page
  WM_SYSKEYDOWN = 0x0104,   // a key went down while Alt was held
  WM_SYSKEYUP = 0x0105,
  WM_SYSCHAR = 0x0106,
  WM_MOUSEMOVE = 0x0200,    // first: MK_ flags; second: x | y << 16 (signed 16-bit each)
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,   // first: MK_ flags | step << 16 (120 a notch, signed)
  WM_EXITSIZEMOVE = 0x0232,
};

// Key and button flags of mouse messages.
enum MouseKeyFlag : int {
  MK_LBUTTON = 0x01,
  MK_RBUTTON = 0x02,
  MK_SHIFT = 0x04,
  MK_CONTROL = 0x08,
  MK_MBUTTON = 0x10,
};

// Virtual-key codes of a PC keyboard. Letters and digits are their upper-case
// ASCII codes ('A'..'Z', '0'..'9').
enum VirtualKey : int {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04,
  VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
  VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
  VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
  VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D,
  VK_NUMPAD0 = 0x60,  // to VK_NUMPAD9 = 0x69
  VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,       // to VK_F24 = 0x87
  VK_F4 = 0x73, VK_F5 = 0x74, VK_F8 = 0x77, VK_F9 = 0x78, VK_F12 = 0x7B, VK_F24 = 0x87,
  VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
  VK_VOLUME_MUTE = 0xAD, VK_VOLUME_DOWN = 0xAE, VK_VOLUME_UP = 0xAF,
  VK_MEDIA_NEXT_TRACK = 0xB0, VK_MEDIA_PREV_TRACK = 0xB1, VK_MEDIA_STOP = 0xB2, VK_MEDIA_PLAY_PAUSE = 0xB3,
  VK_OEM_1 = 0xBA,       // ;:
  VK_OEM_PLUS = 0xBB,    // =+
  VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF,       // /?
  VK_OEM_3 = 0xC0,       // `~
  VK_OEM_4 = 0xDB,       // [{
  VK_OEM_5 = 0xDC,       // \|
  VK_OEM_6 = 0xDD,       // ]}
  VK_OEM_7 = 0xDE,       // '"
  VK_OEM_102 = 0xE2,     // the extra key beside left Shift on non-US keyboards
};

struct SysWindow;
typedef intptr_t (*SysWindowProc)(SysWindow* window, int message, uintptr_t first, intptr_t second);

struct SysMessage {
  SysWindow* window;
  int message;
  uintptr_t first;
  intptr_t second;
};

// Creates the window at (x, y) with that client size (sizes below 1 become
// 1), hidden until SysShowWindow. withOpenGL: it will carry an OpenGL
// context (the render engine's). className names the window to the
// windowing system (X11 WM_CLASS); the title and the owning process id stay
// set on X11, where other programs find the window by them. Null on failure.
SysWindow* SysCreateWindow(const char* className, const char* title, int x, int y, int width, int height,
                           bool withOpenGL, SysWindowProc procedure);
// Sends WM_DESTROY to the window's procedure, then destroys the window.
void SysDestroyWindow(SysWindow* window);
void SysShowWindow(SysWindow* window, bool show);
// Windowed: caption, border and a frame the user may size (the new size
// arrives as WM_SIZE); otherwise a bare window. Keeps the size.
void SysSetWindowBordered(SysWindow* window, bool bordered);
void SysSetWindowPosition(SysWindow* window, int x, int y);
void SysSetClientSize(SysWindow* window, int width, int height);
void SysGetClientSize(SysWindow* window, int* width, int* height);
// The windowing system's own id of the window (the X11 window), 0 when none.
unsigned long SysWindowSystemId(SysWindow* window);
// Asks for a WM_PAINT.
void SysInvalidateWindow(SysWindow* window);

// Takes the next waiting message, 0 when the queue is empty. While translate
// is set, typed text becomes WM_CHAR messages in the input code page, and so
// do Backspace (8), Tab (9), Enter (13), Escape (27), Ctrl+Backspace (127) and
// digits typed while Alt is held (WM_SYSCHAR). A quit request gives WM_QUIT.
int SysGetMessage(SysMessage* message, bool translate);
intptr_t SysDispatchMessage(const SysMessage* message);
// What a window does with a message its procedure does not handle: WM_CLOSE
// destroys the window; everything else is ignored.
intptr_t SysDefaultWindowProc(SysWindow* window, int message, uintptr_t first, intptr_t second);

// Mouse and cursor.
void SysCaptureMouse(SysWindow* window, bool capture);
void SysWarpMouse(SysWindow* window, int x, int y);
// Adds 1 (show) or -1 to the cursor's display count; the cursor shows while
// the count is 0 or more. Returns the new count.
int SysShowCursor(bool show);
// Keeps the cursor inside the window while clip is set.
void SysClipCursor(SysWindow* window, bool clip);

// Clipboard text in the input code page. Set: 1 on success. Get: the bytes
// copied (at most size - 1, zero-terminated), 0 when the clipboard holds no text.
int SysSetClipboardText(const char* text);
int SysGetClipboardText(char* buffer, int size);

// The desktop's size in pixels (1024 x 768 where there is no display).
void SysGetDesktopSize(int* width, int* height);

// The 32-bit pixels (0x00RRGGBB) of a window without OpenGL, for painting
// plain windows; null when there are none. SysUpdateWindowPixels shows them.
uint32_t* SysLockWindowPixels(SysWindow* window, int* width, int* height, int* pitchInPixels);
void SysUpdateWindowPixels(SysWindow* window);

// The single-byte code page of typed text (see platform/process.h,
// SysAnsiCodePage) converted from and to UTF-8. Characters the code page
// cannot hold are left out. Returns the bytes written, zero-terminated.
int SysUtf8ToCodePage(const char* utf8, char* out, int size);
int SysCodePageToUtf8(const char* text, char* out, int size);

// Scripted events for tests: real SDL events, pushed into the queue so that
// they pass through the same translation as a user's. Keys are named as SDL
// names them ("A", "2", "Left Alt", "Backspace", "Keypad 7", "F9"); the
// script keeps the modifier keys it pressed, as a keyboard would. A repeat
// is a further press that the keyboard makes while the key is held.
void SysScriptKey(const char* keyName, bool down, bool repeat = false);
void SysScriptText(const char* utf8);
void SysScriptMouseMove(int x, int y);
void SysScriptMouseButton(int button, bool down, int x, int y);  // 1 left, 2 middle, 3 right
void SysScriptWheel(int steps);
void SysScriptClose();
void SysScriptFocus(bool gained);
void SysScriptReset();
