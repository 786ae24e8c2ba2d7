// The "Game" tab: replay saving, the restart order of races, the twelve AI
// drivers' names and the function-key quick messages, and the language.
#pragma once

#include "core/filelist.h"
#include "race/ainames.h"
#include "screens/options.h"

enum GameOptionSections { GAME_SECTION_AI_NAMES = 0, GAME_SECTION_F_KEYS = 1, GAME_SECTION_CTRL_KEYS = 2 };
constexpr int GAME_LABEL_BYTES = 32;
constexpr int GAME_F_KEYS = 8;

struct GameOptions : OptionPage {
  int Section;   // GameOptionSections; not saved
  char AiLabels[AI_NAME_COUNT][GAME_LABEL_BYTES];   // "AI driver %d :"
  char KeyLabels[GAME_F_KEYS][GAME_LABEL_BYTES];    // "F%d :"
  // Each AI driver's last accepted name: a name emptied in its field is
  // refused and this one put back (a nameless driver has no row, no plate
  // and no file name).
  char KeptAiNames[AI_NAME_COUNT][sizeof AiNameEntry::name];
  FileList Languages;
};

Page* OpenGameOptions(Page* owner);
// Formats the page's "AI driver %d :" and "F%d :" labels from the current texts.
void FormatGameLabels(GameOptions* page);
// The page's buttons: 2k man and 2k + 1 woman for AI driver k; 1000 + n the
// language file n.
void GameOptionClicked(Page* page, int press, int value);
// Each AI driver's plate from the first 8 characters of its name, a-z upper-cased.
void RefreshAiPlates();
