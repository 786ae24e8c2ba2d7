#include "core/colourtext.h"

void StripColourCodes(char* out, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = 0;
  for (const char* p = text; p && *p;) {
    if (p[0] == '^' && p[1] >= '0' && p[1] <= '9') {
      p += 2;
      continue;
    }
    if (n + 1 >= size) break;
    out[n++] = *p++;
  }
  out[n] = 0;
}
