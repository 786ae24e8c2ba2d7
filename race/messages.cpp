#include "race/messages.h"

#include <cstdio>

#include "core/log.h"

void AddMessage(const char* text, const Colour* colour, int sender) {
  // The message lines come with the interface; until then each line is logged.
  (void)colour;
  (void)sender;
  LogLine(text);
}

void AddMessageText(const char* text, const char* argument, const Colour* colour) {
  char line[256];
  snprintf(line, sizeof line, "%s %s", text, argument);
  AddMessage(line, colour, -1);
}

void AddMessageInt(const char* format, int value, const Colour* colour) {
  char line[256];
  snprintf(line, sizeof line, format, value);
  AddMessage(line, colour, -1);
}

// The lines and their history come with the interface; nothing is kept yet.
void ClearMessageLines() {}
