/*
 * Screens a name byte by byte before it may become part of a path.
 */
#include "core/remotename.h"

#include <cstring>

int IsSafeRemoteName(const char* name) {
  if (!name || !*name) return 0;
  if (strstr(name, "..")) return 0;
  // Unsigned, so bytes from 128 up are not taken for control characters.
  for (const unsigned char* p = (const unsigned char*)name; *p; ++p)
    if (*p < 32 || *p == 127 || *p == '/' || *p == '\\' || *p == ':') return 0;
  return 1;
}
