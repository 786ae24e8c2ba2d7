// The main window: its handler table, keyboard and mouse state and the
// global keys. Everything runs on the main thread inside the main loop's
// message drain.
#include "core/window.h"
#include "app/framedrain.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "audio/sound.h"
#include "core/texts.h"
#include "graphics/font.h"
#include "scene/helmet.h"
#include "graphics/renderengine.h"
#include "net/hostwindow.h"
#include "net/session.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "race/ainames.h"
#include "ui/buttons.h"
#include "state/gamestate.h"
#include "core/messages.h"
#include "ui/pages.h"
#include "ui/popups.h"
#include "race/previews.h"
#include "race/raceview.h"
#include "race/typedcommands.h"
#include "world/humans.h"
#include "world/lightmap.h"
#include "world/world.h"

// Kept to this file; named for the tests' reset.
namespace windowstate {
int HandlerCount = 0;
bool AnyPress = false;   // a press has been seen (the double-click test)
bool AnyAction = false;  // an action has been seen (the action interval)
}  // namespace windowstate
using namespace windowstate;

namespace {

constexpr int MAX_MESSAGE_HANDLERS = 64;
constexpr int SAMPLE_INVALID_KEY = 14;
constexpr uint32_t DOUBLE_CLICK_MS = 200;
constexpr uint32_t ACTION_INTERVAL_MS = 500;

struct HandlerEntry {
  int message;
  MessageHandler handler;
};
HandlerEntry Handlers[MAX_MESSAGE_HANDLERS];

// The double-click test: the last press and where it was.
uint32_t LastPressMs = 0;
int LastPressButton = 0;
int LastPressX = 0, LastPressY = 0;

uint32_t LastActionMs = 0;

bool Playback() { return MultiplayerReplayPlaying || GameState == GAME_REPLAY; }

// A key that goes down and up again within one drain of the main loop stays
// down in KeyStates until the next frame has run, so that the pages that look
// at KeyStates once a frame see the tap too. (Clicks reach the pages as
// events, press and release each.)
bool LatchQuickReleases = false;
unsigned char DownThisDrain[KEY_STATE_COUNT];
unsigned char ReleaseAfterFrame[KEY_STATE_COUNT];

void SetKeyDown(int index) {
  KeyStates[index] = 1;
  ReleaseAfterFrame[index] = 0;
  if (LatchQuickReleases) DownThisDrain[index] = 1;
}

void SetKeyUp(int index) {
  if (DownThisDrain[index]) ReleaseAfterFrame[index] = 1;
  else KeyStates[index] = 0;
}

// A track being read (load steps 1-16). Rebuilding its meshes and
// preloading its textures (the last step, which every display change starts
// again) is no load: a screen that does not step the loader leaves the world
// in that step, and a display change there must still answer.
bool WorldLoading() { return CurrentWorld && CurrentWorld->IsLoading(); }

// Display changes by key: not for the hosts without 3D graphics, nor while a
// track loads.
bool DisplayChangeAllowed() { return RunMode < RUN_HOST_WINDOW && !WorldLoading(); }

void GiveFocusKey(int code) {
  if (InputFocus && InputFocus->OnInput) {
    int32_t data = code;
    InputFocus->OnInput(InputFocus, PAGE_EVENT_KEY, &data);
  }
}

// A character or special code: the host's command line in the modes
// without a menu, the focus page otherwise.
void DeliverCode(int code) {
  if (RunMode == RUN_HOST_WINDOW || RunMode == RUN_HOST_INVISIBLE) HostCommandKey(code);
  else GiveFocusKey(code);
}

// Keys that became a code first undo an unfinished slider drag, which
// consumes them.
void DeliverSpecialCode(int code) {
  if (CancelControlDrag()) return;
  DeliverCode(code);
}

void ToggleInfoPanel(int panel) {
  InfoPanelRow = 0;
  if (InfoPanel == panel) {
    InfoPanel = 0;
  } else if (panel >= 3 && Playback()) {
    InfoPanel = 0;
  } else {
    InfoPanel = panel;
    if (Config.showNames == 1) Config.showNames = 2;
  }
}

void RunQuickMessage(int number) {
  if (PopupOpen) {
    PopupQuickMessage = number + 1;
  } else if (ActionAllowed()) {
    char line[65];
    memcpy(line, QuickMessages[number], 64);
    line[64] = 0;
    RunTextCommand(nullptr, line, 0);
  }
}

intptr_t OnResized(SysWindow*, int, uintptr_t, intptr_t) {
  OnWindowResized();
  return 0;
}

int16_t LowWord(intptr_t v) { return (int16_t)(uint16_t)((uint32_t)v & 0xFFFF); }
int16_t HighWord(intptr_t v) { return (int16_t)(uint16_t)(((uint32_t)v >> 16) & 0xFFFF); }

}  // namespace

void InstallMessageHandlers() {
  HandlerCount = 0;
  AddMessageHandler(WM_ACTIVATE, OnActivate);
  AddMessageHandler(WM_PAINT, OnPaint);
  AddMessageHandler(WM_DESTROY, OnDestroy);
  AddMessageHandler(WM_KEYDOWN, OnKeyDown);
  AddMessageHandler(WM_SYSKEYDOWN, OnKeyDown);
  AddMessageHandler(WM_KEYUP, OnKeyUp);
  AddMessageHandler(WM_SYSKEYUP, OnKeyUp);
  AddMessageHandler(WM_CHAR, OnChar);
  AddMessageHandler(WM_SYSCHAR, OnChar);
  AddMessageHandler(WM_MOUSEMOVE, OnMouse);
  AddMessageHandler(WM_LBUTTONDOWN, OnMouse);
  AddMessageHandler(WM_RBUTTONDOWN, OnMouse);
  AddMessageHandler(WM_MBUTTONDOWN, OnMouse);
  AddMessageHandler(WM_LBUTTONUP, OnMouse);
  AddMessageHandler(WM_RBUTTONUP, OnMouse);
  AddMessageHandler(WM_MBUTTONUP, OnMouse);
  AddMessageHandler(WM_MOUSEWHEEL, OnMouse);
  AddMessageHandler(WM_EXITSIZEMOVE, OnResized);
  AddMessageHandler(WM_SIZE, OnResized);
  MouseState.x = 0;
  MouseState.y = 0;
}

int AddMessageHandler(int message, MessageHandler handler) {
  if (HandlerCount < MAX_MESSAGE_HANDLERS) Handlers[HandlerCount++] = HandlerEntry{message, handler};
  return 1;
}

intptr_t MainWindowProc(SysWindow* window, int message, uintptr_t first, intptr_t second) {
  for (int i = 0; i < HandlerCount; ++i)
    if (Handlers[i].message == message) return Handlers[i].handler(window, message, first, second);
  return SysDefaultWindowProc(window, message, first, second);
}

int CreateMainWindow(int showCommand, int hostWindow) {
  // The host's status window is a plain 200 x 400 window; the main window
  // carries the render engine's OpenGL context and gets its size from the
  // window style (or, in full screen, from the display mode).
  MainWindow = SysCreateWindow("ZVR", "Vorax", 64, 32, 200, hostWindow ? 400 : 0, !hostWindow, MainWindowProc);
  if (!MainWindow) return 0;
  if (!hostWindow && Config.startWindowed) ApplyWindowStyle();
  SysShowWindow(MainWindow, showCommand != 0);
  memset(KeyStates, 0, sizeof KeyStates);
  return 1;
}

void DestroyMainWindow() {
  if (MainWindow) SysDestroyWindow(MainWindow);
  MainWindow = nullptr;
}

void RequestQuit() { QuitRequested = 1; }

namespace {

void FocusPage(Page* page) {
  InputFocus = page;
  // Popups have no name and keep the picture of the page below; the picture
  // is only for the menus, with graphics.
  const bool graphics = RunMode == RUN_NORMAL || RunMode == RUN_HOST_GRAPHICS;
  if (page && page->Name && page->Name[0] && GameState == GAME_MENUS && graphics) SetBackgroundPicture(page->Name);
}

}  // namespace

void CentreMouse() {
  if (MainWindow) {
    int width, height;
    SysGetClientSize(MainWindow, &width, &height);
    SysWarpMouse(MainWindow, width / 2, height / 2);
  }
  MouseState.x = RenderWidth / 2;
  MouseState.y = RenderHeight / 2;
}

void SetDisplayModeIndex(int modeIndex) {
  if (modeIndex != -1 && (Config.startWindowed || modeIndex != DisplayModeIndex)) GoToFullScreen(modeIndex);
}

namespace {

int ActionIntervalAllows() {
  uint32_t now = SysMilliseconds();
  if (!AnyAction || now - LastActionMs > ACTION_INTERVAL_MS) {
    AnyAction = true;
    LastActionMs = now;
    return 1;
  }
  PlaySample(SAMPLE_INVALID_KEY, 0.5f, 0.5f);
  return 0;
}

void RebuildEverythingDrawn() {
  RenderEngine::BeginScene();
  CreateSpecialTextures();
  SetTriangleFillerRows(0, RenderHeight);
  ForgetWorldLightMap();
  ForgetHelmetMeshes();
  if (CurrentWorld) {
    CurrentWorld->ReleaseDuplicatorModels();
    CurrentWorld->ReloadTextures();
    CurrentWorld->ReleaseMeshes();
    // A rebuild that was under way starts again: the meshes it made are gone.
    if (!CurrentWorld->IsLoading()) CurrentWorld->BeginRebuild(CurrentWorld->graphicsOption);
  }
  if (World* second = RaceViewSecondWorld()) {
    second->ReloadTextures();
    second->ReleaseMeshes();
  }
  RebuildHelmetMeshes();
  HumanSystem::Rebuild(&Humans);
  RebuildSetupPreviewGraphics();
  RebuildPlayerPreviewGraphics();
  RebuildGaragePreviewGraphics();
  ReloadLessonPicture();
  RebuildRaceGraphics();
  SkipDrawing = 1;
}

}  // namespace

void InstallWindowHooks() {
  SetInputFocus = FocusPage;
  ActionAllowed = ActionIntervalAllows;
  RebuildAfterDeviceReset = RebuildEverythingDrawn;
}

void PumpFrameMessages() {
  LatchQuickReleases = true;
  PumpMessages();
  LatchQuickReleases = false;
}

void EndFrameKeyStates() {
  for (int i = 0; i < KEY_STATE_COUNT; ++i)
    if (ReleaseAfterFrame[i]) KeyStates[i] = 0;
  memset(DownThisDrain, 0, sizeof DownThisDrain);
  memset(ReleaseAfterFrame, 0, sizeof ReleaseAfterFrame);
}

void PumpMessages() {
  if (SysQuitSignalled()) RequestQuit();
  SysMessage message;
  // Decided per message, as the focus may change while the queue drains.
  // The hosts without a menu type into their command line whatever page
  // has the focus.
  auto translate = [] {
    return RunMode == RUN_HOST_WINDOW || RunMode == RUN_HOST_INVISIBLE || (InputFocus && InputFocus->WantsRawKeys == 0);
  };
  while (SysGetMessage(&message, translate())) {
    if (message.message == WM_QUIT) {
      RequestQuit();
      continue;
    }
    SysDispatchMessage(&message);
  }
}

intptr_t OnActivate(SysWindow*, int, uintptr_t first, intptr_t) {
  if ((first & 0xFFFF) != 0) {
    StartControllers();
  } else {
    // A key released in another window must not stay held here.
    ShiftHeld = CtrlHeld = AltHeld = 0;
    StopControllers();
  }
  return 0;
}

intptr_t OnPaint(SysWindow*, int, uintptr_t, intptr_t) {
  if (RunMode == RUN_HOST_WINDOW) PaintHostStatus();
  return 0;
}

intptr_t OnDestroy(SysWindow*, int, uintptr_t, intptr_t) {
  // The window is gone: nothing may use it again.
  MainWindow = nullptr;
  RequestQuit();
  return 0;
}

intptr_t OnKeyDown(SysWindow*, int, uintptr_t first, intptr_t second) {
  int key = (int)(first & 0xFF);
  int code = 0;

  // 1. Function keys without Shift.
  if (key >= VK_F1 && key <= VK_F12 && !ShiftHeld) {
    int number = key - VK_F1 + 1;
    if (AltHeld) {
      SetViewType(number - 1);
      return 0;
    }
    if (key >= VK_F9) {
      ToggleInfoPanel(key - VK_F9 + 1);
      return 0;
    }
    if (Playback()) {
      if (number > 3) return 0;
      // A held key steps the replay speed or the view once, not at the
      // keyboard's repeat rate.
      if (second & ((intptr_t)1 << 30)) return 0;
      code = KEY_F1_CODE + number - 1;
    } else {
      RunQuickMessage(number - 1 + (CtrlHeld ? 8 : 0));
      return 0;
    }
  }

  // 2. Any other key while Alt is held (the Alt key's own repeats included)
  // does nothing here: Alt digits arrive as characters.
  if (!code && AltHeld) return 0;

  // 3. The key itself.
  if (!code) {
    switch (key) {
      case VK_BACK:
        return 0;  // it arrives as a character
      case VK_TAB:
        if (CtrlHeld) {
          Config.screenOptions ^= 0x800;
          AddMessage(Texts[(Config.screenOptions & 0x800) ? TX_3A_CTABSHWR : TX_3A_CTABHIDR], &ColourPaleOrange);
          return 0;
        }
        // An ordinary key: a page that takes keys (the race view's host)
        // gets it as Tab; the others get the character it makes.
        break;
      case VK_SHIFT:
        ShiftHeld = 1;
        SetKeyDown(key);
        return 0;
      case VK_CONTROL:
        CtrlHeld = 1;
        SetKeyDown(key);
        return 0;
      case VK_MENU:
        AltCode.value = 0;
        AltCode.count = 0;
        AltHeld = 1;
        return 0;
      case VK_PRIOR:
        PageUpPressed = 1;
        SetKeyDown(key);
        return 0;
      case VK_NEXT:
        PageDownPressed = 1;
        SetKeyDown(key);
        return 0;
      case VK_UP:
      case VK_DOWN:
      case VK_RIGHT:
      case VK_LEFT: {
        // Up, down, right, left: codes 256-259 and their key states; the
        // flags are up, down, left, right.
        int index = key == VK_UP ? 0 : key == VK_DOWN ? 1 : key == VK_RIGHT ? 2 : 3;
        static const int flag[4] = {0, 1, 3, 2};
        if (!PopupOpen) ArrowPressed[flag[index]] = 1;
        SetKeyDown(KEY_UP + index);
        code = KEY_UP + index;
        break;
      }
      case VK_INSERT:
        code = CtrlHeld ? KEY_COPY : ShiftHeld ? KEY_PASTE : KEY_INSERT;
        break;
      case VK_DELETE:
        SetKeyDown(key);
        code = KEY_DELETE;
        break;
      case VK_HOME:
        code = KEY_HOME;
        break;
      case VK_END:
        code = KEY_END;
        break;
      default:
        break;
    }
    if (!code && ShiftHeld && key >= VK_F1 && key <= VK_F12) {
      switch (key) {
        case VK_F4:
          if (DisplayChangeAllowed()) {
            if (Config.startWindowed) GoToFullScreen(DisplayModeIndex);
            else GoToWindow();
          }
          return 0;
        case VK_F5:
          if (Config.translation[0]) {
            ResetTranslations();
            LoadLanguageFile(Config.translation);
            SelectTranslationCodepage();
          }
          return 0;
        case VK_F8: {
          DebugMessages = !DebugMessages;
          char line[128];
          snprintf(line, sizeof line, Texts[TX_3A_SHF8NWDB], Texts[DebugMessages ? TX_3A_ON_BUTTN : TX_3A_OFF_BUTT]);
          AddMessage(line, &ColourOrange);
          return 0;
        }
        case VK_F9:
        case VK_F9 + 1:
        case VK_F9 + 2:
        case VK_F12:
          if (DisplayChangeAllowed()) SetDisplayModeIndex(FunctionKeyModeIndex[key - VK_F9]);
          return 0;
        case VK_F1:
        case VK_F1 + 1:
        case VK_F1 + 2:
          code = KEY_F1_CODE + key - VK_F1;
          break;
        default:
          break;  // Shift+F6, Shift+F7: ordinary keys
      }
    }
    if (!code && CtrlHeld) {
      if (key == 'C') {
        if (!PopupOpen) {
          ToggleCursorClip();
          return 0;
        }
        code = KEY_COPY;
      } else if (key == 'V') {
        code = KEY_PASTE;
      } else if (key == 'H') {
        ClearMessageLines();
        return 0;
      }
    }
  }

  if (!code) {
    // Ordinary keys: pages that take keys themselves get the key. A slider
    // drag goes on (only the keys that become a code, and typed characters,
    // undo it).
    if (InputFocus && InputFocus->WantsRawKeys != 0 && RunMode < RUN_HOST_WINDOW) GiveFocusKey(key);
    SetKeyDown(key);
    return 0;
  }
  DeliverSpecialCode(code);
  return 0;
}

intptr_t OnKeyUp(SysWindow*, int, uintptr_t first, intptr_t) {
  int key = (int)(first & 0xFF);
  switch (key) {
    case VK_SHIFT:
      ShiftHeld = 0;
      SetKeyUp(key);
      break;
    case VK_CONTROL:
      CtrlHeld = 0;
      SetKeyUp(key);
      break;
    case VK_MENU:
      AltHeld = 0;
      if (AltCode.count > 0) {
        int character = AltCode.value;
        AltCode.value = 0;
        AltCode.count = 0;
        if ((character >= 32 && character <= 126) || (character >= 128 && character <= 255)) DeliverCode(character);
      }
      break;
    case VK_PRIOR:
      PageUpPressed = 0;
      SetKeyUp(key);
      break;
    case VK_NEXT:
      PageDownPressed = 0;
      SetKeyUp(key);
      break;
    case VK_UP:
      ArrowPressed[0] = 0;
      SetKeyUp(KEY_UP);
      break;
    case VK_DOWN:
      ArrowPressed[1] = 0;
      SetKeyUp(KEY_DOWN);
      break;
    case VK_LEFT:
      ArrowPressed[2] = 0;
      SetKeyUp(KEY_LEFT);
      break;
    case VK_RIGHT:
      ArrowPressed[3] = 0;
      SetKeyUp(KEY_RIGHT);
      break;
    default:
      SetKeyUp(key);
      break;
  }
  return 0;
}

intptr_t OnChar(SysWindow*, int, uintptr_t first, intptr_t) {
  if (first > 255) {
    char line[64];
    snprintf(line, sizeof line, "Unknown key %d", (int)first);
    AddMessage(line, &ColourPaleYellow);
    return 0;
  }
  int character = (int)first;
  if (AltHeld && character >= '0' && character <= '9') {
    if (AltCode.count >= 3) {
      PlaySample(SAMPLE_INVALID_KEY, 0.5f, 0.5f);
    } else {
      AltCode.value = AltCode.value * 10 + (character - '0');
      AltCode.count++;
    }
    return 0;
  }
  if (CancelControlDrag()) return 0;
  DeliverCode(character);
  return 0;
}

intptr_t OnMouse(SysWindow*, int message, uintptr_t first, intptr_t second) {
  int flags = (int)(first & 0xFFFF);
  MouseState.press = 0;
  MouseState.wheel = 0;
  MouseState.release = 0;
  MouseState.doubleClick = 0;

  // 1. Capture while a button is down; the middle button only keeps its state.
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (MainWindow) SysCaptureMouse(MainWindow, true);
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (MainWindow) SysCaptureMouse(MainWindow, false);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      KeyStates[3] = message == WM_MBUTTONDOWN;
      if (MainWindow) SysCaptureMouse(MainWindow, message == WM_MBUTTONDOWN);
      return 0;
    default:
      break;
  }

  if (message == WM_MOUSEWHEEL) {
    // 2. A wheel step; the position stays.
    int step = HighWord((intptr_t)first);
    if (step == 0) return 0;
    if (step > 0) {
      KeyStates[4] = 1;
      MouseState.wheel = 1;
    } else {
      KeyStates[5] = 1;
      MouseState.wheel = 2;
    }
  } else {
    // 3. The position, where it lies inside the render area. Under capture
    // the pointer may be left of or above the window: that is outside too.
    int x = LowWord(second), y = HighWord(second);
    if (x >= 0 && x < RenderWidth) {
      MouseState.dx = x - MouseState.x;
      MouseState.x = x;
    } else {
      MouseState.dx = 0;
    }
    if (y >= 0 && y < RenderHeight) {
      MouseState.dy = y - MouseState.y;
      MouseState.y = y;
    } else {
      MouseState.dy = 0;
    }
  }

  // 4. Buttons, press and release.
  MouseState.left = (flags & MK_LBUTTON) ? 1 : 0;
  MouseState.right = (flags & MK_RBUTTON) ? 1 : 0;
  KeyStates[1] = (unsigned char)MouseState.left;
  KeyStates[2] = (unsigned char)MouseState.right;
  if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) {
    int button = message == WM_LBUTTONDOWN ? 1 : 2;
    MouseState.press = button + ((flags & MK_CONTROL) ? 4 : 0) + ((flags & MK_SHIFT) ? 8 : 0);
    if (AnyPress && button == LastPressButton && NowMs - LastPressMs < DOUBLE_CLICK_MS &&
        MouseState.x == LastPressX && MouseState.y == LastPressY)
      MouseState.doubleClick = button;
    AnyPress = true;
    LastPressMs = NowMs;
    LastPressButton = button;
    LastPressX = MouseState.x;
    LastPressY = MouseState.y;
  } else if (message == WM_LBUTTONUP) {
    MouseState.release = 1;
  } else if (message == WM_RBUTTONUP) {
    MouseState.release = 2;
  }

  // 5. The focus page.
  if (InputFocus && InputFocus->OnInput) InputFocus->OnInput(InputFocus, PAGE_EVENT_MOUSE, &MouseState);
  return 0;
}

