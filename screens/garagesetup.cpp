/*
 * Builds the tab strip of the setup pages and the rows of the chosen tab as Buttons, from the car,
 * setup and colours it is handed. BuildSetupScreen settles which tabs the car has, then calls one
 * tab function, which lays its rows downwards in one or two columns. The slider rows hand their
 * Buttons the address of the setup or Config field itself, while arrows and choices only pass a
 * number to a callback in SetupPageHandlers. SetupTab and TestSpeed outlive a build; the text
 * lines are shared scratch space, so LineCount must be reset before a tab function takes lines.
 */
#include "screens/garagesetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/texts.h"
#include "graphics/carcolours.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"
#include "vehicle/car.h"
#include "vehicle/carclass.h"
#include "vehicle/carsetup.h"
#include "vehicle/griptables.h"
#include "vehicle/setupranges.h"

// The tab to show, kept between builds and across cars. It may name a tab the present car lacks;
// BuildSetupScreen then moves it back to the info tab.
int SetupTab = 0;
// The speed the downforce tab works its forces out for. It belongs to no setup, so switching
// setups leaves it as it is.
float TestSpeed = 40.0f;

namespace {

// Height of one row. Tab functions advance y by it, and a row skipped for a car must not advance
// y, or a gap stays on the screen.
constexpr float ROW = 0.06f;
// Just under the tab strip, which ends at 0.48. Eight rows from here end at 0.99, which is as far
// down as the tyres tab goes.
constexpr float FIRST_ROW = 0.51f;
constexpr float LEFT_X1 = -0.65f, LEFT_X2 = 0.1f;
constexpr float RIGHT_X1 = 0.2f, RIGHT_X2 = 0.95f;
// Width of the slider part at the right end of a row, step buttons included: 0.04 + 0.22 + 0.04. A
// pair shares it, so each half keeps only 0.07 for the slider itself.
constexpr float SLIDER_WIDTH = 0.3f;
constexpr float LABEL_GAP = 0.025f;
constexpr float STEP_BUTTON = 0.04f;
constexpr float DEGREES = 57.29578f;

const char LEFT_ARROW[2] = {(char)0x8B, 0};
const char RIGHT_ARROW[2] = {(char)0x9B, 0};

// Texts the rows show that are made each frame: they live until the frame's
// Buttons have been drawn.
constexpr int LINE_BYTES = 64;
// More than one build needs: the info tab takes the most, eight at the very most.
constexpr int LINES = 24;
char Lines[LINES][LINE_BYTES];
int LineCount = 0;

// Hands out the next line, emptied. After LINES calls without a reset the first line comes round
// again, and a Button still pointing at it would show the newer text.
char* NextLine() {
  char* line = Lines[LineCount % LINES];
  ++LineCount;
  line[0] = 0;
  return line;
}

const Colour* Text() { return &InterfaceColours.TextUnselected; }
const Colour* Selected() { return &InterfaceColours.TextSelected; }
const Colour* Title() { return &InterfaceColours.TitleGrey; }

// A text without page or callback. The text pointer is passed on as it is, so made-up text must
// come from NextLine and not from a local buffer.
void Label(float x1, float y, float x2, const char* text, const Colour* colour = nullptr, int type = BT_LABEL) {
  AddButton(nullptr, x1, y, x2, y + ROW, 0, text, 0, 0, type, colour ? colour : Text(), nullptr);
}

// The label of a row: the format with one or two shown values.
void ValueLabel(float x1, float x2, float y, const char* format, float first, float second, int count) {
  AddButton(nullptr, x1, y, x2, y + ROW, first, format, second, count, BT_FLOAT_LABEL, Text(), nullptr);
}

// A step back, a slider and a step on, laid over x1..x2.
template <class AddSlider>
void StepSlider(Page* page, float x1, float x2, float y, void* field, int minusType, int plusType, ButtonWord unit,
                ButtonWord lowest, ButtonWord highest, ButtonCallback callback, AddSlider addSlider) {
  // Each step button carries the one bound it moves towards: lowest for the minus, highest for the
  // plus. The slider gets what is left between the two.
  AddButton(page, x1, y, x1 + STEP_BUTTON, y + ROW, field, "-", unit, lowest, minusType, Text(), callback);
  addSlider(x1 + STEP_BUTTON, x2 - STEP_BUTTON);
  AddButton(page, x2 - STEP_BUTTON, y, x2, y + ROW, field, "+", unit, highest, plusType, Text(), callback);
}

// Arrows around a name: back (value) and on (value + 1).
void ArrowRow(Page* page, float x1, float x2, float y, const char* name, int value, ButtonCallback callback) {
  // The value tells the callback both the row and the direction. Rows sharing a callback therefore
  // use even values: 2 * axle gives 0 and 1 for the rear, 2 and 3 for the front.
  AddButton(page, x1, y, x1 + 0.06f, y + ROW, value, LEFT_ARROW, 0, 0, BT_TEXT, Text(), callback);
  Label(x1 + 0.06f, y, x2 - 0.06f, name, Text(), BT_TEXT);
  AddButton(page, x2 - 0.06f, y, x2, y + ROW, value + 1, RIGHT_ARROW, 0, 0, BT_TEXT, Text(), callback);
}

const char* DiffName(int type) {
  static const int names[4] = {TX_3G_DIF_OPEN, TX_3G_DIF_LOCK, TX_3G_DIF_VISC, TX_3G_DIF_CLSD};
  // The mask keeps a type from a setup file inside the four names: 6 would show as 2.
  return Texts[names[type & 3]];
}

const char* AxleTitle(int axle) { return Texts[axle ? TX_3G_FRNT_TXT : TX_3G_REAR_TXT]; }

// Looks at the first three elements only. A car whose sole element is the fourth, the body, does
// not get the downforce tab, though DownforceTab lists the body for cars that do.
int HasAero(const Car* car) {
  for (int i = 0; i < 3; ++i)
    if (car->aero[i].flags & AERO_PRESENT) return 1;
  return 0;
}

// Bit 0 of driveType is the rear axle and bit 1 the front, while axle 0 is the rear and 1 the
// front. Both bits set means four wheel drive.
int DrivenAxle(const Car* car, int axle) { return (car->driveType & (axle ? 2 : 1)) != 0; }

// The largest maximum lock of the car's built-in setups.
int LargestLock(const Car* car) {
  // Starts at the steering row's lowest value, so the result can never fall below it. A car
  // without built-in setups gets 9, which leaves the row a single value.
  int largest = 9;
  for (int i = 0; i < car->builtInSetupCount && car->builtInSetups; ++i)
    largest = std::max(largest, (int)car->builtInSetups[i].Setup.MaxLock);
  return largest;
}

// Left column: facts about the car, worked out on each build. Right column: the configuration
// choice, and the pit strategy, which lives in Config and so is the same for every setup.
void InfoTab(Page* page, const SetupPageHandlers& h, CarSetup* setup, Car* car) {
  float y = FIRST_ROW;
  static const int drive[4] = {TX_3A_DRV_NONE, TX_3A_DRV_REAR, TX_3A_DRV_FRON, TX_3A_DRV_FOUR};
  Label(LEFT_X1, y, LEFT_X2, Texts[drive[car->driveType & 3]]);
  y += ROW;
  char* engine = NextLine();
  char* torque = NextLine();
  char* power = NextLine();
  // Describe is given no sizes, so each of its three texts must fit LINE_BYTES with the closing
  // zero.
  car->engine.Describe(engine, torque, power);
  for (const char* line : {engine, torque, power}) {
    Label(LEFT_X1, y, LEFT_X2, line);
    y += ROW;
  }
  const float mass = car->mass;
  char* text = NextLine();
  snprintf(text, LINE_BYTES, Texts[TX_3A_TTLMASKL], (double)mass, (double)(mass * 2.20462f));
  Label(LEFT_X1, y, LEFT_X2, text);
  y += ROW;
  // A car without mass shows 0 instead of dividing by zero.
  const float perMass = mass > 0.0f ? car->engine.maxPower / mass : 0.0f;
  text = NextLine();
  snprintf(text, LINE_BYTES, Texts[TX_3A_PWRWTMTI], (double)perMass, (double)(perMass * 1.3413f));
  Label(LEFT_X1, y, LEFT_X2, text);
  y += ROW;
  // The rear axle's share of the weight is the distance from the front axle back to the centre of
  // mass, over the wheelbase. With the front axle at 1.3, the centre at 0 and a wheelbase of 2.5
  // it is 52, shown as 48 front and 52 rear.
  const float rear =
      car->wheelbase > 0.0f ? (car->axlePositions[1] - car->centreOfMass.y) * 100.0f / car->wheelbase : 0.0f;
  text = NextLine();
  snprintf(text, LINE_BYTES, Texts[TX_3A_WDISTRFR], (double)(100.0f - rear), (double)rear);
  Label(LEFT_X1, y, LEFT_X2, text);

  y = FIRST_ROW;
  // A single option is no choice, so the title and arrows appear from two options on, and the rows
  // below move up when they are missing.
  if (car->namedOptionCount > 1 && car->namedOptions) {
    Label(RIGHT_X1, y, RIGHT_X2, Texts[TX_3G_CONFIGUR], Title());
    y += ROW;
    // An option number the car does not have is shown as the first one; the setup itself keeps its
    // number.
    int option = setup->ConfigOption < car->namedOptionCount ? setup->ConfigOption : 0;
    char* name = NextLine();
    // The precision stops the read after 12 bytes, even if no closing zero was met by then.
    snprintf(name, LINE_BYTES, "%.12s", car->namedOptions[option].name);
    ArrowRow(page, RIGHT_X1, RIGHT_X2, y, name, 0, h.configArrow);
    y += ROW;
  }
  text = NextLine();
  snprintf(text, LINE_BYTES, Texts[TX_3G_CPCT_X_L], (double)car->fuelCapacity);
  Label(RIGHT_X1, y, RIGHT_X2, text);
  y += 2 * ROW;
  Label(RIGHT_X1, y, RIGHT_X2, Texts[TX_3G_STRA_TXT], Title());
  y += ROW;
  // The strategy rows edit Config directly and report through h.strategy, not h.slider, so that
  // moving them is not taken for a setup edit.
  ByteSliderRow(page, Texts[TX_3G_FUEL_STA], RIGHT_X1, RIGHT_X2, y, &Config.fuelStart, nullptr, 5, 100, 5, 100,
                h.strategy, 0);
  y += ROW;
  ByteSliderRow(page, Texts[TX_3G_FUEL_PIT], RIGHT_X1, RIGHT_X2, y, &Config.fuelPit, nullptr, 5, 100, 5, 100,
                h.strategy, 0);
  y += ROW;
  ByteSliderRow(page, Config.tyreLimit == 0 ? Texts[TX_3G_TYRE_ALL] : Texts[TX_3G_TYRE_LIM], RIGHT_X1, RIGHT_X2,
                y, &Config.tyreLimit, nullptr, 0, 90, 0, 90, h.strategy, 0);
}

// Body colours on the left, wheel colours on the right, each side in a grid two cells wide, with
// the skin's row under both.
void ColoursTab(Page* page, const SetupPageHandlers& h, CarColours* colours, Car* car) {
  float y = FIRST_ROW;
  Label(LEFT_X1, y, LEFT_X2, Texts[TX_3A_BODYCOLT], Title());
  Label(RIGHT_X1, y, RIGHT_X2, Texts[TX_3A_WHLSCOLT], Title());
  y += ROW;
  for (int side = 0; side < 2; ++side) {
    const float x0 = side ? RIGHT_X1 : LEFT_X1;
    const float width = ((side ? RIGHT_X2 : LEFT_X2) - x0) / 2.0f;
    int n = 0;
    for (int i = 0; i < 4; ++i) {
      const int k = ColourSlots[side][i];
      // A slot above 3 has no colour behind it; body and wheels are indexed by 0 to 3 only. Since
      // n counts just the colours shown, a skipped slot leaves no hole in the grid.
      if (k > 3) continue;
      Colour* colour = side ? &colours->wheels[k] : &colours->body[k];
      // The fourth colour, n = 3, goes to the right half (3 % 2 = 1) and one cell down (3 / 2 = 1,
      // two rows lower).
      const float x = x0 + width * (float)(n % 2);
      const float top = y + (float)(n / 2) * 2.0f * ROW;
      ColourEditRow(page, "", x, top, x + width - 0.02f, top + 2.0f * ROW - 0.01f, colour, CAR_COLOUR_LOWEST,
                    CAR_COLOUR_HIGHEST, side ? h.wheelColour : h.bodyColour);
      ++n;
    }
  }
  // Each colour two rows high (as a colour row), so that the skin's row
  // below the two rows of colours stays on the screen: the title, the car's
  // code and the skin name on one row.
  y += 4.0f * ROW + 0.02f;
  const float titleX2 = LEFT_X1 + 0.3f;
  Label(LEFT_X1, y, titleX2, Texts[TX_3A_TEXNAMET], Title());
  char* code = NextLine();
  snprintf(code, LINE_BYTES, "%.3s", car->carCode);
  Label(titleX2 + 0.02f, y, titleX2 + 0.14f, code, Text(), BT_TEXT);
  // The row works on a copy of the name. Nothing here writes colours->name, so taking over a typed
  // name is up to h.skinName.
  char* skin = NextLine();
  snprintf(skin, LINE_BYTES, "%.15s", colours->name);
  AddButtonInputCodepage(page, titleX2 + 0.16f, y, LEFT_X2, y + ROW, 0, skin, 0, 0, BT_TEXT, Text(), h.skinName);
}

void BrakesTab(Page* page, const SetupPageHandlers& h, CarSetup* setup, Car* car) {
  float lowest, highest;
  BrakeTorqueRange(car, &lowest, &highest);
  float y = FIRST_ROW;
  FloatSliderRow(page, Texts[TX_3A_MAXPERWT], LEFT_X1, LEFT_X2, y, &setup->BrakeTorque, 1.0f, lowest, highest,
                 h.slider, 0, 1);
  y += ROW;
  // The balance is offered only where the car's class lets it be changed; otherwise the setup's
  // value stays without a row.
  if (ReadCarClass(car->carClass).BrakeBalanceAdjustable)
    ByteSliderRow(page, Texts[TX_3G_B_BAL_FR], LEFT_X1, LEFT_X2, y, &setup->BrakeBalance, nullptr, 5, 95, 5, 95,
                  h.slider, 0);
}

// Rear axle in the left column and front in the right, the other way round from the tyres tab.
// Stiffness, damping and anti-roll ranges are shared by both axles, while the ride height range is
// asked for per axle.
void SuspensionTab(Page* page, const SetupPageHandlers& h, CarSetup* setup, Car* car) {
  float stiffLow, stiffHigh, dampLow, dampHigh, antiRollHigh;
  SuspensionRanges(car, &stiffLow, &stiffHigh, &dampLow, &dampHigh, &antiRollHigh);
  for (int axle = 0; axle < 2; ++axle) {
    const float x1 = axle ? RIGHT_X1 : LEFT_X1, x2 = axle ? RIGHT_X2 : LEFT_X2;
    AxleSetup& a = setup->Axle[axle];
    float y = FIRST_ROW;
    Label(x1, y, x2, AxleTitle(axle), Title());
    y += ROW;
    float low, high;
    RideHeightReductionRange(car, axle, &low, &high);
    FloatSliderRow(page, Texts[TX_3G_RIDEHRED], x1, x2, y, &a.RideHeightReduction, 0.001f, low, high, h.slider, 0,
                   1);
    y += ROW;
    // A fixed-rear car has no springs, dampers or bars to set on either
    // axle: only the ride heights.
    if (car->fixedRear) continue;
    char* range = NextLine();
    // The travel left once the ride height reduction is taken off, never below 0: a reference of
    // 0.20 with a reduction of 0.05 leaves 0.15. It is worked out anew on each build, so it
    // follows the slider above.
    snprintf(range, LINE_BYTES, Texts[TX_3A_BRKMOTRG],
             (double)std::max(0.0f, car->axleParts[axle].referenceTravel - a.RideHeightReduction));
    Label(x1, y, x2, range);
    y += ROW;
    // Display kind 2 shows a thousandth of the stored value: 45000 reads 45, and a step of 1000
    // moves the shown number by 1. The damper rows step by 100, which is 0.1 as shown.
    FloatSliderRow(page, Texts[TX_3G_STIF_VAL], x1, x2, y, &a.Stiffness, 1000.0f, stiffLow, stiffHigh, h.slider, 2, 1);
    y += ROW;
    // With one damper setting, only ReboundDamping gets a row; BumpDamping keeps whatever the
    // setup holds.
    if (car->definitionFlags & DEFINITION_ONE_DAMPER) {
      FloatSliderRow(page, Texts[TX_3G_DAMP_VAL], x1, x2, y, &a.ReboundDamping, 100.0f, dampLow, dampHigh, h.slider,
                     2, 1);
      y += ROW;
    } else {
      FloatSliderRow(page, Texts[TX_3G_BUMP_VAL], x1, x2, y, &a.BumpDamping, 100.0f, dampLow, dampHigh, h.slider, 2,
                     1);
      y += ROW;
      FloatSliderRow(page, Texts[TX_3G_REBD_VAL], x1, x2, y, &a.ReboundDamping, 100.0f, dampLow, dampHigh, h.slider,
                     2, 1);
      y += ROW;
    }
    // Each axle has its own flag for a missing anti-roll bar, so a car can have the row in one
    // column only.
    const uint32_t noBar = axle ? DEFINITION_NO_FRONT_ANTIROLL : DEFINITION_NO_REAR_ANTIROLL;
    if (!(car->definitionFlags & noBar))
      FloatSliderRow(page, Texts[TX_3G_AROL_VAL], x1, x2, y, &a.AntiRoll, 1000.0f, 0.0f, antiRollHigh, h.slider, 2,
                     1);
  }
}

void SteeringTab(Page* page, const SetupPageHandlers& h, CarSetup* setup, Car* car) {
  float y = FIRST_ROW;
  const int largest = LargestLock(car);
  // The upper bound comes from the car's built-in setups. When it equals 9, both bounds are the
  // same and ByteRowShown must not divide by their difference.
  ByteSliderRow(page, Texts[TX_3A_MAXLKVAL], LEFT_X1, LEFT_X2, y, &setup->MaxLock, nullptr, 9.0f, (float)largest, 9,
                largest, h.slider, 0);
  y += ROW;
  ByteSliderRow(page, Texts[TX_3G_PRLLSVAL], LEFT_X1, LEFT_X2, y, &setup->ParallelSteer, nullptr, 0, 100, 0, 100,
                h.slider, 0);
  y += 2 * ROW;
  for (int axle = 1; axle >= 0; --axle) {
    // The rear comes last in this loop, so leaving it here drops only the rear's rows.
    if (axle == 0 && car->fixedRear) break;
    const AxlePart& part = car->axleParts[axle];
    if (!part.present) continue;
    AxleSetup& a = setup->Axle[axle];
    Label(LEFT_X1, y, LEFT_X2, AxleTitle(axle), Title());
    y += ROW;
    // Caster is stored in tenths of what is shown, and its range depends on the front suspension:
    // 1.0 to 6.0 for type 4, 4.0 to 24.0 for type 0. Other types have no caster row.
    if (axle == 1 && part.suspensionType == 4) {
      ByteSliderRow(page, Texts[TX_3G_CASTRVAL], LEFT_X1, LEFT_X2, y, &a.Caster, nullptr, 1.0f, 6.0f, 10, 60,
                    h.slider, 0);
      y += ROW;
    } else if (axle == 1 && part.suspensionType == 0) {
      ByteSliderRow(page, Texts[TX_3G_CASTRVAL], LEFT_X1, LEFT_X2, y, &a.Caster, nullptr, 4.0f, 24.0f, 40, 240,
                    h.slider, 0);
      y += ROW;
    }
    // Stored 0 to 18 stands for -0.9 to 0.9: 9 is no toe, and each step is 0.1.
    ByteSliderRow(page, Texts[TX_3G_TOEINVAL], LEFT_X1, LEFT_X2, y, &a.ToeIn, nullptr, -0.9f, 0.9f, 0, 18, h.slider,
                  0);
    y += 2 * ROW;
  }
}

// Differentials on the left, front axle first and only for driven axles, then the centre one; gear
// ratios on the right. The rows under a differential follow its type, so everything below shifts
// when the type changes.
void FinalDriveTab(Page* page, const SetupPageHandlers& h, CarSetup* setup, Car* car) {
  float y = FIRST_ROW;
  for (int axle = 1; axle >= 0; --axle) {
    if (!DrivenAxle(car, axle) || !car->axleParts[axle].present) continue;
    AxleSetup& a = setup->Axle[axle];
    Label(LEFT_X1, y, LEFT_X2, AxleTitle(axle), Title());
    y += ROW;
    ArrowRow(page, LEFT_X1, LEFT_X2, y, DiffName(a.DiffType), 2 * axle, h.diffArrow);
    y += ROW;
    if (a.DiffType == DIFF_VISCOUS) {
      ByteSliderRow(page, Texts[TX_3G_FVISTORQ], LEFT_X1, LEFT_X2, y, &a.ViscousTorque, nullptr, 1, 20, 1, 20,
                    h.slider, 0);
      y += ROW;
    } else if (a.DiffType == DIFF_CLUTCH_PACK) {
      // With one locking value only LockingPower has a slider and LockingCoast is left alone;
      // otherwise the two share the row, half the slider width each.
      if (car->definitionFlags & DEFINITION_ONE_LOCKING)
        ByteSliderRow(page, Texts[TX_3G_LOCK_ONE], LEFT_X1, LEFT_X2, y, &a.LockingPower, nullptr, 10, 80, 10, 80,
                      h.slider, 0);
      else
        ByteSliderRow(page, Texts[TX_3G_LOCK_O_O], LEFT_X1, LEFT_X2, y, &a.LockingPower, &a.LockingCoast, 10, 80, 10,
                      80, h.slider, 1);
      y += ROW;
    }
    y += ROW;
  }
  // Only a car driven on both axles has a centre differential and a torque split.
  if ((car->driveType & 3) == 3) {
    Label(LEFT_X1, y, LEFT_X2, Texts[TX_3G_CENT_TXT], Title());
    y += ROW;
    // The setup stores just whether the centre is viscous, so any non-zero value gets that name.
    // Values 4 and 5 continue the numbering of the axle rows.
    ArrowRow(page, LEFT_X1, LEFT_X2, y, DiffName(setup->CentreDiff ? DIFF_VISCOUS : DIFF_OPEN), 4,
             h.centreDiffArrow);
    y += ROW;
    if (setup->CentreDiff) {
      ByteSliderRow(page, Texts[TX_3G_FVISTORQ], LEFT_X1, LEFT_X2, y, &setup->CentreViscous, nullptr, 1, 20, 1, 20,
                    h.slider, 0);
      y += ROW;
    }
    ByteSliderRow(page, Texts[TX_3G_FTRQSPLT], LEFT_X1, LEFT_X2, y, &setup->FrontTorqueSplit, nullptr, 5, 95, 5, 95,
                  h.slider, 0);
  }
  y = FIRST_ROW;
  static const int gears[6] = {TX_3A_GRRAT1ST, TX_3A_GRRAT2ND, TX_3A_GRRAT3RD,
                               TX_3A_GRRAT4TH, TX_3A_GRRAT5TH, TX_3A_GRRAT6TH};
  // Two of the entries in gearCount are not forward gears: a count of 7 gives five rows. The clamp
  // keeps g inside the six names, and a count below 2 gives no rows.
  const int forward = std::clamp(car->gearCount - 2, 0, 6);
  for (int g = 0; g < forward; ++g) {
    WordSliderRow(page, Texts[gears[g]], RIGHT_X1, RIGHT_X2, y, &setup->GearRatio[g], nullptr, 0.5f, 7.5f, h.slider,
                  1, 0);
    y += ROW;
  }
  WordSliderRow(page, Texts[TX_3A_FNLDVVAL], RIGHT_X1, RIGHT_X2, y, &setup->FinalDrive, nullptr, 0.5f, 7.5f,
                h.slider, 1, 0);
}

// A wheel's camber as it stands, in degrees, from the tilt of its spin axis
// (the sign the setup's camber rows use).
float PresentCamber(const Wheel& w) {
  // A wheel with no side is treated as lying on the positive x side, since a product with 0 could
  // never turn the axis round.
  const float side = w.side == 0.0f ? 1.0f : w.side;
  Vec3 out = w.spinAxis;
  // Dropping y leaves the tilt seen from the front or back, so the way the wheel is steered does
  // not count as camber.
  out.y = 0.0f;
  // The axis may point either way along the axle. Turned to the wheel's own side, both wheels of
  // an axle give the same sign for the same lean.
  if (out.x * side < 0.0f) out = -out;
  // Written as a negated comparison so that a length that is not a number also ends here and shows
  // 0.
  if (!(Length(out) > 0.0f)) return 0.0f;
  // An axis whose outer end points down gives a positive camber: x = 1 and z = -0.035 come out at
  // about 2.0 degrees.
  return -std::atan2(out.z, std::fabs(out.x)) * DEGREES;
}

// Front axle on the left, rear on the right. Labels show the left and right wheel's values in
// either mode; the setup's symmetric flag only decides whether the right wheel has a slider of its
// own.
void TyresTab(Page* page, const SetupPageHandlers& h, CarSetup* setup, Car* car) {
  const int asymmetric = !(setup->Flags & SETUP_SYMMETRIC);
  for (int axle = 1; axle >= 0; --axle) {
    const float x1 = axle ? LEFT_X1 : RIGHT_X1, x2 = axle ? LEFT_X2 : RIGHT_X2;
    AxleSetup& a = setup->Axle[axle];
    float y = FIRST_ROW;
    Label(x1, y, x2, AxleTitle(axle), Title());
    y += ROW;
    // Held inside the table before it is used as an index, as the type comes from the setup; the
    // setup's own value is not corrected.
    const int type = std::clamp((int)a.TyreType, 0, TYRE_TYPE_COUNT - 1);
    ArrowRow(page, x1, x2, y, Texts[TyreTypeTable[type].nameText], 2 * axle, h.tyreArrow);
    y += ROW;
    char* optimum = NextLine();
    snprintf(optimum, LINE_BYTES, Texts[TX_3G_OPTT_X_D], (double)TyreTypeTable[type].optimumTemperature);
    Label(x1, y, x2, optimum);
    y += ROW;
    int low, high;
    TyrePressureRange(car, axle, &low, &high);
    WordSliderRow(page, Texts[TX_3G_PRESS_LR], x1, x2, y, &a.PressureLeft, &a.PressureRight, (float)low, (float)high,
                  h.slider, 0, asymmetric);
    y += ROW;
    // A stored pressure of 200 shows as about 29.0, or as about 1.97 after the division by 14.7
    // when Config.psiBar is set. The stored value is the same in both units.
    const float psiLeft = (float)a.PressureLeft * 0.14498821f, psiRight = (float)a.PressureRight * 0.14498821f;
    if (Config.psiBar)
      ValueLabel(x1, x2, y, Texts[TX_3G_CONV_BAR], psiLeft / 14.7f, psiRight / 14.7f, 2);
    else
      ValueLabel(x1, x2, y, Texts[TX_3G_CONV_PSI], psiLeft, psiRight, 2);
    y += ROW;
    const AxlePart& part = car->axleParts[axle];
    // A fixed rear axle keeps its cambers: its tyres are chosen and pumped
    // up, nothing more.
    if (part.present && !(axle == 0 && car->fixedRear)) {
      const int suspension = part.suspensionType;
      const char* format = nullptr;
      // The suspension type decides how the camber row is worded. A type in neither group leaves
      // format null and gets no camber rows.
      if (suspension == 0 || suspension == 1 || suspension == 5) format = Texts[TX_3G_CAMB_ABS];
      else if (suspension == 3 || suspension == 4) format = Texts[TX_3G_CAMB_ADJ];
      if (format) {
        // Stored 0 to 90 stands for -4.5 to 4.5 degrees, a tenth a step: 45 is upright and 25 is
        // -2.0.
        ByteSliderRow(page, format, x1, x2, y, &a.CamberLeft, &a.CamberRight, -4.5f, 4.5f, 0, 90, h.slider,
                      asymmetric);
        y += ROW;
        // Comparing pointers is enough, as format was taken from this very entry of Texts. The
        // live camber comes from the car's wheels, not the setup, and a missing wheel shows 0.
        if (format == Texts[TX_3G_CAMB_ABS]) {
          float live[2] = {0, 0};
          const Wheel* wheels[2] = {part.leftWheel, part.rightWheel};
          for (int s = 0; s < 2; ++s)
            if (wheels[s]) live[s] = PresentCamber(*wheels[s]);
          ValueLabel(x1, x2, y, Texts[TX_3G_LIVECAMB], live[0], live[1], 2);
        }
      }
    }
  }
  // Right below the longest axle's seven rows: lower, the row would leave
  // the screen.
  const float y = FIRST_ROW + 7.0f * ROW;
  const int symmetric = !asymmetric;
  AddButton(page, LEFT_X1, y, LEFT_X1 + 0.2f, y + ROW, 0, Texts[TX_3G_SYMMETRI], 0, 0, BT_TEXT,
            symmetric ? Selected() : Text(), h.symmetry);
  AddButton(page, LEFT_X1 + 0.22f, y, LEFT_X1 + 0.42f, y + ROW, 1, Texts[TX_3G_ASYMMETR], 0, 0, BT_TEXT,
            symmetric ? Text() : Selected(), h.symmetry);
  AddButton(page, RIGHT_X1, y, RIGHT_X1 + 0.12f, y + ROW, 0, Texts[TX_3A_BRAK_PSI], 0, 0, BT_TEXT,
            Config.psiBar ? Text() : Selected(), SetPressureUnit);
  AddButton(page, RIGHT_X1 + 0.14f, y, RIGHT_X1 + 0.26f, y + ROW, 1, Texts[TX_3A_BRAK_BAR], 0, 0, BT_TEXT,
            Config.psiBar ? Selected() : Text(), SetPressureUnit);
}

// Wing angles and the test speed on the left, the resulting lift and drag on the right. Element 1
// is the front wing and element 0 the rear, while the front wing's row comes first.
void DownforceTab(Page* page, const SetupPageHandlers& h, CarSetup* setup, Car* car) {
  float y = FIRST_ROW;
  if (car->aero[1].flags & AERO_PRESENT) {
    ByteSliderRow(page, Texts[TX_3G_FWINGANG], LEFT_X1, LEFT_X2, y, &setup->FrontWing, nullptr, 0, 15, 0, 15,
                  h.slider, 0);
    y += ROW;
  }
  if (car->aero[0].flags & AERO_PRESENT) {
    ByteSliderRow(page, Texts[TX_3G_RWINGANG], LEFT_X1, LEFT_X2, y, &setup->RearWing, nullptr, 0, 30, 0, 30,
                  h.slider, 0);
    y += ROW;
  }
  y += ROW;
  // No callback: moving the test speed must not count as a change of the setup.
  FloatSliderRow(page, Texts[TX_3G_TST_X_MS], LEFT_X1, LEFT_X2, y, &TestSpeed, 0.1f, 0.0f, 100.0f, nullptr, 0, 1);
  y = FIRST_ROW;
  static const int names[4] = {TX_3G_REARWING, TX_3G_FRNTWING, TX_3G_UNDRTRAY, TX_3G_BODYAERO};
  // Forces grow with the square of the speed: at 40 the factor is 1600, so a coefficient of 0.5
  // gives 800, and at 80 it gives 3200.
  const float v2 = TestSpeed * TestSpeed;
  float lift = 0.0f, drag = 0.0f;
  // Captures y by reference and moves it on, so absent elements leave no gap and the total lands
  // right below the last one.
  auto row = [&](const char* name, float l, float d) {
    Label(RIGHT_X1, y, RIGHT_X1 + 0.3f, name);
    ValueLabel(RIGHT_X1 + 0.3f, RIGHT_X1 + 0.55f, y, Texts[TX_3G_LIFT_X_N], l, 0, 1);
    ValueLabel(RIGHT_X1 + 0.55f, RIGHT_X2, y, Texts[TX_3G_DRAG_X_N], d, 0, 1);
    y += ROW;
  };
  for (int i = 0; i < 4; ++i) {
    const AeroElement& e = car->aero[i];
    if (!(e.flags & AERO_PRESENT)) continue;
    const float l = v2 * e.coefficientB, d = v2 * e.coefficientC;
    lift += l;
    drag += d;
    row(Texts[names[i]], l, d);
  }
  row(Texts[TX_3G_TOTLAERO], lift, drag);
}

void PassengersTab(Page* page, const SetupPageHandlers& h, CarSetup* setup, Car* car) {
  int front, rear;
  car->PassengerSeats(&front, &rear);
  // The middle rear place needs rear seats and a driver sitting at least 0.35 off the centre line.
  const int middle = rear && std::fabs(car->driverPosition.x) >= 0.35f;
  // Seats by their 2-bit place in the byte: front, rear left, middle, right.
  const struct {
    int seat, shown, name;
  } seats[4] = {{0, front, TX_3A_PSSFRONT}, {1, rear, TX_3A_PSSRLEFT}, {3, rear, TX_3A_PSSRRGHT},
                {2, middle, TX_3A_PSSRMIDD}};
  static const int choices[3] = {TX_3A_SMALNONE, TX_3A_SMALLMAN, TX_3A_SMALLWMN};
  float y = FIRST_ROW;
  for (const auto& s : seats) {
    if (!s.shown) continue;
    Label(LEFT_X1, y, LEFT_X1 + 0.25f, Texts[s.name]);
    // Two bits a seat. A byte of 66 holds 2 for seat 0 (66 & 3) and 1 for seat 3 (66 >> 6). A code
    // of 3 matches none of the three choices, so none is lit.
    const int code = (setup->Passengers >> (2 * s.seat)) & 3;
    for (int c = 0; c < 3; ++c) {
      const float x = LEFT_X1 + 0.27f + 0.16f * (float)c;
      // The value packs seat and choice for the callback: seat 3 with choice 2 gives 14, which
      // splits again as 14 / 4 and 14 % 4.
      AddButton(page, x, y, x + 0.15f, y + ROW, 4 * s.seat + c, Texts[choices[c]], 0, 0, BT_TEXT,
                code == c ? Selected() : Text(), h.passenger);
    }
    y += ROW;
  }
}

}  // namespace

void SetPressureUnit(Page*, int, int value) { Config.psiBar = value ? 1 : 0; }

// Maps a stored byte linearly onto the shown range: with 10 to 60 shown as 1.0 to 6.0, a stored 35
// gives 1.0 + 25 / 50 * 5.0 = 3.5. Values outside the stored bounds are not clamped and continue
// the same line.
float ByteRowShown(int value, float shownLowest, float shownHighest, int storedLowest, int storedHighest) {
  // Equal bounds (a lock whose largest is the lowest) leave nothing to scale.
  if (storedHighest == storedLowest) return shownLowest;
  return shownLowest + (float)(value - storedLowest) / (float)(storedHighest - storedLowest) *
                           (shownHighest - shownLowest);
}

// Bounds and step are in stored units; displayKind changes only what is shown: 1 radians as
// degrees, 2 a thousandth, anything else the plain value. The slider type must match the kind, or
// label and slider would disagree. Without a slider the label takes the whole row.
void FloatSliderRow(Page* page, const char* format, float x1, float x2, float y, float* field, float step,
                    float lowest, float highest, ButtonCallback callback, int displayKind, int withSlider) {
  const float sliderX1 = x2 - SLIDER_WIDTH;
  float shown = *field;
  if (displayKind == 1) shown *= DEGREES;
  else if (displayKind == 2) shown *= 0.001f;
  ValueLabel(x1, withSlider ? sliderX1 - LABEL_GAP : x2, y, format, shown, 0, 1);
  if (!withSlider) return;
  const int sliderType = displayKind == 1 ? BT_ANGLE_SLIDER : displayKind == 2 ? BT_MILLI_SLIDER : BT_FLOAT_SLIDER;
  StepSlider(page, sliderX1, x2, y, field, BT_FLOAT_MINUS, BT_FLOAT_PLUS, step, lowest, highest, callback,
             [&](float a, float b) {
               AddButton(page, a, y, b, y + ROW, field, lowest, highest, format, sliderType, Text(), callback);
             });
}

// With ratio set, the word is a fraction of the range: for 0.5 to 7.5, a stored 9362 shows as
// about 1.5. Otherwise the word is shown as it is, and lowest and highest are its real bounds.
void WordSliderRow(Page* page, const char* format, float x1, float x2, float y, uint16_t* field, uint16_t* second,
                   float lowest, float highest, ButtonCallback callback, int ratio, int pair) {
  const float sliderX1 = x2 - SLIDER_WIDTH;
  auto shown = [&](uint16_t v) { return ratio ? lowest + (float)v * (highest - lowest) / 65535.0f : (float)v; };
  ValueLabel(x1, sliderX1 - LABEL_GAP, y, format, shown(*field), second ? shown(*second) : 0.0f, second ? 2 : 1);
  // The step buttons work on the stored word, so they need bounds in stored units, while the
  // slider below is given the shown ones.
  const int low = ratio ? 0 : (int)std::lround(lowest), high = ratio ? 65534 : (int)std::lround(highest);
  auto one = [&](uint16_t* value, float a, float b) {
    StepSlider(page, a, b, y, value, BT_WORD_MINUS, BT_WORD_PLUS, ratio ? 1 : 0, low, high, callback,
               [&](float s1, float s2) {
                 AddScaledWordSlider(page, s1, y, s2, y + ROW, value, lowest, highest, format, ratio, Text(),
                                     callback);
               });
  };
  // Without pair, second still appears in the label but no Button is bound to it, so keeping it
  // equal to field is left to the callback.
  if (second && pair) {
    one(field, sliderX1, sliderX1 + SLIDER_WIDTH / 2.0f);
    one(second, sliderX1 + SLIDER_WIDTH / 2.0f, x2);
  } else {
    one(field, sliderX1, x2);
  }
}

// Takes the range twice, as shown and as stored. The step buttons use the stored bounds, the label
// and slider both, so the two pairs must describe the same ends.
void ByteSliderRow(Page* page, const char* format, float x1, float x2, float y, uint8_t* field, uint8_t* second,
                   float shownLowest, float shownHighest, int storedLowest, int storedHighest,
                   ButtonCallback callback, int pair) {
  const float sliderX1 = x2 - SLIDER_WIDTH;
  auto shown = [&](uint8_t v) { return ByteRowShown(v, shownLowest, shownHighest, storedLowest, storedHighest); };
  ValueLabel(x1, sliderX1 - LABEL_GAP, y, format, shown(*field), second ? shown(*second) : 0.0f, second ? 2 : 1);
  auto one = [&](uint8_t* value, float a, float b) {
    StepSlider(page, a, b, y, value, BT_BYTE_MINUS, BT_BYTE_PLUS, 0, storedLowest, storedHighest, callback,
               [&](float s1, float s2) {
                 AddScaledByteSlider(page, s1, y, s2, y + ROW, value, shownLowest, shownHighest, format,
                                     storedLowest, storedHighest, Text(), callback);
               });
  };
  if (second && pair) {
    one(field, sliderX1, sliderX1 + SLIDER_WIDTH / 2.0f);
    one(second, sliderX1 + SLIDER_WIDTH / 2.0f, x2);
  } else {
    one(field, sliderX1, x2);
  }
}

void SelectSetupTab(Page*, int, int value) {
  // A number out of range is ignored and the present tab stays.
  if (value >= 0 && value < SETUP_TABS) SetupTab = value;
}

// Decides both which tabs are in the strip and whether SetupTab may stay. Without a car only the
// info tab counts as shown.
int SetupTabShown(const Car* car, int tab) {
  if (tab < 0 || tab >= SETUP_TABS) return 0;
  if (!car) return tab == SETUP_TAB_INFO;
  if (tab == SETUP_TAB_DOWNFORCE) return HasAero(car);
  if (tab == SETUP_TAB_PASSENGERS) return (car->definitionFlags & (DEFINITION_FRONT_PASSENGER | DEFINITION_REAR_SEATS)) != 0;
  return 1;
}

void BuildSetupScreen(Page* page, const SetupPageHandlers& handlers, CarSetup* setup, CarColours* colours, Car* car,
                      int freeLimits) {
  (void)freeLimits;
  // Nothing is built without all three, so the tab functions use their pointers unchecked.
  if (!car || !setup || !colours) return;
  LineCount = 0;
  // Must come before the strip and the switch, so that the lit tab and the rows belong together
  // after a change to a car with fewer tabs.
  if (!SetupTabShown(car, SetupTab)) SetupTab = SETUP_TAB_INFO;
  static const int names[SETUP_TABS] = {TX_3A_GRGINFOP, TX_3A_GRGCOLOU, TX_3A_GRGBRAKE, TX_3A_GRGSUSPE,
                                        TX_3A_GRGSTEER, TX_3A_GRGFINAL, TX_3A_GRGTYRES, TX_3A_GRGDOWNF,
                                        TX_3A_GRGPASSE};
  int shown = 0;
  for (int t = 0; t < SETUP_TABS; ++t) shown += SetupTabShown(car, t);
  const float gap = 0.03f;
  // The strip always spans -0.68 to 0.95, shared by the tabs shown: nine are about 0.154 wide
  // each, seven about 0.207. The info tab is always shown, so the divisor is at least 1.
  const float width = (1.63f - gap * (float)(shown - 1)) / (float)shown;
  float x = -0.68f;
  for (int t = 0; t < SETUP_TABS; ++t) {
    if (!SetupTabShown(car, t)) continue;
    AddButton(page, x, 0.42f, x + width, 0.48f, t, Texts[names[t]], 0, 0, BT_TEXT,
              t == SetupTab ? Selected() : Text(), SelectSetupTab);
    x += width + gap;
  }
  switch (SetupTab) {
    case SETUP_TAB_INFO: InfoTab(page, handlers, setup, car); break;
    case SETUP_TAB_COLOURS: ColoursTab(page, handlers, colours, car); break;
    case SETUP_TAB_BRAKES: BrakesTab(page, handlers, setup, car); break;
    case SETUP_TAB_SUSPENSION: SuspensionTab(page, handlers, setup, car); break;
    case SETUP_TAB_STEERING: SteeringTab(page, handlers, setup, car); break;
    case SETUP_TAB_FINAL_DRIVE: FinalDriveTab(page, handlers, setup, car); break;
    case SETUP_TAB_TYRES: TyresTab(page, handlers, setup, car); break;
    case SETUP_TAB_DOWNFORCE: DownforceTab(page, handlers, setup, car); break;
    case SETUP_TAB_PASSENGERS: PassengersTab(page, handlers, setup, car); break;
    default: break;
  }
}
