/*
 * Builds one option page whose rows edit Config, the AI name table and the quick messages in
 * place, so there is no separate apply step. Build lays out the rows, and a three-way choice
 * decides whether AI names or one of two banks of key messages fill the lower part. Since the
 * fields write straight into the tables, the page keeps the last good AI names beside them and
 * puts one back when a field is emptied. Closing repeats that check, then derives the plates and
 * writes the files.
 */
#include "screens/gameoptions.h"

#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/messagebox.h"
#include "core/texts.h"
#include "graphics/text.h"
#include "state/racesession.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"

namespace {

constexpr int GAME_LANGUAGE_BASE = 1000;
constexpr float LANGUAGE_X1 = 0.55f, LANGUAGE_X2 = 0.9f;
constexpr float GENDER_WIDTH = 0.1f;

const TextReference SaveChoices[3] = {&Texts[TX_3A_ASAVNONO], &Texts[TX_3A_ASAVMANU], &Texts[TX_3A_ASAVAUTO]};
const TextReference RestartChoices[4] = {&Texts[TX_3A_RS_FIXED], &Texts[TX_3A_RS_FINIS], &Texts[TX_3A_RS_REVFI],
                                         &Texts[TX_3A_RS_RANDM]};
const char* const FKeysText = "F1 to F8";
const char* const CtrlText = "CTRL +";
const TextReference SectionChoices[3] = {&Texts[TX_3A_OGM_AINM], &FKeysText, &CtrlText};

const Colour* Lit(bool on) { return on ? &InterfaceColours.TextSelected : &InterfaceColours.TextUnselected; }

bool IsCurrentLanguage(const char* name) {
  // An empty translation setting stands for English, so that entry is lit when nothing has been
  // chosen.
  const char* current = Config.translation[0] ? Config.translation : "English";
  return strcasecmp(name, current) == 0;
}

// The fields write their buffers when an entry is accepted: a name left
// empty is refused as the setup and game names are, and the last one kept.
void RefuseEmptyAiNames(GameOptions* g, bool tell) {
  for (int k = 0; k < AI_NAME_COUNT; ++k) {
    char* name = AiNameTable[k].name;
    if (name[0]) {
      memcpy(g->KeptAiNames[k], name, sizeof g->KeptAiNames[k]);
      continue;
    }
    // With no earlier name to put back, the empty one stays and no message appears.
    if (!g->KeptAiNames[k][0]) continue;
    memcpy(name, g->KeptAiNames[k], sizeof AiNameTable[k].name);
    if (tell) ShowMessageBox(g, Texts[TX_3A_NOSVNONM]);
  }
}

void Build(OptionPage* page) {
  auto* g = static_cast<GameOptions*>(page);
  // Runs before the rows are laid out, so a refused name is already back in its buffer when its
  // field is drawn.
  RefuseEmptyAiNames(g, true);
  const RowLayout& l = *CurrentRowLayout;
  CycleRow(g, Texts[TX_3A_SPRSVOPT], OptionRowTop(0), &Config.sprAutoSave, 3, SaveChoices, nullptr, nullptr, 0);
  CycleRow(g, Texts[TX_3A_MPRSVOPT], OptionRowTop(1), &Config.mprAutoSave, 3, SaveChoices, nullptr, nullptr, 0);
  CycleRow(g, Texts[TX_3A_NONQRACR], OptionRowTop(2), &Config.raceStart, 4, RestartChoices, nullptr, nullptr, 0);
  ChoiceRow(g, Texts[TX_3A_CHANGBTN], OptionRowTop(4), &g->Section, 3, SectionChoices, nullptr, nullptr, 0);

  const float first = OptionRowTop(5.5f);
  if (g->Section == GAME_SECTION_AI_NAMES) {
    for (int k = 0; k < AI_NAME_COUNT; ++k) {
      const float y = first + OPTION_ROW * (float)k;
      TextEditRow(g, g->AiLabels[k], y, AiNameTable[k].name, sizeof AiNameTable[k].name, nullptr);
      const bool woman = (AiNameTable[k].figure & 1) != 0;
      AddButton(g, l.ControlX2, y, l.ControlX2 + GENDER_WIDTH, y + OPTION_ROW, 2 * k, Texts[TX_3A_SMALLMAN], 0, 0,
                BT_TEXT, Lit(!woman), GameOptionClicked);
      AddButton(g, l.ControlX2 + GENDER_WIDTH, y, l.ControlX2 + 2 * GENDER_WIDTH, y + OPTION_ROW, 2 * k + 1,
                Texts[TX_3A_SMALLWMN], 0, 0, BT_TEXT, Lit(woman), GameOptionClicked);
    }
  } else {
    // The two key sections share the eight labels but not the messages: the CTRL section edits
    // entries 8 to 15, the other 0 to 7.
    const int base = g->Section == GAME_SECTION_CTRL_KEYS ? GAME_F_KEYS : 0;
    for (int k = 0; k < GAME_F_KEYS; ++k)
      TextEditRow(g, g->KeyLabels[k], first + OPTION_ROW * (float)k, QuickMessages[base + k], QUICK_MESSAGE_BYTES,
                  nullptr);
  }

  OptionLabel(LANGUAGE_X1, OPTION_FIRST_ROW, LANGUAGE_X2, OPTION_FIRST_ROW + OPTION_ROW, Texts[TX_3G_LANG_CLN],
              &InterfaceColours.BigText);
  for (int n = 0; n < g->Languages.count; ++n) {
    const float y = OptionRowTop((float)(n + 1));
    // The list ends at the last row that fits above 0.8; files beyond it get no button.
    if (y + OPTION_ROW > 0.8f) break;
    const char* name = g->Languages.entries[n].name;
    AddButton(g, LANGUAGE_X1, y, LANGUAGE_X2, y + OPTION_ROW, GAME_LANGUAGE_BASE + n, name, 0, 0, BT_TEXT,
              Lit(IsCurrentLanguage(name)), GameOptionClicked);
  }
}

void Closing(OptionPage* page) {
  auto* g = static_cast<GameOptions*>(page);
  // The order matters: empty names are put back first, the plates are then made from the final
  // names, and the files are written last. No box is shown, because the page is going away.
  RefuseEmptyAiNames(g, false);
  RefreshAiPlates();
  SaveAiNames("data\\misc\\drv.nam");
  SaveQuickMessages("data\\misc\\fkeys.msg");
  g->Languages.Free();
}

}  // namespace

void FormatGameLabels(GameOptions* g) {
  for (int k = 0; k < AI_NAME_COUNT; ++k) snprintf(g->AiLabels[k], GAME_LABEL_BYTES, Texts[TX_3A_AIDRVNUM], k + 1);
  for (int k = 0; k < GAME_F_KEYS; ++k) snprintf(g->KeyLabels[k], GAME_LABEL_BYTES, Texts[TX_3A_F_KEYNUM], k + 1);
}

void RefreshAiPlates() {
  for (AiNameEntry& e : AiNameTable) {
    // Ends a name that fills its whole buffer before it is read as a string.
    e.name[sizeof e.name - 1] = 0;
    MakePlateFromName(e.name);
  }
}

void GameOptionClicked(Page* page, int, int value) {
  auto* g = static_cast<GameOptions*>(page);
  if (value >= GAME_LANGUAGE_BASE) {
    const int n = value - GAME_LANGUAGE_BASE;
    if (n >= g->Languages.count) return;
    char name[sizeof g->Languages.entries[n].name];
    // A local copy, so that the name does not depend on the list entry while the language changes.
    memcpy(name, g->Languages.entries[n].name, sizeof name);
    SetLanguage(name);
    SelectTranslationCodepage();
    // The labels are formatted copies of the old language's texts, so they have to be made again.
    FormatGameLabels(g);
    return;
  }
  // For example 7 gives k = 3 and figure 1, the woman for the fourth driver.
  const int k = value / 2;
  if (value >= 0 && k < AI_NAME_COUNT) AiNameTable[k].figure = (uint8_t)(value & 1);
}

Page* OpenGameOptions(Page* owner) {
  auto* g = CreateOptionPage<GameOptions>(owner, &Texts[TX_3A_TIT_GAME], Build, Closing);
  g->Section = GAME_SECTION_AI_NAMES;
  for (int k = 0; k < AI_NAME_COUNT; ++k)
    memcpy(g->KeptAiNames[k], AiNameTable[k].name, sizeof g->KeptAiNames[k]);
  FormatGameLabels(g);
  g->Languages.Init();
  g->Languages.Scan("data\\language\\*.txt", FILE_ORDER_NEWEST, 32, "help", 1);
  return g;
}
