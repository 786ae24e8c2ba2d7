// The data kit's font written where the program looks for it, under the
// working folder, and loaded.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "graphics/font.h"
#include "tools/datakit/fontwriter.h"

// Tests run side by side in one working folder: the font is written under a
// name of this process's own and then renamed into place, so that a test
// loading it never reads another's half-written file.
inline ::testing::AssertionResult LoadKitFont() {
  std::filesystem::create_directories("data/abc");
  std::string error;
  const std::string own = "data/abc/abc.abc." + std::to_string(getpid());
  if (WriteDefaultFont(own, &error) != 1) return ::testing::AssertionFailure() << error;
  if (std::rename(own.c_str(), "data/abc/abc.abc") != 0) {
    std::remove(own.c_str());
    return ::testing::AssertionFailure() << "the font could not be put in place";
  }
  if (LoadFont("data\\abc\\abc.abc") != 1) return ::testing::AssertionFailure() << "the font did not load";
  return ::testing::AssertionSuccess();
}
