// libFuzzer target of single-player replay files: the input is written as
// data\spr\fuzz.spr in a folder of its own, its header read, the replay
// opened in a session of its own over a flat world with one start position,
// the rest read and every record played. Odd-sized inputs open it as a race
// view would (the track kept as it is), even-sized ones as the menus do,
// with the file's track taken as the loaded one. Replays written by the data
// kit and the tests make a good corpus.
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
#include "state/gamestate.h"
#include "race/raceservices.h"
#include "race/spr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = [] {
    MakeFuzzFolder("zvrfuzzspr", {"data/spr"});
    BuildCrcTable();
    LinkSettings();
    SetConfigDefaults();
    return MakeFlatFuzzWorld();
  }();
  FuzzFolderScope inFolder;
  CurrentWorld = world;
  FILE* f = fopen("data/spr/fuzz.spr", "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  char track[32];
  int lighting = 0, config = 0, reversed = 0;
  SprReadHeader("fuzz", track, &lighting, &config, &reversed);

  RaceViewExists = (int)(size & 1);
  if (size >= 64) {
    memcpy(Config.mapName, data + 32, 31);
    Config.mapName[31] = 0;
  }
  RaceSession* before = CurrentRaceSession;
  if (SprOpen(nullptr, "fuzz", 1) == 0) {
    if (SprReadRest(nullptr)) {
      for (int i = 0; i < 100000 && SprReplay.reader.IsOpen() && SprReplay.nextKind >= 0 &&
                      SprReplay.nextKind != SPR_END;
           ++i)
        SprPlayStep((uint32_t)SprReplay.nextTick);
    }
  }
  if (CurrentWorld != world) abort();   // the loaded track was never let go
  SprStop();
  if (CurrentRaceSession != before) {
    delete CurrentRaceSession;
    CurrentRaceSession = before;
  }
  world->RemoveLayoutObjects();
  ResetSprState();
  ReplayOutOfSync = 0;
  RaceViewExists = 0;
  PendingMessageBox = {};
  ResetMessageLines();
  return 0;
}
