// libFuzzer target of the world file and its loader: the input is a whole
// world file, header included, loaded as a track in run mode 3 through
// every state. Worlds written by the data kit (data/wld/*.wld) make a good
// corpus.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/app.h"
#include "core/crc.h"
#include "core/fixedmath.h"
#include "core/messages.h"
#include "core/texts.h"
#include "fuzz/fuzzworld.h"
#include "core/colours.h"
#include "world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    BuildTrigTables();
    ResetIdentityFrame();
    BuildCrcTable();
    ResetTranslations();
    InitNamedColours();
    RunMode = RUN_HOST_INVISIBLE;
    MakeFuzzFolder("zvrfuzzwld", {"data/wld"});
    return true;
  }();
  (void)ready;
  FuzzFolderScope inFolder;
  FILE* f = fopen("data/wld/Ashgrove.wld", "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  World* world = new World;
  if (world->Open("Ashgrove", "As", 1, 0, 1, 0, 0))
    for (int calls = 0; calls < 100000 && !world->LoadStep(); ++calls) {
    }
  delete world;
  ClearMessageLines();
  return 0;
}
