// Message lines: the way every subsystem tells the user something.
#pragma once
#include "graphics/colours.h"

// sender: -1 none, -2 the local player's typed command, 0 and up a connection.
void AddMessage(const char* text, const Colour* colour, int sender = -1);
void AddMessageText(const char* text, const char* argument, const Colour* colour);
void AddMessageInt(const char* format, int value, const Colour* colour);
// Moves all current message lines into the history.
void ClearMessageLines();
