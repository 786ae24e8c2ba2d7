// The race configuration file under any bytes: the session keeps its slot
// count and local index inside the slot table, every slot kind is 0-3 and
// every kept name ends inside its field.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/settingslinks.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/texts.h"
#include "fuzz/fuzzfolder.h"
#include "platform/files.h"
#include "state/racesession.h"
#include "world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = nullptr;
  if (!world) {
    MakeFuzzFolder("zvrfuzzrac", {"data/misc"});
    ResetTranslations();
    BuildCrcTable();
    LinkSettings();
    SetConfigDefaults();
    snprintf(Config.mapName, sizeof Config.mapName, "Ashgrove");
    world = new World();
    world->configCount = 3;
    world->configs = new TrackConfig[3];
    world->lightSchemeCount = 2;
  }
  FuzzFolderScope inFolder;
  CurrentWorld = world;
  FILE* f = SysOpenFile("data\\misc\\cfg.rac", "wb");
  if (!f) return 0;
  // Most inputs get a good head, so the slot records are what varies.
  static const uint8_t head[56] = {'Z', 'V', 'R', 'G', 'S', 'C', 0, 250, 0, 0, 0, 0, 5, 2, 1, 0,
                                   'A', 's', 'h', 'g', 'r', 'o', 'v', 'e'};
  if (size > 0 && data[0] & 1) fwrite(head, 1, 48, f);
  if (size > 1) fwrite(data + 1, 1, size - 1, f);
  fclose(f);
  RaceSession* session = new RaceSession();
  session->LoadConfig("data\\misc\\cfg.rac", nullptr);
  if (session->slotCount < 0 || session->slotCount > MAX_DRIVER_SLOTS) abort();
  if (session->slotCount > 0 && (session->localSlot < 0 || session->localSlot >= session->slotCount)) abort();
  if (session->slotCount == 0 && session->localSlot != 0 && session->localSlot != -1) abort();
  if (session->config < 0 || session->config > 3 || session->reversed < 0 || session->reversed > 1 ||
      session->lighting < 0 || session->lighting > 1)
    abort();
  for (int i = 0; i < session->slotCount; ++i) {
    const DriverSlot& slot = session->slots[i];
    if (slot.info.kind > 3 || !memchr(slot.info.name, 0, 24) || !memchr(slot.info.helmetName, 0, 16) ||
        !memchr(slot.setup.carName, 0, 32))
      abort();
  }
  delete session;
  CurrentWorld = nullptr;
  return 0;
}
