// The AI names and quick-message files under any bytes: every AI name ends
// inside its field, every figure reads 0 or 1 and every message ends inside
// its 64 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzzfolder.h"
#include "platform/files.h"
#include "race/ainames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (MakeFuzzFolder("zvrfuzznames", {"data/misc"}), true);
  (void)ready;
  FuzzFolderScope inFolder;
  const bool names = size > 0 && (data[0] & 2) == 0;
  const char* path = names ? "data\\misc\\drv.nam" : "data\\misc\\fkeys.msg";
  FILE* f = SysOpenFile(path, "wb");
  if (!f) return 0;
  static const uint8_t header[8] = {'Q', 'Z', 'A', 'I', 'N', 'M', 0, 246};
  if (size > 0 && data[0] & 1) {
    uint8_t h[8];
    memcpy(h, header, 8);
    if (!names) h[7] = (uint8_t)(247 + (data[0] >> 2 & 1));
    fwrite(h, 1, sizeof h, f);
  }
  if (size > 1) fwrite(data + 1, 1, size - 1, f);
  fclose(f);
  if (names) {
    LoadAiNames(path);
    for (const AiNameEntry& e : AiNameTable)
      if (e.name[23] != 0 || e.figure > 1) abort();
  } else {
    memset(QuickMessages, 0, sizeof QuickMessages);   // as at start-up
    LoadQuickMessages(path);
    for (const char* message : QuickMessages)
      if (!memchr(message, 0, QUICK_MESSAGE_BYTES)) abort();
  }
  return 0;
}
