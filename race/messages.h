// Message lines: the way every subsystem tells the user something.
#pragma once
#include "graphics/colours.h"

// sender: -1 none, -2 the local player's typed command, 0 and up a connection.
void AddMessage(const char* text, const Colour* colour, int sender = -1);
void AddMessageText(const char* text, const char* argument, const Colour* colour);
// Plays the information sample and adds the text in the information colour.
void AddInfoMessage(const char* text);
// Plays the error sample and adds the text in the error colour.
void AddErrorMessage(const char* text);
