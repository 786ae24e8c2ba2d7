#include "race/messages.h"

#include <cstdio>

#include "core/log.h"
#include "core/sound.h"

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

void AddInfoMessage(const char* text) {
  PlaySample(13, 0.5f, 0.5f);
  AddMessage(text, &ColourPaleBlue, -1);
}

void AddErrorMessage(const char* text) {
  PlaySample(15, 0.5f, 0.5f);
  AddMessage(text, &ColourPaleRed, -1);
}
