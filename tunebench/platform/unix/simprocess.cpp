// The process-access service on Linux: X11 for the window, /proc for the
// executable and the memory map, process_vm_readv and process_vm_writev for
// the memory.
#include "tunebench/platform/simprocess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int WindowProcessForTests = -1;
constexpr size_t MAX_TITLED_WINDOWS = 64;
int InjectedError = 0;

// A window found while walking the tree may be gone by the time its
// properties are asked for; such errors only mean "not this one".
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Tries the UTF-8 title first and falls back to the older WM_NAME. An atom of None means that no
// program on this display has used the name, so that property is not asked for.
bool HasTitle(Display* display, Window w, const char* title, Atom netName, Atom utf8) {
  bool match = false;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (netName != None &&
      XGetWindowProperty(display, w, netName, 0, 256, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data) {
    // The data is compared by length and bytes, so a title that merely begins with the wanted text
    // does not match.
    match = format == 8 && count == strlen(title) && memcmp(data, title, count) == 0;
    XFree(data);
    if (match) return true;
  }
  char* name = nullptr;
  if (XFetchName(display, w, &name) && name) {
    match = strcmp(name, title) == 0;
    XFree(name);
  }
  return match;
}

// Top-level windows are children of the root, or, under a window manager,
// children of its frames: a few levels deep at most. Every window with the
// title is kept, nearest the root first.
void FindTitled(Display* display, Window parent, const char* title, Atom netName, Atom utf8, int depth, int* budget,
                std::vector<Window>* found) {
  Window root, up, *children = nullptr;
  unsigned int count = 0;
  // Fails for a window that has closed since its parent was listed; the walk then goes on with the
  // next one.
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return;
  // All children are tested before the loop below goes deeper. The budget is shared by the whole
  // walk through its pointer and counts windows tested, so a crowded display cannot keep the poll
  // waiting without end.
  for (unsigned int i = 0; i < count && *budget > 0; ++i, --*budget)
    if (HasTitle(display, children[i], title, netName, utf8) && found->size() < MAX_TITLED_WINDOWS)
      found->push_back(children[i]);
  // The root's children are tested at depth 0, so the walk reaches four levels below the root.
  for (unsigned int i = 0; i < count && depth < 3 && *budget > 0; ++i)
    FindTitled(display, children[i], title, netName, utf8, depth + 1, budget, found);
  if (children) XFree(children);
}

// _NET_WM_PID means a process of the machine the client runs on; a window
// that says it runs elsewhere names no process here.
bool RunsOnThisMachine(Display* display, Window w) {
  XTextProperty machine;
  // A window that does not name its machine is taken as local.
  if (!XGetWMClientMachine(display, w, &machine) || !machine.value) return true;
  char host[256] = {0};
  gethostname(host, sizeof host - 1);
  bool same = machine.format == 8 && machine.nitems == strlen(host) &&
              memcmp(machine.value, host, machine.nitems) == 0;
  XFree(machine.value);
  return same;
}

int WindowProcess(Display* display, Window w) {
  // True asks for an existing atom without creating one. None then means that no window can carry
  // the property.
  Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
  if (pidAtom == None) return 0;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  int pid = 0;
  if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    // Xlib hands 32-bit properties over as longs.
    if (type == XA_CARDINAL && format == 32 && count == 1) {
      long value = *(long*)data;
      // The bounds keep the cast to int exact; 0 remains free to mean that no process is known.
      if (value > 0 && value < (1L << 30)) pid = (int)value;
    }
    XFree(data);
  }
  return pid;
}

// The four calls that access a process ask this first, so an injected error reaches their callers
// just as a refusal by the system would. The window search does not ask it.
bool Injected(int* error) {
  if (!InjectedError) return false;
  *error = InjectedError;
  return true;
}

bool ParseHex(const char*& p, uint64_t* out) {
  char* end;
  // strtoull reports overflow through errno alone, so an older value has to be cleared first. On
  // failure p does not move.
  errno = 0;
  unsigned long long v = strtoull(p, &end, 16);
  if (end == p || errno) return false;
  *out = v;
  p = end;
  return true;
}

// One line of /proc/PID/maps: "start-end perms offset major:minor inode path".
bool ParseMapping(const char* line, SysMapping* m) {
  const char* p = line;
  uint64_t major, minor;
  // For "00400000-0040c000 r-xp 00001000 08:01 1234 /opt/x" this takes 0x400000 and 0x40c000 and
  // leaves p at the permissions. A wrong separator ends the parse at once, so p never runs past
  // the end of the line.
  if (!ParseHex(p, &m->start) || *p++ != '-' || !ParseHex(p, &m->end) || *p++ != ' ') return false;
  // Four permission letters and a space must be there before p[4] may be looked at.
  if (strlen(p) < 5 || p[4] != ' ') return false;
  m->readable = p[0] == 'r';
  m->writable = p[1] == 'w';
  p += 5;
  if (!ParseHex(p, &m->offset) || *p++ != ' ' || !ParseHex(p, &major) || *p++ != ':' || !ParseHex(p, &minor) ||
      *p++ != ' ')
    return false;
  m->deviceMajor = (unsigned)major;
  m->deviceMinor = (unsigned)minor;
  char* end;
  errno = 0;
  // The inode is decimal, unlike the numbers before it.
  m->inode = strtoull(p, &end, 10);
  if (end == p || errno) return false;
  p = end;
  while (*p == ' ') ++p;
  // Takes the rest of the line, so a path with spaces stays whole.
  m->path = p;
  while (!m->path.empty() && m->path.back() == '\n') m->path.pop_back();
  return m->start < m->end;
}

}  // namespace

SysWindowLookup SysFindWindowProcesses(const char* title, std::vector<int>* pids) {
  pids->clear();
  if (WindowProcessForTests >= 0) {
    if (WindowProcessForTests == 0) return SYSWIN_NONE;
    pids->push_back(WindowProcessForTests);
    return SYSWIN_FOUND;
  }
  const char* name = getenv("DISPLAY");
  if (!name || !*name) return SYSWIN_NO_DISPLAY;
  Display* display = XOpenDisplay(name);
  if (!display) return SYSWIN_NO_DISPLAY;
  // Xlib's default handler ends the program on an error, and a window closing during the walk is
  // enough to cause one. The handler is shared by the whole process, so the previous one is put
  // back below.
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  Atom netName = XInternAtom(display, "_NET_WM_NAME", True);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
  int budget = 20000;
  std::vector<Window> windows;
  FindTitled(display, DefaultRootWindow(display), title, netName, utf8 == None ? AnyPropertyType : utf8, 0, &budget,
             &windows);
  for (Window w : windows) {
    int owner = RunsOnThisMachine(display, w) ? WindowProcess(display, w) : 0;
    // Several windows may belong to one process, which is listed once.
    if (owner > 0 && std::find(pids->begin(), pids->end(), owner) == pids->end()) pids->push_back(owner);
  }
  // Waits for errors still on their way, so that they meet IgnoreXError and not the restored
  // handler.
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  if (!pids->empty()) return SYSWIN_FOUND;
  return windows.empty() ? SYSWIN_NONE : SYSWIN_NO_PROCESS;
}

int SysOpenProcessExecutable(int pid, int* fd, SysFileIdentity* identity, std::string* path, int* error) {
  if (Injected(error)) return 0;
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  // Opens the file the process really runs, even if its path has since been given to another file.
  // The identity comes from fstat on this descriptor, so it describes what *fd reads.
  int f = open(link.c_str(), O_RDONLY | O_CLOEXEC);
  if (f < 0) {
    *error = errno;
    return 0;
  }
  struct stat st;
  char target[4096];
  ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (fstat(f, &st) != 0 || n <= 0) {
    *error = n <= 0 ? errno : EIO;
    close(f);
    return 0;
  }
  // readlink does not end its text with a zero; the byte held back above makes room for it.
  target[n] = 0;
  identity->device = (uint64_t)st.st_dev;
  identity->inode = (uint64_t)st.st_ino;
  identity->size = (uint64_t)st.st_size;
  identity->modifiedNs = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
  *path = target;
  *fd = f;
  return 1;
}

int SysReadProcessMappings(int pid, std::vector<SysMapping>* mappings, int* error) {
  mappings->clear();
  if (Injected(error)) return 0;
  std::string name = "/proc/" + std::to_string(pid) + "/maps";
  // The "e" closes the file in any program started meanwhile.
  FILE* f = fopen(name.c_str(), "re");
  if (!f) {
    *error = errno;
    return 0;
  }
  char* line = nullptr;
  size_t room = 0;
  while (getline(&line, &room, f) > 0) {
    SysMapping m;
    // A line that does not parse is left out and the others still count.
    if (ParseMapping(line, &m)) mappings->push_back(m);
  }
  // getline reuses and enlarges one buffer, so it is freed once, after the loop.
  free(line);
  fclose(f);
  if (mappings->empty()) {
    *error = ESRCH;  // a process that has ended shows an empty map
    return 0;
  }
  return 1;
}

int SysReadProcessMemory(int pid, uint64_t address, void* out, size_t size, int* error) {
  if (Injected(error)) return 0;
  struct iovec local = {out, size};
  struct iovec remote = {(void*)(uintptr_t)address, size};
  ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
  // A transfer shorter than size counts as a failure. The system sets no errno for it, so EFAULT
  // is reported.
  if (n == (ssize_t)size) return 1;
  *error = n < 0 ? errno : EFAULT;
  return 0;
}

int SysWriteProcessMemory(int pid, uint64_t address, const void* data, size_t size, int* error) {
  if (Injected(error)) return 0;
  // The cast only satisfies iovec, which has no const form; the local side of a write is read and
  // not changed.
  struct iovec local = {const_cast<void*>(data), size};
  struct iovec remote = {(void*)(uintptr_t)address, size};
  ssize_t n = process_vm_writev(pid, &local, 1, &remote, 1, 0);
  if (n == (ssize_t)size) return 1;
  *error = n < 0 ? errno : EFAULT;
  return 0;
}

void SysSetWindowProcessForTests(int pid) { WindowProcessForTests = pid; }
void SysInjectProcessError(int error) { InjectedError = error; }
