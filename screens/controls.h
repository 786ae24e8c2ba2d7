// The controls screen: mouse-and-keyboard or wheel play, the steering and
// pedal options, the keys, wheel buttons and axes of every control, force
// feedback and the axis calibration. Opened from the options screen and as a
// step of the first-start wizard.
#pragma once
#include <cstdint>

#include "input/controlmap.h"
#include "input/controllers.h"
#include "ui/inputwidgets.h"
#include "ui/pages.h"

constexpr int CONTROL_KEY_SNAPSHOT = 260;
constexpr int CONTROL_LABEL = 32;

enum ControlsTabs { TAB_BUTTONS_1 = 0, TAB_BUTTONS_2 = 1, TAB_AXES = 2, TAB_SHIFTER = 3 };

struct ControlsScreen : Page {
  SteeringDial Dial;
  int32_t PendingButton;   // digital control waiting for a wheel button, -1 none
  int32_t PendingKey;      // digital control waiting for a key, -1 none
  int32_t PendingAxis;     // analogue function waiting for an axis, -1 none
  uint8_t ButtonSnapshot[BUTTON_SLOT_COUNT];
  int32_t Changed;         // an option that other players see has changed
  int32_t Wizard;          // a step of the first-start wizard
  int32_t Tab;             // ControlsTabs
  uint8_t KeySnapshot[CONTROL_KEY_SNAPSHOT];
  char Prompt[128];
  char KeyLabels[DIGITAL_CONTROL_COUNT][CONTROL_LABEL];
  char ButtonLabels[DIGITAL_CONTROL_COUNT][CONTROL_LABEL];
};

// The new screen, with the input focus; the owner makes it its child.
Page* OpenControlsScreen(Page* owner, int wizard);
Page* ControlsScreenStep(Page* page);
int ControlsScreenInput(Page* page, int kind, void* data);

// 1 for the keys a control can take: mouse buttons and wheel (0-5), space,
// digits, letters and the arrows.
int IsAssignableKey(int code);
// The name shown for a key code ("[none]" for -1).
const char* KeyName(int code, char* buffer, int size);
// The tabs shown for the current control type and shift type, in order.
int ControlsTabsShown(int* tabs);
// The digital controls listed on a buttons tab, in order.
int ControlsOnTab(int tab, int* controls);
// The analogue functions listed on the axes tab, in order.
int AxisFunctionsShown(int* functions);
// Centres an axis slot's range on its present value.
void CentreAxisRange(int slot);
