/*
 * Shows the column of tabs and keeps one tab's page as the root's child. A click opens nothing
 * itself: it closes the current child and leaves the wanted tab in PendingTab. When the step finds
 * the child gone, OpenOptionTab takes that value and opens the page or, for 0, closes the screen.
 * Config.options keeps the tab for the next opening, while OptionsTabOpen is nonzero only as long
 * as the screen is there.
 */
#include "screens/optionsroot.h"

#include "core/app.h"
#include "core/config.h"
#include "core/texts.h"
#include "core/window.h"
#include "state/gamestate.h"
#include "screens/audiooptions.h"
#include "screens/controls.h"
#include "screens/displayoptions.h"
#include "screens/gameoptions.h"
#include "screens/graphicsoptions.h"
#include "screens/miscoptions.h"
#include "screens/options.h"
#include "screens/playerpage.h"
#include "screens/screenoptions.h"
#include "screens/viewoptions.h"
#include "ui/buttons.h"
#include "ui/interfacecolours.h"
#include "ui/menuoverscene.h"
#include "ui/menutoolkit.h"


namespace {

constexpr float TAB_X1 = -0.95f, TAB_X2 = -0.75f, TAB_HEIGHT = 0.1f;

// The values are what Config.options stores, so they stay fixed whatever the order on screen. The
// tops lie 0.12 apart and a button is 0.1 high, which leaves 0.02 between them.
const OptionTab AllTabs[OPTION_TAB_COUNT] = {
    {1, &Texts[TX_3A_SEL_AUDI], -0.72f}, {10, &Texts[TX_3A_SEL_SCRN], -0.60f},
    {2, &Texts[TX_3A_SEL_GRFX], -0.48f}, {3, &Texts[TX_3A_SEL_VIEW], -0.36f},
    {9, &Texts[TX_3A_SEL_DISP], -0.24f}, {4, &Texts[TX_3A_SEL_PLYR], -0.12f},
    {5, &Texts[TX_3A_SEL_CONT], 0.00f},  {6, &Texts[TX_3A_SEL_GAME], 0.12f},
    {7, &Texts[TX_3A_SEL_MISC], 0.24f},
};

bool Playback() { return GameState == GAME_REPLAY; }

Page* OpenTabPage(OptionsRoot* root, int tab) {
  switch (tab) {
    case 1: return OpenAudioOptions(root);
    case 2: return OpenGraphicsOptions(root);
    case 3: return OpenViewOptions(root);
    case 4: return OpenPlayerPage(root, 0);
    case 5: return OpenControlsScreen(root, 0);
    case 6: return OpenGameOptions(root);
    case 7: return OpenMiscOptions(root);
    case 9: return OpenDisplayOptions(root);
    case 10: return OpenScreenOptions(root);
    default: return nullptr;
  }
}

void AddTabs(OptionsRoot* root) {
  OptionTab tabs[OPTION_TAB_COUNT];
  const int count = OptionTabsShown(tabs);
  for (int i = 0; i < count; ++i) {
    const Colour* colour = tabs[i].value == Config.options ? &InterfaceColours.TextSelected : &InterfaceColours.BigText;
    AddButton(root, TAB_X1, tabs[i].top, TAB_X2, tabs[i].top + TAB_HEIGHT, tabs[i].value, *tabs[i].text, 0, 0,
              BT_TEXT_ARG, colour, OptionTabClicked);
  }
  BackButtonOk(root, 0, OptionTabClicked);
}

}  // namespace

// The caller's array needs room for OPTION_TAB_COUNT entries, as all of them are written outside
// playback.
int OptionTabsShown(OptionTab* tabs) {
  int n = 0;
  for (const OptionTab& t : AllTabs) {
    if (Playback() && (t.value == 4 || t.value == 5)) continue;
    tabs[n] = t;
    // Closes the hole left by the two missing tabs, 2 * 0.12 high: Game moves from 0.12 to -0.12
    // and Misc from 0.24 to 0.00.
    if (Playback() && (t.value == 6 || t.value == 7)) tabs[n].top -= 0.24f;
    ++n;
  }
  return n;
}

int IsOptionTab(int value) {
  for (const OptionTab& t : AllTabs)
    if (t.value == value) return 1;
  return 0;
}

Page* OpenOptions(Page* owner) {
  auto* root = new OptionsRoot();
  root->Init(owner, OptionsRootStep, Page::DefaultKey, "options", 0);
  root->ControlsWord = 0;
  int tab = Config.options;
  // The player and controls pages are not offered during playback; a value
  // naming no tab (8) would open nothing and close the screen at once.
  if ((Playback() && (tab == 4 || tab == 5)) || !IsOptionTab(tab)) {
    tab = 1;
    Config.options = 1;
  }
  root->PendingTab = tab;
  OptionsTabOpen = tab;
  // Over the race's view the options' boxes hide what moves behind them.
  MenuOverScene = [] { return OptionsTabOpen != 0 ? 1 : 0; };
  SetInputFocus(root);
  return root;
}

void OpenOptionTab(OptionsRoot* root) {
  const int tab = root->PendingTab;
  // Cleared at once, so that a tab page closing by itself finds 0 here and takes the whole screen
  // with it.
  root->PendingTab = 0;
  if (tab == 0) {
    root->Close();
    return;
  }
  if (!IsOptionTab(tab)) return;
  Config.options = tab;
  OptionsTabOpen = tab;
  root->SetChild(OpenTabPage(root, tab));
}

Page* OptionsRootStep(Page* page) {
  auto* root = static_cast<OptionsRoot*>(page);
  if (!root->IsOpen) {
    OptionsTabOpen = 0;
    delete root;
    return nullptr;
  }
  root->StepChild();
  if (!root->Child) {
    OpenOptionTab(root);
    if (!root->IsOpen) return root;
    // The new page is stepped in the same frame, so a change of tab leaves no frame without a
    // page.
    root->StepChild();
  }
  // A page opened over the tab's own page hides the tabs too.
  if (SkipDrawing || !root->Child || root->Child->Child) return root;
  AddTabs(root);
  return root;
}

int FreeOptionsPage(Page* page) {
  if (!page) return 0;
  // The Step pointer tells which type the page really is, and that makes the cast valid.
  if (page->Step == OptionsRootStep) {
    OptionsTabOpen = 0;
    delete static_cast<OptionsRoot*>(page);
    return 1;
  }
  if (page->Step == OptionPageStep) {
    auto* p = static_cast<OptionPage*>(page);
    p->Free(p);
    return 1;
  }
  return 0;
}

void OptionTabClicked(Page* page, int, int value) {
  auto* root = static_cast<OptionsRoot*>(page);
  // A click on the open tab does nothing. Value 0 always passes, so OK can close the screen.
  if (value == Config.options && value != 0) return;
  if (root->Child) root->Child->Close();
  root->PendingTab = value;
}
