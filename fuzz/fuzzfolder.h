// A working folder of a fuzz run's own under /tmp, for targets whose code
// reads and writes relative paths (data\..., deb.log). It is entered only
// around each input (FuzzFolderScope), so the fuzzer's own relative paths
// (corpus folders, crash files) keep their meaning, and it is removed when
// the run ends.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

inline std::string& FuzzFolderPath() {
  static std::string path;
  return path;
}

// Makes the folder (named after prefix) with the given subfolders in it; the
// run ends at once when it cannot be made.
inline void MakeFuzzFolder(const char* prefix, std::initializer_list<const char*> subfolders) {
  std::string pattern = std::string("/tmp/") + prefix + ".XXXXXX";
  if (!mkdtemp(pattern.data())) abort();
  FuzzFolderPath() = pattern;
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(FuzzFolderPath(), ignored);
  });
  for (const char* sub : subfolders) {
    std::error_code error;
    std::filesystem::create_directories(FuzzFolderPath() + "/" + sub, error);
    if (error) abort();
  }
}

// The fuzz folder as the working folder for the scope's life.
class FuzzFolderScope {
 public:
  FuzzFolderScope() : back_(open(".", O_RDONLY | O_DIRECTORY)) {
    if (back_ < 0 || FuzzFolderPath().empty() || chdir(FuzzFolderPath().c_str()) != 0) abort();
  }
  ~FuzzFolderScope() {
    if (fchdir(back_) != 0) abort();
    close(back_);
  }
  FuzzFolderScope(const FuzzFolderScope&) = delete;
  FuzzFolderScope& operator=(const FuzzFolderScope&) = delete;

 private:
  int back_;
};
