// Drawing the message lines: at the top left over menus and races alike,
// the history above the current lines when it is shown; and the dedicated
// host's status window's share of them.
#pragma once

struct TextDeviceContext;

// Backing boxes, then texts; called by DrawInterfaceOverlay after the Buttons.
// The top of the first message line drawn on the screen: below the band at
// the top of the screen that the screens' title bar and the frame rate share.
constexpr float MESSAGE_LINES_TOP = -0.83f;
// A lower top for this frame's lines, set by a screen that shows something
// of its own at the top left (the race's small map); drawing the lines puts
// it back to -1.
extern float MessageLinesBelow;
void DrawMessageLines();
// Current lines 8 to 15 as window text from top y down while a line fits
// above the bottom limit (pixels).
void DrawMessageLinesGdi(TextDeviceContext* dc, int topY, int bottomLimit);
