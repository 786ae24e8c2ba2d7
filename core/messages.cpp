/*
 * Turns text from the program and from players into stored lines, and ages them into a history.
 * AddMessage does the central work: it filters, adds the sender's name, takes a slot in
 * CurrentLines, and hands copies to the external interface and the log. The other adding functions
 * format their text or play a sample and then call it. Lines leave CurrentLines through
 * RetireLine, which keeps both arrays in age order. The recall functions depend on that order,
 * walking the two arrays as one sequence.
 */
#include "core/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/app.h"
#include "core/config.h"
#include "core/log.h"
#include "core/texts.h"
#include "platform/clock.h"

int MessageFilter = 0;
MessageSampleHook MessageSample = nullptr;
MessageSenderNameHook MessageSenderName = nullptr;
MessageCopyHook MessageCopy = nullptr;
MessageLine CurrentLines[MESSAGE_LINES];
MessageLine MessageHistory[MESSAGE_LINES];
int MessagesChanged = 0;
int MessageHistoryShown = 0;

uint8_t NextMessageId = 0;

namespace {

void RetireLine(int k) {
  memmove(&MessageHistory[0], &MessageHistory[1], sizeof(MessageLine) * (MESSAGE_LINES - 1));
  MessageHistory[MESSAGE_LINES - 1] = CurrentLines[k];
  memmove(&CurrentLines[k], &CurrentLines[k + 1], sizeof(MessageLine) * (size_t)(MESSAGE_LINES - 1 - k));
  memset(&CurrentLines[MESSAGE_LINES - 1], 0, sizeof(MessageLine));
  MessagesChanged = 1;
}

bool StartsWithNoCase(const char* text, const char* start) {
  return strncasecmp(text, start, strlen(start)) == 0;
}

// The local user's "/pass" line names the game password: what leaves the
// line store (deb.log, the external interface) shows its parameter masked.
void MaskPassword(const char* text, char* out, size_t size) {
  snprintf(out, size, "%s", text);
  // A blank or '=' must follow, so "/passenger" stays readable while "/pass abc" becomes "/pass
  // *****"[:0] and the mask keeps the parameter's length.
  if (strncasecmp(out, "/pass", 5) != 0 || (out[5] != ' ' && out[5] != '=')) return;
  for (char* p = out + 6; *p; ++p) *p = '*';
}

// With "Log Messages " on, the line goes to deb.log.
void LogMessage(const char* text) {
  if (Config.logMessages) LogLine(text);
}

void AppendToLastLine(const char* name, const char* text) {
  char prefix[64];
  snprintf(prefix, sizeof prefix, "^7%s : ^8", name);
  for (int k = MESSAGE_LINES - 1; k >= 0; --k) {
    MessageLine& line = CurrentLines[k];
    if (!line.text[0]) continue;
    // A chat line starts with the coloured name prefix; an emote lacks it and is recognised by its
    // yellow colour and the bare name.
    bool chat = StartsWithNoCase(line.text, prefix);
    bool emote = line.colour == &ColourYellow && StartsWithNoCase(line.text, name);
    if (!chat && !emote) continue;
    const char* rest = text + 1;
    if (strlen(line.text) + strlen(rest) >= (size_t)MESSAGE_TEXT_BYTES) return;
    strcat(line.text, rest);
    MessagesChanged = 1;
    LogMessage(rest);
    return;
  }
}

// With 16 lines filled, the oldest is retired, which frees the last slot; the result is therefore
// a usable index in either case.
int FirstFreeLine() {
  for (int k = 0; k < MESSAGE_LINES; ++k)
    if (!CurrentLines[k].text[0]) return k;
  RetireLine(0);
  return MESSAGE_LINES - 1;
}

// The text without its sender prefix into the buffer, zero-filled.
void CopyRecalled(const MessageLine& line, char* buffer, int size) {
  if (size <= 0) return;
  memset(buffer, 0, (size_t)size);
  // The offset stops at the text's end, so a line no longer than its prefix recalls as empty.
  const char* text = line.text + (line.prefixLength < strlen(line.text) ? line.prefixLength : strlen(line.text));
  strncpy(buffer, text, (size_t)size - 1);
}

// The lines oldest to newest: the history, then the current lines.
MessageLine* LineInOrder(int i) {
  // i runs from 0 to 31: 0 to 15 are the history, and 20 is CurrentLines[4].
  return i < MESSAGE_LINES ? &MessageHistory[i] : &CurrentLines[i - MESSAGE_LINES];
}

}  // namespace

void AddMessage(const char* text, const Colour* colour, int sender) {
  if (!text) return;
  // 1. The filter.
  if (MessageFilter == 2 || (MessageFilter == 1 && sender >= 0)) return;

  // 2. The sender's name.
  const char* name = sender >= 0 && MessageSenderName ? MessageSenderName(sender) : nullptr;
  // An empty name counts as no name, so the text is stored without a prefix.
  if (name && !name[0]) name = nullptr;

  // 3. A continuation of the sender's last line.
  if (!text[0]) {
    if (name) AppendToLastLine(name, text);
    return;
  }

  // 4-5. The line and its text.
  char filled[MESSAGE_TEXT_BYTES * 2];
  int prefixLength = 0;
  const Colour* lineColour = colour;
  // Of a named sender's slash commands only "/me " makes a line: "/me waves" from Bob becomes "Bob
  // ^8waves". Its prefix length stays 0, so recalling it includes the name.
  if (name && text[0] == '/') {
    if (strncasecmp(text, "/me ", 4) != 0) return;
    snprintf(filled, sizeof filled, "%s ^8%s", name, text + 4);
    lineColour = &ColourYellow;
  } else if (name) {
    snprintf(filled, sizeof filled, "^7%s : ^8", name);
    // For Bob the prefix "^7Bob : ^8" is 10 characters long; recall skips that many.
    prefixLength = (int)strlen(filled);
    snprintf(filled + prefixLength, sizeof filled - (size_t)prefixLength, "%s", text);
  } else {
    snprintf(filled, sizeof filled, "%s", text);
  }
  int k = FirstFreeLine();
  MessageLine& line = CurrentLines[k];
  memset(&line, 0, sizeof line);
  snprintf(line.text, sizeof line.text, "%s", filled);
  // The stored text holds at most 127 characters, so the prefix length is held to that too; it
  // then also fits its single byte.
  if (prefixLength > MESSAGE_TEXT_BYTES - 1) prefixLength = MESSAGE_TEXT_BYTES - 1;
  line.prefixLength = (uint8_t)prefixLength;
  line.codepage = (uint8_t)(name ? 0 : TextCodepage);

  // 6. The external interface's copy; 7. hidden lines and the log.
  line.hidden = sender == -2;
  char shown[MESSAGE_TEXT_BYTES];
  char passed[MESSAGE_TEXT_BYTES * 2];
  // Only the copies that go out are masked. The stored line keeps what was typed, so the user can
  // recall the command unchanged.
  if (line.hidden) {
    MaskPassword(line.text, shown, sizeof shown);
    MaskPassword(text, passed, sizeof passed);
  } else {
    snprintf(shown, sizeof shown, "%s", line.text);
    snprintf(passed, sizeof passed, "%s", text);
  }
  if (MessageCopy) MessageCopy(shown, passed, sender);
  LogMessage(shown);

  // 8. Time, id and colour.
  line.time = SysMilliseconds();
  // The counter wraps from 255 to 0. The two arrays hold 32 lines, far fewer than the 256 ids, so
  // a wrap does not give two kept lines the same id.
  line.id = NextMessageId++;
  line.colour = lineColour;
  MessagesChanged = 1;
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

// The format must take exactly one int, as value is the sole argument passed for it.
void AddMessageInt(const char* format, int value, const Colour* colour) {
  char line[256];
  snprintf(line, sizeof line, format, value);
  AddMessage(line, colour, -1);
}

void AddMessageFloat(const char* format, float value, const Colour* colour) {
  char line[256];
  snprintf(line, sizeof line, format, (double)value);
  AddMessage(line, colour, -1);
}

void AddMessagef(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  AddMessage(line, &ColourLightGrey, -1);
}

void AddInfoMessage(const char* text) {
  if (MessageSample && MessageFilter != 2) MessageSample(MESSAGE_SAMPLE_INFO);
  AddMessage(text, &ColourLightGrey, -1);
}

// The sample plays before AddMessage applies the filter, so an error is heard even when filter 2
// drops its line.
void AddErrorMessage(const char* text) {
  if (MessageSample) MessageSample(MESSAGE_SAMPLE_ERROR);
  AddMessage(text, &ColourPaleRed, -1);
}

void AddAlertMessage(const char* text) {
  if (MessageSample) MessageSample(MESSAGE_SAMPLE_ERROR);
  AddMessage(text, &BlinkColourRed, -1);
}

// Retiring slot 0 moves the next line into it, so the lines enter the history oldest first and the
// loop ends at the first empty slot.
void ClearMessageLines() {
  while (CurrentLines[0].text[0]) RetireLine(0);
}

void ExpireMessageLines() {
  uint32_t now = SysMilliseconds();
  int k = 0;
  // After a retirement k stays put, because the following line has moved into slot k and still
  // needs its check.
  while (k < MESSAGE_LINES) {
    const MessageLine& line = CurrentLines[k];
    // The age is unsigned, so it stays right across the timer's wrap.
    if (line.text[0] && now - line.time > MESSAGE_LIFETIME_MS) RetireLine(k);
    else ++k;
  }
}

int RecallEarlierLine(char* buffer, int id, int size) {
  const int total = MESSAGE_LINES * 2;
  if (id == -1) {
    // Nothing is recalled yet, so the newest filled line is the starting point.
    for (int i = total - 1; i >= 0; --i) {
      const MessageLine* line = LineInOrder(i);
      if (!line->text[0]) continue;
      CopyRecalled(*line, buffer, size);
      return line->id;
    }
    return -1;
  }
  const MessageLine* before = nullptr;
  bool found = false;
  // Scanning from the oldest, before holds the last filled line passed when the id turns up; it
  // stays null if the id belongs to the oldest line.
  for (int i = 0; i < total && !found; ++i) {
    const MessageLine* line = LineInOrder(i);
    if (!line->text[0]) continue;
    if (line->id == id) found = true;
    else before = line;
  }
  // A line that is gone (pushed out of the history) has no neighbour either.
  if (!found || !before) return id;
  CopyRecalled(*before, buffer, size);
  return before->id;
}

int RecallLaterLine(char* buffer, int id, int size) {
  if (id == -1) return -1;
  const int total = MESSAGE_LINES * 2;
  const MessageLine* after = nullptr;
  bool found = false;
  // Scanning from the newest mirrors the search above, so after ends as the nearest newer line.
  for (int i = total - 1; i >= 0 && !found; --i) {
    const MessageLine* line = LineInOrder(i);
    if (!line->text[0]) continue;
    if (line->id == id) found = true;
    else after = line;
  }
  // Moving past the newest line clears the entry, and -1 makes the next step back start at the
  // newest again.
  if (!found || !after) {
    if (size > 0) memset(buffer, 0, (size_t)size);
    return -1;
  }
  CopyRecalled(*after, buffer, size);
  return after->id;
}
