// card_cfg.txt: the six settings of the graphics card, read at start-up
// beside cfg.txt and written with the other settings.
#pragma once

struct CardConfigBlock {
  int adapterSelect;   // "Adapter Select " 0..7: the display adapter to use
  int useHvs;          // "Use HVS " 0..1: hardware vertex shading
  int zbdSelect;       // "ZBD Select " -1..3: depth-buffer choice (-1 undecided)
  int simpleTrack;     // "Simple Track " 0..2: simplified track and car drawing
  int useHaze;         // "Use Haze " -1..1: haze drawing (-1 undecided)
  // "Adapter Name ": the description of the adapter the engine chose, kept
  // from start-up so that the save at exit, after the graphics are gone, still
  // names it. The file's own value is read and dropped.
  char adapterName[512];
};
extern CardConfigBlock CardConfig;

constexpr int NUM_CARD_KEYS = 6;

// Sets the defaults and reads card_cfg.txt; a missing file leaves them.
void LoadCardConfig();
// Writes card_cfg.txt, "Adapter Name " with the selected adapter's
// description; 1 on success, nothing written on failure.
int SaveCardConfig();
// Takes the values the engine's pre-initialisation resolved from the card
// settings ("Use HVS ", "ZBD Select ", "Use Haze ") and the description of
// the adapter in use, so that card_cfg.txt keeps them.
void TakeResolvedCardSettings(int useHvs, int zbdSelect, int useHaze, const char* adapterDescription);
// Index 0..5 of the first key whose text ends the window, 6 when none.
int MatchCardKey(const char* window, int length);
