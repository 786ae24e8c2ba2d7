// libFuzzer target of multiplayer replay files: the input is written as
// data\mpr\fuzz.mpr in a folder of its own and opened over a flat world
// taken as the file's track (so nothing is loaded), its start information
// applied through the join sequence's appliers and every record played
// through the real handlers. Odd-sized inputs open it as a race view would.
// The data kit's multiplayer replay seeds its corpus (scripts/fuzz.sh);
// replays the tests record make good inputs too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/settingslinks.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/messagebox.h"
#include "core/messages.h"
#include "fuzz/fuzzworld.h"
#include "net/dispatch.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "state/gamestate.h"
#include "race/mpreplay.h"
#include "state/racesession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = [] {
    MakeFuzzFolder("zvrfuzzmpr", {"data/mpr"});
    BuildCrcTable();
    LinkSettings();
    SetConfigDefaults();
    return MakeFlatFuzzWorld();
  }();
  FuzzFolderScope inFolder;
  CurrentWorld = world;
  FILE* f = fopen("data/mpr/fuzz.mpr", "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  RaceViewExists = (int)(size & 1);
  if (size >= 72) {
    memcpy(Config.mapName, data + 40, 31);
    Config.mapName[31] = 0;
  }
  RaceSession* before = CurrentRaceSession;
  if (MprOpen(nullptr, "fuzz") == 0 && MprReadStart(nullptr)) {
    GameState = GAME_RACING;
    // Each call plays the frame of the next record: every record is read.
    for (int i = 0; i < 200000 && MprPlayFrame(MprPlayback.nextFrame); ++i) {
    }
  }
  if (CurrentWorld != world) abort();   // the loaded track was never let go
  MprStop();
  if (CurrentRaceSession != before) {
    if (CurrentRaceSession) CurrentRaceSession->ReleaseCars();
    delete CurrentRaceSession;
    CurrentRaceSession = before;
  }
  world->RemoveLayoutObjects();
  ResetMultiplayerState(1, 0);
  MultiplayerActive = 0;
  ClearMissingSkins();
  RaceViewExists = 0;
  GameState = GAME_MENUS;
  PendingMessageBox = {};
  ResetMessageLines();
  return 0;
}
