/*
 * Edits and draws two panels that share one selected row, InfoPanelRow. Value keys write pending
 * values into the car's pit setup, its live settings or the global Config, then start a countdown.
 * Drawing compares those pending values with the driver slot or the setup in use and shows
 * differences in red. Because the selection is shared, it may stand on a row the other panel
 * lacks, so it is checked before a value is changed or drawn. A panel is drawn in a fixed order:
 * BeginPanel clears the line record, AddLine draws and records, EndText flushes.
 */
#include "race/pitpanels.h"

#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "state/racesession.h"
#include "ui/buttons.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carsetup.h"
#include "vehicle/griptables.h"
#include "vehicle/setupranges.h"

// Holds the lines of one panel only, since BeginPanel sets the count back to 0; entries from the
// count on are stale.
PanelLine PanelLines[PANEL_LINES];
int PanelLineCount = 0;
float PanelBox[4] = {0, 0, 0, 0};

namespace {

// The panel column of the race view: right of the centre, down to 0.95.
constexpr float PANEL_LEFT = 0.3f, PANEL_RIGHT = 0.97f, PANEL_BOTTOM = 0.95f;
constexpr float ROW_STEP = 0.05f, GROUP_STEP = 0.025f;
constexpr float TEXT_SIZE = 0.016f, TEXT_HEIGHT = 0.04f;
// Where value rows put their side label and their text; the pit panel's
// notes (fuel use, race settings) take the narrower column on the right.
constexpr float LABEL_X = PANEL_LEFT + 0.02f, VALUE_X = PANEL_LEFT + 0.11f, MAIN_RIGHT = PANEL_RIGHT - 0.22f;
constexpr float NOTE_X = MAIN_RIGHT + 0.02f, NOTE_RIGHT = PANEL_RIGHT - 0.02f;

constexpr float PSI_PER_KPA = 0.14498821f, BAR_PER_KPA = 0.009863144f;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Playback of a multiplayer replay does not count as a race here, so the keys change nothing
// during it and the panels carry the red note.
int MultiplayerRace() { return MultiplayerActive != 0 && !MultiplayerReplayPlaying; }

uint32_t Pack(const Colour* c) { return PackColourXRGB(c->r, c->g, c->b); }

// The pit setup, or the setup in use while the car has none.
const CarSetup* PitSetupOf(const Car* car) { return car->pitSetup ? car->pitSetup : car->currentSetup; }

void AddLine(const char* text, float x, float y, float right, uint32_t colour) {
  // Wider than its column: a smaller width so that it fits.
  float size = TEXT_SIZE;
  const float w = TextWidth(text, size, 0);
  // The scale is the column width over the text width: in the note column, 0.77 to 0.95, a text
  // 0.24 wide gets 0.016 * 0.18 / 0.24 = 0.012. A right edge not beyond x turns the fitting off.
  if (right > x && w > right - x) size *= (right - x) / w;
  DrawText2DRaw(text, x, y, size, TEXT_HEIGHT, colour, CARET_NONE, 0);
  // A line past the 32nd is still drawn, just not recorded.
  if (PanelLineCount < PANEL_LINES) {
    PanelLine& line = PanelLines[PanelLineCount++];
    snprintf(line.text, sizeof line.text, "%s", text);
    line.x = x, line.y = y, line.size = size, line.height = TEXT_HEIGHT, line.colour = colour;
  }
}

// Flushes only when a font page is current, then marks none as current so that the next text does
// not rely on this one's page.
void EndText() {
  if (CurrentFontPage != -1) RenderEngine::FlushScreenBatch();
  CurrentFontPage = -1;
}

// The box and the title of a panel of n shown rows; the y of its first row.
float BeginPanel(const char* title, int shownRows) {
  PanelLineCount = 0;
  // The four extra rows and the 0.04 cover the title, two axle headings and the bottom margin.
  // With three live rows, top is 0.95 - 7 * 0.05 - 0.04 = 0.56 and the first row is at 0.655; the
  // rows and headings then end at 0.905. A change of spacing in either drawing function must be
  // matched here.
  const int rows = 4 + shownRows;
  const float top = PANEL_BOTTOM - ROW_STEP * (float)rows - 0.04f;
  PanelBox[0] = PANEL_LEFT, PanelBox[1] = top, PanelBox[2] = PANEL_RIGHT, PanelBox[3] = PANEL_BOTTOM;
  DrawButtonBox(0x000000u, 0, PANEL_LEFT, top, PANEL_RIGHT, PANEL_BOTTOM, 1, 0);
  RenderEngine::SetRenderState(RS_ALPHABLENDENABLE, 1);   // the texts blend
  const float y = top + 0.02f;
  AddLine(title, LABEL_X, y, MAIN_RIGHT, Pack(&ColourWhite));
  if (!MultiplayerRace()) {
    const char* only = Texts[TX_3G_MLT_ONLY];
    const float w = TextWidth(only, TEXT_SIZE, 0);
    // Starts at the right edge less its own width, so the note is right-aligned on the title's
    // line.
    AddLine(only, NOTE_RIGHT - w, y, NOTE_RIGHT, Pack(&ColourRed));
  }
  return y + 1.5f * ROW_STEP;
}

// Moves the shared selection among the shown rows; after one pass over all
// rows with none shown it stays where it was.
void MoveSelection(const Car* car, int (*shown)(const Car*, int), int last, int step) {
  int row = InfoPanelRow;
  // The pass has last + 1 steps, so the starting row is tried last and a lone shown row stays
  // selected. A selection beyond this panel's last row wraps to 0: from pit row 14, either arrow
  // key on the live panel tries row 0 first.
  for (int tries = 0; tries <= last; ++tries) {
    row += step;
    if (row < 0) row = last;
    else if (row > last) row = 0;
    if (shown(car, row)) {
      InfoPanelRow = row;
      return;
    }
  }
}

// The change of a key to the selected row's value: +1, -1 or 0; -2 when the
// key moves the selection or is not the panel's.
int KeyChange(int key) {
  switch (key) {
    case KEY_RIGHT: return 1;
    case KEY_LEFT: return -1;
    // Zero still counts as a change for the callers: the value is clamped and stored again and the
    // countdown restarts.
    case 13: return 0;
    default: return -2;
  }
}

int CountShown(const Car* car, int (*shown)(const Car*, int), int last) {
  int n = 0;
  for (int row = 0; row <= last; ++row) n += shown(car, row) != 0;
  return n;
}

void CheckSelection(const Car* car, int (*shown)(const Car*, int)) {
  // Row 0 is always shown on the pit panel but may be hidden on the live one, so the live key
  // handler tests the row itself.
  if (!shown(car, InfoPanelRow)) InfoPanelRow = 0;
}

// The axle of a pit panel row of the setup part: 1 the front (rows 3-8), 0
// the rear (rows 9-14).
int AxleOfRow(int row) { return row < 9 ? 1 : 0; }

const char* CamberFormat(const Car* car, int axle) {
  const int type = car->axleParts[axle].suspensionType;
  return type == 3 || type == 4 ? Texts[TX_3G_L_CR_ADJ] : Texts[TX_3G_L_CR_ABS];
}

// The clamp keeps the lookup inside the table whatever type the setup holds.
const char* TyreName(int type) { return Texts[TyreTypeTable[Clamp(type, 0, TYRE_TYPE_COUNT - 1)].nameText]; }

}  // namespace

// ---- Rows and colours.

int PitRowShown(const Car* car, int row) {
  if (!car || row < 0 || row > PIT_PANEL_LAST_ROW) return 0;
  const CarSetup* pit = PitSetupOf(car);
  // Without any setup this is 0, so the right-side rows count as shown.
  const int symmetric = pit && (pit->Flags & SETUP_SYMMETRIC);
  switch (row) {
    case 6: case 7: case 12: case 13: return !symmetric;
    case 8: return (car->aero[1].flags & AERO_PRESENT) != 0;
    case 14: return (car->aero[0].flags & AERO_PRESENT) != 0;
    default: return 1;
  }
}

int LiveRowShown(const Car* car, int row) {
  if (!car) return 0;
  switch (row) {
    case 0: return ReadCarClass(car->carClass).BrakeBalanceAdjustable != 0;
    case 1: return !(car->definitionFlags & DEFINITION_NO_FRONT_ANTIROLL);
    case 2: return !(car->definitionFlags & DEFINITION_NO_REAR_ANTIROLL);
    // Also covers rows 3-14, where the pit panel may have left the shared selection.
    default: return 0;
  }
}

const Colour* PanelRowColour(int row) { return row == InfoPanelRow ? &ColourPaleYellow : &ColourLightGrey; }

// Disagreement wins over selection: a selected row whose value differs is pale red, not pale
// yellow.
const Colour* PanelRowColourAgreed(int row, int agreed) { return agreed ? PanelRowColour(row) : &ColourPaleRed; }

// The format must take two floating-point values, the new one first. Cambers of 60 now and 50
// before arrive as 15 and 5 and, at scale 0.1, give 1.5 and a change of 1.0.
void PanelValueText(char* out, int size, const char* format, float current, float value, float scale) {
  snprintf(out, (size_t)size, format, (double)(value * scale), (double)((value - current) * scale));
}

void DrawPanelValueRow(float y, int side, const char* format, float current, float value, float scale,
                       uint32_t colour) {
  if (side) AddLine(Texts[side < 0 ? TX_3G_CAPSLEFT : TX_3G_CAPSRIGH], LABEL_X, y, VALUE_X, colour);
  char text[64];
  PanelValueText(text, sizeof text, format, current, value, scale);
  AddLine(text, VALUE_X, y, MAIN_RIGHT, colour);
}

// ---- Keys.

void PitInstructionsKey(Car* car, int key) {
  // A car without a pit setup is refused here, although the panel still draws for it from the
  // setup in use; otherwise there would be nothing separate to edit.
  if (!car || !car->pitSetup || !MultiplayerRace()) return;
  if (key == KEY_UP || key == KEY_DOWN) {
    MoveSelection(car, PitRowShown, PIT_PANEL_LAST_ROW, key == KEY_UP ? -1 : 1);
    return;
  }
  const int d = KeyChange(key);
  if (d == -2) return;
  // If the selected row has just been hidden, the selection falls back to row 0 and this key acts
  // on the fuel row.
  CheckSelection(car, PitRowShown);
  CarSetup* pit = car->pitSetup;
  const int row = InfoPanelRow;
  const int axle = AxleOfRow(row);
  AxleSetup& a = pit->Axle[axle];
  int lo, hi;
  switch (row) {
    // Rows 0 and 1 change the global Config, not the car's setup. Clamping happens in int before
    // the cast, so a tyre limit of 0 stepped down gives -10 and then 0 instead of wrapping to 246.
    case 0: Config.fuelPit = (uint8_t)Clamp(Config.fuelPit + 5 * d, 5, 100); break;
    case 1: Config.tyreLimit = (uint8_t)Clamp(Config.tyreLimit + 10 * d, 0, 90); break;
    case 2:
      // Left, right and 13 all toggle the flag, as the direction is not looked at.
      pit->Flags ^= SETUP_SYMMETRIC;
      pit->MakeSymmetric();
      break;
    case 3: case 9:
      TyreTypeRange(car, &lo, &hi);
      a.TyreType = (uint8_t)Clamp(a.TyreType + d, lo, hi);
      break;
    case 4: case 10: a.CamberLeft = (uint8_t)Clamp(a.CamberLeft + d, 0, 90); break;
    case 6: case 12: a.CamberRight = (uint8_t)Clamp(a.CamberRight + d, 0, 90); break;
    case 5: case 7: case 11: case 13: {
      TyrePressureRange(car, axle, &lo, &hi);
      uint16_t& p = row == 5 || row == 11 ? a.PressureLeft : a.PressureRight;
      // The step follows the displayed unit: 7 shows as about 1.01 psi, 5 as about 0.05 bar.
      p = (uint16_t)Clamp(p + d * (Config.psiBar ? 5 : 7), lo, hi);
      break;
    }
    case 8: pit->FrontWing = (uint8_t)Clamp(pit->FrontWing + d, 0, 15); break;
    case 14: pit->RearWing = (uint8_t)Clamp(pit->RearWing + d, 0, 30); break;
    default: return;
  }
  // Both sides follow the left while the pit setup is symmetric.
  if (pit->Flags & SETUP_SYMMETRIC) pit->MakeSymmetric();
  // Each change restarts the full delay, so a run of quick key presses goes out together after the
  // last one.
  car->pitInstructionsCountdown = PANEL_SEND_DELAY;
}

void LiveSettingsKey(Car* car, int key) {
  if (!car || !MultiplayerRace()) return;
  if (key == KEY_UP || key == KEY_DOWN) {
    MoveSelection(car, LiveRowShown, LIVE_PANEL_LAST_ROW, key == KEY_UP ? -1 : 1);
    return;
  }
  const int d = KeyChange(key);
  if (d == -2 || !LiveRowShown(car, InfoPanelRow)) return;
  if (InfoPanelRow == 0) {
    // The cast drops any fraction before stepping: 55.6 becomes 56 on a step up and 55 on key 13.
    car->liveBrakeBalance = (float)Clamp((int)car->liveBrakeBalance + d, 5, 95);
  } else {
    float kLo, kHi, dLo, dHi, rollHi;
    SuspensionRanges(car, &kLo, &kHi, &dLo, &dHi, &rollHi);
    // Index 1 is the front and 0 the rear, as with the axles. A step of 1000 shows as 1 on the
    // panel.
    float& roll = car->liveAntiRoll[InfoPanelRow == 1 ? 1 : 0];
    roll += 1000.0f * (float)d;
    // The negated test also turns a NaN into 0.
    if (!(roll >= 0.0f)) roll = 0.0f;
    if (roll > rollHi) roll = rollHi;
  }
  // The record the pit lane code sends: the balance byte, three zero bytes,
  // the rear and the front anti-roll.
  memset(car->liveSettings, 0, sizeof car->liveSettings);
  // All three values are packed whichever row changed, so the record is complete on its own.
  car->liveSettings[0] = (uint8_t)Clamp((int)car->liveBrakeBalance, 0, 255);
  memcpy(car->liveSettings + 4, &car->liveAntiRoll[0], 4);
  memcpy(car->liveSettings + 8, &car->liveAntiRoll[1], 4);
  car->liveSettingsCountdown = PANEL_SEND_DELAY;
}

// ---- Drawing.

void DrawPitInstructionsPanel(Car* car) {
  if (!car) return;
  DriverSlot* slot = car->FindDriverSlot();
  if (!slot) return;
  const CarSetup* pit = PitSetupOf(car);
  const CarSetup* now = car->currentSetup;
  if (!pit || !now) return;
  CheckSelection(car, PitRowShown);
  float y = BeginPanel(Texts[TX_3G_PIT_INST], CountShown(car, PitRowShown, PIT_PANEL_LAST_ROW));
  const float top = y;
  char text[64];
  auto colour = [&](int row, int agreed) { return Pack(PanelRowColourAgreed(row, agreed)); };

  // Rows 0-2: the strategy and the symmetry.
  snprintf(text, sizeof text, Texts[TX_3G_FUEL_PIT], (double)Config.fuelPit);
  // Stays red until the driver slot holds the same figure as Config, which is how the driver sees
  // that a change has arrived there.
  AddLine(text, LABEL_X, y, MAIN_RIGHT, colour(0, Config.fuelPit == slot->info.pitOptions[1]));
  y += ROW_STEP;
  if (Config.tyreLimit == 0) snprintf(text, sizeof text, "%s", Texts[TX_3G_TYRE_ALL]);
  else snprintf(text, sizeof text, Texts[TX_3G_TYRE_LIM], (double)Config.tyreLimit);
  AddLine(text, LABEL_X, y, MAIN_RIGHT, colour(1, Config.tyreLimit == slot->info.pitOptions[2]));
  y += ROW_STEP;
  const int symmetric = (pit->Flags & SETUP_SYMMETRIC) != 0;
  snprintf(text, sizeof text, Texts[TX_3G_WHEELS_X], Texts[symmetric ? TX_3G_SYMMETRI : TX_3G_ASYMMETR]);
  AddLine(text, LABEL_X, y, MAIN_RIGHT,
          colour(2, symmetric == ((now->Flags & SETUP_SYMMETRIC) != 0)));
  y += ROW_STEP;

  // The axle groups: the front first (rows 3-8), then the rear (9-14).
  const char* pressureFormat = Texts[Config.psiBar ? TX_3G_L_PR_BAR : TX_3G_L_PR_PSI];
  const float pressureScale = Config.psiBar ? BAR_PER_KPA : PSI_PER_KPA;
  for (int group = 0; group < 2; ++group) {
    const int axle = group == 0 ? 1 : 0, first = group == 0 ? 3 : 9;
    const AxleSetup& p = pit->Axle[axle];
    const AxleSetup& c = now->Axle[axle];
    // The two half steps put the heading at the old y and the first row one full row step below
    // it.
    y += GROUP_STEP;
    AddLine(Texts[axle == 1 ? TX_3G_FRNT_TXT : TX_3G_REAR_TXT], LABEL_X, y - GROUP_STEP, MAIN_RIGHT,
            Pack(&ColourWhite));
    y += GROUP_STEP;
    // While symmetric, the left value stands for both wheels and gets no side label.
    const int leftSide = symmetric ? 0 : -1;
    for (int k = 0; k < 6; ++k) {
      const int row = first + k;
      // Skipping before y advances leaves no gap for a hidden row.
      if (!PitRowShown(car, row)) continue;
      switch (k) {
        case 0:
          snprintf(text, sizeof text, Texts[TX_3G_L_TT_X_X], TyreName(p.TyreType), TyreName(c.TyreType));
          AddLine(text, VALUE_X, y, MAIN_RIGHT, colour(row, p.TyreType == c.TyreType));
          break;
        case 1:
          // Stored cambers run from 0 to 90 with 45 as zero, so the panel shows -4.5 to 4.5.
          // Agreement is tested on the stored numbers, free of rounding.
          DrawPanelValueRow(y, leftSide, CamberFormat(car, axle), (float)c.CamberLeft - 45.0f,
                            (float)p.CamberLeft - 45.0f, 0.1f, colour(row, p.CamberLeft == c.CamberLeft));
          break;
        case 2:
          DrawPanelValueRow(y, leftSide, pressureFormat, (float)c.PressureLeft, (float)p.PressureLeft,
                            pressureScale, colour(row, p.PressureLeft == c.PressureLeft));
          break;
        case 3:
          DrawPanelValueRow(y, 1, CamberFormat(car, axle), (float)c.CamberRight - 45.0f,
                            (float)p.CamberRight - 45.0f, 0.1f, colour(row, p.CamberRight == c.CamberRight));
          break;
        case 4:
          DrawPanelValueRow(y, 1, pressureFormat, (float)c.PressureRight, (float)p.PressureRight, pressureScale,
                            colour(row, p.PressureRight == c.PressureRight));
          break;
        case 5: {
          const float was = axle == 1 ? now->FrontWing : now->RearWing;
          const float wing = axle == 1 ? pit->FrontWing : pit->RearWing;
          DrawPanelValueRow(y, 0, Texts[TX_3G_L_WG_ANG], was, wing, 1.0f, colour(row, was == wing));
          break;
        }
      }
      y += ROW_STEP;
    }
  }

  // The notes: fuel use once laps are done, then the race settings.
  float noteY = top;
  const uint32_t grey = Pack(&ColourLightGrey);
  if (car->fuelLaps > 0) {
    // The average per lap as a percentage of the tank: 12 used over 4 laps with a capacity of 60
    // gives 5. A capacity of zero shows 0 instead of dividing by it.
    const float perLap = car->fuelCapacity > 0.0f ? car->fuelUsedOverLaps / (float)car->fuelLaps / car->fuelCapacity
                                                    * 100.0f : 0.0f;
    const float inTank = car->fuelCapacity > 0.0f ? car->fuel / car->fuelCapacity * 100.0f : 0.0f;
    snprintf(text, sizeof text, Texts[TX_3G_FL_PC_PL], (double)perLap);
    AddLine(text, NOTE_X, noteY, NOTE_RIGHT, grey);
    noteY += ROW_STEP;
    snprintf(text, sizeof text, Texts[TX_3G_FL_PC_IT], (double)inTank);
    AddLine(text, NOTE_X, noteY, NOTE_RIGHT, grey);
    noteY += ROW_STEP;
  }
  if (StartsWithQualifying()) {
    QualifyText(text);
    AddLine(text, NOTE_X, noteY, NOTE_RIGHT, grey);
    noteY += ROW_STEP;
  }
  RaceLengthText(text);
  AddLine(text, NOTE_X, noteY, NOTE_RIGHT, grey);
  EndText();
}

void DrawLiveSettingsPanel(Car* car) {
  if (!car) return;
  DriverSlot* slot = car->FindDriverSlot();
  if (!slot || !car->currentSetup) return;
  CheckSelection(car, LiveRowShown);
  float y = BeginPanel(Texts[TX_3G_LIVE_SET], CountShown(car, LiveRowShown, LIVE_PANEL_LAST_ROW));
  const CarSetup* now = car->currentSetup;
  char text[64];
  if (LiveRowShown(car, 0)) {
    snprintf(text, sizeof text, Texts[TX_3G_B_BAL_FR], (double)car->liveBrakeBalance);
    AddLine(text, LABEL_X, y, MAIN_RIGHT,
            Pack(PanelRowColourAgreed(0, (int)car->liveBrakeBalance == (int)now->BrakeBalance)));
    y += ROW_STEP;
  }
  for (int row = 1; row <= 2; ++row) {
    if (!LiveRowShown(car, row)) continue;
    const int axle = row == 1 ? 1 : 0;
    y += GROUP_STEP;
    AddLine(Texts[axle == 1 ? TX_3G_FRNT_TXT : TX_3G_REAR_TXT], LABEL_X, y - GROUP_STEP, MAIN_RIGHT,
            Pack(&ColourWhite));
    y += GROUP_STEP;
    snprintf(text, sizeof text, Texts[TX_3G_AROL_VAL], (double)(car->liveAntiRoll[axle] * 0.001f));
    AddLine(text, VALUE_X, y, MAIN_RIGHT,
            Pack(PanelRowColourAgreed(row, car->liveAntiRoll[axle] == now->Axle[axle].AntiRoll)));
    y += ROW_STEP;
  }
  EndText();
}
