/*
 * Builds the option page for the race display. Most rows are given the address of a field in
 * Config and so work on the settings themselves. The three colours take a detour: Config keeps
 * them as bytes, so Build loads them into Colour copies on the page, the colour rows edit those
 * copies, and ColoursChanged writes them back.
 */
#include "screens/displayoptions.h"

#include "core/config.h"
#include "core/texts.h"
#include "graphics/madetextures.h"
#include "screens/interfaceoptions.h"
#include "ui/buttons.h"

namespace {

constexpr int DISPLAY_INTERFACE = 1;

// These arrays hold addresses of text pointers, not the texts, so a changed entry in Texts is
// reached without rebuilding them. The count given to ChoiceRow must match the array's length.
const TextReference NoYes[2] = {&Texts[TX_3A_SMLNOBRK], &Texts[TX_3A_SMLYSBRK]};
const TextReference FpsChoices[3] = {&Texts[TX_3A_SMALLOFF], &Texts[TX_3A_SMALLEFT], &Texts[TX_3A_SMALRGHT]};
const TextReference MirrorChoices[3] = {&Texts[TX_3A_SMALLOFF], &Texts[TX_3A_SMALREAL], &Texts[TX_3A_SMALVRTL]};
const TextReference TimesChoices[2] = {&Texts[TX_3A_RELAYBRK], &Texts[TX_3A_ABSOLBRK]};
// A named pointer, so that its address can stand in an array beside those of the Texts entries.
const char* const NoneText = "[none]";
const TextReference CheckpointChoices[3] = {&NoneText, &Texts[TX_3A_OHT_SPLT], &Texts[TX_3A_OHT_SPNM]};
const TextReference ShiftChoices[3] = {&Texts[TX_3A_NODSPBRK], &Texts[TX_3A_UPONLBRK], &Texts[TX_3A_UPDWNBRK]};

void CopyColour(uint8_t* rgb, const Colour& c) {
  rgb[0] = c.r;
  rgb[1] = c.g;
  rgb[2] = c.b;
}
Colour FromRgb(const uint8_t* rgb) { return Colour{rgb[0], rgb[1], rgb[2], 0}; }

// Writes back all three colours whichever row changed. That is harmless for the other two, since
// Build has just loaded them from Config.
void ColoursChanged(Page* page, int, int) {
  auto* d = static_cast<DisplayOptions*>(page);
  CopyColour(Config.clockNeedle, d->ClockNeedle);
  CopyColour(Config.clockText, d->ClockText);
  CopyColour(Config.splitText, d->SplitText);
}

void MirrorChanged(Page*, int, int) { ClearMirrorToBlack(); }

void Clicked(Page* page, int, int value) {
  if (value == DISPLAY_INTERFACE) page->SetChild(OpenInterfaceOptions(page));
}

void Build(OptionPage* page) {
  auto* d = static_cast<DisplayOptions*>(page);
  ChoiceRow(d, Texts[TX_3A_FPS_DISP], OptionRowTop(0), &Config.showFps, 3, FpsChoices, nullptr, nullptr, 0);
  ChoiceRow(d, Texts[TX_3A_DIGISPDO], OptionRowTop(1), &Config.digitalSpeedo, 2, NoYes, nullptr, nullptr, 0);
  ChoiceRow(d, Texts[TX_3A_MIRRMODE], OptionRowTop(2), &Config.mirrorMode, 3, MirrorChoices, MirrorChanged, nullptr,
            0);
  ChoiceRow(d, Texts[TX_3A_SHOWPEDS], OptionRowTop(3), &Config.virtualPedals, 2, NoYes, nullptr, nullptr, 0);
  ChoiceRow(d, Texts[TX_3A_SMALLMAP], OptionRowTop(4), &Config.smallMap, 2, NoYes, nullptr, nullptr, 0);
  // Three rows share Config.screenOptions, each with its own bit: 0x1000 here, 0x800 and 0x2000
  // below. The masks must stay distinct, or one row would switch another's setting.
  ToggleRow(d, Texts[TX_3A_POS_LIST], OptionRowTop(5), &Config.screenOptions, SCREEN_POSITION_LIST, NoYes, nullptr,
            nullptr);
  ChoiceRow(d, Texts[TX_3A_DROPSHAD], OptionRowTop(6), &Config.allowDrop, 2, NoYes, nullptr, nullptr, 0);
  SliderRow(d, Texts[TX_3A_MSGTSIZE], OptionRowTop(7), &Config.msgTextSize, 0.03f, 0.06f, nullptr, nullptr);
  ToggleRow(d, Texts[TX_3A_DISPRESU], OptionRowTop(8), &Config.screenOptions, SCREEN_RESULTS_KEY, NoYes, nullptr,
            nullptr);
  ToggleRow(d, Texts[TX_3A_TIMEDISP], OptionRowTop(9), &Config.screenOptions, SCREEN_ABSOLUTE_TIMES, TimesChoices,
            nullptr, nullptr);
  ChoiceRow(d, Texts[TX_3A_CHPTEXTO], OptionRowTop(10), &Config.checkpointText, 3, CheckpointChoices, nullptr,
            nullptr, 0);
  ToggleRow(d, Texts[TX_3B_VIRTUALS], OptionRowTop(11), &Config.editorOptions, EDITOR_VIRTUAL_START_LIGHTS, NoYes,
            nullptr, nullptr);
  ChoiceRow(d, Texts[TX_3A_SHIFTIND], OptionRowTop(12), &Config.shiftIndicator, 3, ShiftChoices, nullptr, nullptr,
            0);
  // The colour rows: the settings may have changed elsewhere since the last frame.
  d->ClockNeedle = FromRgb(Config.clockNeedle);
  d->ClockText = FromRgb(Config.clockText);
  d->SplitText = FromRgb(Config.splitText);
  // The rows get the addresses of the page's copies, so the copies must be reloaded before this
  // point, or a row would show and write back old values.
  ColourRow(d, Texts[TX_3A_CLNDLCOL], 0.12f, &d->ClockNeedle, 0, 255, nullptr, ColoursChanged);
  ColourRow(d, Texts[TX_3A_CLTXTCOL], 0.30f, &d->ClockText, 0, 255, nullptr, ColoursChanged);
  ColourRow(d, Texts[TX_3A_CTTXTCOL], 0.48f, &d->SplitText, 0, 255, nullptr, ColoursChanged);
  OptionSubPageButton(d, DISPLAY_INTERFACE, Clicked, Texts[TX_3G_INTERFAC]);
}

}  // namespace

Page* OpenDisplayOptions(Page* owner) {
  auto* d = CreateOptionPage<DisplayOptions>(owner, &Texts[TX_3A_TIT_DISP], Build, nullptr);
  d->ClockNeedle = FromRgb(Config.clockNeedle);
  d->ClockText = FromRgb(Config.clockText);
  d->SplitText = FromRgb(Config.splitText);
  return d;
}
