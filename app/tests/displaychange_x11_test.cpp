// Shift+F4 on the entry screen as a user presses it: zvr started windowed on
// an X server of the test's own, the intro passed with Space. The window
// goes full screen (the whole 1024 x 768 screen) and, pressed again, back to
// a window, while the track the intro loaded still has graphics to prepare.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tools/testing/x11session.h"

namespace {

// The program window's size, 0 x 0 when it cannot be read.
void WindowSize(const std::string& displayName, int* width, int* height) {
  *width = *height = 0;
  ::Display* display = XOpenDisplay(displayName.c_str());
  if (!display) return;
  XSetErrorHandler(IgnoreXError);
  const Window window = FindWindowByTitle(display, DefaultRootWindow(display), "Vorax");
  XWindowAttributes attributes;
  if (window && XGetWindowAttributes(display, window, &attributes)) {
    *width = attributes.width;
    *height = attributes.height;
  }
  XCloseDisplay(display);
}

bool FullScreen(const std::string& displayName) {
  int width, height;
  WindowSize(displayName, &width, &height);
  return width == SCREEN_WIDTH && height == SCREEN_HEIGHT;
}

bool Windowed(const std::string& displayName) {
  int width, height;
  WindowSize(displayName, &width, &height);
  return width > 0 && width < SCREEN_WIDTH && height > 0 && height < SCREEN_HEIGHT;
}

class DisplayChangeOnX11 : public ZvrOnX11 {};

TEST_F(DisplayChangeOnX11, ShiftF4OnTheEntryScreenAfterASkippedIntro) {
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\nStart Windowed 1\r\n"));
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  ASSERT_TRUE(WaitUntil([&] { return Windowed(d); }, 120)) << "no window";
  Xdo(d, "mousemove 200 200");
  for (int i = 0; i < 36; ++i) {   // three minutes: a program slow to take keys
    Xdo(d, "key space");
    if (zvr.WaitForLog("end of intro", 5000)) break;
  }
  ASSERT_TRUE(zvr.WaitForLog("end of intro", 1000)) << zvr.Log() << zvr.Stderr();
  ASSERT_TRUE(WaitForSteadyScreen(d));

  // Each press answers, the second as well as the first (the first starts
  // the track's graphics over again).
  Xdo(d, "key shift+F4");
  EXPECT_TRUE(WaitUntil([&] { return FullScreen(d); }, 120)) << "the window stayed\n" << zvr.Log();
  ASSERT_TRUE(WaitForSteadyScreen(d));
  Xdo(d, "key shift+F4");
  EXPECT_TRUE(WaitUntil([&] { return Windowed(d); }, 120)) << "full screen stayed\n" << zvr.Log();

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
