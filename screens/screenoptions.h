// The "Screen" tab: which display modes are offered, the full-screen modes of
// the current adapter to switch to, the wide-screen effect, mouse clipping
// and the four screen-mode keys Shift + F9 to Shift + F12.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/renderengine.h"
#include "screens/options.h"

// "Screen Options " bits of this page.
enum ScreenOptionBits {
  SCREEN_NON_SQUARE = 0x1, SCREEN_32_BIT = 0x2, SCREEN_WIDE_EFFECT = 0x4,
  SCREEN_CLIP_WINDOW = 0x100, SCREEN_CLIP_FULL = 0x200,
};
constexpr int SCREEN_GROUPS_SHOWN = 17;
constexpr int SCREEN_TEXT_BYTES = 64;

// A run of offered modes in list order with equal width, height and bits.
struct ModeGroup {
  int first;              // index into the offered list
  int count;
};

struct ScreenOptions : OptionPage {
  const AdapterRecord* Adapter;
  int ModeCount;
  int FirstGroup;         // the first group shown (the scroll bar moves it)
  char RateFormat[32];    // "%d Hz" in the current language
  char EntryTexts[SCREEN_GROUPS_SHOWN][SCREEN_TEXT_BYTES];
  char SlotTexts[4][SCREEN_TEXT_BYTES];
  char Question[128];
};

Page* OpenScreenOptions(Page* owner);
// The bits and the name of a back-buffer format ("unknown" and 0 for others).
int FormatBits(uint32_t format);
const char* FormatName(uint32_t format);
// The modes offered under the "Screen Options " bits, in list order. Each
// filter applies only when it leaves a usable mode.
std::vector<int> OfferedModes(const AdapterRecord* adapter, int screenOptions);
// The groups of the offered modes; rates are shown when a group holds more
// than one mode.
std::vector<ModeGroup> GroupModes(const AdapterRecord* adapter, const std::vector<int>& offered, int* showRates);
// The text of a mode: with its rate, without, or (ctrl) with its format name.
void ModeText(const DisplayModeRecord& mode, int withRate, int ctrl, char* out, int size);
// A mode button (mode index + 1).
void ScreenModeClicked(Page* page, int press, int value);
// Key slot 0..3 (Shift + F9..F12) clicked, and the yes of its question.
void ScreenKeyClicked(Page* page, int press, int slot);
void ScreenKeyAssigned(Page* page, intptr_t slot, intptr_t);
