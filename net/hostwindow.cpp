// The one file of net/ that draws and edits text: the status window is the
// dedicated host's whole interface, built from the page framework's text
// entry, popup flag and message-line drawing.
#include "net/hostwindow.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/text.h"
#include "net/connection.h"
#include "net/netstate.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "platform/window.h"
#include "state/gamestate.h"
#include "race/typedcommands.h"
#include "ui/messagelines.h"
#include "ui/popups.h"
#include "ui/textentry.h"

int HostWindowRedraw = 0;
int HostWindowRedrawConnections = 0;
int HostWindowRedrawMessages = 0;
int HostWindowShowsUserNames = 0;

namespace {

constexpr int COMMAND_LINE_CHARS = 64;
constexpr int WIDTH_LIMIT = 4096;
constexpr int LINE_PITCH = 12;              // the window font's 11 pixels and 1
constexpr int ROWS_PER_COLUMN = 12;
constexpr int SECOND_COLUMN_X = 100;
constexpr uint32_t FIRST_DELAY_MS = 120;     // after the latest change
constexpr uint32_t LONGEST_DELAY_MS = 240;   // after the first of a stream
constexpr uint32_t RUN_INTERVAL_MS = 600;

}  // namespace

namespace netstate {
TextEntry CommandLine = {};
int CommandLineActive = 0;
int RedrawPending = 0;
// FirstDue moves on with each new change while SecondDue stays where the first one put it;
// whichever comes first triggers the drawing.
uint32_t FirstDue = 0, SecondDue = 0;
uint32_t LastRunTime = 0;
// Lets the first command through even when the clock still reads less than RUN_INTERVAL_MS.
int HasRun = 0;

void ResetCommandLine() { CommandLine.Reset(COMMAND_LINE_CHARS, nullptr, 0, TEXT_ENTRY_PLAIN); }
}  // namespace netstate
using namespace netstate;

namespace {

// GDI wants red in the low byte and blue in the third: red 255, green 128, blue 0 gives 0x0080FF.
uint32_t Gdi(const Colour& c) { return ((uint32_t)c.b << 16) | ((uint32_t)c.g << 8) | c.r; }

const char* StatusWord() {
  if (!MultiplayerActive) return "OFF LINE";
  return GameState == GAME_RACING ? "IN GAME" : "ON LINE";
}

}  // namespace

void HostWindowInit() {
  for (int i = 0; i < 8; ++i) AddMessage("?", &ColourWhite, -1);
  PopupOpen = 1;
  ResetCommandLine();
  CommandLineActive = 1;
}

void PaintHostStatus() {
  TextDeviceContext dc;
  if (BeginWindowText(MainWindow, &dc)) {
    // The buffer is blacked out first, or a shorter line would leave the end of a longer one
    // standing. Rows lie pitch pixels apart, which need not equal the width.
    for (int y = 0; y < dc.height; ++y)
      for (int x = 0; x < dc.width; ++x) dc.pixels[(size_t)y * (size_t)dc.pitch + (size_t)x] = 0;
    const uint32_t white = Gdi(ColourWhite), grey = Gdi(ColourLightGrey);
    // 1. The title.
    DrawTextGdi(&dc, "ZVR dedicated host 0.5P5", 0, 0, white, WIDTH_LIMIT, CARET_NONE, 0);
    DrawTextGdi(&dc, "Commands : /help", 0, 12, white, WIDTH_LIMIT, CARET_NONE, 0);
    // 2. Status, track and the host's name.
    char track[16] = {};
    TrackConfigCode(track);
    char line[96];
    snprintf(line, sizeof line, "Status : %s   Track : %s", StatusWord(), track);
    DrawTextGdi(&dc, line, 0, 36, grey, WIDTH_LIMIT, CARET_NONE, 0);
    // One byte longer than the config field and zeroed, so a name that fills the field still ends.
    char gameName[sizeof Config.gameName + 1] = {};
    memcpy(gameName, Config.gameName, sizeof Config.gameName);
    DrawTextGdi(&dc, gameName, 0, 60, grey, WIDTH_LIMIT, CARET_NONE, 0);
    // 3. One row per connection, in two columns.
    const int rows = MultiplayerActive ? (ConnectionCount < MAX_CONNECTIONS ? ConnectionCount : MAX_CONNECTIONS) : 0;
    for (int i = 0; i < rows; ++i) {
      char name[25];
      memcpy(name, HostWindowShowsUserNames ? GameConnections[i].userName : GameConnections[i].name, 24);
      name[24] = 0;
      const int x = i < ROWS_PER_COLUMN ? 0 : SECOND_COLUMN_X;
      // Connection 13, for example, lands in the second column at y = 84 + 12 * 1 = 96.
      const int y = 84 + LINE_PITCH * (i % ROWS_PER_COLUMN);
      DrawTextGdi(&dc, name[0] ? name : "?", x, y, grey, WIDTH_LIMIT, CARET_NONE, 0);
    }
    // 4. The command line and its caret; 5. the message lines.
    DrawTextGdi(&dc, CommandLine.Text, 0, 240, white, WIDTH_LIMIT, CommandLineActive ? CommandLine.Cursor : CARET_NONE,
                InputCodepage);
    DrawMessageLinesGdi(&dc, 264, 360);
    EndWindowText(&dc);
  }
  // This drawing covers whatever raised the flags. A redraw that HostWindowTick has already
  // scheduled stays pending.
  HostWindowRedraw = HostWindowRedrawConnections = HostWindowRedrawMessages = 0;
}

void HostWindowTick() {
  if (CommandLineActive && PopupQuickMessage) {
    if (CommandLine.InsertQuickMessage()) RunHostCommandLine();
    HostWindowRedrawMessages = 1;
  }
  if (MessagesChanged) {
    MessagesChanged = 0;
    HostWindowRedrawMessages = 1;
  }
  const uint32_t now = TotalTimeMs;
  if (HostWindowRedraw || HostWindowRedrawConnections || HostWindowRedrawMessages) {
    // With changes at 0, 100 and 200 ms, FirstDue moves to 120, 220 and 320 but SecondDue stays at
    // 240, so the window is redrawn at 240.
    FirstDue = now + FIRST_DELAY_MS;
    if (!RedrawPending) {
      SecondDue = now + LONGEST_DELAY_MS;
      RedrawPending = 1;
    }
    HostWindowRedraw = HostWindowRedrawConnections = HostWindowRedrawMessages = 0;
  }
  // Compared as differences, so the times may wrap.
  if (RedrawPending && ((int32_t)(now - FirstDue) >= 0 || (int32_t)(now - SecondDue) >= 0)) {
    RedrawPending = 0;
    // Marks the window for repainting; nothing is drawn here.
    if (MainWindow) SysInvalidateWindow(MainWindow);
  }
}

// InSim's key presses on a dedicated host come in here too. A result of 1 means the key was taken,
// whether or not it changed the text.
int HostCommandKey(int code) {
  if (!CommandLineActive) return 0;
  if (code == 13) RunHostCommandLine();
  else if (code == 27) ResetCommandLine();
  else CommandLine.Key(code);
  HostWindowRedrawMessages = 1;
  return 1;
}

void RunHostCommandLine() {
  const uint32_t now = TotalTimeMs;
  // A command at 1000 ms blocks the next one up to and including 1600 ms.
  if (!HasRun || now - LastRunTime > RUN_INTERVAL_MS) {
    CommandLine.Trim();
    char line[TEXT_ENTRY_BYTES];
    // Copied out because ResetCommandLine empties the entry before the command runs.
    memcpy(line, CommandLine.Text, sizeof line);
    line[sizeof line - 1] = 0;
    LastRunTime = now;
    HasRun = 1;
    ResetCommandLine();
    if (line[0]) RunTextCommand(nullptr, line, 0);
  }
  // Also reached when the interval refused the line, so a line entered too soon is lost, not kept
  // for later.
  ResetCommandLine();
}

