// The controls screen as the user works it: a virtual wheel attached, scripted
// keys and clicks through the real window layer, one main-loop frame between
// events, so every event meets the Buttons of the frame before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "core/app.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/messagebox.h"
#include "core/profile.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/engineinternal.h"
#include "graphics/font.h"
#include "graphics/frameclear.h"
#include "graphics/renderengine.h"
#include "input/controllers.h"
#include "input/controlmap.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/recordinggraphics.h"
#include "tools/datakit/fontwriter.h"
#include "platform/window.h"
#include "state/gamestate.h"
#include "race/raceservices.h"
#include "state/racesession.h"
#include "screens/controls.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/windowrig.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "ui/pages.h"
#include "ui/popups.h"
#include "tools/testing/observers.h"
#include "tools/testing/testutil.h"

namespace {

Page* RootStep(Page* page) {
  page->StepChild();
  return page;
}

class ControlsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartWindowTest();
    ResetButtonList();
    SetConfigDefaults();
    ResetTranslations();
    InitNamedColours();
    SetInterfaceColourDefaults();
    DefaultControlMap();
    ClearControllers();
    ResetAxisRanges();
    ForgetCalibration();
    CalibrationLock = 0;
    PlayerProfile.shiftType = SHIFT_AUTO;
    PlayerProfile.autoGearShift = 0;
    SysCreateFolder("data");
    SysCreateFolder("data\\misc");
    SysCreateFolder("data\\abc");
    ASSERT_TRUE(LoadKitFont());
    // A recording device, so that the main loop draws its frames.
    ASSERT_TRUE(OpenRecordingDevice());
    ASSERT_EQ(CreateSpecialTextures(), 1);
    RenderWidth = ScreenWidth = 640;
    RenderHeight = ScreenHeight = 480;
    Config.useFf = 0;
    ASSERT_TRUE(OpenMainWindowForTest());
    memset(&PendingMessageBox, 0, sizeof PendingMessageBox);
  }
  void TearDown() override {
    if (root.Child) {
      delete static_cast<ControlsScreen*>(root.Child);
      root.Child = nullptr;
    }
    RootPage = nullptr;
    LocalPlayer.name[0] = 0;
    SetInputFocus(nullptr);
    ReleaseControllers();
    if (wheel >= 0) SysDetachVirtualJoystick(wheel);
    DestroyMainWindow();
    CloseRecordingDevice();
    FreeFont();
    SysUseFakeClock(false);
  }

  // A wheel of 3 axes and 12 buttons, control type 1.
  void AttachWheel() {
    wheel = SysAttachVirtualJoystick(3, 12, 0);
    ASSERT_GE(wheel, 0);
    Config.controlType = 1;
  }
  void Open(int wizard = 0) {
    root.Init(nullptr, RootStep, Page::DefaultKey, "root", 0);
    if (Config.controlType == 1) {
      ASSERT_EQ(InitControllers(), 0);
    }
    screen = static_cast<ControlsScreen*>(OpenControlsScreen(&root, wizard));
    root.SetChild(screen);
    RootPage = &root;
    Frame();
    Frame();
  }
  void Frame() { RunMainLoopFrame(); }
  void Click(float x, float y) {
    SysScriptMouseButton(1, true, Px(x), Py(y));
    Frame();
    SysScriptMouseButton(1, false, Px(x), Py(y));
    Frame();
    Frame();   // the frame that sees the click's effect
  }
  void Key(const char* name) {
    SysScriptKey(name, true);
    Frame();
    SysScriptKey(name, false);
    Frame();
  }
  void Type(const char* name, const char* text) {
    SysScriptKey(name, true);
    SysScriptText(text);
    Frame();
    SysScriptKey(name, false);
    Frame();
  }
  static int Px(float x) { return (int)((x + 1.0f) * 320.0f); }
  static int Py(float y) { return (int)((y + 1.0f) * 240.0f); }

  // The text a Button shows: choice and cycle rows hold references to their texts.
  static const char* Shown(const Button& b) {
    switch (b.Type) {
      case BT_CELL:
      case BT_FLOAT_SLIDER: return nullptr;
      case BT_CHOICE: {
        auto reference = static_cast<const char* const*>(b.Text.pointer);
        return reference ? *reference : nullptr;
      }
      case BT_CYCLE: {
        const int* value = b.Value.As<int>();
        auto table = static_cast<const char* const* const*>(b.Text.pointer);
        if (!value || !table || *value < 0 || *value >= b.Arg1.Int()) return nullptr;
        return *table[*value];
      }
      default: return b.Text.Text();
    }
  }
  // The Button of this frame showing the text, or null.
  const Button* Find(const char* text, int nth = 0) {
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      const char* shown = Shown(b);
      if (shown && strcmp(shown, text) == 0 && nth-- == 0) return &b;
    }
    return nullptr;
  }
  // Clicks the nth clickable Button showing the text.
  void ClickOn(const char* text, int nth = 0) {
    const Button* b = nullptr;
    for (int i = 0; i < ButtonList.Count && !b; ++i) {
      const Button& c = ButtonList.Buttons[i];
      const bool clickable = c.Type == BT_TEXT || c.Type == BT_CHOICE || c.Type == BT_CYCLE;
      const char* shown = Shown(c);
      if (c.Owner && clickable && shown && strcmp(shown, text) == 0 && nth-- == 0) b = &c;
    }
    ASSERT_NE(b, nullptr) << text;
    ASSERT_NE(b->Owner, nullptr) << text << " is not clickable";
    Click((b->X1 + b->X2) / 2, (b->Y1 + b->Y2) / 2);
  }
  // The row of a control's name: its key button and its wheel-button cell.
  const Button* KeyButtonOf(int control) {
    const Button* name = Find(Texts[TX_3A_KASTEERL + control]);
    if (!name) return nullptr;
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (b.Y1 == name->Y1 && b.X2 < name->X1 && b.Owner) return &b;
    }
    return nullptr;
  }
  const Button* WheelButtonOf(int control) {
    const Button* name = Find(Texts[TX_3A_KASTEERL + control]);
    if (!name) return nullptr;
    for (int i = 0; i < ButtonList.Count; ++i) {
      const Button& b = ButtonList.Buttons[i];
      if (b.Y1 == name->Y1 && b.X1 > name->X2) return &b;
    }
    return nullptr;
  }
  void ClickButton(const Button* b) {
    ASSERT_NE(b, nullptr);
    Click((b->X1 + b->X2) / 2, (b->Y1 + b->Y2) / 2);
  }
  int TabsShown() {
    int n = 0;
    for (const char* t : {"Buttons 1", "Buttons 2", "Axes / FF", "Shifter"}) n += Find(t) ? 1 : 0;
    return n;
  }
  void PressWheelButton(int button, bool down) {
    SysSetVirtualJoystickButton(wheel, button, down);
    Frame();
  }

  TempFolder folder;
  Page root{};
  ControlsScreen* screen = nullptr;
  int wheel = -1;
};

TEST_F(ControlsScreenTest, TabsFollowTheControlAndShiftTypes) {
  Config.steerKb = 0;
  Open();
  EXPECT_EQ(TabsShown(), 2);
  // "Steer KB " 0: the first tab starts at Accelerate, the centre reduction shown.
  EXPECT_EQ(Find("Steer Left"), nullptr);
  EXPECT_NE(Find("Accelerate"), nullptr);
  EXPECT_NE(Find("Steer centre reduction %.2f :"), nullptr);
  EXPECT_EQ(Find("Steer rate %.2f :"), nullptr);
  int controls[27];
  EXPECT_EQ(ControlsOnTab(TAB_BUTTONS_1, controls), 6);
  EXPECT_EQ(controls[0], CONTROL_ACCELERATE);

  Config.steerKb = 1;
  Frame();
  EXPECT_NE(Find("Steer Left"), nullptr);
  EXPECT_EQ(ControlsOnTab(TAB_BUTTONS_1, controls), 10);

  SpReplayRecording = 1;
  ClickOn("wheel / js");
  EXPECT_EQ(Config.controlType, 1);
  EXPECT_EQ(screen->Changed, 1);
  EXPECT_EQ(SpReplayRecording, 0);
  EXPECT_EQ(TabsShown(), 3);
  PlayerProfile.shiftType = SHIFT_SHIFTER;
  Frame();
  EXPECT_EQ(TabsShown(), 4);
  ClickOn("Shifter");
  EXPECT_EQ(screen->Tab, TAB_SHIFTER);
  EXPECT_NE(Find("Seventh"), nullptr);
}

// The rows stand in the columns of the screen's row layout, and each kind of
// row keeps its rule: mark changed, re-initialise, save the calibration.
TEST_F(ControlsScreenTest, OptionRowsAndTheirRules) {
  AttachWheel();   // its readings make a calibration to save
  Config.controlType = 0;
  Config.steerKb = 0;
  Open();
  const RowLayout& layout = RowLayouts[6];
  EXPECT_EQ(CurrentRowLayout, &layout);
  const Button* title = Find("Controls");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->Type, BT_TITLE);
  const Button* first = Find("Button control rate %.2f :");
  ASSERT_NE(first, nullptr);
  EXPECT_FLOAT_EQ(first->X1, layout.LabelX1);
  EXPECT_FLOAT_EQ(first->Y1, -0.72f);
  const Button* steer = Find("[mouse steer]");
  ASSERT_NE(steer, nullptr);
  EXPECT_FLOAT_EQ(steer->X1, layout.ControlX1);
  EXPECT_FLOAT_EQ(steer->Y1, -0.72f + layout.RowHeight);

  // The keyboard-steer cycle marks changed and stops a replay being recorded.
  SpReplayRecording = 1;
  ClickOn("[mouse steer]");
  EXPECT_EQ(Config.steerKb, 1);
  EXPECT_EQ(screen->Changed, 1);
  EXPECT_EQ(SpReplayRecording, 0);
  EXPECT_NE(Find("[keyboard - no help]"), nullptr);
  EXPECT_NE(Find("Steer rate %.2f :"), nullptr);
  screen->Changed = 0;
  ClickOn("[no]");   // auto gear shift
  EXPECT_EQ(PlayerProfile.autoGearShift, 1);
  EXPECT_EQ(screen->Changed, 1);

  // Wheel rows: the clutch on an axis re-initialises (the combined pedals lose their buttons).
  ASSERT_EQ(Config.buttonClutch, 1);
  ClickOn("wheel / js");
  ControlMap.pedalMode = PEDALS_COMBINED;
  ControlMap.buttons[CONTROL_ACCELERATE] = 3;
  Frame();
  const Button* clutch = Find("Clutch :");
  ASSERT_NE(clutch, nullptr);
  EXPECT_FLOAT_EQ(clutch->X1, layout.LabelX1);
  ClickOn("axis", 0);
  EXPECT_EQ(Config.buttonClutch, 0);
  EXPECT_EQ(ControlMap.buttons[CONTROL_ACCELERATE], -1);

  // The force-feedback cycle re-initialises; the calibration lock saves at once.
  ClickOn("Axes / FF");
  ControlMap.buttons[CONTROL_BRAKE] = 4;
  Frame();
  ClickOn("[no]", 0);
  EXPECT_EQ(Config.useFf, 1);
  EXPECT_EQ(ControlMap.buttons[CONTROL_BRAKE], -1);
  Config.useFf = 0;
  Frame();
  ASSERT_FALSE(FileExists("data\\misc\\cfg.clb"));
  ClickOn("[no]", 1);
  EXPECT_EQ(CalibrationLock, 1);
  EXPECT_TRUE(FileExists("data\\misc\\cfg.clb"));
  ClickOn("[no]", 1);   // now "Remove deadzones :"
  EXPECT_EQ(Config.deadZoneOff, 1);
}

TEST_F(ControlsScreenTest, WheelButtonAssignment) {
  AttachWheel();
  Open();
  ControlMap.buttons[CONTROL_SHIFT_DOWN] = 7;
  ControlMap.buttons[CONTROL_SHIFT_UP] = 5;
  Frame();
  ClickButton(WheelButtonOf(CONTROL_SHIFT_UP));
  EXPECT_EQ(screen->PendingButton, CONTROL_SHIFT_UP);
  EXPECT_EQ(LastPlayedSample.sample, 13);
  EXPECT_FLOAT_EQ(LastPlayedSample.left, 0.5f);
  EXPECT_FLOAT_EQ(LastPlayedSample.right, 0.5f);
  EXPECT_NE(std::string(screen->Prompt).find("Press button for : Shift Up"), std::string::npos);
  PressWheelButton(7, true);
  PressWheelButton(7, false);
  EXPECT_EQ(screen->PendingButton, -1);
  EXPECT_EQ(ControlMap.buttons[CONTROL_SHIFT_UP], 7);
  EXPECT_EQ(ControlMap.buttons[CONTROL_SHIFT_DOWN], -1);
  EXPECT_STREQ(WheelButtonOf(CONTROL_SHIFT_DOWN)->Text.Text(), "[none]");
  EXPECT_STREQ(WheelButtonOf(CONTROL_SHIFT_UP)->Text.Text(), "button 7");

  // Escape keeps the old button, Delete clears it.
  ClickButton(WheelButtonOf(CONTROL_SHIFT_UP));
  Key("Escape");
  EXPECT_EQ(screen->PendingButton, -1);
  EXPECT_EQ(ControlMap.buttons[CONTROL_SHIFT_UP], 7);
  ClickButton(WheelButtonOf(CONTROL_SHIFT_UP));
  Key("Delete");
  EXPECT_EQ(ControlMap.buttons[CONTROL_SHIFT_UP], -1);
  EXPECT_STREQ(WheelButtonOf(CONTROL_SHIFT_UP)->Text.Text(), "[none]");

  // Pedal modes 0 and 1: the pedals' cells are "-" and cannot be clicked.
  ControlMap.pedalMode = PEDALS_SEPARATE;
  Frame();
  ASSERT_NE(WheelButtonOf(CONTROL_ACCELERATE), nullptr);
  EXPECT_STREQ(WheelButtonOf(CONTROL_ACCELERATE)->Text.Text(), "-");
  EXPECT_EQ(WheelButtonOf(CONTROL_ACCELERATE)->Owner, nullptr);
}

TEST_F(ControlsScreenTest, ButtonAssignmentWaitsWithoutSlots) {
  Config.controlType = 1;
  Open();
  ASSERT_EQ(ButtonSlotCount, 0);
  ClickButton(WheelButtonOf(CONTROL_SHIFT_UP));
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(screen->PendingButton, CONTROL_SHIFT_UP);
  // A click while it waits starts nothing else.
  ClickButton(WheelButtonOf(CONTROL_SHIFT_DOWN));
  EXPECT_EQ(screen->PendingButton, CONTROL_SHIFT_UP);
}

// A click and a key tap each pressed and released between the same two
// frames, as a slow machine gets them: both are taken.
TEST_F(ControlsScreenTest, AZeroLengthClickAndKeyTapAreTaken) {
  Config.steerKb = 1;
  Open();
  const Button* key = KeyButtonOf(CONTROL_STEER_RIGHT);
  ASSERT_NE(key, nullptr);
  const int x = Px((key->X1 + key->X2) / 2), y = Py((key->Y1 + key->Y2) / 2);
  SysScriptMouseButton(1, true, x, y);
  SysScriptMouseButton(1, false, x, y);
  Frame();
  Frame();
  ASSERT_EQ(screen->PendingKey, CONTROL_STEER_RIGHT);
  SysScriptKey("L", true);
  SysScriptText("l");
  SysScriptKey("L", false);
  Frame();
  Frame();
  EXPECT_EQ(screen->PendingKey, -1);
  EXPECT_EQ(ControlMap.keys[CONTROL_STEER_RIGHT], 'L');
  EXPECT_EQ(KeyStates['L'], 0);
}

TEST_F(ControlsScreenTest, KeyAssignment) {
  Config.steerKb = 1;
  Open();
  ASSERT_EQ(ControlMap.keys[CONTROL_STEER_LEFT], 'J');
  const Button* key = KeyButtonOf(CONTROL_STEER_RIGHT);
  ASSERT_NE(key, nullptr);
  EXPECT_STREQ(key->Text.Text(), "K");
  ClickButton(key);
  EXPECT_EQ(screen->PendingKey, CONTROL_STEER_RIGHT);
  EXPECT_EQ(LastPlayedSample.sample, 13);
  // Shift, Tab and F5 are passed over.
  Key("Left Shift");
  Key("Tab");
  Key("F5");
  EXPECT_EQ(screen->PendingKey, CONTROL_STEER_RIGHT);
  // A letter held by another control moves.
  Type("J", "j");
  EXPECT_EQ(screen->PendingKey, -1);
  Frame();   // the labels of the frame after the scan
  EXPECT_EQ(ControlMap.keys[CONTROL_STEER_RIGHT], 'J');
  EXPECT_EQ(ControlMap.keys[CONTROL_STEER_LEFT], -1);
  EXPECT_STREQ(KeyButtonOf(CONTROL_STEER_LEFT)->Text.Text(), "[none]");

  // T is refused with its own line, in the message box the game opens.
  InstallPopups();
  ClickButton(KeyButtonOf(CONTROL_CLUTCH));
  Type("T", "t");
  EXPECT_EQ(screen->PendingKey, -1);
  EXPECT_EQ(ControlMap.keys[CONTROL_CLUTCH], 'C');
  ASSERT_EQ(screen->Child, &MessagePopup);
  EXPECT_STREQ(MessagePopup.Text, "T - talk");
  // The box takes the keys until it is answered; the screen stays open.
  Key("Escape");
  Frame();
  EXPECT_EQ(screen->Child, nullptr);
  EXPECT_TRUE(screen->IsOpen);
  MessageBoxOpener = nullptr;

  // Escape keeps the key, Delete clears it; the keys do not reach the page's default.
  ClickButton(KeyButtonOf(CONTROL_HANDBRAKE));
  Key("Escape");
  EXPECT_TRUE(screen->IsOpen);
  EXPECT_EQ(ControlMap.keys[CONTROL_HANDBRAKE], 'Q');
  ClickButton(KeyButtonOf(CONTROL_HANDBRAKE));
  Key("Delete");
  EXPECT_EQ(ControlMap.keys[CONTROL_HANDBRAKE], -1);

  // A click while a key waits starts nothing else: the mouse button is the key.
  ClickButton(KeyButtonOf(CONTROL_HANDBRAKE));
  ClickButton(KeyButtonOf(CONTROL_CLUTCH));
  EXPECT_EQ(screen->PendingKey, -1);
  EXPECT_EQ(ControlMap.keys[CONTROL_HANDBRAKE], 1);
  EXPECT_EQ(ControlMap.keys[CONTROL_CLUTCH], 'C');
  EXPECT_STREQ(KeyButtonOf(CONTROL_HANDBRAKE)->Text.Text(), "Mouse Left");
}

TEST_F(ControlsScreenTest, KeyNamesAndAssignableKeys) {
  char b[32];
  const struct {
    int code;
    const char* name;
  } names[] = {{-1, "[none]"},    {0, "[Zero]"},       {1, "Mouse Left"},    {2, "Mouse Right"},
               {3, "Mouse Middle"}, {4, "Wheel Up"},   {5, "Wheel Down"},    {32, "Space"},
               {256, "Up Arrow"}, {257, "Down Arrow"}, {258, "Right Arrow"}, {259, "Left Arrow"},
               {'Q', "Q"},        {'7', "7"}};
  for (const auto& n : names) EXPECT_STREQ(KeyName(n.code, b, sizeof b), n.name) << n.code;
  for (int code : {0, 5, 32, 48, 57, 65, 90, 256, 259}) EXPECT_EQ(IsAssignableKey(code), 1) << code;
  for (int code : {6, 9, 16, 27, 31, 47, 58, 64, 91, 116, 255, 260}) EXPECT_EQ(IsAssignableKey(code), 0) << code;
}

TEST_F(ControlsScreenTest, AxisAssignment) {
  AttachWheel();
  Open();
  ClickOn("Axes / FF");
  ASSERT_EQ(screen->Tab, TAB_AXES);
  ControlMap.axes[FUNCTION_CLUTCH] = 1;
  Frame();
  ClickOn("Steer");
  EXPECT_EQ(screen->PendingAxis, FUNCTION_STEER);
  EXPECT_NE(std::string(screen->Prompt).find("Select axis for : Steer"), std::string::npos);
  // The function rows wait; the wheel's second axis is picked.
  EXPECT_EQ(Find("Look Pitch")->Owner, nullptr);
  ClickOn("2");
  EXPECT_EQ(screen->PendingAxis, -1);
  EXPECT_EQ(ControlMap.axes[FUNCTION_STEER], 1);
  EXPECT_EQ(ControlMap.axes[FUNCTION_CLUTCH], AXIS_NONE);
  EXPECT_NE(Find("axis 2"), nullptr);

  // Mouse X, then a tab click cancels a waiting assignment.
  ClickOn("Look Heading");
  ClickOn("Mouse X");
  EXPECT_EQ(ControlMap.axes[FUNCTION_LOOK_HEADING], AXIS_MOUSE_X);
  ClickOn("Look Roll");
  ClickOn("Buttons 1");
  EXPECT_EQ(screen->PendingAxis, -1);
  ClickOn("Axes / FF");
  ClickOn("invert 0");
  EXPECT_EQ(ControlMap.invert[FUNCTION_STEER], 1);

  // The list on the screen follows the pedal mode.
  const struct {
    int mode;
    bool separate, combined;
  } modes[] = {{PEDALS_COMBINED, false, true}, {PEDALS_SEPARATE, true, false}, {PEDALS_BUTTONS, false, false}};
  for (const auto& m : modes) {
    ControlMap.pedalMode = m.mode;
    Frame();
    EXPECT_EQ(Find("Throttle") != nullptr, m.separate) << m.mode;
    EXPECT_EQ(Find("Brake") != nullptr, m.separate) << m.mode;
    EXPECT_EQ(Find("Thr / Brk Combined") != nullptr, m.combined) << m.mode;
    EXPECT_NE(Find("Steer"), nullptr);
  }
}

TEST_F(ControlsScreenTest, FunctionListFollowsThePedalMode) {
  const struct {
    int mode;
    bool throttle, combined;
  } cases[] = {{0, false, true}, {1, true, false}, {2, false, false}};
  for (const auto& c : cases) {
    ControlMap.pedalMode = c.mode;
    PlayerProfile.shiftType = SHIFT_AUTO;
    int f[11];
    const int n = AxisFunctionsShown(f);
    auto has = [&](int fn) { return std::find(f, f + n, fn) != f + n; };
    EXPECT_EQ(has(FUNCTION_THROTTLE), c.throttle) << c.mode;
    EXPECT_EQ(has(FUNCTION_BRAKE), c.throttle) << c.mode;
    EXPECT_EQ(has(FUNCTION_COMBINED), c.combined) << c.mode;
    EXPECT_FALSE(has(FUNCTION_SHIFTER_X));
    PlayerProfile.shiftType = SHIFT_FF_STICK;
    EXPECT_EQ(AxisFunctionsShown(f), n + 2);
  }
}

TEST_F(ControlsScreenTest, SeparatePedalsClearThePedalButtons) {
  Config.controlType = 1;
  ControlMap.pedalMode = PEDALS_BUTTONS;
  Open();
  ASSERT_EQ(ControlMap.buttons[CONTROL_ACCELERATE], 0);
  ClickOn("separate");
  EXPECT_EQ(ControlMap.pedalMode, PEDALS_SEPARATE);
  EXPECT_EQ(ControlMap.buttons[CONTROL_ACCELERATE], -1);
  EXPECT_EQ(ControlMap.buttons[CONTROL_BRAKE], -1);
  EXPECT_EQ(ControlMap.buttons[CONTROL_SHIFT_UP], 5);
  // The shift type marks changed.
  EXPECT_EQ(screen->Changed, 0);
  ClickOn("sequential");
  EXPECT_EQ(PlayerProfile.shiftType, SHIFT_SEQUENTIAL);
  EXPECT_EQ(screen->Changed, 1);
}

TEST_F(ControlsScreenTest, CentreAndRecalibrate) {
  AxisSlots[3].value = 200;
  AxisSlots[3].minimum = -1000;
  AxisSlots[3].maximum = 900;
  CentreAxisRange(3);
  EXPECT_EQ(AxisSlots[3].minimum, -500);
  EXPECT_EQ(AxisSlots[3].maximum, 900);

  // "C" on the screen centres the wheel's first axis on its reading.
  AttachWheel();
  Open();
  ClickOn("Axes / FF");
  SysSetVirtualJoystickAxis(wheel, 0, 6554);
  Frame();
  AxisSlots[0].minimum = -1000;
  AxisSlots[0].maximum = 900;
  const int v = AxisSlots[0].value;
  ASSERT_GT(v, 0);
  const int half = std::min(900 - v, v + 1000);
  ClickOn("C");
  EXPECT_EQ(AxisSlots[0].value, v);
  EXPECT_EQ(AxisSlots[0].minimum, v - half);
  EXPECT_EQ(AxisSlots[0].maximum, v + half);

  // An explicit recalibration is this run's calibration: it is saved.
  CalibrationLock = 1;
  Frame();
  ClickOn("Recalibrate Axes");
  EXPECT_EQ(CalibrationLock, 0);
  EXPECT_EQ(SaveCalibration(), 1);
}

TEST_F(ControlsScreenTest, MouseSteering) {
  Config.mouseNonLinear = 0.0f;
  Open();
  SysScriptMouseMove(0, 240);
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(screen->Dial.value, screen->Dial.lock);
  EXPECT_FLOAT_EQ(screen->Dial.lock, 3.14159265f / 4);
  Config.mouseNonLinear = 1.0f;
  SysScriptMouseMove(160, 240);   // half way to the left
  Frame();
  Frame();
  EXPECT_NEAR(screen->Dial.value / screen->Dial.lock, 0.125f, 1e-5);
  // No render width: no steering (and no division by zero).
  RenderWidth = 0;
  Frame();
  EXPECT_FLOAT_EQ(screen->Dial.value, 0.0f);
  RenderWidth = 640;
}

TEST_F(ControlsScreenTest, ClosingSavesEverythingOnce) {
  AttachWheel();
  Open();
  // Every setting the screen edits, each away from its default.
  snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "tester");
  ControlMap.keys[CONTROL_HORN] = 'Z';
  ControlMap.buttons[CONTROL_HORN] = 9;
  ControlMap.axes[FUNCTION_STEER] = 2;
  ControlMap.invert[FUNCTION_STEER] = 1;
  ControlMap.pedalMode = PEDALS_SEPARATE;
  PlayerProfile.shiftType = SHIFT_SHIFTER;
  PlayerProfile.autoGearShift = 1;
  struct FloatRow {
    float* value;
    float set;
  };
  const FloatRow floats[] = {
      {&Config.wheelTurn, 540.0f},        {&Config.turnCompensation, 0.25f}, {&Config.ffStrength, 150.0f},
      {&Config.combinedNonLinear, 0.5f},  {&Config.thrBrkRate, 5.0f},        {&Config.kbSteerRate, 0.75f},
      {&Config.kbReturnRate, 0.25f},      {&Config.kbFastMul, 2.5f},         {&Config.kbSlowMul, 0.25f},
      {&Config.kbLimitMul, 0.5f},         {&Config.mouseNonLinear, 0.75f},
  };
  struct IntRow {
    int* value;
    int set;
  };
  const IntRow ints[] = {
      {&Config.buttonClutch, 1}, {&Config.buttonHandbrake, 1}, {&Config.steerKb, 2},    {&Config.useFf, 1},
      {&Config.ffDevice, 3},     {&Config.ffShiftDevice, 2},   {&Config.deadZoneOff, 1},
  };
  for (const FloatRow& r : floats) *r.value = r.set;
  for (const IntRow& r : ints) *r.value = r.set;
  SysSetVirtualJoystickAxis(wheel, 0, 20000);
  Frame();
  ClickOn("Axes / FF");
  ClickOn("[no]");   // the calibration lock (force feedback and dead zones are on)
  ASSERT_EQ(CalibrationLock, 1);
  RaceSession session{};
  session.slotCount = 1;   // the local human's slot
  CurrentRaceSession = &session;
  screen->Changed = 1;
  // The player's information is sent again (packet 4).
  static int playerInfoSent;
  playerInfoSent = 0;
  SentGamePacketObserver = [](const uint8_t* bytes, int length) {
    playerInfoSent += length == PLAYER_INFO_PACKET_BYTES && bytes[0] == 4;
  };
  Key("Escape");
  Frame();
  SentGamePacketObserver = nullptr;
  EXPECT_EQ(root.Child, nullptr);
  screen = nullptr;
  EXPECT_EQ(playerInfoSent, 1);
  CurrentRaceSession = nullptr;
  ASSERT_TRUE(FileExists("cfg.txt"));
  ASSERT_TRUE(FileExists("data\\misc\\cfg.clb"));

  SetConfigDefaults();
  DefaultControlMap();
  ResetPlayerProfile();
  CalibrationLock = 0;
  LoadConfig();
  ASSERT_EQ(LoadCalibration(), 1);
  ASSERT_EQ(LoadPlayerFile(), 1);
  for (const FloatRow& r : floats) EXPECT_FLOAT_EQ(*r.value, r.set) << r.set;
  for (const IntRow& r : ints) EXPECT_EQ(*r.value, r.set) << r.set;
  EXPECT_EQ(PlayerProfile.shiftType, SHIFT_SHIFTER);
  EXPECT_EQ(PlayerProfile.autoGearShift, 1);
  EXPECT_EQ(ControlMap.keys[CONTROL_HORN], 'Z');
  EXPECT_EQ(ControlMap.buttons[CONTROL_HORN], 9);
  EXPECT_EQ(ControlMap.axes[FUNCTION_STEER], 2);
  EXPECT_EQ(ControlMap.invert[FUNCTION_STEER], 1);
  EXPECT_EQ(ControlMap.pedalMode, PEDALS_SEPARATE);
  EXPECT_EQ(Config.controlType, 1);
  EXPECT_EQ(CalibrationLock, 1);
}

// The frame's quads of one colour, as pixel boxes (x1, y1, x2, y2).
std::vector<std::array<float, 4>> QuadsIn(const Colour& colour) {
  const uint32_t rgb = PackColourXRGB(colour.r, colour.g, colour.b) & 0xFFFFFF;
  std::vector<std::array<float, 4>> boxes;
  for (const RecordedDraw& d : SysRecordedDraws()) {
    if (d.stride < 20) continue;
    const size_t quad = 6 * (size_t)d.stride;
    for (size_t at = 0; at + quad <= d.vertices.size(); at += quad) {
      std::array<float, 4> box{1e9f, 1e9f, -1e9f, -1e9f};
      bool all = true;
      for (size_t v = at; v < at + quad; v += (size_t)d.stride) {
        float x, y;
        uint32_t c;
        memcpy(&x, &d.vertices[v], 4);
        memcpy(&y, &d.vertices[v + 4], 4);
        memcpy(&c, &d.vertices[v + 16], 4);
        all = all && (c & 0xFFFFFF) == rgb;
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
      }
      if (all) boxes.push_back(box);
    }
  }
  return boxes;
}

// With a wheel: the pedal bars at the right edge (0.75 in the wizard), the
// handbrake's bar from its button; the dial only while nothing waits.
TEST_F(ControlsScreenTest, BarsAndDialOnTheScreen) {
  AttachWheel();
  Config.buttonHandbrake = 1;
  ControlMap.buttons[CONTROL_HANDBRAKE] = 2;
  Config.clockNeedle[0] = 201, Config.clockNeedle[1] = 7, Config.clockNeedle[2] = 99;
  const Colour needle{201, 7, 99};
  for (int wizard : {0, 1}) {
    Open(wizard);
    SysSetVirtualJoystickButton(wheel, 2, true);
    Frame();
    SysRecordedDraws().clear();
    Frame();
    const float right = (wizard ? 0.75f : 1.0f) * 320.0f + 320.0f;
    bool throttle = false, handbrake = false;
    for (const auto& b : QuadsIn(ColourPaleGreen))
      throttle = throttle || (std::fabs(b[2] - right) < 0.6f && std::fabs(b[3] - 480.0f) < 0.6f);
    for (const auto& b : QuadsIn(ColourGrey))
      handbrake = handbrake || (std::fabs(b[2] - (right - 0.09f * 320.0f)) < 0.6f &&
                                std::fabs(b[3] - b[1] - 0.2f * 240.0f) < 0.6f);
    EXPECT_TRUE(throttle) << wizard;
    EXPECT_TRUE(handbrake) << wizard;
    EXPECT_EQ(QuadsIn(needle).size(), 1u) << wizard;
    SysSetVirtualJoystickButton(wheel, 2, false);
    ClickButton(WheelButtonOf(CONTROL_SHIFT_UP));
    ASSERT_EQ(screen->PendingButton, CONTROL_SHIFT_UP);
    SysRecordedDraws().clear();
    Frame();
    EXPECT_EQ(QuadsIn(needle).size(), 0u) << wizard;
    Key("Escape");
    screen->Close();
    Frame();
    screen = nullptr;
  }
}

TEST_F(ControlsScreenTest, TheWizardIgnoresKeysAndSavesNothing) {
  Open(1);
  Key("Escape");
  EXPECT_TRUE(screen->IsOpen);
  screen->Close();
  Frame();
  EXPECT_EQ(root.Child, nullptr);
  screen = nullptr;
  EXPECT_FALSE(FileExists("cfg.txt"));
  EXPECT_FALSE(FileExists("data\\misc\\cfg.clb"));
}

}  // namespace
