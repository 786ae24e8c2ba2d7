// Pages that the intro, the final screens and the skin window keep to their
// own files, named here for the tests' seams (tools/testing/seams). Nothing
// else includes this.
#pragma once
#include <cstdint>

#include "core/filelist.h"
#include "core/fixedmath.h"
#include "race/spr.h"
#include "screens/credits.h"
#include "ui/pages.h"

struct Material;

struct IntroPage : Page {
  int Timer;                 // ms in the current state
  int State;                 // IntroStates
  int Skip;
  FileList Replays;          // data\spr\*.spr
  int NextReplay;
  int BestScore;
  char Chosen[SPR_NAME_BYTES];
  IntCubic Fade;             // 0 to 1 (16.16) with flat ends
  uint8_t SavedBackground[3];
};

struct FinalPage : Page {
  int Picture[FINAL_PICTURES];
  Material* Materials[FINAL_PICTURES];
};

namespace screenstate {
// The skin download window's step: what marks a page as that window.
Page* SkinWindowStep(Page* page);
}  // namespace screenstate
