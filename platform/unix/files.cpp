// File service over POSIX and std::filesystem.
#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// Finds an entry of a folder whose name equals the wanted one without case;
// the exact name wins when it exists.
bool FindEntryNoCase(const std::string& folder, const std::string& wanted, std::string* found) {
  std::string exact = folder.empty() ? wanted : folder + "/" + wanted;
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) {
    *found = wanted;
    return true;
  }
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool ok = false;
  std::string best;
  while (dirent* e = readdir(dir)) {
    if (strcasecmp(e->d_name, wanted.c_str()) == 0) {
      // Several entries may differ only in case: take the smallest name so
      // the choice never depends on the folder's order.
      if (!ok || strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
      ok = true;
    }
  }
  closedir(dir);
  if (ok) *found = best;
  return ok;
}

void SplitPath(const char* path, std::vector<std::string>* parts, bool* absolute) {
  *absolute = path[0] == '/' || path[0] == '\\';
  std::string cur;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') {
      if (!cur.empty()) parts->push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) parts->push_back(cur);
}

}  // namespace

std::string SysResolvePath(const char* path) {
  std::vector<std::string> parts;
  bool absolute = false;
  SplitPath(path, &parts, &absolute);
  std::string out = absolute ? "/" : "";
  bool missing = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string name = part;
    if (!missing && part != "." && part != "..") {
      std::string folder = out.empty() ? std::string() : (out == "/" ? "/" : out);
      std::string found;
      if (FindEntryNoCase(folder == "/" ? std::string("/") : folder, part, &found)) {
        name = found;
      } else {
        missing = true;
      }
    }
    if (!out.empty() && out != "/") out += "/";
    out += name;
  }
  if (out.empty()) out = ".";
  return out;
}

FILE* SysOpenFile(const char* path, const char* mode) {
  if (!path || !*path) return nullptr;
  std::string native = SysResolvePath(path);
  struct stat st;
  // A folder opens with fopen on Linux; the program expects that to fail.
  if (stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
  return fopen(native.c_str(), mode);
}

int SysDeleteFile(const char* path) {
  std::string native = SysResolvePath(path);
  struct stat st;
  if (lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  return unlink(native.c_str()) == 0 ? 1 : 0;
}

int SysRenameFile(const char* from, const char* to) {
  std::string a = SysResolvePath(from);
  std::string b = SysResolvePath(to);
  // Never replaces, and asks the kernel to refuse in the same step: a file
  // that appears between a check and a rename would otherwise be lost.
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return 1;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return 0;
  // A file system without the flag: a hard link fails on an existing name
  // too; the old name goes once the new one stands.
  if (link(a.c_str(), b.c_str()) != 0) return 0;
  if (unlink(a.c_str()) != 0) {
    int saved = errno;
    unlink(b.c_str());
    errno = saved;
    return 0;
  }
  return 1;
}

int SysReplaceFile(const char* from, const char* to) {
  std::string a = SysResolvePath(from);
  std::string b = SysResolvePath(to);
  return rename(a.c_str(), b.c_str()) == 0 ? 1 : 0;
}

int SysCreateFolder(const char* path) {
  std::string native = SysResolvePath(path);
  if (mkdir(native.c_str(), 0777) == 0) return 1;
  struct stat st;
  return (stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : 0;
}

bool SysWildcardMatch(const char* pattern, const char* name) {
  // Iterative match with one back-track point for '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' ||
               (*pattern && tolower((unsigned char)*pattern) == tolower((unsigned char)*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

std::vector<std::string> SysListFiles(const char* pattern, bool withFolders) {
  std::vector<std::string> names;
  std::string native;
  {
    std::string p = pattern;
    std::replace(p.begin(), p.end(), '\\', '/');
    size_t slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash);
    std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
    std::string nativeFolder = folder.empty() ? std::string(".") : SysResolvePath(folder.c_str());
    if (folder.empty() && p[0] == '/') nativeFolder = "/";
    DIR* dir = opendir(nativeFolder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      if (!SysWildcardMatch(mask.c_str(), e->d_name)) continue;
      std::string full = nativeFolder + "/" + e->d_name;
      struct stat st;
      if (stat(full.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode) && !withFolders) continue;
      names.push_back(e->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

std::vector<SysFoundFile> SysFindFiles(const char* pattern) {
  std::vector<SysFoundFile> found;
  std::string p = pattern;
  std::replace(p.begin(), p.end(), '\\', '/');
  size_t slash = p.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
  for (const std::string& name : SysListFiles(pattern)) {
    std::string native = SysResolvePath((folder + name).c_str());
    struct stat st;
    if (stat(native.c_str(), &st) != 0) continue;
    // 11644473600 seconds lie between 1601-01-01 and 1970-01-01.
    int64_t seconds = (int64_t)st.st_mtim.tv_sec + 11644473600LL;
    uint64_t time = seconds < 0 ? 0 : (uint64_t)seconds * 10000000u + (uint64_t)st.st_mtim.tv_nsec / 100u;
    found.push_back({name, time});
  }
  return found;
}

uint32_t SysUnixToMinutes1601(int64_t unixSeconds) {
  // 11644473600 seconds lie between 1601-01-01 and 1970-01-01.
  int64_t seconds = unixSeconds + 11644473600LL;
  if (seconds < 0) return 0;
  return (uint32_t)(seconds / 60);
}

uint32_t SysFileMinutes(const char* pattern) {
  std::string p = pattern;
  std::string native;
  if (p.find_first_of("*?") != std::string::npos) {
    std::vector<std::string> names = SysListFiles(pattern);
    if (names.empty()) return 0;
    std::replace(p.begin(), p.end(), '\\', '/');
    size_t slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    native = SysResolvePath((folder + names[0]).c_str());
  } else {
    native = SysResolvePath(pattern);
  }
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return 0;
  return SysUnixToMinutes1601((int64_t)st.st_mtime);
}

int SysWriteFileAtomic(const char* path, const void* data, size_t size, int permissions) {
  std::string native = SysResolvePath(path);
  std::string temp = native + ".tmp~";
  // A temporary left by a crash may carry wider permissions: start afresh so
  // the new file gets exactly the bits asked for.
  unlink(temp.c_str());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (mode_t)permissions);
  if (fd < 0) return 0;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(temp.c_str());
    return 0;
  }
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  ok = (fflush(f) == 0) && ok;
  ok = (fclose(f) == 0) && ok;
  if (!ok || rename(temp.c_str(), native.c_str()) != 0) {
    unlink(temp.c_str());
    return 0;
  }
  return 1;
}
