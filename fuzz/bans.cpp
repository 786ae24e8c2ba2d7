// The ban file under any bytes: the tables keep counts within their sizes and
// every stored name ends inside its field.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/bans.h"
#include "fuzz/fuzzfolder.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (MakeFuzzFolder("zvrfuzzbans", {"data/misc"}), true);
  (void)ready;
  FuzzFolderScope inFolder;
  FILE* f = SysOpenFile(BANS_PATH, "wb");
  if (!f) return 0;
  // Most inputs get the right header, so the body is what varies.
  static const uint8_t header[8] = {'Z', 'V', 'R', 'B', 'A', 'N', 0, 246};
  if (size > 0 && data[0] & 1) fwrite(header, 1, sizeof header, f);
  if (size > 1) fwrite(data + 1, 1, size - 1, f);
  fclose(f);
  ClearBans();
  LoadBans();
  if (BanTables.addressCount < 0 || BanTables.addressCount > MAX_ADDRESS_BANS) abort();
  if (BanTables.nameCount < 0 || BanTables.nameCount > MAX_NAME_BANS) abort();
  for (int i = 0; i < BanTables.nameCount; ++i)
    if (!memchr(BanTables.nameBans[i].name, 0, 24)) abort();
  return 0;
}
