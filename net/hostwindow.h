// The dedicated host's status window: the title, the session's status and
// track, the host name, the connected players, a command line and the
// latest message lines, drawn as plain window text. Text typed into the
// window goes to the command line; Enter runs it as a typed command.
#pragma once

// What must be drawn again: the status rows (the session code sets it), the
// player rows and the message lines with the command line.
extern int HostWindowRedraw;
extern int HostWindowRedrawConnections;
extern int HostWindowRedrawMessages;
// The player rows show user names instead of player names.
extern int HostWindowShowsUserNames;

// Start-up in run modes 2 and 3: the message lines filled with "?", key
// handlers told to pass keys on, the command line empty and active.
void HostWindowInit();
// Once a frame in run modes 2 and 3: a pending quick message is run, and a
// change is drawn 120 ms after it, a stream of changes at most 240 ms after
// the first.
void HostWindowTick();
// Draws the whole window; clears the redraw flags.
void PaintHostStatus();
// A key for the command line: 13 runs it, 27 empties it, other codes edit
// it. 0 when the command line is not active.
int HostCommandKey(int code);
// Runs the command line as the local player's typed line, unless the last
// one ran less than 600 ms ago; the line is emptied either way.
void RunHostCommandLine();
// The command line's text and caret (for drawing and tests).
const char* HostCommandLineText();
int HostCommandLineCursor();
// Puts the window state back to its start (tests).
void ResetHostWindow();
