// One-copy lock, quit signals and the locale's language.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/unix/seamstate.h"

volatile sig_atomic_t QuitSignal = 0;

namespace {
int LockFd = -1;

void OnQuitSignal(int) { QuitSignal = 1; }
}  // namespace

bool SysAnotherInstanceRunning() {
  if (LockFd >= 0) return false;
  int fd = open("zvr.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;  // a read-only folder: the write test reports it
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return true;
  }
  LockFd = fd;
  return false;
}

void SysReleaseInstanceLock() {
  if (LockFd >= 0) {
    flock(LockFd, LOCK_UN);
    close(LockFd);
    LockFd = -1;
  }
}

void SysInstallQuitSignals() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A peer that goes away must not kill the program through SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
}

bool SysQuitSignalled() { return QuitSignal != 0; }

int SysUserLanguageId() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  const char* value = nullptr;
  for (const char* n : names) {
    const char* v = getenv(n);
    if (v && *v) { value = v; break; }
  }
  if (!value) return 0;
  // Windows primary language identifiers of the languages the program names.
  static const struct { const char* code; int id; } table[] = {
      {"de", 7}, {"pt", 22}, {"fr", 12}, {"fi", 11}, {"nb", 20}, {"nn", 20}, {"no", 20},
      {"nl", 19}, {"ca", 3}, {"tr", 31}, {"es", 10}, {"it", 16}, {"da", 6}, {"cs", 5},
      {"ru", 25}, {"et", 37}, {"sr", 26}, {"hr", 26}, {"en", 9}};
  for (const auto& e : table) {
    size_t n = strlen(e.code);
    if (strncmp(value, e.code, n) == 0 && (value[n] == 0 || value[n] == '_' || value[n] == '.' || value[n] == '@'))
      return e.id;
  }
  return 0;
}
