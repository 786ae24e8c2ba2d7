#include "race/messages.h"

#include <cstdio>

#include "core/log.h"
#include "core/sound.h"

int MessageFilter = 0;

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

void AddMessageCodepage(const char* text, const char* argument, const Colour* colour) {
  char line[256];
  snprintf(line, sizeof line, "%s ^L%s", text, argument);
  AddMessage(line, colour, -1);
}

void AddInfoMessage(const char* text) {
  PlaySample(SND_SYS_MESSAGE, 0.5f, 0.5f);
  AddMessage(text, &ColourLightGrey, -1);
}

void AddErrorMessage(const char* text) {
  PlaySample(SND_ERROR, 0.5f, 0.5f);
  AddMessage(text, &ColourPaleRed, -1);
}
void AddMessageInt(const char* format, int value, const Colour* colour) {
  char line[256];
  snprintf(line, sizeof line, format, value);
  AddMessage(line, colour, -1);
}

// The lines and their history come with the interface; nothing is kept yet.
void ClearMessageLines() {}
