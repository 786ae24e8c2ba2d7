// The main window as the user drives it: scripted keyboard and mouse events
// go through the window service's real translation into the handler table,
// and a recording page takes what reaches the input focus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "audio/sound.h"
#include "core/texts.h"
#include "core/window.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "state/gamestate.h"
#include "tools/testing/windowrig.h"
#include "ui/buttons.h"
#include "ui/pages.h"
#include "ui/popups.h"

namespace {

struct Event {
  int kind;
  int code;               // kind 1
  MouseStateRecord mouse;  // kind 2
};
std::vector<Event> Events;

int RecordEvent(Page*, int kind, void* data) {
  Event e{kind, 0, {}};
  if (kind == PAGE_EVENT_KEY) e.code = *(int32_t*)data;
  else e.mouse = *(MouseStateRecord*)data;
  Events.push_back(e);
  return 1;
}

std::vector<int> Codes() {
  std::vector<int> codes;
  for (const Event& e : Events)
    if (e.kind == PAGE_EVENT_KEY) codes.push_back(e.code);
  return codes;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartWindowTest();
    SetConfigDefaults();
    ResetTranslations();
    Events.clear();
    RenderWidth = 640;
    RenderHeight = 480;
    ASSERT_TRUE(OpenMainWindowForTest());
    focus.Init(nullptr, nullptr, RecordEvent, "", 0);
    SetInputFocus(&focus);
  }
  void TearDown() override {
    DestroyMainWindow();
    SysUseFakeClock(false);
  }
  void Pump() { PumpMessages(); }
  void Key(const char* name) {
    SysScriptKey(name, true);
    SysScriptKey(name, false);
  }
  void Type(const char* name, const char* text) {
    SysScriptKey(name, true);
    SysScriptText(text);
    SysScriptKey(name, false);
  }
  void AltDigits(const char* digits) {
    SysScriptKey("Left Alt", true);
    for (const char* d = digits; *d; ++d) {
      char name[2] = {*d, 0};
      Type(name, name);
    }
    SysScriptKey("Left Alt", false);
    Pump();
  }
  Page focus;
};

TEST_F(WindowTest, AltAndDecimalDigitsTypeOneCharacter) {
  LastPlayedSample = PlayedSample{-1, 0, 0};
  AltDigits("233");
  EXPECT_EQ(Codes(), std::vector<int>({233}));
  EXPECT_EQ(LastPlayedSample.sample, -1);

  Events.clear();
  AltDigits("007");  // 7 is not printable
  EXPECT_TRUE(Codes().empty());

  Events.clear();
  AltDigits("2334");  // a fourth digit is refused with the invalid-key sound
  EXPECT_EQ(Codes(), std::vector<int>({233}));
  EXPECT_EQ(LastPlayedSample.sample, 14);
  EXPECT_FLOAT_EQ(LastPlayedSample.left, 0.5f);
  EXPECT_FLOAT_EQ(LastPlayedSample.right, 0.5f);

  // The keypad's digits count too.
  Events.clear();
  SysScriptKey("Left Alt", true);
  Key("Keypad 6");
  Key("Keypad 5");
  SysScriptKey("Left Alt", false);
  Pump();
  EXPECT_EQ(Codes(), std::vector<int>({'A'}));
}

TEST_F(WindowTest, CharactersReachOnlyAPageThatTakesCharacters) {
  Type("A", "a");
  Type("E", "\xc3\xa9");  // é, 233 in the code page of a C locale
  Pump();
  EXPECT_EQ(Codes(), std::vector<int>({'a', 233}));
  EXPECT_EQ(KeyStates['A'], 0);

  // A page that takes keys gets the virtual keys and no characters.
  Events.clear();
  focus.WantsRawKeys = 1;
  Type("A", "a");
  Type("/", "/");
  Key("Tab");   // the race's next-car key, with no character behind it
  Pump();
  EXPECT_EQ(Codes(), std::vector<int>({'A', 191, 9}));
  // Ctrl+Tab shows or hides the results, and reaches no page.
  Events.clear();
  const int options = Config.screenOptions;
  SysScriptKey("Left Ctrl", true);
  Key("Tab");
  SysScriptKey("Left Ctrl", false);
  Pump();
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(Config.screenOptions, options ^ 0x800);
}

TEST_F(WindowTest, KeysThatAreNeverTextArriveAsCharacters) {
  const struct {
    const char* key;
    bool ctrl;
    int character;
  } cases[] = {{"Backspace", false, 8}, {"Backspace", true, 127}, {"Return", false, 13},
               {"Keypad Enter", false, 13}, {"Escape", false, 27}, {"Tab", false, 9}};
  for (const auto& c : cases) {
    Events.clear();
    if (c.ctrl) SysScriptKey("Left Ctrl", true);
    Key(c.key);
    if (c.ctrl) SysScriptKey("Left Ctrl", false);
    Pump();
    EXPECT_EQ(Codes(), std::vector<int>({c.character})) << c.key;
  }
}

TEST_F(WindowTest, SpecialKeysGiveTheirCodes) {
  const struct {
    const char* modifier;
    const char* key;
    int code;
  } cases[] = {{nullptr, "Up", 256},       {nullptr, "Down", 257},     {nullptr, "Right", 258},
               {nullptr, "Left", 259},     {nullptr, "Delete", 260},   {"Left Ctrl", "Insert", 261},
               {nullptr, "Home", 262},     {nullptr, "End", 263},      {"Left Ctrl", "V", 264},
               {"Left Shift", "Insert", 264}, {"Left Shift", "F2", 266}, {nullptr, "Insert", 268}};
  for (const auto& c : cases) {
    Events.clear();
    if (c.modifier) SysScriptKey(c.modifier, true);
    Key(c.key);
    if (c.modifier) SysScriptKey(c.modifier, false);
    Pump();
    EXPECT_EQ(Codes(), std::vector<int>({c.code})) << c.key;
  }
  // An arrow's key state lasts while it is held.
  SysScriptKey("Left", true);
  Pump();
  EXPECT_EQ(KeyStates[KEY_LEFT], 1);
  EXPECT_EQ(ArrowPressed[2], 1);
  SysScriptKey("Left", false);
  Pump();
  EXPECT_EQ(KeyStates[KEY_LEFT], 0);
  EXPECT_EQ(ArrowPressed[2], 0);
}

TEST_F(WindowTest, CtrlCCopiesInAPopupAndTogglesTheCursorClipOtherwise) {
  PopupOpen = 1;
  SysScriptKey("Left Ctrl", true);
  Key("C");
  Pump();
  EXPECT_EQ(Codes(), std::vector<int>({261}));
  EXPECT_EQ(Config.screenOptions & 0x100, 0);

  Events.clear();
  PopupOpen = 0;
  Key("C");
  SysScriptKey("Left Ctrl", false);
  Pump();
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(Config.screenOptions & 0x100, 0x100);  // windowed clip bit
}

TEST_F(WindowTest, FunctionKeysChooseTheInfoPanel) {
  Key("F9");
  Pump();
  EXPECT_EQ(InfoPanel, 1);
  Key("F9");
  Pump();
  EXPECT_EQ(InfoPanel, 0);

  Config.showNames = 1;
  Key("F10");
  Pump();
  EXPECT_EQ(InfoPanel, 2);
  EXPECT_EQ(Config.showNames, 2);

  GameState = GAME_REPLAY;
  Key("F11");
  Pump();
  EXPECT_EQ(InfoPanel, 0);
  // During playback F1 goes to the page as its code; F3 held steps once,
  // whatever the keyboard repeats.
  Key("F1");
  Pump();
  EXPECT_EQ(Codes(), std::vector<int>({265}));
  Events.clear();
  SysScriptKey("F3", true);
  for (int i = 0; i < 5; ++i) SysScriptKey("F3", true, true);
  SysScriptKey("F3", false);
  Pump();
  EXPECT_EQ(Codes(), std::vector<int>({267}));
  GameState = GAME_MENUS;
}

TEST_F(WindowTest, TwoQuickPressesOnOnePixelMakeADoubleClick) {
  const struct {
    int secondX;
    uint32_t gapMs;
    int doubleClick;
  } cases[] = {{100, 150, 1}, {101, 150, 0}, {100, 200, 0}};
  for (const auto& c : cases) {
    Events.clear();
    NowMs += 1000;
    SysScriptMouseButton(1, true, 100, 80);
    SysScriptMouseButton(1, false, 100, 80);
    Pump();
    NowMs += c.gapMs;
    SysScriptMouseButton(1, true, c.secondX, 80);
    Pump();
    ASSERT_FALSE(Events.empty());
    EXPECT_EQ(Events.back().mouse.press, 1);
    EXPECT_EQ(Events.back().mouse.doubleClick, c.doubleClick) << c.secondX << " " << c.gapMs;
    SysScriptMouseButton(1, false, c.secondX, 80);
    Pump();
  }
}

TEST_F(WindowTest, MouseOutsideTheRenderAreaKeepsThePositionButEndsTheDrag) {
  SysScriptKey("Left Ctrl", true);
  SysScriptMouseButton(3, true, 10, 20);
  SysScriptKey("Left Ctrl", false);
  Pump();
  EXPECT_EQ(Events.back().mouse.press, 2 + 4);
  EXPECT_EQ(MouseState.right, 1);
  EXPECT_EQ(KeyStates[2], 1);

  SysScriptMouseMove(-5, 700);  // under capture: left of and below the window
  SysScriptMouseButton(3, false, -5, 700);
  Pump();
  EXPECT_EQ(MouseState.x, 10);
  EXPECT_EQ(MouseState.y, 20);
  EXPECT_EQ(MouseState.dx, 0);
  EXPECT_EQ(Events.back().mouse.release, 2);
  EXPECT_EQ(MouseState.right, 0);
  EXPECT_EQ(KeyStates[2], 0);
}

// What the page saw during the frame: the wheel's key state.
int WheelStateInFrame = -1;

Page* EndAfterOneFrame(Page*) {
  WheelStateInFrame = KeyStates[4];
  return nullptr;
}

TEST_F(WindowTest, AWheelStepHoldsItsKeyStateUntilTheFrameEnds) {
  SysScriptWheel(1);
  Pump();
  EXPECT_EQ(KeyStates[4], 1);
  EXPECT_EQ(Events.back().mouse.wheel, 1);

  SysScriptWheel(-1);
  Page root;
  root.Init(nullptr, EndAfterOneFrame, nullptr, "", 0);
  RootPage = &root;
  RunMainLoop();  // drains the messages, runs one frame, ends
  RootPage = nullptr;
  EXPECT_EQ(WheelStateInFrame, 1);
  EXPECT_EQ(KeyStates[4], 0);
  EXPECT_EQ(KeyStates[5], 0);
}

intptr_t Answer(SysWindow*, int message, uintptr_t, intptr_t) { return message; }

int RecordOrDrag(Page* page, int kind, void* data) {
  if (kind == PAGE_EVENT_MOUSE && HandleControlEvent(page, (MouseStateRecord*)data)) return 1;
  return RecordEvent(page, kind, data);
}

// A slider dragged with the left button, then a key: on a page that takes
// keys an ordinary key reaches the page and the drag goes on; a key that
// becomes a code, and a typed character on a page that takes characters,
// undo the drag and go no further.
TEST_F(WindowTest, OnlyCodesAndCharactersUndoASliderDrag) {
  const struct {
    int rawKeys;
    const char* key;
    const char* text;
    bool undone;
    std::vector<int> delivered;
  } cases[] = {{1, "Q", nullptr, false, {'Q'}}, {1, "Up", nullptr, true, {}}, {0, "Q", "q", true, {}}};
  for (const auto& c : cases) {
    focus.Init(nullptr, nullptr, RecordOrDrag, "", c.rawKeys);
    SetInputFocus(&focus);
    float value = 0.5f;
    ClearButtons();
    AddButton(&focus, -0.5f, -0.1f, 0.5f, 0.1f, &value, 0.0f, 1.0f, nullptr, BT_FLOAT_SLIDER, nullptr, nullptr);
    SysScriptMouseMove(320, 240);
    SysScriptMouseButton(1, true, 320, 240);
    SysScriptMouseMove(352, 240);   // a tenth of the slider
    Pump();
    ASSERT_NEAR(value, 0.6f, 0.01f) << c.key;
    Events.clear();
    if (c.text) Type(c.key, c.text);
    else Key(c.key);
    Pump();
    EXPECT_EQ(Codes(), c.delivered) << c.key << " raw keys " << c.rawKeys;
    EXPECT_NEAR(value, c.undone ? 0.5f : 0.6f, 0.01f) << c.key << " raw keys " << c.rawKeys;
    SysScriptMouseButton(1, false, 352, 240);
    Pump();
    ClearButtons();
  }
}

TEST_F(WindowTest, TheHandlerTableHoldsSixtyFourEntries) {
  // InstallMessageHandlers stored 19.
  for (int message = 0x7000; message < 0x7000 + 45; ++message) AddMessageHandler(message, Answer);
  EXPECT_EQ(MainWindowProc(MainWindow, 0x7000 + 44, 0, 0), 0x7000 + 44);
  EXPECT_EQ(AddMessageHandler(0x7F00, Answer), 1);
  EXPECT_EQ(MainWindowProc(MainWindow, 0x7F00, 0, 0), 0);  // the 65th was ignored
}

TEST_F(WindowTest, ClosingTheWindowRequestsTheQuit) {
  SysScriptClose();
  Pump();
  EXPECT_EQ(QuitRequested, 1);
  EXPECT_EQ(MainWindow, nullptr);
}

TEST_F(WindowTest, LosingTheActivationForgetsTheModifiers) {
  SysScriptKey("Left Shift", true);
  SysScriptKey("Left Ctrl", true);
  Pump();
  EXPECT_EQ(ShiftHeld, 1);
  EXPECT_EQ(CtrlHeld, 1);
  SysScriptFocus(false);
  Pump();
  EXPECT_EQ(ShiftHeld, 0);
  EXPECT_EQ(CtrlHeld, 0);
}

TEST_F(WindowTest, ClipboardTextTravelsInTheInputCodePage) {
  // "café 1€": é and € are single bytes of the input code page (1252 in a C
  // locale), and several bytes each on the clipboard.
  ASSERT_EQ(SysSetClipboardText("caf\xe9 1\x80"), 1);
  char text[16];
  EXPECT_EQ(SysGetClipboardText(text, sizeof text), 7);
  EXPECT_STREQ(text, "caf\xe9 1\x80");
  EXPECT_EQ(SysGetClipboardText(text, 4), 3);   // cut to the room given
  EXPECT_STREQ(text, "caf");

  char utf8[32];
  SysCodePageToUtf8("caf\xe9 1\x80", utf8, sizeof utf8);
  EXPECT_STREQ(utf8, "caf\xc3\xa9 1\xe2\x82\xac");
  // A character the code page cannot hold (a snowman) is left out.
  EXPECT_EQ(SysUtf8ToCodePage("a\xe2\x98\x83" "b", text, sizeof text), 2);
  EXPECT_STREQ(text, "ab");
}

TEST_F(WindowTest, ActionsAreThrottledToOneInHalfASecond) {
  EXPECT_EQ(ActionAllowed(), 1);
  SysAdvanceFakeClock(500);
  LastPlayedSample = PlayedSample{-1, 0, 0};
  EXPECT_EQ(ActionAllowed(), 0);
  EXPECT_EQ(LastPlayedSample.sample, 14);
  SysAdvanceFakeClock(1);
  EXPECT_EQ(ActionAllowed(), 1);
}

}  // namespace
