/*
 * Builds a settings page whose rows edit Config and CustomView in place, through the addresses
 * they are given. Build lays out six fixed rows, then KindSection adds those for the camera kind,
 * then come the look rows. One row counter is passed along by reference, so whatever a section
 * adds pushes the later rows down. Kind is the page's copy of ViewType, taken on opening and again
 * after a driver view change. Closing saves the custom view if there is one.
 */
#include "screens/viewoptions.h"

#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/texts.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "race/customview.h"
#include "race/raceservices.h"
#include "race/raceview.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"

namespace {

constexpr float PI = 3.14159265f;

// These tables hold the addresses of Texts entries, not the strings, so an entry changed later is
// seen through the same table.
const TextReference DriverViews[2] = {&Texts[TX_3A_VW_INCAR], &Texts[TX_3B_VW_CUSTM]};
// The order matters to Build, which adds the sensitivity row for values above 0 and the reduction
// row above 1.
const TextReference LookChoices[4] = {&Texts[TX_3A_LOOKAXIS], &Texts[TX_3A_LOOKSTEE], &Texts[TX_3A_LOOKMS_X],
                                      &Texts[TX_3A_LOOKMSXY]};
const TextReference SmoothInstant[2] = {&Texts[TX_3A_BRK_SMOO], &Texts[TX_3A_BRK_INST]};
const TextReference ExternalClocks[2] = {&Texts[TX_3A_SMALLOFF], &Texts[TX_3A_SMALVRTL]};
const TextReference ClockChoices[3] = {&Texts[TX_3A_SMALLOFF], &Texts[TX_3A_SMALREAL], &Texts[TX_3A_SMALVRTL]};
// The on text comes first because its row edits disableAnimView, where 0 leaves the movement on.
const TextReference OnOff[2] = {&Texts[TX_3A_SMLONBRK], &Texts[TX_3A_SMLOFBRK]};
const char* const DriverWheel[3] = {"[driver ON wheel ON]", "[driver OFF wheel ON]", "[driver OFF wheel OFF]"};
const TextReference DriverWheelChoices[3] = {&DriverWheel[0], &DriverWheel[1], &DriverWheel[2]};

// The style texts point into the page's own fourth text.
struct StyleTexts {
  // A reference needs the address of a pointer, which a char array cannot give, so this pointer
  // stands between refs[3] and the page's FourthStyle.
  const char* fourth;
  TextReference refs[4];
};

void FovChanged(Page*, int, int) { UpdateFovTangent(); }
void ClocksChanged(Page*, int, int) { ClearClockTextures(); }
// SelectInCarView must run first: Kind is then read from ViewType, so the section shown matches
// the new view.
void DriverViewChanged(Page* page, int, int) {
  SelectInCarView();
  static_cast<ViewOptions*>(page)->Kind = ViewType;
}

void Heading(ViewOptions* v, float y, const char* kind, int withName) {
  const RowLayout& l = *CurrentRowLayout;
  int n = snprintf(v->Heading, sizeof v->Heading, Texts[TX_3B_SET_VW_X], kind);
  // snprintf returns the length the full text would need. Appending only when that is below the
  // buffer size keeps the remaining size positive; a heading that was cut off gets no name.
  if (withName && n >= 0 && n < (int)sizeof v->Heading)
    snprintf(v->Heading + n, sizeof v->Heading - (size_t)n, " (%.3s)", CustomView.bodyCode);
  OptionLabel(l.LabelX1, y, l.ControlX2, y + OPTION_ROW, v->Heading, &InterfaceColours.TitleGrey);
}

// Takes two rows and leaves row after them.
void MirrorOffsetRows(ViewOptions* v, float& row) {
  SliderRow(v, "Mirror offset lateral %.3f m :", OptionRowTop(row++), &CustomView.mirrorLateral, 0.0f, 0.25f,
            nullptr, nullptr);
  SliderRow(v, "Mirror offset vertical %.3f m :", OptionRowTop(row++), &CustomView.mirrorVertical, 0.0f, 0.1f,
            nullptr, nullptr);
}

// The camera kind's rows from row on; the row after them.
void KindSection(ViewOptions* v, float& row) {
  switch (v->Kind) {
    case 1:
    case 2:
      Heading(v, OptionRowTop(row++), Texts[TX_3B_CVSEXTER], 0);
      ChoiceRow(v, Texts[TX_3G_CLOKEXTE], OptionRowTop(row++), &Config.clocksExternal, 2, ExternalClocks,
                ClocksChanged, nullptr, 0);
      break;
    case 3:
      // Without a custom view just the two rows after this block remain, as they edit Config and
      // not CustomView.
      if (HasCustomView()) {
        Heading(v, OptionRowTop(row++), Texts[TX_3A_VW_INCAR], 1);
        // Slider limits are in radians: PI / 8 is 22.5 degrees and PI / 6 is 30.
        AngleSliderRow(v, "Pitch view %.2f\xB0 :", OptionRowTop(row++), &CustomView.pitchView, -PI / 8, PI / 8,
                       nullptr, nullptr);
        AngleSliderRow(v, "Rotate view %.2f\xB0 :", OptionRowTop(row++), &CustomView.rotateView, -PI / 6, PI / 6,
                       nullptr, nullptr);
        MirrorOffsetRows(v, row);
        ChoiceRow(v, Texts[TX_3A_CLOKMODE], OptionRowTop(row++), &Config.clocksInternal, 3, ClockChoices,
                  ClocksChanged, nullptr, 0);
      }
      CycleRow(v, "Move view with animation :", OptionRowTop(row++), &Config.disableAnimView, 2, OnOff, nullptr,
               nullptr, 0);
      CycleRow(v, "Draw driver / wheel :", OptionRowTop(row++), &Config.internalShow, 3, DriverWheelChoices, nullptr,
               nullptr, 0);
      break;
    case 4: {
      // Leaves row unchanged, so the look rows close up.
      if (!HasCustomView()) break;
      // Static, so the references given to ChoiceRow outlive this call. They are filled again on
      // each build because FourthStyle belongs to the page, and a new page has another address.
      static StyleTexts styles;
      styles.fourth = v->FourthStyle;
      styles.refs[0] = &Texts[TX_3B_CVSNTHNG];
      styles.refs[1] = &Texts[TX_3B_CVSWHEEL];
      styles.refs[2] = &Texts[TX_3B_CVSEXTER];
      styles.refs[3] = &styles.fourth;
      Heading(v, OptionRowTop(row++), Texts[TX_3B_VW_CUSTM], 1);
      ChoiceRow(v, Texts[TX_3B_CVWSTYLE], OptionRowTop(row++), &CustomView.style, 4, styles.refs, nullptr, nullptr,
                0);
      ChoiceRow(v, Texts[TX_3A_CLOKMODE], OptionRowTop(row++), &CustomView.clocks, 3, ClockChoices, ClocksChanged,
                nullptr, 0);
      SliderRow(v, Texts[TX_3B_CVWXOFFS], OptionRowTop(row++), &CustomView.x, -2.0f, 2.0f, nullptr, nullptr);
      SliderRow(v, Texts[TX_3B_CVWYOFFS], OptionRowTop(row++), &CustomView.y, -3.0f, 3.0f, nullptr, nullptr);
      SliderRow(v, Texts[TX_3B_CVWZOFFS], OptionRowTop(row++), &CustomView.z, -0.6f, 0.6f, nullptr, nullptr);
      AngleSliderRow(v, Texts[TX_3B_CVWPITCH], OptionRowTop(row++), &CustomView.pitch, -PI / 4, PI / 4, nullptr,
                     nullptr);
      AngleSliderRow(v, Texts[TX_3B_CVWROTAT], OptionRowTop(row++), &CustomView.rotate, -PI, PI, nullptr, nullptr);
      // Styles 2 and 3 are the two external ones in the table above.
      if (CustomView.style >= 2) MirrorOffsetRows(v, row);
      break;
    }
    default: break;
  }
}

void Build(OptionPage* page) {
  auto* v = static_cast<ViewOptions*>(page);
  // Two separate settings: the row edits the one for the present view width, and either change
  // updates the tangent.
  if (WideView)
    SliderRow(v, Texts[TX_3A_WDSCNFOV], OptionRowTop(0), &Config.wideFov, 40.0f, 120.0f, nullptr, FovChanged);
  else
    SliderRow(v, Texts[TX_3A_NORMLFOV], OptionRowTop(0), &Config.driverFov, 40.0f, 120.0f, nullptr, FovChanged);
  SliderRow(v, Texts[TX_3A_TLT1GDEG], OptionRowTop(1), &Config.vpgTilt, 0.0f, 2.0f, nullptr, nullptr);
  SliderRow(v, Texts[TX_3A_SHIFTLAT], OptionRowTop(2), &Config.vpgRight, 0.0f, 0.1f, nullptr, nullptr);
  SliderRow(v, Texts[TX_3A_SHIFTFWD], OptionRowTop(3), &Config.vpgForward, 0.0f, 0.1f, nullptr, nullptr);
  SliderRow(v, Texts[TX_3A_SHIFTVRT], OptionRowTop(4), &Config.vpgVertical, 0.0f, 0.1f, nullptr, nullptr);
  ChoiceRow(v, Texts[TX_3A_DEFDRVVW], OptionRowTop(5), &Config.driverPosView, 2, DriverViews, DriverViewChanged,
            nullptr, 0);
  // Row 6 stays blank, and one more blank follows the section. Kind 1 fills rows 7 and 8, so the
  // look choice lands on row 10; kind 0 adds nothing and it lands on row 8.
  float row = 7;
  KindSection(v, row);
  row += 1;
  ChoiceRow(v, Texts[TX_3A_LOOKFUNC], OptionRowTop(row++), &Config.steerLook, 4, LookChoices, nullptr, nullptr, 0);
  if (Config.steerLook > 0)
    SliderRow(v, Texts[TX_3A_LOOKSENS], OptionRowTop(row++), &Config.steerLookAmount, 0.0f, 2.0f, nullptr, nullptr);
  if (Config.steerLook > 1)
    SliderRow(v, Texts[TX_3A_LOOKCRED], OptionRowTop(row++), &Config.steerLookReduce, 0.0f, 1.0f, nullptr, nullptr);
  CycleRow(v, Texts[TX_3A_BTNLOOKO], OptionRowTop(row++), &Config.instantLook, 2, SmoothInstant, nullptr, nullptr,
           0);
}

void Closing(OptionPage*) {
  if (HasCustomView()) SaveCustomView();
}

}  // namespace

// "External" becomes "Ext. 2", while a word of three bytes or fewer is kept whole without the dot:
// "Ext" becomes "Ext 2".
void FormatFourthStyle(const char* external, char* out, int size) {
  if (strlen(external) > 3)
    snprintf(out, (size_t)size, "%.3s. 2", external);
  else
    snprintf(out, (size_t)size, "%s 2", external);
}

Page* OpenViewOptions(Page* owner) {
  auto* v = CreateOptionPage<ViewOptions>(owner, &Texts[TX_3A_TIT_VIEW], Build, Closing);
  v->Kind = ViewType;
  FormatFourthStyle(Texts[TX_3B_CVSEXTER], v->FourthStyle, sizeof v->FourthStyle);
  return v;
}
