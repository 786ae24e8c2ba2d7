// The options screen's root page: a column of tabs on the left, the open
// tab's page as its child, and the OK button that closes the screen. The
// last tab used is remembered in "Options ".
#pragma once

#include "race/raceinterface.h"
#include "ui/pages.h"


struct OptionsRoot : Page {
  int ControlsWord;   // passed on to the controls page
  int PendingTab;     // the tab to open next frame; 0 closes the screen
};

// One tab button: its value, its text and its top.
struct OptionTab {
  int value;
  const char* const* text;
  float top;
};
constexpr int OPTION_TAB_COUNT = 9;
// The tabs shown now (Player and Controls left out during replay
// playback), in order from the top; the count.
int OptionTabsShown(OptionTab* tabs);
// 1 for a value that names a tab page.
int IsOptionTab(int value);

// Opens the pending tab's page as the root's child (storing it in "Options "
// and OptionsTabOpen), or closes the root for pending tab 0; clears the
// pending tab.
void OpenOptionTab(OptionsRoot* root);
Page* OptionsRootStep(Page* page);
// Frees a page of the options screen without saving (the program's end):
// the root or a tab page; 0 for any other page.
int FreeOptionsPage(Page* page);
// A tab button or the OK button (value 0) clicked.
void OptionTabClicked(Page* page, int press, int value);
