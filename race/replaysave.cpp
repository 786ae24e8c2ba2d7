/*
 * Claims a free file name by trying candidates in turn, with the rename, not the earlier existence
 * check, having the last word.
 */
#include "race/replaysave.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/colourtext.h"
#include "core/datafile.h"
#include "platform/files.h"

ReplaySaveOutcome SaveReplayUnderFreeName(const char* tempPath, const char* folder, const char* extension,
                                          const char* name, char* saved, int nameBytes, int* error) {
  char base[160];
  snprintf(base, sizeof base, "%s", name);
  RemoveBadFileChars(base);
  // Tested after the removal, so a name made only of barred characters also ends here, with saved
  // untouched.
  if (!base[0]) return REPLAY_NO_NAME;
  for (long n = 1;; ++n) {
    // The 24 extra bytes hold the underscore and a long's 19 digits at most.
    char candidate[sizeof base + 24];
    if (n == 1) snprintf(candidate, sizeof candidate, "%s", base);
    else snprintf(candidate, sizeof candidate, "%s_%ld", base, n);
    // Tested on every pass because the suffix adds length: with nameBytes 10, a nine-character
    // name fits but its _2 form does not.
    if (strlen(candidate) >= (size_t)nameBytes) return REPLAY_NAME_TOO_LONG;
    snprintf(saved, (size_t)nameBytes, "%s", candidate);
    char path[sizeof candidate + 64];
    snprintf(path, sizeof path, "%s%s%s", folder, candidate, extension);
    if (FileExists(path)) continue;
    if (SysRenameFile(tempPath, path)) return REPLAY_SAVED;
    if (errno == EEXIST) continue;   // made between the look and the rename
    *error = errno;
    return REPLAY_NOT_RENAMED;
  }
}
