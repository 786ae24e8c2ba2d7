// The dedicated host's window shows current message lines 8 to 15 only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/colours.h"
#include "graphics/font.h"
#include "graphics/text.h"
#include "platform/clock.h"
#include "tools/datakit/fontwriter.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/testutil.h"
#include "ui/messagelines.h"

namespace {

TEST(MessageLinesGdi, OnlyLinesEightToFifteenWhileTheyFit) {
  TempFolder folder;
  SysUseFakeClock(true, 1000);
  ASSERT_TRUE(LoadKitFont());
  InitNamedColours();
  ResetMessageLines();
  for (int k = 0; k < 16; ++k) AddMessage("WWWW", k < 8 ? &ColourRed : &ColourGreen);
  CurrentLines[9].hidden = 1;   // never drawn

  const int width = 200, height = 400;
  std::vector<uint32_t> pixels((size_t)width * height, 0);
  TextDeviceContext dc{nullptr, pixels.data(), width, height, width};
  DrawMessageLinesGdi(&dc, 20, 400);
  int red = 0, green = 0, lowest = 0, highest = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[(size_t)y * width + x];
      if (p & 0x00FF0000u) ++red;   // any red at all
      if (p & 0x0000FF00u) {
        ++green;
        lowest = std::max(lowest, y);
        highest = std::min(highest, y);
      }
    }
  EXPECT_EQ(red, 0);
  EXPECT_GT(green, 0);
  EXPECT_GE(highest, 20);
  EXPECT_LT(lowest, 20 + 7 * 12);   // seven lines drawn, 12 pixels apart

  // The bottom limit stops the lines that would not fit.
  std::fill(pixels.begin(), pixels.end(), 0);
  DrawMessageLinesGdi(&dc, 20, 20 + 12 + 11);
  lowest = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixels[(size_t)y * width + x]) lowest = std::max(lowest, y);
  EXPECT_GT(lowest, 20);
  EXPECT_LT(lowest, 20 + 12);   // one line only
  FreeFont();
  SysUseFakeClock(false);
}

}  // namespace
