// Typing and clicking into a test's own X server through xdotool, as a user
// would into the real program's window.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

inline bool XdotoolInstalled() { return system("command -v xdotool >/dev/null 2>&1") == 0; }

// The time the program gets to answer each command; a test may set its own.
inline int XdoPauseMs = 600;

inline void Xdo(const std::string& display, const std::string& arguments) {
  std::string command = "DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1";
  ASSERT_EQ(system(command.c_str()), 0) << command;
  if (XdoPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(XdoPauseMs));
}

// A click at a point in screen units (-1..1 on both axes, y down) of a
// window of the given size at the screen's corner.
inline void ClickAt(const std::string& display, float x, float y, int width = 1024, int height = 768) {
  Xdo(display, "mousemove " + std::to_string((int)((x + 1.0f) * 0.5f * width)) + " " +
                   std::to_string((int)((y + 1.0f) * 0.5f * height)));
  Xdo(display, "click 1");
}
