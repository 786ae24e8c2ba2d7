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
#include "tools/testing/zvrprocess.h"

namespace {

// An X server of the test's own, on the display number it chooses itself.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The server ends with the test, however the test ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      int log = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
      }
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
             (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    char buffer[32];
    ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (n <= 0) return;
    buffer[n] = 0;
    std::string name = std::string(":") + std::to_string(atoi(buffer));
    // Ready once a client can connect.
    for (int i = 0; i < 200; ++i) {
      if (Display* d = XOpenDisplay(name.c_str())) {
        XCloseDisplay(d);
        name_ = name;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    unlink(LogPath().c_str());
  }
  const std::string& name() const { return name_; }
  static std::string LogPath() { return "/tmp/zvrtest-xvfb-" + std::to_string(getpid()) + ".log"; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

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
  std::unique_ptr<VirtualDisplay> server;
  for (int attempt = 0; attempt < 3 && (!server || server->name().empty()); ++attempt)
    server = std::make_unique<VirtualDisplay>();
  VirtualDisplay& x = *server;
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start: " << ReadTextFile(VirtualDisplay::LogPath());
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;

  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=nogfx"},
                 {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();

  Display* display = XOpenDisplay(x.name().c_str());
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
