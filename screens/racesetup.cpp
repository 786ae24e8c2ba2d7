#include "screens/racesetup.h"

#include <cstdio>

#include "audio/sound.h"
#include "core/messages.h"
#include "core/texts.h"
#include "graphics/colours.h"

int HotLapMode = 0;

// The lobby's race start, the garage and the track loading come with the
// setup screen; until that screen exists it is never idle, no race starts
// from the lobby and the race settings wait for the next race start.
void StartRaceWhenAllReady() {}
int SetupScreenIdle() { return 0; }
void OpenGarageFromSetup() {}
void ApplyTrackChoice() {}

void ToggleSound() {
  if (SoundPaused) StartSoundOutput();
  else PauseSoundOutput();
  char line[64];
  snprintf(line, sizeof line, Texts[TX_3A_SHNSOUND], Texts[SoundPaused ? TX_3A_OFF_BUTT : TX_3A_ON_BUTTN]);
  AddMessage(line, &ColourGreen);
}
