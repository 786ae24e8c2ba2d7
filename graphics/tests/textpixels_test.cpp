// Text on a real OpenGL device (SDL's offscreen driver, Mesa): the kit's
// font through its pages puts colour where the glyphs are, as the software
// rasteriser draws the same glyphs from their outlines, and leaves the
// background elsewhere. And text drawn pixel by pixel into a plain window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "core/colours.h"
#include "graphics/font.h"
#include "graphics/fontfiller.h"
#include "graphics/renderengine.h"
#include "graphics/text.h"
#include "platform/drawwindow.h"
#include "platform/graphicsdevice.h"
#include "platform/window.h"
#include "tools/datakit/fontwriter.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/kitfont.h"
#include "tools/testing/testutil.h"

// Its own namespace: the suite compiles several test files as one unit.
namespace textpixels_tests {

namespace {

constexpr int W = 256, H = 128;
constexpr uint32_t BACKGROUND = 0xFF000040u;

class TextPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadKitFont());
    InitNamedColours();
    TextScale = 1.0f;
    UseFreshRealGraphics();
    SetConfigDefaults();
    Config.allowDrop = 1;
    ASSERT_TRUE(OpenHiddenDevice(&window, {.width = W, .height = H}));
    ASSERT_EQ(CreateSpecialTextures(), 1);
    ASSERT_NE(FontPages[0], nullptr);
  }
  void TearDown() override {
    CloseHiddenDevice(window);
    FreeFont();
  }
  TempFolder folder;
  void* window = nullptr;
};

// Where the quads of DrawText2DRaw put each glyph, drawn from the outlines by
// the software filler into a coverage picture of the screen, one value per
// colour: 1 for glyphs drawn in the first colour, 2 in the second.
std::vector<uint16_t> Reference(const char* text, float x, float y, float size, float height, int codepage,
                                uint32_t first) {
  std::vector<uint16_t> picture((size_t)W * H, 0);
  int savedWidth = RenderWidth, savedHeight = RenderHeight;
  RenderWidth = W;
  RenderHeight = H;
  SoftSurfacePixels = (uint8_t*)picture.data();
  SoftSurfacePitch = W * 2;
  FillRowTop = 0;
  FillRowBottom = H;
  GlyphCurveSteps = 7;
  // A page cell holds the glyph 8 pixels below its top and 240 high, in a
  // rectangle 245.76 high.
  const float glyphHeight = height * 0.86956525f, glyphTop = y + height * 0.1304348f;
  const float cellTop = glyphTop + glyphHeight * 8.0f / 245.76f, cellHeight = glyphHeight * 240.0f / 245.76f;
  uint16_t value = 1;
  float pen = x;
  TextWalk walk;
  BeginTextWalk(&walk, text, codepage);
  TextItem item;
  for (NextTextItem(&walk, &item); item.kind != TI_END; NextTextItem(&walk, &item)) {
    if (item.kind == TI_COLOUR) value = PackColour((item.colour & 1) ? 255 : 0, (item.colour & 2) ? 255 : 0,
                                                   (item.colour & 4) ? 255 : 0) == first ? 1 : 2;
    if (item.kind != TI_GLYPH) continue;
    if (item.entry->glyph) RasteriseGlyph(&Glyphs[item.entry->glyph], pen, cellTop, size, cellHeight, value);
    if (item.entry->accent) {
      float top = item.entry->raised ? y + glyphHeight * 8.0f / 245.76f : cellTop;
      RasteriseGlyph(&Glyphs[item.entry->accent], pen, top, size, cellHeight, value);
    }
    pen += size * (Glyphs[item.entry->glyph].advance + 0.65f) / 7.0f;
  }
  RenderWidth = savedWidth;
  RenderHeight = savedHeight;
  SoftSurfacePixels = nullptr;
  FillRowTop = FillRowBottom = 0;
  return picture;
}

// 0: no glyph within margin pixels; a value: every pixel within margin has it.
int Around(const std::vector<uint16_t>& picture, int x, int y, int margin) {
  int seen = -1;
  for (int dy = -margin; dy <= margin; ++dy)
    for (int dx = -margin; dx <= margin; ++dx) {
      int px = x + dx, py = y + dy;
      int v = px < 0 || py < 0 || px >= W || py >= H ? 0 : picture[(size_t)(py * W + px)];
      if (seen == -1) seen = v;
      else if (seen != v) return -1;
    }
  return seen;
}

TEST_F(TextPixelsTest, GlyphsColourTheirPixelsAndNothingElse) {
  // Red W, then green and in the Central European table a capital A with a
  // breve (a tilde in the Western table), all shadowed.
  const char* text = "^1W^2^E\xC3";
  ASSERT_NE(CodepageTables[1].entries[0xC3 - 32].accent, CodepageTables[0].entries[0xC3 - 32].accent);
  const float x = -0.9f, y = -0.8f, size = 0.7f, height = 1.4f;
  RenderEngine::Clear(BACKGROUND, 1, 1);
  RenderEngine::SetRenderState(RS_ZENABLE, 0);
  DrawText2DShadow(text, x, y, size, height, 0xFFFFFFFFu, 0);
  std::vector<uint32_t> pixels((size_t)W * H);
  EngineDevice->ReadPixels(0, 0, W, H, pixels.data());
  std::vector<uint16_t> reference = Reference(text, x, y, size, height, 0, PackColour(255, 0, 0));

  int inside[3] = {0, 0, 0}, outside = 0;
  for (int py = 0; py < H; ++py)
    for (int px = 0; px < W; ++px) {
      uint32_t p = pixels[(size_t)(py * W + px)];
      int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      int around = Around(reference, px, py, 3);
      if (around == 0) {
        ++outside;
        // The colour shown; the back buffer's alpha is not. The filtered
        // edge of a shadow may leave the last step of its fade a pixel
        // further off than the reference's outline.
        int br = (BACKGROUND >> 16) & 255, bg = (BACKGROUND >> 8) & 255, bb = BACKGROUND & 255;
        ASSERT_TRUE(abs(r - br) <= 2 && abs(g - bg) <= 2 && abs(b - bb) <= 2) << px << "," << py << " " << std::hex << p;
      } else if (around == 1) {
        ++inside[1];
        ASSERT_TRUE(r > 200 && g < 60 && b < 60) << px << "," << py << " " << std::hex << p;
      } else if (around == 2) {
        ++inside[2];
        ASSERT_TRUE(g > 200 && r < 60 && b < 60) << px << "," << py << " " << std::hex << p;
      }
    }
  // Enough of each glyph lies well inside for the test to mean something.
  EXPECT_GT(inside[1], 40);
  EXPECT_GT(inside[2], 40);
  EXPECT_GT(outside, W * H / 2);
}

intptr_t Plain(SysWindow* window, int message, uintptr_t first, intptr_t second) {
  return SysDefaultWindowProc(window, message, first, second);
}

TEST(WindowTextTest, GlyphPixelMapsGoIntoThePlainWindow) {
  // A plain window's pixels in memory, not through a renderer of SDL's.
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  TempFolder folder;
  ASSERT_TRUE(LoadKitFont());
  SysWindow* window = SysCreateWindow("ZVR", "status", 0, 0, 120, 40, false, Plain);
  ASSERT_NE(window, nullptr);
  TextDeviceContext dc;
  ASSERT_EQ(BeginWindowText(window, &dc), 1);
  for (int y = 0; y < dc.height; ++y)
    for (int x = 0; x < dc.width; ++x) dc.pixels[(size_t)(y * dc.pitch + x)] = 0;
  DrawTextGdi(&dc, "^1H", 5, 10, 0x00FFFFFFu, 100, -1, 0);
  const Glyph& h = Glyphs['H' - 32];
  int lit = 0;
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < h.pixelWidth; ++c) {
      uint32_t p = dc.pixels[(size_t)((10 + r) * dc.pitch + 5 + c)] & 0x00FFFFFFu;
      int v = h.pixelMap[r * h.pixelWidth + c];
      if (v >= 65) {
        ++lit;
        EXPECT_EQ(p, (uint32_t)(255 * v / 256) << 16) << r << "," << c;
      } else {
        EXPECT_EQ(p, 0u);
      }
    }
  EXPECT_GT(lit, 8);
  EndWindowText(&dc);
  SysDestroyWindow(window);
  FreeFont();
}

}  // namespace

}  // namespace textpixels_tests
