// Message lines: the way every subsystem tells the user something. The lines
// are kept here; the interface draws them.
#pragma once
#include <cstdint>

#include "graphics/colours.h"

const int MESSAGE_LINES = 16;
const int MESSAGE_TEXT_BYTES = 128;

struct MessageLine {
  uint32_t time;                   // ms of the timer when added
  char text[MESSAGE_TEXT_BYTES];   // empty when the first byte is 0
  const Colour* colour;            // a pointer, so a blinking colour keeps blinking
  uint8_t id;
  uint8_t prefixLength;
  uint8_t hidden;
  uint8_t codepage;
};

// Oldest first; the filled lines always form a prefix of each array.
extern MessageLine CurrentLines[MESSAGE_LINES];
extern MessageLine MessageHistory[MESSAGE_LINES];
extern int MessagesChanged;

// 0 shows every line; 1 drops the players' lines; 2 drops every line and
// silences the SysMessage sample.
extern int MessageFilter;

// The sound a message line plays is reached through this hook, which the
// sound output sets when it starts; without it lines are silent.
enum { MESSAGE_SAMPLE_INFO, MESSAGE_SAMPLE_ERROR };
typedef void (*MessageSampleHook)(int which);
extern MessageSampleHook MessageSample;

// sender: -1 none, -2 the local player's typed command, 0 and up a connection.
void AddMessage(const char* text, const Colour* colour, int sender = -1);
void AddMessageText(const char* text, const char* argument, const Colour* colour);
// "%s ^L%s": the argument (a file name) drawn in its own code page.
void AddMessageCodepage(const char* text, const char* argument, const Colour* colour);
// Plays SysMessage and adds the line in the information colour.
void AddInfoMessage(const char* text);
// Plays Error and adds the line in the error colour.
void AddErrorMessage(const char* text);
// Plays Error and adds the line in the blinking alert colour.
void AddAlertMessage(const char* text);
void AddMessageInt(const char* format, int value, const Colour* colour);
// Moves all current message lines into the history.
void ClearMessageLines();
