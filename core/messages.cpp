#include "core/messages.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/log.h"
#include "platform/clock.h"

int MessageFilter = 0;
MessageSampleHook MessageSample = nullptr;
MessageLine CurrentLines[MESSAGE_LINES];
MessageLine MessageHistory[MESSAGE_LINES];
int MessagesChanged = 0;

namespace {
uint8_t NextMessageId = 0;

void RetireLine(int k) {
  memmove(&MessageHistory[0], &MessageHistory[1], sizeof(MessageLine) * (MESSAGE_LINES - 1));
  MessageHistory[MESSAGE_LINES - 1] = CurrentLines[k];
  memmove(&CurrentLines[k], &CurrentLines[k + 1], sizeof(MessageLine) * (size_t)(MESSAGE_LINES - 1 - k));
  memset(&CurrentLines[MESSAGE_LINES - 1], 0, sizeof(MessageLine));
  MessagesChanged = 1;
}
}  // namespace

void AddMessage(const char* text, const Colour* colour, int sender) {
  // Sender names, emotes, continuations, the filter and drawing come with the
  // message-line work; until then every line is kept as it is and logged.
  if (!text || !text[0]) return;
  int k = 0;
  while (k < MESSAGE_LINES && CurrentLines[k].text[0]) ++k;
  if (k == MESSAGE_LINES) {
    RetireLine(0);
    k = MESSAGE_LINES - 1;
  }
  MessageLine& line = CurrentLines[k];
  memset(&line, 0, sizeof line);
  snprintf(line.text, sizeof line.text, "%s", text);
  line.hidden = sender == -2;
  line.time = SysMilliseconds();
  line.id = NextMessageId++;
  line.colour = colour;
  MessagesChanged = 1;
  LogLine(line.text);
}

void AddMessageText(const char* text, const char* argument, const Colour* colour) {
  char line[256];
  snprintf(line, sizeof line, "%s %s", text, argument);
  AddMessage(line, colour, -1);
}

void AddInfoMessage(const char* text) {
  if (MessageSample) MessageSample(MESSAGE_SAMPLE_INFO);
  AddMessage(text, &ColourLightGrey, -1);
}

void AddErrorMessage(const char* text) {
  if (MessageSample) MessageSample(MESSAGE_SAMPLE_ERROR);
  AddMessage(text, &ColourPaleRed, -1);
}

void AddAlertMessage(const char* text) {
  if (MessageSample) MessageSample(MESSAGE_SAMPLE_ERROR);
  AddMessage(text, &BlinkColourRed, -1);
}

void AddMessageCodepage(const char* text, const char* argument, const Colour* colour) {
  char line[256];
  snprintf(line, sizeof line, "%s ^L%s", text, argument);
  AddMessage(line, colour, -1);
}

void AddMessageInt(const char* format, int value, const Colour* colour) {
  char line[256];
  snprintf(line, sizeof line, format, value);
  AddMessage(line, colour, -1);
}

void ClearMessageLines() {
  while (CurrentLines[0].text[0]) RetireLine(0);
}
