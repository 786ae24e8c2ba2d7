// An X server of the test's own. Each server is asked for a display number
// of its own, spread by process id, and writes it back through a pipe
// (-displayfd) once it is ready; a number already taken makes that server
// fail at once and the next attempt takes another. (Letting many servers
// started at the same moment each pick "the first free number" can hand the
// same number to two of them, and a client then meets the other test's
// server.) The server dies with the test process even when the test is killed.
#pragma once
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

class XServer {
 public:
  explicit XServer(const char* screen = "1024x768x24", int attempt = 0) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      std::string fd = std::to_string(fds[1]);
      std::string wanted = ":" + std::to_string(1000 + ((int)parent * 7 + attempt * 7919) % 30000);
      execlp("Xvfb", "Xvfb", wanted.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", screen,
             (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    // The number ends with a line feed; a read may bring only part of it.
    std::string number;
    char c;
    struct pollfd p = {fds[0], POLLIN, 0};
    // (A server that cannot have its number ends at once; one that starts on
    // a busy machine may take a while.)
    while (poll(&p, 1, 120000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    std::string name = ":" + number;
    // Ready once a client can connect.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
      if (::Display* d = XOpenDisplay(name.c_str())) {
        XCloseDisplay(d);
        display_ = name;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", or empty when no server could be started.
  const std::string& Display() const { return display_; }

  static bool Installed() { return system("command -v Xvfb >/dev/null 2>&1") == 0; }

  // A server that answers, trying a fresh one when one cannot be reached.
  static std::unique_ptr<XServer> Start(const char* screen = "1024x768x24") {
    std::unique_ptr<XServer> server;
    for (int attempt = 0; attempt < 6 && (!server || server->Display().empty()); ++attempt)
      server = std::make_unique<XServer>(screen, attempt);
    return server;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Windows may vanish while the tree is walked: such errors are expected.
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The first window below root whose title is the given one, as a program
// looking for another program's window finds it.
inline Window FindWindowByTitle(Display* display, Window root, const char* title) {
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

// What a window manager sends when the user closes a window.
inline void AskToClose(Display* display, Window window) {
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
