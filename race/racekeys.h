// The race view's keys and mouse events (RaceView::Key), and what they
// send: the race-control packets go into the frame's bundle.
#pragma once

// The key codes the race reads besides characters and virtual-key codes
// of letters and digits.
enum RaceKeyCodes {
  RACE_KEY_TAB = 9,
  RACE_KEY_ENTER = 13,
  RACE_KEY_ESCAPE = 27,
  RACE_KEY_SPACE = 32,
  RACE_KEY_COMMA = 188,
  RACE_KEY_MINUS = 189,    // "-", and "_" with Shift
  RACE_KEY_PERIOD = 190,
  RACE_KEY_SLASH = 191,
};

// Pauses or resumes the sound output and says which (Shift+S here and on
// the race setup screen).
void ToggleSound();
