// The process-access service Tunebench stands on: finding the simulator's
// window and the process that owns it, that process's executable and memory
// map, and reading and writing its memory. Every call is a complete round;
// nothing is kept open from one call to the next, so a restarted simulator is
// simply found again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum SysWindowLookup {
  SYSWIN_FOUND,       // *pids holds the processes that own the windows
  SYSWIN_NONE,        // no window has the title
  SYSWIN_NO_DISPLAY,  // no X11 display to look on (DISPLAY unset, or a refused connection)
  SYSWIN_NO_PROCESS,  // the windows name no process of this machine
};
// Looks for every top-level X11 window with exactly this title (_NET_WM_NAME
// or WM_NAME) and reads the process id each carries in _NET_WM_PID: any
// program may title a window so, and the caller tries them all. The
// processes come in the order their windows were found, each once.
SysWindowLookup SysFindWindowProcesses(const char* title, std::vector<int>* pids);

struct SysFileIdentity {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const SysFileIdentity&) const = default;
};

// Opens the executable the process runs, read-only (the caller closes *fd).
// 1, or 0 with *error an errno value.
int SysOpenProcessExecutable(int pid, int* fd, SysFileIdentity* identity, std::string* path, int* error);

struct SysMapping {
  uint64_t start = 0, end = 0, offset = 0, inode = 0;
  unsigned deviceMajor = 0, deviceMinor = 0;
  bool readable = false, writable = false;
  std::string path;  // empty for anonymous memory
};
// The process's memory map. 1, or 0 with *error an errno value.
int SysReadProcessMappings(int pid, std::vector<SysMapping>* mappings, int* error);

// Reads or writes size bytes at address in the process, all or nothing.
// 1, or 0 with *error an errno value (EPERM where access is not allowed).
int SysReadProcessMemory(int pid, uint64_t address, void* out, size_t size, int* error);
int SysWriteProcessMemory(int pid, uint64_t address, const void* data, size_t size, int* error);

// Switches for tests, which stand a child process in for the simulator.
// pid > 0: one window is "found" with that process; 0: no window is found;
// -1 (the start): look on the X11 display.
void SysSetWindowProcessForTests(int pid);
// Nonzero: every access to a process fails with this errno value, as where
// the system forbids it.
void SysInjectProcessError(int error);
