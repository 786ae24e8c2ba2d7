// Message lines: the way every subsystem tells the user something.
#pragma once
#include "graphics/colours.h"

// 0 shows every line; 1 drops the players' lines; 2 drops every line and
// silences the SysMessage sample.
extern int MessageFilter;

// sender: -1 none, -2 the local player's typed command, 0 and up a connection.
void AddMessage(const char* text, const Colour* colour, int sender = -1);
void AddMessageText(const char* text, const char* argument, const Colour* colour);
// "%s ^L%s": the argument (a file name) drawn in its own code page.
void AddMessageCodepage(const char* text, const char* argument, const Colour* colour);
// Plays SysMessage and adds the line in the information colour.
void AddInfoMessage(const char* text);
// Plays Error and adds the line in the error colour.
void AddErrorMessage(const char* text);
void AddMessageInt(const char* format, int value, const Colour* colour);
// Moves all current message lines into the history.
void ClearMessageLines();
