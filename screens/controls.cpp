/*
 * Runs the controls screen as a page whose step adds its rows and buttons anew, while clicks come
 * back through one handler as a number holding action and argument. Assigning takes several
 * frames: a click stores the control or function in a Pending field, and a later key scan, button
 * scan or axis pick writes ControlMap and sets the field back to -1. While one waits, the input
 * handler keeps key events from the page's default handling and lets the player cancel or clear.
 * Once the page is no longer open, its next step sends and saves the changes and frees it.
 */
#include "screens/controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "core/app.h"
#include "core/config.h"
#include "core/messagebox.h"
#include "core/profile.h"
#include "core/texts.h"
#include "core/window.h"
#include "graphics/frameclear.h"
#include "state/gamestate.h"
#include "race/raceservices.h"
#include "state/racesession.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float ROW = 0.06f;
constexpr int SAMPLE_SYS_MESSAGE = 13;

// What a click does: the action times 1000 plus its argument.
enum Actions {
  ACT_CONTROL_TYPE = 1, ACT_TAB, ACT_KEY, ACT_BUTTON, ACT_FUNCTION, ACT_INVERT, ACT_PICK_AXIS, ACT_CENTRE,
  ACT_RECALIBRATE,
};
// Clicked splits the number again by division and remainder, so the argument must stay within 0 to
// 999. ACT_KEY is 3, so control 9 gives 3009, which splits into 3 and 9.
int Code(int action, int argument) { return action * 1000 + argument; }

// The keys that act in the race view, refused as assignments, with their lines.
struct RefusedKey {
  int code;
  TextNumber text;
};
const RefusedKey RefusedKeys[] = {
    {'1', TX_3A_RSWTCH_R}, {'2', TX_3A_RSSAVE_R}, {'T', TX_3A_RSTALK_T}, {'P', TX_3A_RSPAUSEP},
    {'H', TX_3A_RSHISTOR}, {'V', TX_3A_RSVIEW_V}, {'F', TX_3A_RSFORCES}, {'N', TX_3A_RSNAMESN},
};

// The reserved-keys panel, top to bottom; SHIFT + heads the second part.
const TextNumber ReservedLines[] = {
    TX_3A_RSWTCH_R, TX_3A_RSSAVE_R, TX_3A_RSLESS_F, TX_3A_RSMORE_F, TX_3A_RSTAB_NE, TX_3A_RSHOME_O,
    TX_3A_RSTALK_T, TX_3A_RSPAUSEP, TX_3A_RSHISTOR, TX_3A_RSVIEW_V, TX_3A_RSFORCES, TX_3A_RSNAMESN,
    TX_3A_SHFTPLUS, TX_3A_SHCHHORN, TX_3A_SHRESCON, TX_3A_SHRESSND, TX_3A_SHSOUNDO, TX_3A_SHMIRMOD,
    TX_3A_SHUSERVW, TX_3A_SHSKIPTN, TX_3B_SHDRIVER, TX_3B_SHSLOWRP, TX_3B_SHFASTRP, TX_3A_SHWINDOW,
};

// Names are looked up by adding a number to the first text of a group, so each group must be
// unbroken and in enum order. The asserts compare only the distance from first to last; two names
// swapped in between would pass.
static_assert(TX_3A_KASEVENT == TX_3A_KASTEERL + DIGITAL_CONTROL_COUNT - 1, "control names in order");
static_assert(TX_3G_AASHIFTY == TX_3A_AASTEERA + ANALOGUE_FUNCTION_COUNT - 1, "function names in order");
static_assert(TX_3D_AASLIDR2 == TX_3D_AA_XAXIS + (int)AXIS_KIND_COUNT - 1, "axis kind names in order");

const char* ControlName(int control) { return Texts[TX_3A_KASTEERL + control]; }
const char* FunctionName(int function) { return Texts[TX_3A_AASTEERA + function]; }

const Colour* Lit(bool on) { return on ? &InterfaceColours.TextSelected : &InterfaceColours.TextUnselected; }

void Clicked(Page* page, int press, int value);

// A text that is not clickable keeps its place and colour but gets neither page nor callback, so
// the layout does not shift while an assignment waits.
void Text(Page* page, float x1, float y1, float x2, float y2, int action, const char* text, bool lit,
          bool clickable = true) {
  AddButton(clickable ? page : nullptr, x1, y1, x2, y2, action, text, 0, 0, BT_TEXT, Lit(lit),
            clickable ? Clicked : nullptr);
}
void Label(float x1, float y1, float x2, float y2, const char* text, const Colour* colour = nullptr) {
  AddButton(nullptr, x1, y1, x2, y2, 0, text, 0, 0, BT_LABEL, colour ? colour : &InterfaceColours.BigText, nullptr);
}

// Finishes a replay being recorded (it would no longer match the player's
// controls) and notes that the other players must hear of the change.
void MarkChanged(ControlsScreen* s) {
  StopSpReplayRecording();
  s->Changed = 1;
}
// Both modes with pedals on axes take the wheel buttons away from accelerate and brake, after the
// controllers have been set up. ButtonsTab shows a dash for the two in those modes.
void Reinitialise() {
  InitControllers();
  if (ControlMap.pedalMode == PEDALS_COMBINED || ControlMap.pedalMode == PEDALS_SEPARATE) {
    ControlMap.buttons[CONTROL_ACCELERATE] = -1;
    ControlMap.buttons[CONTROL_BRAKE] = -1;
  }
}

void SharedClickSound() { PlaySample(SAMPLE_SYS_MESSAGE, 0.5f, 0.5f); }

// The key states are copied because KeyScan looks for a difference from this moment, not for a key
// that is down. A key held throughout therefore equals its snapshot and is not picked up.
void StartKeyAssignment(ControlsScreen* s, int control) {
  s->PendingKey = control;
  memcpy(s->KeySnapshot, KeyStates, CONTROL_KEY_SNAPSHOT);
  SharedClickSound();
}
void StartButtonAssignment(ControlsScreen* s, int control) {
  s->PendingButton = control;
  // The copy below follows a fresh read, the same call the step makes before ButtonScan in wheel
  // play, so both sides of the comparison are obtained alike.
  ReadControlAxes();
  memcpy(s->ButtonSnapshot, ButtonSlots, BUTTON_SLOT_COUNT);
  SharedClickSound();
}

// Keeps an axis with one function at a time: if slot 2 serves function 0 and is now given to
// function 4, function 0 drops to AXIS_NONE. The mouse axes follow the same rule.
void AssignAxis(int function, int slot) {
  for (int f = 0; f < ANALOGUE_FUNCTION_COUNT; ++f)
    if (f != function && ControlMap.axes[f] == slot) ControlMap.axes[f] = AXIS_NONE;
  ControlMap.axes[function] = slot;
}

void Clicked(Page* page, int, int value) {
  // The cast holds because Text passes this callback only together with a ControlsScreen.
  auto* s = static_cast<ControlsScreen*>(page);
  const int action = value / 1000, arg = value % 1000;
  switch (action) {
    case ACT_CONTROL_TYPE:
      Config.controlType = arg;
      // The controllers are released on either choice and set up again only for the wheel. The tab
      // goes back to the first one, which both control types have.
      ReleaseControllers();
      if (arg == 1) InitControllers();
      MarkChanged(s);
      s->Tab = TAB_BUTTONS_1;
      break;
    case ACT_TAB:
      s->Tab = arg;
      // Leaving the tab drops a waiting axis. A waiting key or button needs no reset here, since
      // ControlsScreenInput swallows mouse events while one waits.
      s->PendingAxis = -1;
      break;
    case ACT_KEY: StartKeyAssignment(s, arg); break;
    case ACT_BUTTON: StartButtonAssignment(s, arg); break;
    case ACT_FUNCTION:
      s->PendingAxis = arg;
      SharedClickSound();
      break;
    case ACT_INVERT: ControlMap.invert[arg] = ControlMap.invert[arg] ? 0 : 1; break;
    case ACT_PICK_AXIS:
      if (s->PendingAxis >= 0) {
        // AxesTab adds 3 to the axis number before packing it, so 3 comes off again here: slot 0
        // arrives as 3.
        AssignAxis(s->PendingAxis, arg - 3);
        s->PendingAxis = -1;
      }
      break;
    case ACT_CENTRE: CentreAxisRange(arg); break;
    case ACT_RECALIBRATE: StartRecalibration(); break;
    default: break;
  }
}

// The texts of the choice and cycle rows, by reference: a new language shows at once.
const TextReference NoYes[2] = {&Texts[TX_3A_SMLNOBRK], &Texts[TX_3A_SMLYSBRK]};
const TextReference Pedals[3] = {&Texts[TX_3A_DC_COMBI], &Texts[TX_3A_DC_SEPAR], &Texts[TX_3A_DC_BUTTS]};
const TextReference Shifts[3] = {&Texts[TX_3A_SHFTAUTO], &Texts[TX_3A_SHFTSEQU], &Texts[TX_3A_SHFTSHFT]};
const TextReference AxisOrButton[2] = {&Texts[TX_3A_AXB_AXIS], &Texts[TX_3A_AXB_BUTT]};
const TextReference KeyboardSteer[3] = {&Texts[TX_3E_KBT_MOUS], &Texts[TX_3E_KBT_NOHE], &Texts[TX_3E_KBT_STAB]};
const char* const DeviceNumbers[7] = {"1", "2", "3", "4", "5", "6", "7"};
const TextReference Devices[7] = {&DeviceNumbers[0], &DeviceNumbers[1], &DeviceNumbers[2], &DeviceNumbers[3],
                                  &DeviceNumbers[4], &DeviceNumbers[5], &DeviceNumbers[6]};

// What the rows do after they changed their value.
void MarkChangedRow(Page* page, int, int) { MarkChanged(static_cast<ControlsScreen*>(page)); }
void ReinitialiseRow(Page*, int, int) { Reinitialise(); }
// The shift type needs both steps: other players must hear of it, and the controllers are set up
// again for it.
void ShiftTypeRow(Page* page, int, int) {
  MarkChanged(static_cast<ControlsScreen*>(page));
  Reinitialise();
}
// Saves at once rather than at closing, because closing the wizard saves nothing.
void CalibrationLockRow(Page*, int, int) { SaveCalibration(); }

// The option rows of the control type, from y -0.72 down; returns the y below them.
float OptionRows(ControlsScreen* s) {
  const float row = CurrentRowLayout->RowHeight;
  float y = -0.72f;
  if (Config.controlType == 1) {
    SliderRow(s, Texts[TX_3G_WHE_TURN], y, &Config.wheelTurn, 180.0f, 900.0f, nullptr, nullptr), y += row;
    SliderRow(s, Texts[TX_3G_WHE_COMP], y, &Config.turnCompensation, 0.0f, 1.0f, nullptr, nullptr), y += row;
    SliderRow(s, Texts[TX_3A_FORCE_ST], y, &Config.ffStrength, 0.0f, 200.0f, nullptr, nullptr), y += row;
    ChoiceRow(s, Texts[TX_3A_THRBRKAX], y, &ControlMap.pedalMode, 3, Pedals, ReinitialiseRow, nullptr, 0), y += row;
    ChoiceRow(s, Texts[TX_3A_SHIFTTYP], y, &PlayerProfile.shiftType, 3, Shifts, ShiftTypeRow, nullptr, 0), y += row;
    ChoiceRow(s, Texts[TX_3A_CLUTCHOP], y, &Config.buttonClutch, 2, AxisOrButton, ReinitialiseRow, nullptr, 0),
        y += row;
    ChoiceRow(s, Texts[TX_3A_HANDBRKO], y, &Config.buttonHandbrake, 2, AxisOrButton, ReinitialiseRow, nullptr, 0),
        y += row;
    SliderRow(s, Texts[TX_3A_THRBRKRV], y, &Config.combinedNonLinear, 0.0f, 1.0f, nullptr, nullptr), y += row;
    return y;
  }
  SliderRow(s, Texts[TX_3A_BTNRATEV], y, &Config.thrBrkRate, 2.0f, 6.0f, nullptr, nullptr), y += row;
  CycleRow(s, Texts[TX_3A_KBSTEERO], y, &Config.steerKb, 3, KeyboardSteer, MarkChangedRow, nullptr, 0), y += row;
  CycleRow(s, Texts[TX_3A_AUTOGEAR], y, &PlayerProfile.autoGearShift, 2, NoYes, MarkChangedRow, nullptr, 0),
      y += row;
  // Setting 0 steers with the mouse and offers just its response curve. The key settings offer
  // rates and multipliers instead, and setting 2 adds the limit.
  if (Config.steerKb != 0) {
    SliderRow(s, Texts[TX_3A_STRRATEV], y, &Config.kbSteerRate, 0.0f, 1.0f, nullptr, nullptr), y += row;
    SliderRow(s, Texts[TX_3E_RETRATEV], y, &Config.kbReturnRate, 0.0f, 1.0f, nullptr, nullptr), y += row;
    SliderRow(s, Texts[TX_3E_STRFASTV], y, &Config.kbFastMul, 1.0f, 3.0f, nullptr, nullptr), y += row;
    SliderRow(s, Texts[TX_3E_STRSLOWV], y, &Config.kbSlowMul, 0.0f, 1.0f, nullptr, nullptr), y += row;
    if (Config.steerKb == 2)
      SliderRow(s, Texts[TX_3A_LMTMULTV], y, &Config.kbLimitMul, 0.4f, 1.2f, nullptr, nullptr), y += row;
  } else {
    SliderRow(s, Texts[TX_3A_CRRDCVAL], y, &Config.mouseNonLinear, 0.0f, 1.0f, nullptr, nullptr), y += row;
  }
  return y;
}

const char* TabName(int tab) {
  switch (tab) {
    case TAB_BUTTONS_1: return "Buttons 1";
    case TAB_BUTTONS_2: return "Buttons 2";
    case TAB_AXES: return Texts[TX_3A_MDAXESFF];
    default: return Texts[TX_3A_MDSHIFTR];
  }
}

constexpr float BODY_TOP = -0.12f;
// The columns of the tabs' bodies start where the tab row does, right of the
// options screen's own column of tabs (x -0.95 to -0.75).
constexpr float KEY_X1 = -0.7f, KEY_X2 = -0.42f, WHEEL_X1 = -0.04f, WHEEL_X2 = 0.26f;
constexpr float FUNCTION_X1 = -0.7f, FUNCTION_X2 = -0.36f;

// Serves the two button tabs and the shifter tab alike; ControlsOnTab decides which controls are
// listed. The key column is there for both control types, the wheel column for wheel play alone.
void ButtonsTab(ControlsScreen* s) {
  const bool wheel = Config.controlType == 1;
  Label(KEY_X1, BODY_TOP, KEY_X2, BODY_TOP + ROW, Texts[TX_3A_SMALLKEY]);
  if (wheel) Label(WHEEL_X1, BODY_TOP, WHEEL_X2, BODY_TOP + ROW, Texts[TX_3A_SMALLBUT]);
  int controls[DIGITAL_CONTROL_COUNT];
  const int n = ControlsOnTab(s->Tab, controls);
  float y = BODY_TOP + ROW;
  for (int i = 0; i < n; ++i, y += ROW) {
    const int c = controls[i];
    KeyName(ControlMap.keys[c], s->KeyLabels[c], CONTROL_LABEL);
    Text(s, KEY_X1, y, KEY_X2, y + ROW, Code(ACT_KEY, c), s->KeyLabels[c], s->PendingKey == c);
    // The name lights up while the control is pressed, so a new assignment can be tried on the
    // spot.
    Label(KEY_X2 + 0.02f, y, WHEEL_X1 - 0.02f, y + ROW, ControlName(c), Lit(IsControlPressed(c, 1) != 0));
    if (!wheel) continue;
    // Accelerate and brake take a wheel button only when the pedals are buttons. Otherwise the
    // cell shows a dash and ignores clicks.
    const bool pedal = (c == CONTROL_ACCELERATE || c == CONTROL_BRAKE) && ControlMap.pedalMode != PEDALS_BUTTONS;
    // The translated text is itself the format for the button number, so it must hold exactly one
    // int conversion in each language. Buttons are shown by their slot number from 0, whereas axes
    // are shown from 1.
    if (pedal)
      snprintf(s->ButtonLabels[c], CONTROL_LABEL, "-");
    else if (ControlMap.buttons[c] < 0)
      snprintf(s->ButtonLabels[c], CONTROL_LABEL, "[none]");
    else
      snprintf(s->ButtonLabels[c], CONTROL_LABEL, Texts[TX_3A_BUTT_NUM], ControlMap.buttons[c]);
    Text(s, WHEEL_X1, y, WHEEL_X2, y + ROW, Code(ACT_BUTTON, c), s->ButtonLabels[c], s->PendingButton == c, !pedal);
  }
}

void AxesTab(ControlsScreen* s) {
  // This flag swaps which side can be clicked: functions and inversion while nothing waits, the
  // list of axes while a function waits for one.
  const bool waiting = s->PendingAxis >= 0;
  if (!waiting) Label(FUNCTION_X1, BODY_TOP, 0.1f, BODY_TOP + ROW, Texts[TX_3A_SELFUNCA]);
  int functions[ANALOGUE_FUNCTION_COUNT];
  const int n = AxisFunctionsShown(functions);
  float y = BODY_TOP + ROW;
  // Static, so the labels outlive this call. They are written anew each time the tab is built.
  static char axisLabels[ANALOGUE_FUNCTION_COUNT][CONTROL_LABEL];
  for (int i = 0; i < n; ++i, y += ROW) {
    const int f = functions[i];
    Text(s, FUNCTION_X1, y, FUNCTION_X2, y + ROW, Code(ACT_FUNCTION, f), FunctionName(f), s->PendingAxis == f,
         !waiting);
    const int axis = ControlMap.axes[f];
    // The mouse axes are compared first so that their numbers are taken neither for a missing axis
    // nor for a device slot.
    if (axis == AXIS_MOUSE_X)
      snprintf(axisLabels[f], CONTROL_LABEL, "%s", Texts[TX_3D_AAMOUSEX]);
    else if (axis == AXIS_MOUSE_Y)
      snprintf(axisLabels[f], CONTROL_LABEL, "%s", Texts[TX_3D_AAMOUSEY]);
    else if (axis < 0)
      snprintf(axisLabels[f], CONTROL_LABEL, "%s", Texts[TX_3A_SMALNONE]);
    else
      snprintf(axisLabels[f], CONTROL_LABEL, Texts[TX_3A_AXIS_NUM], axis + 1);
    Label(FUNCTION_X2 + 0.02f, y, FUNCTION_X2 + 0.2f, y + ROW, axisLabels[f]);
    Text(s, FUNCTION_X2 + 0.22f, y, FUNCTION_X2 + 0.4f, y + ROW, Code(ACT_INVERT, f),
         ControlMap.invert[f] ? Texts[TX_3A_INVERT_1] : Texts[TX_3A_INVERT_0], false, !waiting);
  }

  // The axes to pick from, on the right: ends at 0.8, starts no lower than -0.07.
  const int entries = 2 + AxisSlotCount;
  // The extra 1 is the heading. With 11 slots there are 13 entries and 0.8 - 14 * 0.06 = -0.04, so
  // -0.07 is used; with 12 slots the result is -0.1 and the list starts higher to end at 0.8.
  const float top = std::min(0.8f - (float)(entries + 1) * ROW, -0.07f);
  Label(0.2f, top, 1.0f, top + ROW, Texts[TX_3A_AVAILAXS]);
  float ay = top + ROW;
  Text(s, 0.2f, ay, 0.6f, ay + ROW, Code(ACT_PICK_AXIS, AXIS_MOUSE_X + 3), Texts[TX_3D_AAMOUSEX], false, waiting);
  ay += ROW;
  Text(s, 0.2f, ay, 0.6f, ay + ROW, Code(ACT_PICK_AXIS, AXIS_MOUSE_Y + 3), Texts[TX_3D_AAMOUSEY], false, waiting);
  ay += ROW;
  // Twelve bytes hold any 32-bit int with its sign and terminator. AxisSlotCount must stay within
  // AXIS_SLOT_COUNT, the size of this array.
  static char numbers[AXIS_SLOT_COUNT][12];
  for (int slot = 0; slot < AxisSlotCount; ++slot, ay += ROW) {
    snprintf(numbers[slot], sizeof numbers[slot], "%d", slot + 1);
    Text(s, 0.2f, ay, 0.3f, ay + ROW, Code(ACT_PICK_AXIS, slot + 3), numbers[slot], false, waiting);
    // Clamped because the kind is added to a text number: a value outside the enum would show some
    // unrelated text.
    const int kind = std::clamp((int)AxisSlots[slot].kind, 0, AXIS_KIND_COUNT - 1);
    Text(s, 0.3f, ay, 0.6f, ay + ROW, Code(ACT_PICK_AXIS, slot + 3), Texts[TX_3D_AA_XAXIS + kind], false, waiting);
    Text(s, 0.62f, ay, 0.72f, ay + ROW, Code(ACT_CENTRE, slot), "C", false);
    // Maps -1000 to 1000 onto x 0.8 to 1.0: a value of 0 gives 0.8 + 0.5 * 0.2 = 0.9. The two
    // cells below meet at this point, so together they fill the width.
    const float g = 0.8f + (float)(AxisSlots[slot].value + 1000) * 0.0005f * 0.2f;
    AddButton(nullptr, 0.8f, ay + 0.02f, g, ay + ROW - 0.02f, (int)PackColourXRGB(180, 180, 60), nullptr, 0, 0,
              BT_CELL, nullptr, nullptr);
    AddButton(nullptr, g, ay + 0.02f, 1.0f, ay + ROW - 0.02f, (int)PackColourXRGB(60, 60, 200), nullptr, 0, 0,
              BT_CELL, nullptr, nullptr);
  }

  // Force feedback and calibration, under the list.
  const float row = CurrentRowLayout->RowHeight;
  // These rows carry on from the y where the function list ended, so they move down when more
  // functions are shown.
  CycleRow(s, Texts[TX_3A_FRCFDBAK], y, &Config.useFf, 2, NoYes, ReinitialiseRow, nullptr, 0), y += row;
  if (ForceFeedbackDeviceCount > 1) {
    // Devices holds seven labels; a higher count would let the rows read past its end.
    const int count = std::min(ForceFeedbackDeviceCount, 7);
    if (Config.useFf)
      ChoiceRow(s, Texts[TX_3A_FFDEVICE], y, &Config.ffDevice, count, Devices, ReinitialiseRow, nullptr, 0),
          y += row;
    if (PlayerProfile.shiftType == SHIFT_FF_STICK)
      ChoiceRow(s, Texts[TX_3G_FFSHIFTD], y, &Config.ffShiftDevice, count, Devices, ReinitialiseRow, nullptr, 0),
          y += row;
  }
  CycleRow(s, Texts[TX_3A_CALIBLOK], y, &CalibrationLock, 2, NoYes, CalibrationLockRow, nullptr, 0), y += row;
  Text(s, CurrentRowLayout->ControlX1, y, CurrentRowLayout->ControlX2, y + row, Code(ACT_RECALIBRATE, 0),
       Texts[TX_3A_RECALIBA], false), y += row;
  CycleRow(s, Texts[TX_3A_REMOVEDZ], y, &Config.deadZoneOff, 2, NoYes, ReinitialiseRow, nullptr, 0);
}

// The heading and 24 lines of 0.035 reach from -0.12 to 0.755. The prompt starts at 0.86, which
// leaves room for three more lines.
void ReservedKeysPanel() {
  const float h = 0.035f;
  float y = BODY_TOP;
  Label(0.55f, y, 1.0f, y + h, Texts[TX_3A_RESKEYSH], &InterfaceColours.TitleGrey);
  for (TextNumber line : ReservedLines) {
    y += h;
    Label(0.55f, y, 1.0f, y + h, Texts[line], &InterfaceColours.TextUnselected);
  }
}

// Takes the lowest key code whose state differs from the snapshot, whether pressed or released.
// Changed keys that cannot be assigned are passed over and the wait goes on.
void KeyScan(ControlsScreen* s) {
  if (s->PendingKey < 0) return;
  for (int j = 0; j < CONTROL_KEY_SNAPSHOT; ++j) {
    if (KeyStates[j] == s->KeySnapshot[j]) continue;
    // This test has to come before IsAssignableKey, which accepts all digits and letters and so
    // would let these keys through. A refusal also ends the wait, so the player must click again.
    for (const RefusedKey& refused : RefusedKeys) {
      if (refused.code != j) continue;
      ShowMessageBox(s, Texts[refused.text]);
      s->PendingKey = -1;
      return;
    }
    if (!IsAssignableKey(j)) continue;
    // A key belongs to one control: any other control that had it is left with none.
    for (int c = 0; c < DIGITAL_CONTROL_COUNT; ++c)
      if (c != s->PendingKey && ControlMap.keys[c] == j) ControlMap.keys[c] = -1;
    ControlMap.keys[s->PendingKey] = j;
    s->PendingKey = -1;
    return;
  }
}

// The counterpart of KeyScan for wheel buttons, run in wheel play on whichever tab is open.
// Without any button slots it returns early and the assignment keeps waiting.
void ButtonScan(ControlsScreen* s) {
  if (s->PendingButton < 0 || ButtonSlotCount <= 0) return;
  // The snapshot has BUTTON_SLOT_COUNT entries, so the scan must not go beyond that.
  const int count = std::min(ButtonSlotCount, BUTTON_SLOT_COUNT);
  for (int slot = 0; slot < count; ++slot) {
    if (ButtonSlots[slot] == s->ButtonSnapshot[slot]) continue;
    for (int c = 0; c < DIGITAL_CONTROL_COUNT; ++c)
      if (c != s->PendingButton && ControlMap.buttons[c] == slot) ControlMap.buttons[c] = -1;
    ControlMap.buttons[s->PendingButton] = slot;
    s->PendingButton = -1;
    return;
  }
}

// A pedal set to a button is shown as 0 or 1 from the control's pressed state; otherwise the axis
// value passes through unchanged.
float PedalShown(int control, int buttonSetting, float value) {
  return buttonSetting ? (float)(IsControlPressed(control, 0) != 0) : value;
}

// The player info is resent only within a race session and after a marked change. The wizard skips
// both saves.
void FinishClosing(ControlsScreen* s) {
  if (CurrentRaceSession && s->Changed) CurrentRaceSession->ResendLocalPlayerInfo();
  if (!s->Wizard) {
    SaveAllSettings();
    SaveCalibration();
  }
}

}  // namespace

int IsAssignableKey(int code) {
  // The arrow test needs the arrow codes to be consecutive, starting at KEY_UP and ending at
  // KEY_LEFT. Digits and letters pass here even if KeyScan refuses them.
  return (code >= 0 && code <= 5) || code == 32 || (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
         (code >= KEY_UP && code <= KEY_LEFT);
}

// Codes without a text of their own are printed as a character, which suits digits and letters
// because their codes are their characters: 65 gives A. The result is cut to fit size, and the
// caller's buffer is returned.
const char* KeyName(int code, char* buffer, int size) {
  const char* text = nullptr;
  switch (code) {
    case -1: text = "[none]"; break;
    case 0: text = Texts[TX_3A_ASS_ZERO]; break;
    case 1: text = Texts[TX_3A_ASS_MLFT]; break;
    case 2: text = Texts[TX_3A_ASS_MRGT]; break;
    case 3: text = Texts[TX_3A_ASS_MMID]; break;
    case 4: text = Texts[TX_3A_ASS_WHUP]; break;
    case 5: text = Texts[TX_3A_ASS_WHDN]; break;
    case 32: text = Texts[TX_3A_ASS_SPAC]; break;
    case KEY_UP: text = Texts[TX_3A_ASS_UPAR]; break;
    case KEY_DOWN: text = Texts[TX_3A_ASS_DNAR]; break;
    case KEY_RIGHT: text = Texts[TX_3A_ASS_RTAR]; break;
    case KEY_LEFT: text = Texts[TX_3A_ASS_LTAR]; break;
    default: break;
  }
  if (text)
    snprintf(buffer, (size_t)size, "%s", text);
  else
    snprintf(buffer, (size_t)size, "%c", (char)code);
  return buffer;
}

// The caller's array needs room for four entries, the most that can be written. The step also uses
// this list to notice that the open tab has gone.
int ControlsTabsShown(int* tabs) {
  int n = 0;
  tabs[n++] = TAB_BUTTONS_1;
  tabs[n++] = TAB_BUTTONS_2;
  if (Config.controlType == 1) {
    tabs[n++] = TAB_AXES;
    if (PlayerProfile.shiftType == SHIFT_SHIFTER) tabs[n++] = TAB_SHIFTER;
  }
  return n;
}

// The ranges do not overlap, so a control appears on one tab at most. Controls 0 to 3 are listed
// only when keys steer. An array of DIGITAL_CONTROL_COUNT entries is enough, and a tab without
// controls gives 0.
int ControlsOnTab(int tab, int* controls) {
  int n = 0;
  auto add = [&](int first, int last) {
    for (int c = first; c <= last; ++c) controls[n++] = c;
  };
  switch (tab) {
    case TAB_BUTTONS_1:
      if (Config.controlType == 0 && Config.steerKb != 0) add(0, 3);
      add(4, 5);
      add(9, 12);
      break;
    case TAB_BUTTONS_2:
      add(6, 8);
      add(13, 18);
      break;
    case TAB_SHIFTER: add(19, 26); break;
    default: break;
  }
  return n;
}

// Combined pedals hide throttle and brake, separate pedals hide the combined function, and button
// pedals hide all three. The two shifter axes appear only for SHIFT_FF_STICK.
int AxisFunctionsShown(int* functions) {
  int n = 0;
  for (int f = 0; f < ANALOGUE_FUNCTION_COUNT; ++f) {
    const int mode = ControlMap.pedalMode;
    if ((f == FUNCTION_THROTTLE || f == FUNCTION_BRAKE) && (mode == PEDALS_COMBINED || mode == PEDALS_BUTTONS))
      continue;
    if (f == FUNCTION_COMBINED && (mode == PEDALS_SEPARATE || mode == PEDALS_BUTTONS)) continue;
    if ((f == FUNCTION_SHIFTER_X || f == FUNCTION_SHIFTER_Y) && PlayerProfile.shiftType != SHIFT_FF_STICK) continue;
    functions[n++] = f;
  }
  return n;
}

void CentreAxisRange(int slot) {
  if (slot < 0 || slot >= AXIS_SLOT_COUNT) return;
  Axis& a = AxisSlots[slot];
  const int v = a.value;
  // The nearer limit sets the half width, so the new range never reaches outside the old one while
  // v lies within it. With limits -1000 and 600 and v at 100, half is 500 and the range becomes
  // -400 to 600.
  const int half = std::min(a.maximum - v, v - a.minimum);
  a.minimum = (int16_t)(v - half);
  a.maximum = (int16_t)(v + half);
}

Page* OpenControlsScreen(Page* owner, int wizard) {
  auto* s = new ControlsScreen();
  // The options screen's picture stands behind it (also in the wizard): its
  // labels are drawn without boxes in the interface's text colour.
  s->Init(owner, ControlsScreenStep, ControlsScreenInput, "options", 0);
  s->Wizard = wizard ? 1 : 0;
  s->Dial = SteeringDial{0.0f, 0.0f, PI / 4.0f};
  s->Tab = TAB_BUTTONS_1;
  s->Changed = 0;
  // The idle value is -1 because 0 is a valid control and a valid function.
  s->PendingButton = s->PendingKey = s->PendingAxis = -1;
  SetInputFocus(s);
  return s;
}

// Returns the page, or null once it has been freed, so the caller must go on with the returned
// pointer. Saving waits for this step, after the page has stopped being open.
Page* ControlsScreenStep(Page* page) {
  auto* s = static_cast<ControlsScreen*>(page);
  if (!s->IsOpen) {
    FinishClosing(s);
    delete s;
    return nullptr;
  }
  s->StepChild();

  // 1. The steering value on the dial.
  float f = 0.0f;
  if (Config.controlType == 1) {
    ReadControlAxes();
    f = -ControlMap.steer;
  } else {
    // Left of the middle counts as positive: with a width of 1920 and the mouse at 480, f is (960
    // - 480) / 960 = 0.5.
    const int half = RenderWidth / 2;
    // A render area without width has no mouse position to steer with.
    if (half > 0) f = (float)(half - MouseState.x) / (float)half;
    const float t = Config.mouseNonLinear;
    // Blends a cubic with a straight line. The middle and both ends stay put while small movements
    // shrink: f 0.5 with t 0.4 gives 0.4 * 0.125 + 0.6 * 0.5 = 0.35.
    if (t != 0.0f) f = t * f * f * f + (1.0f - t) * f;
  }
  s->Dial.value = f * s->Dial.lock;

  // 2. The prompt, or the dial while nothing waits.
  s->Prompt[0] = 0;
  if (s->PendingKey >= 0 || s->PendingButton >= 0) {
    const bool key = s->PendingKey >= 0;
    // The translated format must take two strings in this order, the kind of input and then the
    // control's name.
    snprintf(s->Prompt, sizeof s->Prompt, Texts[TX_3A_PRSXFORX], key ? "key" : "button",
             ControlName(key ? s->PendingKey : s->PendingButton));
  } else if (s->PendingAxis >= 0) {
    snprintf(s->Prompt, sizeof s->Prompt, Texts[TX_3A_SELAXFRX], FunctionName(s->PendingAxis));
  } else if (TopBackgroundMode() == 0 && !SkipDrawing) {
    // Only on frames that draw: without a device there is nothing to draw into.
    DrawSteeringDial(&s->Dial, 1.0f);
  }

  // 3. Nothing more under a popup or while drawing is skipped.
  if (s->Child || SkipDrawing) return s;

  // 4. Title and the control type.
  ScreenTitle(Texts[TX_3A_TIT_CONT], 6, 1.0f, 0);
  Text(s, -0.65f, -0.81f, -0.35f, -0.75f, Code(ACT_CONTROL_TYPE, 0), Texts[TX_3A_MOUSE_KB], Config.controlType == 0);
  Text(s, -0.3f, -0.81f, 0.0f, -0.75f, Code(ACT_CONTROL_TYPE, 1), Texts[TX_3A_WHEEL_JS], Config.controlType == 1);

  // 5. The option rows, then 6. the tabs.
  OptionRows(s);
  int tabs[4];
  const int tabCount = ControlsTabsShown(tabs);
  // An open tab can vanish, for instance the shifter tab when another shift type is chosen in the
  // rows above. The first tab is always in the list, so it takes over.
  if (std::find(tabs, tabs + tabCount, s->Tab) == tabs + tabCount) s->Tab = TAB_BUTTONS_1;
  // The tabs share a fixed width of 0.9: two get 0.45 each, four get 0.225.
  const float tabTop = -0.2f, tabWidth = 0.9f / (float)tabCount;
  for (int i = 0; i < tabCount; ++i)
    Text(s, -0.7f + tabWidth * (float)i, tabTop, -0.7f + tabWidth * (float)(i + 1), tabTop + ROW,
         Code(ACT_TAB, tabs[i]), TabName(tabs[i]), s->Tab == tabs[i]);

  // 7. The tab's body; 8. the reserved keys and the key scan.
  if (s->Tab == TAB_AXES) {
    AxesTab(s);
  } else {
    ButtonsTab(s);
    ReservedKeysPanel();
    // Keys are scanned only where key cells are shown, and not while a popup is open, since the
    // step has returned before this point.
    KeyScan(s);
  }
  // 9. The button scan.
  if (Config.controlType == 1) ButtonScan(s);

  if (s->Prompt[0])
    AddButton(nullptr, -0.8f, 0.86f, 0.8f, 0.92f, 0, s->Prompt, 0, 0, BT_LABEL, &InterfaceColours.TextSelected,
              nullptr);

  // 10. The pedal bars.
  if (Config.controlType == 1 && TopBackgroundMode() == 0) {
    // Accelerate and brake follow the pedal mode together, while clutch and handbrake each have a
    // setting of their own.
    const bool pedalButtons = ControlMap.pedalMode == PEDALS_BUTTONS;
    DrawInputBars(PedalShown(CONTROL_HANDBRAKE, Config.buttonHandbrake, ControlMap.handbrake),
                  PedalShown(CONTROL_CLUTCH, Config.buttonClutch, ControlMap.clutch),
                  PedalShown(CONTROL_BRAKE, pedalButtons, ControlMap.brake),
                  PedalShown(CONTROL_ACCELERATE, pedalButtons, ControlMap.throttle), s->Wizard ? 0.75f : 1.0f,
                  1.0f);
  }
  return s;
}

// Returns 1 for an event that is used up here and 0 for a kind it does not handle.
int ControlsScreenInput(Page* page, int kind, void* data) {
  auto* s = static_cast<ControlsScreen*>(page);
  if (kind == PAGE_EVENT_KEY) {
    const int code = *static_cast<int32_t*>(data);
    if (s->PendingKey >= 0) {
      // Escape ends the wait and keeps the old assignment; Delete ends it and clears the
      // assignment. The other two waits work the same way.
      if (code == 27) {
        s->PendingKey = -1;
      } else if (code == KEY_DELETE) {
        ControlMap.keys[s->PendingKey] = -1;
        s->PendingKey = -1;
      }
      return 1;   // other keys are the key scan's
    }
    if (s->PendingButton >= 0) {
      if (code == 27) {
        s->PendingButton = -1;
      } else if (code == KEY_DELETE) {
        ControlMap.buttons[s->PendingButton] = -1;
        s->PendingButton = -1;
      }
      return 1;
    }
    if (s->PendingAxis >= 0) {
      if (code == 27) {
        s->PendingAxis = -1;
      } else if (code == KEY_DELETE) {
        // The axis map marks an empty entry with AXIS_NONE, where keys and buttons use -1.
        ControlMap.axes[s->PendingAxis] = AXIS_NONE;
        s->PendingAxis = -1;
      }
      return 1;
    }
    // In the wizard the page's default keys are switched off.
    if (s->Wizard) return 1;
    return Page::DefaultKey(page, kind, data);
  }
  if (kind == PAGE_EVENT_MOUSE) {
    // Mouse buttons and the wheel can themselves be assigned as keys, so they must not press
    // anything on the screen meanwhile. A waiting axis still lets the mouse through, because it is
    // picked by a click.
    if (s->PendingKey >= 0 || s->PendingButton >= 0) return 1;
    return HandleControlEvent(page, static_cast<MouseStateRecord*>(data));
  }
  return 0;
}
