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

// Rows 0-11 of the window, 0x00RRGGBB.
std::vector<uint32_t> TitleRows(Display* display, Window window, int width) {
  std::vector<uint32_t> pixels;
  XImage* image = XGetImage(display, window, 0, 0, (unsigned)width, 12, AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back((uint32_t)XGetPixel(image, x, y) & 0xFFFFFFu);
  XDestroyImage(image);
  return pixels;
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
  for (int i = 0; i < 100 && shown != expected; ++i) {
    shown = TitleRows(display, window, width);
    if (shown != expected) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(shown == expected);

  // Typed into the window: the setting changes; "/exit" ends the program.
  Xdo(d, "mousemove --window " + std::to_string(window) + " 50 50");
  Xdo(d, "windowfocus --sync " + std::to_string(window));
  ASSERT_TRUE(zvr.WaitForLog("end of intro")) << zvr.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Xdo(d, "type --delay 20 '/maxguests 3'");
  Xdo(d, "key Return");
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  EXPECT_TRUE(zvr.Running()) << zvr.Log();
  // The command line's host start opened a session: its status file.
  const std::string hostFile = folder_.path() + "/host" + port.substr(6) + ".txt";
  EXPECT_NE(ReadTextFile(hostFile).find("status=online"), std::string::npos) << zvr.Log();
  Xdo(d, "type --delay 20 '/exit'");
  Xdo(d, "key Return");
  // "/exit" alone ends the program, and the session's file goes with it.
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
  // The attempt failed and the host went on without the master server.
  ASSERT_TRUE(zvr.WaitForLog("Could not connect to master server")) << zvr.Log();
  const std::string hostFile = folder_.path() + "/host" + port.substr(6) + ".txt";
  EXPECT_TRUE(WaitUntil([&] { return ReadTextFile(hostFile).find("status=") != std::string::npos; }, 60))
      << zvr.Log();
  Xdo(d, "mousemove --window " + std::to_string(window) + " 50 50");
  Xdo(d, "windowfocus --sync " + std::to_string(window));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Xdo(d, "type --delay 20 '/exit'");
  Xdo(d, "key Return");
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
