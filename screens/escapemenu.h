// The menu over a running race or replay, opened by the race view's Escape:
// a row only records its action and closes the menu; the action runs on the
// next frame, when the menu finds itself closed, so that a page it opens
// (the options) takes the menu's place as the race view's child.
#pragma once

#include "ui/pages.h"

enum EscapeMenuKinds {
  ESCAPE_MENU_RACE = 0,           // during a race
  ESCAPE_MENU_INSTANT_REPLAY = 1, // a replay during a race
  ESCAPE_MENU_LOADED_REPLAY = 2,  // a replay opened from the entry screen
};

enum EscapeMenuActions {
  ESCAPE_RESUME = 0, ESCAPE_OPTIONS = 1, ESCAPE_PITS = 2, ESCAPE_REPLAY = 3, ESCAPE_RESTART = 4,
  ESCAPE_END_RACE = 5, ESCAPE_LEAVE = 6, ESCAPE_SPECTATE = 7, ESCAPE_JOIN = 8, ESCAPE_LAP_DATA = 9,
  ESCAPE_QUALIFY = 10,
};

struct EscapeMenu : Page {
  int Action;   // the chosen action, 0 until chosen
  int Kind;
};

// kind 0 the race's menu, 1 during replay playback, 2 a replay opened from
// the menus. The page, for the owner to make its child.
Page* OpenEscapeMenu(Page* owner, int kind);
// A row's callback: the action is the value in b; the menu closes.
void EscapeMenuButton(Page* page, int a, int value);
Page* EscapeMenuStep(Page* page);
