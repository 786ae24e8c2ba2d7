// Message lines: the way every subsystem tells the user something. Up to 16
// current lines at the top left of the screen, fading after six seconds into
// a 16-line history. The lines are kept here; the interface draws them.
#pragma once
#include <cstdint>

#include "core/colours.h"

const int MESSAGE_LINES = 16;
const int MESSAGE_TEXT_BYTES = 128;
const uint32_t MESSAGE_LIFETIME_MS = 6000;

struct MessageLine {
  uint32_t time;                   // ms of the timer when added
  char text[MESSAGE_TEXT_BYTES];   // empty when the first byte is 0
  const Colour* colour;            // a pointer, so a blinking colour keeps blinking
  uint8_t id;                      // from a running counter
  uint8_t prefixLength;            // characters of the sender prefix
  uint8_t hidden;                  // the local user's typed command: recalled, never drawn
  uint8_t codepage;                // table the text is drawn with
};

// Oldest first; the filled lines always form a prefix of each array.
extern MessageLine CurrentLines[MESSAGE_LINES];
extern MessageLine MessageHistory[MESSAGE_LINES];
// Set whenever a line is added or retired.
extern int MessagesChanged;
// The history is drawn above the current lines (the H key).
extern int MessageHistoryShown;

// 0 shows every line; 1 drops the players' lines; 2 drops every line and
// silences the SysMessage sample.
extern int MessageFilter;

// The sound a message line plays is reached through this hook, which the
// sound output sets when it starts; without it lines are silent.
enum { MESSAGE_SAMPLE_INFO, MESSAGE_SAMPLE_ERROR };
typedef void (*MessageSampleHook)(int which);
extern MessageSampleHook MessageSample;

// The player name of a sender (a connection index), or null when the sender
// is no connection. The multiplayer session sets it when it starts.
typedef const char* (*MessageSenderNameHook)(int sender);
extern MessageSenderNameHook MessageSenderName;
// Every line added is offered to the external-controller interface: the
// line's text, the text as it was passed in, and the sender. Set by the
// interface when it starts.
typedef void (*MessageCopyHook)(const char* line, const char* passed, int sender);
extern MessageCopyHook MessageCopy;

// sender: -1 none, -2 the local player's typed command (kept hidden), 0 and
// up a connection (a player's chat).
void AddMessage(const char* text, const Colour* colour, int sender = -1);
// "%s %s" of the two.
void AddMessageText(const char* text, const char* argument, const Colour* colour);
// "%s ^L%s": the argument (a name or file name) drawn in code-page table 0.
void AddMessageCodepage(const char* text, const char* argument, const Colour* colour);
void AddMessageInt(const char* format, int value, const Colour* colour);
void AddMessageFloat(const char* format, float value, const Colour* colour);
// printf-style, in the information colour, no sound.
void AddMessagef(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Plays SysMessage and adds the line in the information colour.
void AddInfoMessage(const char* text);
// Plays Error and adds the line in the error colour.
void AddErrorMessage(const char* text);
// Plays Error and adds the line in the blinking alert colour.
void AddAlertMessage(const char* text);
// Moves all current message lines into the history.
void ClearMessageLines();
// Retires the lines older than six seconds (once a frame).
void ExpireMessageLines();
// The text entry's up and down arrows: the line before or after the one with
// the id (-1: none recalled yet) is copied without its sender prefix into the
// buffer and its id returned. Earlier keeps the id when there is no earlier
// line; Later returns -1 and an empty buffer when there is no later one.
int RecallEarlierLine(char* buffer, int id, int size);
int RecallLaterLine(char* buffer, int id, int size);

// Puts the message state back to its start (tests).
void ResetMessageLines();
