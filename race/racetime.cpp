/*
 * Turns race times in hundredths of a second into text or four bytes. The file writer uses the
 * same byte encoding, and the hook gives the text formatter to the time buttons.
 */
#include "race/racetime.h"

#include <cstdio>

#include "core/datafile.h"
#include "ui/buttons.h"
#include "race/gamehooks.h"

// 372505 splits into 3725 seconds and 5 hundredths and prints as 1:02:05.05.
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

void PutRaceTime(uint8_t out[4], int32_t hundredths) {
  if (hundredths < 0) hundredths = 0;
  int32_t minutes = hundredths / 6000;
  // Only the minutes are capped: 8345 becomes 1, 23 and 45.
  out[0] = (uint8_t)(minutes > 255 ? 255 : minutes);
  out[1] = (uint8_t)(hundredths / 100 % 60);
  out[2] = (uint8_t)(hundredths % 100);
  out[3] = 0;
}

void WriteRaceTime(DataFile* file, int32_t hundredths) {
  uint8_t bytes[4];
  PutRaceTime(bytes, hundredths);
  file->WriteBytes(bytes, 4);
}


// The time buttons show race times.
void InstallRaceTimeHooks() {
  ButtonTimeText = FormatRaceTime;
}
