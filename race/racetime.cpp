#include "race/racetime.h"

#include <cstdio>

void FormatRaceTime(char* out, int size, const char* prefix, int spaced, int hundredths) {
  if (!out || size <= 0) return;
  if (hundredths < 0) hundredths = 0;
  const char* separator = spaced ? " " : "";
  if (!prefix) prefix = "";
  int h = hundredths % 100;
  int seconds = hundredths / 100;
  if (seconds < 3600)
    snprintf(out, (size_t)size, "%s%s%d:%02d.%02d", prefix, separator, seconds / 60, seconds % 60, h);
  else
    snprintf(out, (size_t)size, "%s%s%d:%02d:%02d.%02d", prefix, separator, seconds / 3600, seconds / 60 % 60,
             seconds % 60, h);
}
