// The layout editor's rows over the track as a user sees them: zvr on an X
// server of the test's own at 1024 x 768, a single-player race on the kit's
// first track, Shift+U. Each row's text, "Hide Keys" down to "Heading",
// stands out from what is behind it by 4.5 : 1 or more, with the trees,
// sky and grass of the track behind the rows.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/texts.h"
#include "tools/testing/userflowsrig.h"
#include "tools/testing/pixelcheck.h"
#include "ui/interfacecolours.h"
#include "ui/menutoolkit.h"

namespace {

// The editor's list of keys, its heading "edit keys" in yellow.
bool EditorShown(const std::vector<unsigned char>& shot) {
  int n = 0;
  for (int py = PixelY(0.065f); py < PixelY(0.095f); ++py)
    for (int px = PixelX(0.6f); px < PixelX(0.705f); ++px) {
      const unsigned char* p = &shot[((size_t)py * SCREEN_WIDTH + (size_t)px) * 3];
      n += std::abs(p[0] - 218) < 40 && std::abs(p[1] - 255) < 40 && std::abs(p[2] - 87) < 40;
    }
  return n >= 20;
}

class EditorRowsOnX11 : public UserFlowsOnX11 {};

TEST_F(EditorRowsOnX11, TheRowsReadOverTheTrack) {
  ASSERT_TRUE(MakeProgramFolder(folder_.path(), "First Time 0\r\n"));
  const std::string& d = DisplayName();
  ZvrProcess zvr(folder_.path(), {}, OnScreen());
  ASSERT_TRUE(Started(zvr));
  Xdo(d, "mousemove 512 384");
  for (int i = 0; i < 36; ++i) {   // three minutes: a program slow to take keys
    Xdo(d, "key space");
    if (zvr.WaitForLog("end of intro", 5000)) break;
  }
  ASSERT_TRUE(zvr.WaitForLog("end of intro", 1000)) << zvr.Log() << zvr.Stderr();
  bool go = false;
  for (int attempt = 0; attempt < 15 && !go; ++attempt) {
    ClickAt(d, 0.475f, 0.28f);   // "Single player"
    go = WaitUntil([&] { return GoShown(); }, 20);
  }
  ASSERT_TRUE(go) << "no GO on the setup screen\n" << zvr.Log() << zvr.Stderr();
  ClickAt(d, GO_X, GO_Y);
  ASSERT_TRUE(WaitForTrack(120)) << "no race\n" << zvr.Log();
  Xdo(d, "key shift+u");
  ASSERT_TRUE(WaitForScreen(EditorShown, 120)) << "no layout editor\n" << zvr.Log();
  // The rows from the top at -0.9: the move speed, the followed car, the
  // height, the smoothing, the look's inversion, the field of view; then
  // "Hide Keys", "Place objects" (toggles), "Checkpoint width" and
  // "Heading" (sliders). Over the 3D view a label's text is "Big Text" on
  // its dark box; a toggle's text black on its light box.
  const std::vector<unsigned char> shot = Screenshot(d);
  ASSERT_EQ(shot.size(), (size_t)SCREEN_WIDTH * SCREEN_HEIGHT * 3);
  std::vector<uint32_t> pixels((size_t)SCREEN_WIDTH * SCREEN_HEIGHT);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (uint32_t)shot[3 * i] << 16 | (uint32_t)shot[3 * i + 1] << 8 | shot[3 * i + 2];
  const ScreenFrame f{pixels, SCREEN_WIDTH, SCREEN_HEIGHT};
  SetInterfaceColourDefaults();
  const Colour& big = InterfaceColours.BigText;
  const uint32_t label = (uint32_t)big.r << 16 | (uint32_t)big.g << 8 | big.b, toggle = 0x000000;
  const RowLayout& l = RowLayouts[7];
  for (int row = 6; row <= 9; ++row) {
    const float y = -0.9f + l.RowHeight * (float)row;
    SCOPED_TRACE(row);
    EXPECT_TRUE(TextReadable(f, l.LabelX1, y, l.LabelX2, y + l.RowHeight, label));
    if (row <= 7) {
      EXPECT_TRUE(TextReadable(f, l.ControlX1, y, l.ControlX2, y + l.RowHeight, toggle));
    }
  }
  if (HasFailure()) Picture("editor_rows");

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0) << zvr.Stderr();
}

}  // namespace
