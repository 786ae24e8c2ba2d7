// The program's window on a real X server: another program finds it by its
// title and learns its process, and closing it ends the program.
#include <gtest/gtest.h>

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

#include "tools/datakit/datakit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/xserver.h"
#include "tools/testing/zvrprocess.h"

namespace {


// Windows may vanish while the tree is walked: such errors are expected.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The first window below root whose title is the given one, as a program
// looking for another program's window finds it.
Window FindWindowByTitle(Display* display, Window root, const char* title) {
  Window parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
    if (!found) found = FindWindowByTitle(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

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

// What a window manager sends when the user closes a window.
void AskToClose(Display* display, Window window) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &e);
  XFlush(display);
}

TEST(MainWindowOnX11, HostWindowIsFoundByTitleAndClosingItEndsTheProgram) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  // A server that cannot be reached (another server on the machine took its
  // display) is replaced by a fresh one.
  auto server = XServer::Start();
  XServer& x = *server;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;

  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=nogfx"},
                 {"DISPLAY=" + x.Display(), "SDL_VIDEODRIVER=x11"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();

  Display* display = XOpenDisplay(x.Display().c_str());
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(IgnoreXError);
  Window window = 0;
  for (int i = 0; i < 100 && !window; ++i) {
    window = FindWindowByTitle(display, DefaultRootWindow(display), "Vorax");
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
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

}  // namespace
