// The default data folder for a test. The build writes the kit once into
// testkit/ of the build folder (zvr-testkit); a test copies it, with its
// files' times, instead of writing every track, model, picture, sound and
// piece of music again. Without that copy (another build folder, a folder
// that has a data folder already) the kit is written as ever.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "tools/datakit/datakit.h"

inline int WriteTestKit(const std::string& root, std::string* error) {
  namespace fs = std::filesystem;
#ifdef ZVR_BINARY_DIR
  const fs::path kit = fs::path(ZVR_BINARY_DIR) / "testkit";
  const fs::path data = fs::path(root) / "data";
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(data, ec)) && fs::exists(kit / "written", ec)) {
    fs::create_directories(data, ec);
    for (auto it = fs::recursive_directory_iterator(kit / "data", ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const fs::path to = data / fs::relative(it->path(), kit / "data", ec);
      if (ec) break;
      if (it->is_directory(ec)) {
        fs::create_directories(to, ec);
      } else {
        fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::last_write_time(to, fs::last_write_time(it->path(), ec), ec);
      }
    }
    if (!ec) return 1;
    fs::remove_all(data, ec);
  }
#endif
  return WriteDefaultData(root, error);
}
