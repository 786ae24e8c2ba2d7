// The dedicated host's status window as its operator meets it: zvr started
// as a host without graphics on an X server of the test's own, the window
// read back from the server, commands typed with xdotool.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/colours.h"
#include "graphics/font.h"
#include "graphics/text.h"
#include "tools/testing/freeport.h"
#include "tools/testing/x11session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

namespace {

// Rows top to top + 11 of the window, 0x00RRGGBB.
std::vector<uint32_t> WindowRows(Display* display, Window window, int top, int width) {
  std::vector<uint32_t> pixels;
  XImage* image = XGetImage(display, window, 0, top, (unsigned)width, 12, AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back((uint32_t)XGetPixel(image, x, y) & 0xFFFFFFu);
  XDestroyImage(image);
  return pixels;
}

// Rows 0-11 of the window: the title.
std::vector<uint32_t> TitleRows(Display* display, Window window, int width) {
  return WindowRows(display, window, 0, width);
}

// The window's command line, 240 pixels down.
std::vector<uint32_t> CommandLineRows(Display* display, Window window, int width) {
  return WindowRows(display, window, 240, width);
}

// A line of text as the window text drawer draws it in the window's font, in
// white, with the caret after it: what the command line shows while typed.
std::vector<uint32_t> CommandLine(const std::string& text, int width) {
  std::vector<uint32_t> rows((size_t)width * 12, 0);
  if (LoadFont("data\\abc\\abc.abc") != 1) return {};
  InitNamedColours();
  TextDeviceContext dc = {nullptr, rows.data(), width, 12, width};
  const uint32_t white = ((uint32_t)ColourWhite.b << 16) | ((uint32_t)ColourWhite.g << 8) | ColourWhite.r;
  DrawTextGdi(&dc, text.c_str(), 0, 0, white, 4096, (int)text.size(), 0);
  FreeFont();
  return rows;
}

// The pointer over the window and the keyboard's focus on it.
void FocusWindow(const std::string& d, Window window) {
  Xdo(d, "mousemove --window " + std::to_string(window) + " 50 50");
  Xdo(d, "windowfocus --sync " + std::to_string(window));
}

// Types the command into the window's command line and waits until the line
// shows it; keys typed before the window had the focus are lost, so the
// line is cleared with Escape and the command typed again.
bool TypeCommand(const std::string& d, Display* display, Window window, int width, const std::string& command) {
  const std::vector<uint32_t> typed = CommandLine(command, width);
  for (int attempt = 0; attempt < 4; ++attempt) {
    FocusWindow(d, window);
    if (attempt > 0) Xdo(d, "key Escape");
    Xdo(d, "type --delay 20 '" + command + "'");
    if (WaitUntil([&] { return CommandLineRows(display, window, width) == typed; }, 45)) return true;
  }
  return false;
}

// Types "/exit" and Return until the program ends: a command run within
// moments of the one before is dropped with its line, so the test types it
// again once the line shows empty, until the program has gone.
bool TypeUntilExit(ZvrProcess& zvr, const std::string& d, Display* display, Window window, int width) {
  const std::vector<uint32_t> empty = CommandLine("", width);
  for (int attempt = 0; attempt < 4 && zvr.Running(); ++attempt) {
    if (!WaitUntil([&] { return !zvr.Running() || CommandLineRows(display, window, width) == empty; }, 60))
      return false;
    if (!zvr.Running()) break;
    if (!TypeCommand(d, display, window, width, "/exit")) return false;
    Xdo(d, "key Return");
    WaitUntil([&] { return !zvr.Running(); }, 180);   // a sanitizer build's exit is slow
  }
  return !zvr.Running();
}

class HostWindowOnX11 : public ZvrOnX11 {};

TEST_F(HostWindowOnX11, ShowsItsTitleAndRunsTypedCommands) {
  XdoPauseMs = 0;   // each step below waits for its own answer
  const std::string& d = DisplayName();
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), nullptr));
  const std::string port = "/port=" + std::to_string(30000 + getpid() % 20000);
  ZvrProcess zvr(folder_.path(), {"/host=Test", "/dedicated=nogfx", "/usemaster=no", port},
                 OnScreen({"ZVR_MASTER_ADDRESS=127.0.0.1:1"}));
  ASSERT_TRUE(Started(zvr));

  Display* display = XOpenDisplay(d.c_str());
  ASSERT_NE(display, nullptr);
  const Window window = WaitForZvrWindow(display);
  ASSERT_NE(window, 0u);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  const int width = attributes.width;

  // The title as the window text drawer draws it with the same font.
  ASSERT_EQ(LoadFont("data\\abc\\abc.abc"), 1);
  InitNamedColours();
  std::vector<uint32_t> expected((size_t)width * 12, 0);
  TextDeviceContext dc = {nullptr, expected.data(), width, 12, width};
  const uint32_t white = ((uint32_t)ColourWhite.b << 16) | ((uint32_t)ColourWhite.g << 8) | ColourWhite.r;
  DrawTextGdi(&dc, "ZVR dedicated host 0.5P5", 0, 0, white, 4096, CARET_NONE, 0);
  FreeFont();
  int lit = 0;
  for (uint32_t p : expected) lit += p != 0;
  EXPECT_GT(lit, 100);
  std::vector<uint32_t> shown;
  EXPECT_TRUE(WaitUntil(
      [&] {
        shown = TitleRows(display, window, width);
        return shown == expected;
      },
      120));

  // Typed into the window: the setting changes; "/exit" ends the program.
  // The command line's host start opened a session: its status file.
  const std::string hostFile = folder_.path() + "/host" + port.substr(6) + ".txt";
  EXPECT_TRUE(WaitForText(hostFile, "status=online", 300)) << zvr.Log();
  ASSERT_TRUE(zvr.WaitForLog("end of intro")) << zvr.Log();
  ASSERT_TRUE(TypeCommand(d, display, window, width, "/maxguests 3")) << "the typed command never showed\n"
                                                                       << zvr.Log();
  Xdo(d, "key Return");
  // Run, the line is emptied.
  ASSERT_TRUE(WaitUntil([&] { return CommandLineRows(display, window, width) == CommandLine("", width); }, 120))
      << "the command was never run\n" << zvr.Log();
  EXPECT_TRUE(zvr.Running()) << zvr.Log();
  // "/exit" alone ends the program, and the session's file goes with it.
  EXPECT_TRUE(TypeUntilExit(zvr, d, display, window, width)) << zvr.Log() << zvr.Stderr();
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Log() << zvr.Stderr();
  EXPECT_FALSE(std::filesystem::exists(hostFile));
  XCloseDisplay(display);
  const std::string cfg = ReadTextFile(folder_.path() + "/cfg.txt");
  const size_t at = cfg.find("\nMax Conns ");
  ASSERT_NE(at, std::string::npos) << cfg;
  EXPECT_EQ(cfg.substr(at + 1, cfg.find_first_of("\r\n", at + 1) - at - 1), "Max Conns 4") << zvr.Log();
}

// With the master link on and a master server that cannot be reached, the
// host still hosts: the failure is reported once, and "/exit" typed in the
// window ends the program.
TEST_F(HostWindowOnX11, ExitWorksWhileTheMasterServerCannotBeReached) {
  XdoPauseMs = 0;
  const std::string& d = DisplayName();
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "Log Messages 1\n"));
  const int closed = FreePort();   // nothing listens there
  ASSERT_GT(closed, 0);
  const std::string port = "/port=" + std::to_string(30000 + getpid() % 20000);
  ZvrProcess zvr(folder_.path(), {"/host=Test", "/dedicated=nogfx", "/usemaster=yes", port},
                 OnScreen({"ZVR_MASTER_ADDRESS=127.0.0.1:" + std::to_string(closed)}));
  ASSERT_TRUE(Started(zvr));
  Display* display = XOpenDisplay(d.c_str());
  ASSERT_NE(display, nullptr);
  const Window window = WaitForZvrWindow(display);
  ASSERT_NE(window, 0u);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  const int width = attributes.width;
  // The attempt failed and the host went on without the master server.
  ASSERT_TRUE(zvr.WaitForLog("Could not connect to master server")) << zvr.Log();
  const std::string hostFile = folder_.path() + "/host" + port.substr(6) + ".txt";
  EXPECT_TRUE(WaitUntil([&] { return ReadTextFile(hostFile).find("status=") != std::string::npos; }, 300))
      << zvr.Log();
  EXPECT_TRUE(TypeUntilExit(zvr, d, display, window, width)) << zvr.Log() << zvr.Stderr();
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Log() << zvr.Stderr();
  XCloseDisplay(display);
  // Reported once: the next attempt waits about a minute.
  const std::string log = zvr.Log();
  size_t count = 0;
  for (size_t at = log.find("Could not connect to master server"); at != std::string::npos;
       at = log.find("Could not connect to master server", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << log;
}

}  // namespace
