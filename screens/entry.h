// The entry screen: the main menu after the intro. It also loads and plays
// the replays chosen from it, keeps InSim going while no race runs, restarts
// a dedicated host when asked and, for a host or join given on the command
// line, goes straight to the multiplayer menu.
#pragma once
#include <cstdint>

#include "ui/pages.h"

// Replay states.
enum EntryReplayStates {
  ENTRY_REPLAY_IDLE = 0,
  ENTRY_REPLAY_OPEN = 1,       // asked for, opens next frame
  ENTRY_REPLAY_LOADING = 2,    // the track loads
  ENTRY_REPLAY_SKINS = 3,      // the skin download window is open
  ENTRY_REPLAY_READY = 4,
};

struct EntryScreen : Page {
  int RaceViewFlag;        // a replay plays in a race view hosted here
  int ReplayState;
  int ReplayKind;          // 0 single player, 1 multiplayer
  int ReplayFromList;      // chosen in "Replays": the list opens again when it ends
  uint32_t RestartTime;    // TotalTimeMs at which a dedicated host restarts
  uint32_t ReplayStartMs;  // TotalTimeMs when the replay started
  char ReplayName[128];
  char LoadingText[64];    // the world loader's current step
  char PlayerLine[64];
  char CreditsLine[64];
  float MultiplayerRowY;   // where the multiplayer menu opens its panel
};

// The entry screen, null while none exists.
extern EntryScreen* CurrentEntryScreen;

// Creates the screen (the owner's child, or the root page with none).
Page* OpenEntryScreen(Page* owner);
// 1 when the entry screen exists, has no child and no race view exists.
int EntryScreenIdle();
// Asks the idle entry screen to play the replay (kind 0 single player, 1
// multiplayer); a name that is not a plain file name is ignored.
void RequestReplay(const char* name, int kind);
// Opens the race setup screen over the idle entry screen.
void OpenSinglePlayerFromEntry();
// The file selector's callbacks.
void SprChosen(Page* page, const char* name, int index);
void MprChosen(Page* page, const char* name, int index);
// The menu's Buttons (the value in b).
void EntryMenuButton(Page* page, int a, int value);
// The page's frame and input.
Page* EntryScreenStep(Page* page);
int EntryScreenInput(Page* page, int kind, void* data);
