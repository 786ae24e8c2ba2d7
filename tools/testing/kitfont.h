// The data kit's font written where the program looks for it, under the
// working folder, and loaded.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "graphics/font.h"
#include "tools/datakit/fontwriter.h"

inline ::testing::AssertionResult LoadKitFont() {
  std::filesystem::create_directories("data/abc");
  std::string error;
  if (WriteDefaultFont("data/abc/abc.abc", &error) != 1) return ::testing::AssertionFailure() << error;
  if (LoadFont("data\\abc\\abc.abc") != 1) return ::testing::AssertionFailure() << "the font did not load";
  return ::testing::AssertionSuccess();
}
