/*
 * Lets the player pick a full-screen mode, bind modes to four keys and flip the screen option
 * bits. OpenScreenOptions takes the current adapter's mode table and prepares the rate format;
 * Build then lays out the toggles, the mode list and the key slots from that data. The list is
 * made in two steps: OfferedModes filters the table by Config.screenOptions, and GroupModes joins
 * neighbouring modes that differ in rate or format name. Mode buttons carry the mode index + 1 to
 * ScreenModeClicked. Key buttons carry their slot to ScreenKeyClicked, whose yes/no question ends
 * in ScreenKeyAssigned.
 */
#include "screens/screenoptions.h"

#include <algorithm>
#include <cstdio>

#include "core/app.h"
#include "core/config.h"
#include "core/messagebox.h"
#include "core/texts.h"
#include "core/window.h"
#include "graphics/frameclear.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/popups.h"
#include "world/world.h"

namespace {

// Lies outside the slot numbers 0 to 3. The F4 button has its own handler, which shows a message
// and ignores the value.
constexpr int F4_BUTTON = -1;
constexpr float LIST_TOP = -0.42f;
constexpr float LIST_X1 = -0.65f, LIST_X2 = -0.35f, RATES_X2 = 0.35f, BAR_WIDTH = 0.03f;

const TextReference NoYes[2] = {&Texts[TX_3A_SMLNOBRK], &Texts[TX_3A_SMLYSBRK]};

const Colour* Lit(bool on) { return on ? &InterfaceColours.TextSelected : &InterfaceColours.TextUnselected; }

void ClipChanged(Page*, int, int) { UpdateCursorClip(); }

void F4Clicked(Page* page, int, int) { ShowMessageBox(page, Texts[TX_3A_SHF4TOGG]); }

// Gives null for an index outside the table, so callers can pass an unassigned slot's negative
// index or a clicked value minus one unchecked. ModeCount is 0 when the adapter has no mode table,
// so the range test also covers that case.
const DisplayModeRecord* ModeAt(const ScreenOptions* s, int index) {
  if (!s->Adapter || index < 0 || index >= s->ModeCount) return nullptr;
  return &s->Adapter->modes[index];
}

void SlotText(const ScreenOptions* s, int slot, char* out, int size) {
  const DisplayModeRecord* mode = ModeAt(s, FunctionKeyModeIndex[slot]);
  if (mode) {
    ModeText(*mode, mode->refresh != 0, CtrlHeld, out, size);
  } else {
    // The slot matches no mode of this adapter, so its text comes from the saved numbers: 16-bit
    // flag, rate, width, height, in the order ScreenKeyAssigned writes them. The rate is left out
    // here: {1, 60, 800, 600} reads as 800 x 600 with 16 bits.
    const int* keyMode = Config.functionKeyModes[slot];
    snprintf(out, (size_t)size, "%d x %d (%d %s)", keyMode[2], keyMode[3], keyMode[0] ? 16 : 32,
             Texts[TX_3H_MODE_BIT]);
  }
}

void AddModeList(ScreenOptions* s) {
  if (!s->Adapter) return;
  int rates = 0;
  const std::vector<int> offered = OfferedModes(s->Adapter, Config.screenOptions);
  const std::vector<ModeGroup> groups = GroupModes(s->Adapter, offered, &rates);
  const int total = (int)groups.size();
  const bool bar = total > SCREEN_GROUPS_SHOWN;
  // Turning a filter on can shorten the list below the old scroll position. With 20 groups the
  // last valid start is 20 - 17 = 3; if 10 remain, the start falls back to 0.
  s->FirstGroup = std::clamp(s->FirstGroup, 0, std::max(total - SCREEN_GROUPS_SHOWN, 0));
  // The rate column widens the list from -0.35 to 0.35, and a scroll bar takes its 0.03 from the
  // right end. With both, rates end at 0.32 and group names still at -0.35; with a bar alone the
  // names end at -0.38.
  const float listRight = rates ? (bar ? RATES_X2 - BAR_WIDTH : RATES_X2) : (bar ? LIST_X2 - BAR_WIDTH : LIST_X2);
  const float groupRight = rates ? LIST_X2 : listRight;
  for (int row = 0; row < SCREEN_GROUPS_SHOWN && s->FirstGroup + row < total; ++row) {
    const ModeGroup& g = groups[(size_t)(s->FirstGroup + row)];
    const int firstMode = offered[(size_t)g.first];
    const DisplayModeRecord& mode = s->Adapter->modes[firstMode];
    const float y = LIST_TOP + OPTION_ROW * (float)row;
    bool holdsCurrent = false;
    // g.first and k count in the offered list, while DisplayModeIndex counts in the adapter's
    // table, so the index goes through offered before the comparison.
    for (int k = 0; k < g.count; ++k) holdsCurrent |= offered[(size_t)(g.first + k)] == DisplayModeIndex;
    ModeText(mode, 0, CtrlHeld, s->EntryTexts[row], SCREEN_TEXT_BYTES);
    // Clicking the size itself picks the group's first mode; the other rates are reached through
    // the buttons to its right.
    AddButtonCodepage0(s, LIST_X1, y, groupRight, y + OPTION_ROW, firstMode + 1, s->EntryTexts[row], 0, 0, BT_TEXT,
                       Lit(holdsCurrent), ScreenModeClicked);
    if (!rates) continue;
    // A group's rates share the column equally: without a bar, 0.70 wide, four rates get 0.175
    // each. The last one ends at listRight itself, so rounding in the sums leaves no ragged edge.
    const float width = (listRight - LIST_X2) / (float)g.count;
    for (int k = 0; k < g.count; ++k) {
      const int index = offered[(size_t)(g.first + k)];
      const float x1 = LIST_X2 + width * (float)k;
      AddButton(s, x1, y, k == g.count - 1 ? listRight : x1 + width, y + OPTION_ROW,
                (int)s->Adapter->modes[index].refresh, s->RateFormat, index + 1, 0, BT_NUMBER,
                Lit(index == DisplayModeIndex), ScreenModeClicked);
    }
  }
  // The bar works on FirstGroup directly, and the clamp above brings the value back into range
  // when the list is next built.
  if (bar)
    ScrollBar(s, LIST_X1, listRight, LIST_TOP, listRight + BAR_WIDTH, LIST_TOP + OPTION_ROW * SCREEN_GROUPS_SHOWN,
              &s->FirstGroup, SCREEN_GROUPS_SHOWN, total);
}

void AddKeySlots(ScreenOptions* s) {
  OptionLabel(0.5f, -0.72f, 0.9f, -0.66f, "Key assign (SHIFT +)", &InterfaceColours.TitleGrey);
  AddButton(s, 0.5f, -0.63f, 0.6f, -0.57f, F4_BUTTON, Texts[TX_3A_KEYTXTF4], 0, 0, BT_TEXT,
            &InterfaceColours.TextUnselected, F4Clicked);
  OptionLabel(0.62f, -0.63f, 0.9f, -0.57f, Texts[TX_3A_WINDOFUL], &InterfaceColours.TextUnselected);
  static const TextNumber keys[4] = {TX_3A_RESKY_F9, TX_3A_RESKYF10, TX_3A_RESKYF11, TX_3A_RESKYF12};
  for (int k = 0; k < 4; ++k) {
    const float y = -0.54f + OPTION_ROW * (float)k;
    // Lit when the slot holds the mode in use. The >= 0 test keeps an unassigned slot dark even if
    // DisplayModeIndex is negative too.
    AddButton(s, 0.5f, y, 0.6f, y + OPTION_ROW, k, Texts[keys[k]], 0, 0, BT_TEXT,
              Lit(FunctionKeyModeIndex[k] >= 0 && FunctionKeyModeIndex[k] == DisplayModeIndex), ScreenKeyClicked);
    SlotText(s, k, s->SlotTexts[k], SCREEN_TEXT_BYTES);
    AddButtonCodepage0(nullptr, 0.62f, y, 0.9f, y + OPTION_ROW, 0, s->SlotTexts[k], 0, 0, BT_LABEL,
                       &InterfaceColours.TextUnselected, nullptr);
  }
}

void Build(OptionPage* page) {
  auto* s = static_cast<ScreenOptions*>(page);
  ToggleRow(s, Texts[TX_3A_SHNSQUMD], OptionRowTop(0), &Config.screenOptions, SCREEN_NON_SQUARE, NoYes, nullptr,
            nullptr);
  ToggleRow(s, Texts[TX_3A_SH32BTMD], OptionRowTop(1), &Config.screenOptions, SCREEN_32_BIT, NoYes, nullptr, nullptr);
  ToggleRow(s, Texts[TX_3A_WIDESCRN], OptionRowTop(2), &Config.screenOptions, SCREEN_WIDE_EFFECT, NoYes, nullptr,
            nullptr);
  // Windowed and full-screen clipping are separate bits, so each keeps its own setting; the row
  // shows the one that Config.startWindowed selects. ClipChanged applies the new setting to the
  // cursor at once.
  if (Config.startWindowed)
    ToggleRow(s, Texts[TX_3A_CLIPWNDO], OptionRowTop(3), &Config.screenOptions, SCREEN_CLIP_WINDOW, NoYes,
              ClipChanged, nullptr);
  else
    ToggleRow(s, Texts[TX_3A_CLIPFLSC], OptionRowTop(3), &Config.screenOptions, SCREEN_CLIP_FULL, NoYes, ClipChanged,
              nullptr);
  AddModeList(s);
  // These two labels lie beyond -1 and 1, to the left and right of everything else on this tab.
  if (WideView && TopBackgroundMode() == 0) {
    OptionLabel(-2.9f, -0.25f, -1.1f, 0.25f, Texts[TX_3A_LEFTSCRN], &InterfaceColours.BigText);
    OptionLabel(1.1f, -0.25f, 2.9f, 0.25f, Texts[TX_3A_RGHTSCRN], &InterfaceColours.BigText);
  }
  AddKeySlots(s);
}

}  // namespace

// Counts stored bits, not colour bits: X555 has 15 bits of colour but counts as 16. GroupModes
// relies on this to join 565 and X555 modes of one size.
int FormatBits(uint32_t format) {
  switch (format) {
    case FMT_R8G8B8: return 24;
    case FMT_A8R8G8B8: case FMT_X8R8G8B8: return 32;
    case FMT_R5G6B5: case FMT_X1R5G5B5: case FMT_A1R5G5B5: return 16;
    default: return 0;
  }
}

const char* FormatName(uint32_t format) {
  switch (format) {
    case FMT_R8G8B8: return "888";
    case FMT_A8R8G8B8: return "A888";
    case FMT_X8R8G8B8: return "X888";
    case FMT_R5G6B5: return "565";
    case FMT_X1R5G5B5: return "X555";
    case FMT_A1R5G5B5: return "A555";
    default: return "unknown";
  }
}

// The result holds indices into adapter->modes, not copies of the modes. A missing adapter or mode
// table gives an empty list.
std::vector<int> OfferedModes(const AdapterRecord* adapter, int screenOptions) {
  std::vector<int> usable;
  if (!adapter || !adapter->modes) return usable;
  for (int i = 0; i < adapter->modeCount; ++i)
    if (adapter->modes[i].skip == 0) usable.push_back(i);
  // A filter that would hide every mode is left out: under X every mode is
  // 32-bit, and an empty list offers nothing to switch to.
  auto filter = [&](auto hidden) {
    std::vector<int> kept;
    for (int i : usable)
      if (!hidden(adapter->modes[i])) kept.push_back(i);
    if (!kept.empty()) usable.swap(kept);
  };
  // A set bit means "show these too", so a filter runs when its bit is clear. The second filter
  // sees what the first one kept: if the first leaves nothing but 32-bit modes, the second changes
  // nothing.
  if (!(screenOptions & SCREEN_NON_SQUARE)) filter([](const DisplayModeRecord& m) { return m.aspect == 2; });
  if (!(screenOptions & SCREEN_32_BIT)) filter([](const DisplayModeRecord& m) { return FormatBits(m.format) == 32; });
  return usable;
}

// Compares each mode with the latest group alone, so equal sizes must stand next to each other to
// be joined. 800x600 at 60 and 75 Hz followed by 1024x768, all 16-bit, gives {0, 2} and {2, 1}
// with showRates 1. The adapter may be null only when offered is empty.
std::vector<ModeGroup> GroupModes(const AdapterRecord* adapter, const std::vector<int>& offered, int* showRates) {
  std::vector<ModeGroup> groups;
  int rates = 0;
  for (int n = 0; n < (int)offered.size(); ++n) {
    const DisplayModeRecord& m = adapter->modes[offered[(size_t)n]];
    if (!groups.empty()) {
      ModeGroup& last = groups.back();
      const DisplayModeRecord& f = adapter->modes[offered[(size_t)last.first]];
      if (f.width == m.width && f.height == m.height && FormatBits(f.format) == FormatBits(m.format)) {
        last.count += 1;
        rates = 1;
        continue;
      }
    }
    groups.push_back(ModeGroup{n, 1});
  }
  if (showRates) *showRates = rates;
  return groups;
}

// ctrl wins over withRate: with it set the format name takes the place of the rate. snprintf cuts
// a text that does not fit in size.
void ModeText(const DisplayModeRecord& mode, int withRate, int ctrl, char* out, int size) {
  const int bits = FormatBits(mode.format);
  if (ctrl)
    snprintf(out, (size_t)size, "%d x %d (%d %s - %s)", mode.width, mode.height, bits, Texts[TX_3H_MODE_BIT],
             FormatName(mode.format));
  else if (withRate)
    snprintf(out, (size_t)size, "%d x %d (%d %s %d %s)", mode.width, mode.height, bits, Texts[TX_3H_MODE_BIT],
             (int)mode.refresh, Texts[TX_3H_REFRE_HZ]);
  else
    snprintf(out, (size_t)size, "%d x %d (%d %s)", mode.width, mode.height, bits, Texts[TX_3H_MODE_BIT]);
}

void ScreenModeClicked(Page* page, int, int value) {
  auto* s = static_cast<ScreenOptions*>(page);
  // In a window the state is 0, which no mode button carries, so even the mode of DisplayModeIndex
  // can be clicked to go full screen. In full screen with mode 5 the state is 6, and a click on
  // that button does nothing.
  const int state = Config.startWindowed ? 0 : DisplayModeIndex + 1;
  if (value == state || !ModeAt(s, value - 1)) return;
  // No mode switch while the world loads; the click is dropped without a message.
  if (CurrentWorld && CurrentWorld->IsLoading()) return;
  GoToFullScreen(value - 1);
}

void ScreenKeyClicked(Page* page, int, int slot) {
  auto* s = static_cast<ScreenOptions*>(page);
  if (slot < 0 || slot > 3) return;
  if (FunctionKeyModeIndex[slot] == DisplayModeIndex) {
    char text[128];
    // Slot 0 is F9, so the key number put into the text is slot + 9.
    snprintf(text, sizeof text, Texts[TX_3A_SHXALRDY], slot + 9);
    ShowMessageBox(s, text);
    return;
  }
  const DisplayModeRecord* mode = ModeAt(s, DisplayModeIndex);
  if (!mode) return;
  char modeText[SCREEN_TEXT_BYTES];
  ModeText(*mode, mode->refresh != 0, CtrlHeld, modeText, sizeof modeText);
  snprintf(s->Question, sizeof s->Question, Texts[TX_3A_ASSXMODX], slot + 9, modeText);
  ShowYesNoBox(s, ScreenKeyAssigned, s->Question, nullptr, slot, 0);
}

// Runs on the yes, some time after the click, so mode and slot are checked again. A slot outside 0
// to 3 would write past the key tables.
void ScreenKeyAssigned(Page* page, intptr_t slot, intptr_t) {
  auto* s = static_cast<ScreenOptions*>(page);
  const DisplayModeRecord* mode = ModeAt(s, DisplayModeIndex);
  if (!mode || slot < 0 || slot > 3) return;
  // Both records must change together: the index points into this adapter's table, while the four
  // numbers describe the mode itself and let SlotText show it when no index fits.
  FunctionKeyModeIndex[slot] = DisplayModeIndex;
  int* keyMode = Config.functionKeyModes[slot];
  keyMode[0] = mode->is16Bit;
  keyMode[1] = mode->refresh;
  keyMode[2] = mode->width;
  keyMode[3] = mode->height;
}

Page* OpenScreenOptions(Page* owner) {
  auto* s = CreateOptionPage<ScreenOptions>(owner, &Texts[TX_3A_TIT_SCRN], Build, nullptr);
  s->Adapter = CurrentAdapterInfo();
  s->ModeCount = s->Adapter && s->Adapter->modes ? s->Adapter->modeCount : 0;
  // A rate reads as the number, a blank and the unit.
  char pattern[32];
  // Two passes are needed, since each snprintf halves the percent signs. With the unit "Hz" the
  // first writes "%%d Hz" into pattern, and the second turns that into "%d Hz", ready for the rate
  // buttons.
  snprintf(pattern, sizeof pattern, "%%%%d %s", Texts[TX_3H_REFRE_HZ]);
  snprintf(s->RateFormat, sizeof s->RateFormat, pattern);
  return s;
}
