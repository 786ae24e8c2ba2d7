// The main window and its messages: the handler table, the keyboard and mouse
// state, the global keys, and the operations that switch display modes by key
// and rebuild the graphics after a device reset.
#pragma once
#include <cstdint>

#include "platform/window.h"

struct Page;

// Special key codes given to pages (besides typed characters 1-255).
enum SpecialKeyCodes {
  KEY_UP = 256,
  KEY_DOWN = 257,
  KEY_RIGHT = 258,
  KEY_LEFT = 259,
  KEY_DELETE = 260,
  KEY_COPY = 261,      // Ctrl+Insert, or Ctrl+C while a popup is open
  KEY_HOME = 262,
  KEY_END = 263,
  KEY_PASTE = 264,     // Ctrl+V or Shift+Insert
  KEY_F1_CODE = 265,   // 265-267: F1-F3 with Shift, or during replay playback
  KEY_INSERT = 268,
  KEY_STATE_COUNT = 269,
};

// Page event kinds.
enum PageEventKinds {
  PAGE_EVENT_KEY = 1,     // data points to a 32-bit code
  PAGE_EVENT_MOUSE = 2,   // data points to MouseState
};

struct MouseStateRecord {
  int x, y;          // pixels of the render area
  int dx, dy;        // movement of the last message
  int left, right;   // button states, 0 or 1
  int press;         // the last message's press: 0 none, 1 left, 2 right, +4 Ctrl, +8 Shift
  int wheel;         // 0, 1 up, 2 down
  int release;       // 0 none, 1 left, 2 right
  int doubleClick;   // the button, when this press is a double click
};

struct AltCodeRecord {
  int value;   // the digits typed so far as a decimal number
  int count;   // 0-3
};

typedef intptr_t (*MessageHandler)(SysWindow* window, int message, uintptr_t first, intptr_t second);

extern SysWindow* MainWindow;   // none in run mode 3
extern int QuitRequested;
// 1 while a key is down, by virtual-key code (0-255) and the arrow codes
// 256-259; 1-3 follow the mouse buttons, 4 and 5 a wheel step up or down
// until the end of the frame.
extern unsigned char KeyStates[KEY_STATE_COUNT];
extern Page* InputFocus;
extern int ShiftHeld, CtrlHeld, AltHeld;
extern int ArrowPressed[4];     // up, down, left, right
extern int PageUpPressed, PageDownPressed;
extern MouseStateRecord MouseState;
extern AltCodeRecord AltCode;
extern int InfoPanel;           // 0 none, 1-4 the panel of F9-F12
extern int InfoPanelRow;
extern int PopupQuickMessage;   // 1-16: a quick message a popup takes

void InstallMessageHandlers();
// Appends a pair while fewer than 64 are stored; returns 1.
int AddMessageHandler(int message, MessageHandler handler);
intptr_t MainWindowProc(SysWindow* window, int message, uintptr_t first, intptr_t second);
// Creates the main window (the host status window when hostWindow is set).
// 1 on success.
int CreateMainWindow(int showCommand, int hostWindow);
void ApplyWindowStyle();
void DestroyMainWindow();
void RequestQuit();
// What the program does when the input focus moves (a menu page shows its
// background picture), whether an action may act now (the action interval;
// a refusal sounds) and the rebuild of everything drawn after the graphics
// device was reset. Its start-up points these at its own functions
// (InstallWindowHooks, app/window.cpp); until then the focus only moves,
// every action is allowed and nothing is rebuilt.
typedef void (*SetInputFocusHook)(Page* page);
extern SetInputFocusHook SetInputFocus;
typedef int (*ActionAllowedHook)();
extern ActionAllowedHook ActionAllowed;
typedef void (*RebuildAfterDeviceResetHook)();
extern RebuildAfterDeviceResetHook RebuildAfterDeviceReset;
void InstallWindowHooks();
void CentreMouse();
void SetDisplayModeIndex(int modeIndex);
// The main loop's message drain: takes every waiting message and hands it to
// the main window's procedure; a quit message or a quit signal requests the
// quit. Characters are made only while the input focus takes them (it wants
// no raw keys): each ordinary key reaches a page once, as a character or as
// its virtual-key code.
void PumpMessages();

// Set while the graphics start or a display-mode switch runs, so that a
// window-size message cannot re-enter the switch.
extern int GraphicsBusy;
// The window has been shown; the main loop draws only then.
extern int MainWindowShown;

// The handlers of the table.
intptr_t OnActivate(SysWindow* window, int message, uintptr_t first, intptr_t second);
intptr_t OnPaint(SysWindow* window, int message, uintptr_t first, intptr_t second);
intptr_t OnDestroy(SysWindow* window, int message, uintptr_t first, intptr_t second);
intptr_t OnKeyDown(SysWindow* window, int message, uintptr_t first, intptr_t second);
intptr_t OnKeyUp(SysWindow* window, int message, uintptr_t first, intptr_t second);
intptr_t OnChar(SysWindow* window, int message, uintptr_t first, intptr_t second);
intptr_t OnMouse(SysWindow* window, int message, uintptr_t first, intptr_t second);

// Puts the window globals back to their start (tests).
void ResetWindowGlobals();
