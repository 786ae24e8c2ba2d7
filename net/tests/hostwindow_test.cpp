// The dedicated host's status window: when it is drawn again, what it draws
// into a plain window of the window service, and its command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/texts.h"
#include "core/window.h"
#include "core/colours.h"
#include "graphics/font.h"
#include "graphics/text.h"
#include "net/connection.h"
#include "net/hostcommands.h"
#include "net/hostwindow.h"
#include "net/session.h"
#include "net/sessionhelpers.h"
#include "platform/window.h"
#include "race/ainames.h"
#include "state/gamestate.h"
#include "state/racesettings.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/testutil.h"
#include "ui/messagelines.h"
#include "ui/popups.h"

namespace {

// Hands every message straight to the default handling, so no key or paint code of the host window
// runs by itself. The tests call HostCommandKey, HostWindowTick and PaintHostStatus directly.
intptr_t Plain(SysWindow* window, int message, uintptr_t first, intptr_t second) {
  return SysDefaultWindowProc(window, message, first, second);
}

// The host window's state is global, so SetUp resets it before each test and TearDown undoes the
// window, the connections and the font.
class HostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads this when it makes a window's surface, so it has to be set before OpenWindow.
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    InitNamedColours();
    ResetTranslations();
    SetConfigDefaults();
    ResetMessageLines();
    ResetHostWindow();
    ResetHostCommands();
    // The tests move this clock by hand, which makes the delays exact without sleeping.
    TotalTimeMs = 1000;
  }
  void TearDown() override {
    // The command line test opens no window, so there may be nothing to destroy.
    if (MainWindow) SysDestroyWindow(MainWindow);
    MainWindow = nullptr;
    MultiplayerActive = 0;
    ConnectionCount = 0;
    FreeFont();
  }
  void OpenWindow(int width, int height) {
    MainWindow = SysCreateWindow("ZVR", "host", 0, 0, width, height, false, Plain);
    ASSERT_NE(MainWindow, nullptr);
    // Takes the paint requests that opening caused, so a test counts just its own.
    Paints();
  }
  // The paint requests waiting in the window's queue, taken.
  int Paints() {
    int n = 0;
    SysMessage message;
    // Messages of other kinds are taken and dropped too; the loop ends once the queue is empty.
    while (SysGetMessage(&message, false))
      if (message.message == WM_PAINT) ++n;
    return n;
  }
  TempFolder folder;
};

TEST_F(HostWindowTest, ChangesAreDrawnAtMost240MsAfterTheFirst) {
  OpenWindow(64, 64);
  // Three changes 100 ms apart: one redraw, 240 ms after the first.
  std::vector<uint32_t> painted;
  // A redraw 120 ms after the first change would list 1120, and one 120 ms after the last would
  // list 1320. The 10 ms steps land on both, so a wrong rule shows.
  for (uint32_t t = 1000; t <= 1600; t += 10) {
    TotalTimeMs = t;
    if (t == 1000 || t == 1100 || t == 1200) HostWindowRedraw = 1;
    HostWindowTick();
    if (Paints()) painted.push_back(t);
  }
  EXPECT_EQ(painted, std::vector<uint32_t>{1240});
  // A lone change: 120 ms after it. A message line counts as a change.
  painted.clear();
  for (uint32_t t = 2000; t <= 2400; t += 10) {
    TotalTimeMs = t;
    if (t == 2000) AddMessage("a line", &ColourWhite, -1);
    HostWindowTick();
    if (Paints()) painted.push_back(t);
  }
  EXPECT_EQ(painted, std::vector<uint32_t>{2120});
}

TEST_F(HostWindowTest, PaintDrawsEveryRowAtItsPlace) {
  ASSERT_TRUE(LoadKitFont());
  OpenWindow(400, 380);
  HostWindowInit();
  EXPECT_EQ(PopupOpen, 1);
  snprintf(Config.gameName, sizeof Config.gameName, "Test host");
  snprintf(RaceTrackName, sizeof RaceTrackName, "Bramwell");
  RaceTrackConfig = 2;
  RaceReversed = 1;
  GameState = GAME_RACING;
  MultiplayerActive = 1;
  // One more than a column holds: twelve names fill y 84 to 216, and the thirteenth starts a
  // second column at x 100.
  ConnectionCount = 13;
  for (int i = 0; i < 13; ++i) snprintf(GameConnections[i].name, 24, "Name%d", i);
  // A connection without a name is expected as "?".
  GameConnections[5].name[0] = 0;
  HostCommandKey('/');
  HostCommandKey('x');

  PaintHostStatus();
  TextDeviceContext dc;
  ASSERT_EQ(BeginWindowText(MainWindow, &dc), 1);
  std::vector<uint32_t> painted;
  // Copied without the padding a pitch wider than the window would add, so the copy is indexed by
  // width and the surface by pitch.
  for (int y = 0; y < dc.height; ++y)
    for (int x = 0; x < dc.width; ++x) painted.push_back(dc.pixels[(size_t)(y * dc.pitch + x)]);

  // The same texts drawn one by one at their places.
  for (int y = 0; y < dc.height; ++y)
    for (int x = 0; x < dc.width; ++x) dc.pixels[(size_t)(y * dc.pitch + x)] = 0;
  // Red goes in the lowest byte and blue in the third: pure red is 0x0000FF.
  auto gdi = [](const Colour& c) { return ((uint32_t)c.b << 16) | ((uint32_t)c.g << 8) | c.r; };
  const uint32_t white = gdi(ColourWhite), grey = gdi(ColourLightGrey);
  DrawTextGdi(&dc, "ZVR dedicated host 0.5P5", 0, 0, white, 4096, CARET_NONE, 0);
  DrawTextGdi(&dc, "Commands : /help", 0, 12, white, 4096, CARET_NONE, 0);
  DrawTextGdi(&dc, "Status : IN GAME   Track : BR2R", 0, 36, grey, 4096, CARET_NONE, 0);
  DrawTextGdi(&dc, "Test host", 0, 60, grey, 4096, CARET_NONE, 0);
  for (int i = 0; i < 12; ++i)
    DrawTextGdi(&dc, i == 5 ? "?" : ("Name" + std::to_string(i)).c_str(), 0, 84 + 12 * i, grey, 4096, CARET_NONE, 0);
  DrawTextGdi(&dc, "Name12", 100, 84, grey, 4096, CARET_NONE, 0);
  // The caret position 2 is the end of the two characters typed.
  DrawTextGdi(&dc, "/x", 0, 240, white, 4096, 2, InputCodepage);
  DrawMessageLinesGdi(&dc, 264, 360);
  // Two blank pictures would also match, so lit pixels are counted, and those of the thirteenth
  // name separately.
  int differences = 0, lit = 0, secondColumn = 0;
  for (int y = 0; y < dc.height; ++y)
    for (int x = 0; x < dc.width; ++x) {
      uint32_t p = dc.pixels[(size_t)(y * dc.pitch + x)];
      differences += p != painted[(size_t)(y * dc.width + x)];
      lit += (p & 0xFFFFFF) != 0;
      if (x >= 100 && y >= 84 && y < 96 && (p & 0xFFFFFF)) ++secondColumn;
    }
  EndWindowText(&dc);
  EXPECT_EQ(differences, 0);
  EXPECT_GT(lit, 1000);
  EXPECT_GT(secondColumn, 20);
  // TearDown leaves GameState alone, so it is put back here.
  GameState = GAME_MENUS;
}

TEST_F(HostWindowTest, TheCommandLineRunsTypedCommands) {
  HostWindowInit();
  SlotLimit = 12;
  auto type = [](const char* text) {
    for (const char* p = text; *p; ++p) HostCommandKey((unsigned char)*p);
  };
  type("/maxguests 3  ");
  EXPECT_STREQ(HostCommandLineText(), "/maxguests 3  ");
  HostCommandKey(13);
  // The limit counts one connection more than the guests: 3 guests give 4.
  EXPECT_EQ(Config.maxConns, 4);
  EXPECT_STREQ(HostCommandLineText(), "");

  // Within 600 ms of the last: cleared, not run.
  TotalTimeMs += 600;
  type("/maxguests 5");
  HostCommandKey(13);
  EXPECT_EQ(Config.maxConns, 4);
  EXPECT_STREQ(HostCommandLineText(), "");
  // Now 601 ms after the command that ran. The line dropped at 600 did not restart the wait, or
  // this one would be dropped too.
  TotalTimeMs += 1;
  type("/maxguests 5");
  HostCommandKey(13);
  EXPECT_EQ(Config.maxConns, 6);

  // Escape empties the line; a reply shows as a message line.
  type("/nonsense");
  HostCommandKey(27);
  EXPECT_STREQ(HostCommandLineText(), "");
  TotalTimeMs += 1000;
  type("/nonsense");
  HostCommandKey(13);
  bool shown = false;
  // The colour is compared by address, so the line must point to ColourPaleRed itself.
  for (const MessageLine& line : CurrentLines)
    if (std::string(line.text) == "Unknown command" && line.colour == &ColourPaleRed) shown = true;
  EXPECT_TRUE(shown);

  // A quick message chosen by its key is put on the line and run.
  snprintf(QuickMessages[2], sizeof QuickMessages[2], "/carsmax 3");
  TotalTimeMs += 1000;
  Config.carsInRace = 7;
  type("/pps");
  // The key counts from one: 3 picks QuickMessages[2], and 0 means none is waiting.
  PopupQuickMessage = 3;
  HostWindowTick();
  EXPECT_EQ(PopupQuickMessage, 0);
  EXPECT_EQ(Config.carsInRace, 7) << "the typed text comes first: \"/pps/carsmax 3\" is no command";
  // The failed command has emptied the line, so after the wait the quick message stands alone and
  // runs.
  TotalTimeMs += 1000;
  PopupQuickMessage = 3;
  HostWindowTick();
  EXPECT_EQ(Config.carsInRace, 3);
  EXPECT_STREQ(HostCommandLineText(), "");
}

}  // namespace
