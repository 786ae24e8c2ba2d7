// The program's window on a real X server: another program finds it by its
// title and learns its process, closing it ends the program, and the frames
// of the main loop are drawn into it.
#include <gtest/gtest.h>

// The program's headers before X11's, whose macros (InputFocus, None) would
// otherwise rename the program's own names.
#include "core/app.h"
#include "core/window.h"
#include "graphics/renderengine.h"
#include "graphics/vertexshaders.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "tools/testing/x11session.h"

namespace {

long WindowPid(Display* display, Window window) {
  Atom atom = XInternAtom(display, "_NET_WM_PID", True);
  if (atom == None) return -1;
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
          Success &&
      data && items == 1)
    pid = *(long*)data;
  if (data) XFree(data);
  return pid;
}

// The host's status window (run mode 2) and the windows that carry the
// graphics (run mode 1, and run mode 0 with its sound and music).
class MainWindowOnX11 : public ZvrOnX11, public ::testing::WithParamInterface<std::vector<std::string>> {
 protected:
  bool UsesXdotool() const override { return false; }
};

std::string RunModeName(const ::testing::TestParamInfo<std::vector<std::string>>& info) {
  static const char* const names[] = {"HostStatusWindow", "HostWithGraphics", "Normal"};
  return names[info.index];
}

TEST_P(MainWindowOnX11, IsFoundByTitleAndClosingItEndsTheProgram) {
  // The fixture's server: one that cannot be reached (another server on the
  // machine took its display) is replaced by a fresh one.
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), nullptr));
  ZvrProcess zvr(folder_.path(), GetParam(), OnScreen());
  ASSERT_TRUE(Started(zvr));

  Display* display = XOpenDisplay(DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  const Window window = WaitForZvrWindow(display);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(WindowPid(display, window), (long)zvr.Pid());
  XClassHint hint;
  ASSERT_TRUE(XGetClassHint(display, window, &hint));
  EXPECT_STREQ(hint.res_class, "ZVR");
  XFree(hint.res_name);
  XFree(hint.res_class);

  AskToClose(display, window);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
  XCloseDisplay(display);
  EXPECT_NE(zvr.Log().find("EXIT\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(RunModes, MainWindowOnX11,
                         ::testing::Values(std::vector<std::string>{"/host=Test", "/dedicated=nogfx"},
                                           std::vector<std::string>{"/host=Test", "/dedicated=yes"},
                                           std::vector<std::string>{}),
                         RunModeName);

// What the frames drew, in a colour no window has by itself.
constexpr uint32_t FRAME_COLOUR = 0x30A050;
int FramesDrawn = 0;

void DrawColouredFrame(void*) {
  RenderEngine::Clear(0xFF000000u | FRAME_COLOUR, 1, 1);
  if (++FramesDrawn == 5) RequestQuit();
}

struct DrawnWindowCase {
  const char* name;
  const char* commandLine;
  bool windowed;
};

class DrawnWindowOnX11 : public ZvrOnX11, public ::testing::WithParamInterface<DrawnWindowCase> {
 protected:
  bool UsesXdotool() const override { return false; }
};

// The program starts as a user starts it, in this process, and its main
// loop draws and presents a few frames: they reach the window it created.
TEST_P(DrawnWindowOnX11, FramesOfTheMainLoopReachTheWindow) {
  setenv("DISPLAY", DisplayName().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), GetParam().windowed ? "Start Windowed 1\n" : nullptr));

  ASSERT_EQ(StartUp(GetParam().commandLine, 1), 1) << ReadTextFile("deb.log");
  ASSERT_NE(MainWindow, nullptr);
  FrameHook = DrawColouredFrame;
  RunMainLoop();
  EXPECT_EQ(FramesDrawn, 5);

  Display* display = XOpenDisplay(DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  Window window = (Window)SysWindowSystemId(MainWindow);
  ASSERT_NE(window, 0u);
  // The window has the render size and every corner of it shows the frames.
  auto expectDrawn = [&](const char* when) {
    SCOPED_TRACE(when);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(attributes.width, RenderWidth);
    EXPECT_EQ(attributes.height, RenderHeight);
    XImage* image = XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const int points[][2] = {{0, 0}, {attributes.width / 2, attributes.height / 2},
                             {attributes.width - 1, attributes.height - 1}};
    for (const auto& p : points)
      EXPECT_EQ(XGetPixel(image, p[0], p[1]) & 0xFFFFFF, FRAME_COLOUR) << p[0] << "," << p[1];
    XDestroyImage(image);
  };
  expectDrawn("after start-up");

  if (GetParam().windowed) {
    // A vertex shader made before the sizing is deleted at the device reset
    // and made again afterwards.
    ASSERT_EQ(GetVertexShader(0, 0, 0), 1);
    ASSERT_NE(VertexShaderEntry(0, 0), 0u);
    // The user sizes the window: the render area and the frames follow.
    const int width = RenderWidth - 100, height = RenderHeight - 60;
    XResizeWindow(display, window, (unsigned)width, (unsigned)height);
    XSync(display, False);
    for (int i = 0; i < 300 && (RenderWidth != width || RenderHeight != height); ++i) {
      PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(RenderWidth, width);
    EXPECT_EQ(RenderHeight, height);
    EXPECT_EQ(VertexShaderEntry(0, 0), 0u);
    EXPECT_EQ(GetVertexShader(0, 0, 0), 1);
    QuitRequested = 0;
    FramesDrawn = 0;
    RunMainLoop();
    expectDrawn("after sizing");
  }
  XCloseDisplay(display);

  FrameHook = nullptr;
  ShutDown();
  EXPECT_EQ(MainWindow, nullptr);
  EXPECT_NE(ReadTextFile("deb.log").find("EXIT\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(RunModes, DrawnWindowOnX11,
                         ::testing::Values(DrawnWindowCase{"FullScreen", "", false},
                                           DrawnWindowCase{"Windowed", "", true},
                                           DrawnWindowCase{"HostWithGraphics", "/host=Test /dedicated=yes", true}),
                         [](const ::testing::TestParamInfo<DrawnWindowCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
