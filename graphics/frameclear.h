// The frame clear and the stack of background modes pages push and pop.
#pragma once

enum {
  BACKGROUND_MENU = 0,        // black and the menu picture
  BACKGROUND_MENU_PICTURE = 1,
  BACKGROUND_SKY_COLOUR = 4,  // clear to the current view's sky colour
  BACKGROUND_MODE_LIMIT = 15,
};

struct BackgroundModeStackRecord {
  int modes[BACKGROUND_MODE_LIMIT];
  int depth;
};
extern BackgroundModeStackRecord BackgroundModeStack;

// Pushes beyond 15 are ignored; popping an empty stack does nothing; an
// empty stack reads mode 0.
void PushBackgroundMode(int mode);
void PopBackgroundMode();
int TopBackgroundMode();
