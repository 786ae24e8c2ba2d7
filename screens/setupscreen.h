// The race setup screen and lobby: the one screen where a race is put
// together, alone or with others. Every change of the race options or the
// driver list is a game packet that takes effect when it comes back through
// the frame bundle (single player is a session with one connection). The
// screen hosts the race view while a race runs.
#pragma once
#include <cstdint>

#include "graphics/carcolours.h"
#include "ui/pages.h"
#include "vehicle/carsetup.h"

struct SetupScreenPage : Page {
  char previewCarName[32]{};   // the car type the preview car was built for
  char qualifyText[32]{}, raceLengthText[32]{}, windText[32]{};
  char trackName[32]{}, configName[16]{}, reversedText[20]{}, lightingName[16]{};
  uint32_t previewFlags{};     // the player flags the preview car was built with
  CarSetup previewSetup{};     // the player's own choices while no local slot exists
  CarColours previewColours{};
  CarSetup builtFromSetup{};   // the source's setup the preview car was built from
  int closeRequest{};          // closes once multiplayer is off
  int openedInMultiplayer{};   // never writes the race configuration file
  int previewRebuild{};
  int releaseSpecialTextures{};
  char kickBanTarget[24]{};    // the user name of the host's kick or ban question
  uint8_t kickBanId{};         // and the connection id it asks about
  char questionText[128]{};
  uint16_t turntableAngle{};   // 65536 a turn
  uint16_t lightOffsetAngle{};
  uint8_t overlayChild{};      // a child opened from a key or a question
  uint32_t lastForceReset{};   // TotalTimeMs of the last force release
  uint8_t announceWhenLoaded{};   // the opening's announcement waits for the world it loaded
};

// The screen, null when none is open.
extern SetupScreenPage* SetupScreen;

// Creates the screen for the owner to make its child.
Page* OpenSetupScreen(Page* owner);
Page* SetupScreenStep(Page* page);
int SetupScreenInput(Page* page, int kind, void* data);

// Starts the race when every connection that owns a driver slot is ready.
void StartRaceWhenAllReady();
// 1 when the screen exists, has no child page and no race view exists.
int SetupScreenActive();
// 1 when the screen exists and has no child page.
int SetupScreenIdle();
// Drops the preview car and opens the garage as the screen's child.
void OpenGarageFromSetup();
// The race data file the screen reads when it opens and writes when it
// closes in single player.
extern const char* const RACE_CONFIG_PATH;
