// Helpers shared by the test suites.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A fresh folder that is the working folder while the object lives: the
// program's relative paths ("data\\...", "cfg.txt", "deb.log") land in it.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/zvrtest.XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "/tmp";
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

inline std::vector<unsigned char> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

inline std::string ReadTextFile(const std::string& path) {
  auto bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}
