// The font the kit writes: every character of its code pages has a glyph,
// every glyph fills the way it is drawn (no triangle wound the wrong way, so
// none draws nothing) and finds room on the font pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "core/app.h"
#include "core/config.h"
#include "graphics/font.h"
#include "graphics/fontfiller.h"
#include "tools/datakit/codepagedata.h"
#include "graphics/renderengine.h"
#include "platform/recordinggraphics.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/devicerig.h"
#include "tools/testing/testutil.h"

namespace {

class KitFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(WriteDefaultData(folder.path(), &error), 1) << error;
    ASSERT_EQ(LoadFont("data\\abc\\abc.abc"), 1);
    for (int t = 0; t < CodepageCount; ++t)
      for (const CodepageEntry& e : CodepageTables[t].entries) {
        used.insert(e.glyph);
        if (e.accent) used.insert(e.accent);
      }
  }
  void TearDown() override { FreeFont(); }
  TempFolder folder;
  std::set<int> used;
};

TEST_F(KitFontTest, EveryCharacterOfEveryTableHasAGlyph) {
  ASSERT_EQ(CodepageCount, CODEPAGE_TABLES);
  const char letters[] = "LETBJCG";
  for (int t = 0; t < CODEPAGE_TABLES; ++t) {
    SCOPED_TRACE(letters[t]);
    const CodepageTable& table = CodepageTables[t];
    EXPECT_EQ(table.number, CodepageNumbers[t]);
    for (int b = 32; b < 256; ++b) {
      SCOPED_TRACE(b);
      const CodepageEntry& e = table.entries[b - 32];
      uint16_t character = CodepageCharacters[t][b - 32];
      if (character == 0x20 || character == 0xA0) {
        EXPECT_EQ(e.glyph, 0);   // spaces draw nothing and move on
        continue;
      }
      if (character == 0) continue;
      EXPECT_NE(e.glyph, GLYPH_STAND_IN);
      EXPECT_GT(Glyphs[e.glyph].triangleCount, 0);
      if (e.accent) EXPECT_GT(Glyphs[e.accent].triangleCount, 0);
    }
  }
  // The Western table keeps glyph = byte - 32 for ASCII, and the interface's
  // symbols.
  const CodepageTable& west = CodepageTables[0];
  for (int b = 33; b < 127; ++b) EXPECT_EQ(west.entries[b - 32].glyph, b - 32);
  for (int b : {139, 143, 144, 149, 155}) EXPECT_GT(Glyphs[west.entries[b - 32].glyph].triangleCount, 0) << b;
  EXPECT_EQ(west.entries['|' - 32].glyph, GLYPH_CARET);
  // Accented letters are composed: Á is A with an accent drawn raised, á is
  // a with it in place.
  EXPECT_EQ(west.entries[0xC1 - 32].glyph, 'A' - 32);
  EXPECT_EQ(west.entries[0xC1 - 32].raised, 1);
  EXPECT_EQ(west.entries[0xE1 - 32].glyph, 'a' - 32);
  EXPECT_EQ(west.entries[0xE1 - 32].raised, 0);
  EXPECT_EQ(west.entries[0xE1 - 32].accent, west.entries[0xE9 - 32].accent);
}

// Every glyph the tables use, filled by the filler, covers every pixel that
// lies well inside one of its triangles and nothing far from all of them.
TEST_F(KitFontTest, TheFillerDrawsEveryGlyphWhole) {
  const int side = 128;
  std::vector<uint16_t> pixels(side * side);
  int savedWidth = RenderWidth, savedHeight = RenderHeight;
  RenderWidth = RenderHeight = side;
  SoftSurfacePixels = (uint8_t*)pixels.data();
  SoftSurfacePitch = side * 2;
  FillRowTop = 0;
  FillRowBottom = side;
  // 9 glyph units over 108 pixels; the cell's top-left 8 pixels in.
  const float unit = 12.0f, left = 8.0f, top = 8.0f;
  for (int g : used) {
    if (g == 0) continue;
    SCOPED_TRACE(g);
    const Glyph& glyph = Glyphs[g];
    std::fill(pixels.begin(), pixels.end(), 0);
    RasteriseGlyph(&glyph, left / (side / 2.0f) - 1, top / (side / 2.0f) - 1, 7 * unit / (side / 2.0f),
                   9 * unit / (side / 2.0f), 1);
    // The distance of a pixel centre inside a triangle's edges, in pixels,
    // whichever way the triangle is wound: positive inside.
    auto inside = [&](int t, float px, float py) {
      const float* p0 = glyph.points[glyph.triangles[t].p[0]];
      const float* p1 = glyph.points[glyph.triangles[t].p[1]];
      const float* p2 = glyph.points[glyph.triangles[t].p[2]];
      // Screen y runs down: a triangle counter-clockwise in glyph units is
      // clockwise on the screen.
      float area = (p1[0] - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (p1[1] - p0[1]);
      float sign = area > 0 ? -1.0f : 1.0f;
      float best = 1e9f;
      for (int k = 0; k < 3; ++k) {
        const float* a = glyph.points[glyph.triangles[t].p[k]];
        const float* b = glyph.points[glyph.triangles[t].p[(k + 1) % 3]];
        float ax = left + a[0] * unit, ay = top + (9 - a[1]) * unit;
        float bx = left + b[0] * unit, by = top + (9 - b[1]) * unit;
        float ex = bx - ax, ey = by - ay, length = std::sqrt(ex * ex + ey * ey);
        if (length == 0) return -1e9f;
        best = std::min(best, sign * (ex * (py - ay) - ey * (px - ax)) / length);
      }
      return best;
    };
    // Each pixel's depth inside the deepest triangle; only pixels near a
    // triangle are looked at, the rest are far outside.
    std::vector<float> deepest(side * side, -1e9f);
    for (int t = 0; t < glyph.triangleCount; ++t) {
      float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
      for (int k = 0; k < 3; ++k) {
        const float* p = glyph.points[glyph.triangles[t].p[k]];
        x0 = std::min(x0, left + p[0] * unit);
        x1 = std::max(x1, left + p[0] * unit);
        y0 = std::min(y0, top + (9 - p[1]) * unit);
        y1 = std::max(y1, top + (9 - p[1]) * unit);
      }
      for (int y = std::max(0, (int)y0 - 3); y < std::min(side, (int)y1 + 4); ++y)
        for (int x = std::max(0, (int)x0 - 3); x < std::min(side, (int)x1 + 4); ++x)
          deepest[y * side + x] = std::max(deepest[y * side + x], inside(t, x + 0.5f, y + 0.5f));
    }
    int missing = 0, stray = 0;
    for (int i = 0; i < side * side; ++i) {
      bool drawn = pixels[i] != 0;
      if (deepest[i] > 1.0f && !drawn) ++missing;
      // The filler steps edges in whole pixels: a shallow edge may reach a
      // little further.
      if (deepest[i] < -1.5f && drawn) ++stray;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(stray, 0);
  }
  RenderWidth = savedWidth;
  RenderHeight = savedHeight;
  SoftSurfacePixels = nullptr;
}

TEST_F(KitFontTest, EveryGlyphFindsRoomOnTheFontPages) {
  UseFreshRecordingGraphics();
  SetConfigDefaults();
  ASSERT_TRUE(StartWindowlessDevice());
  ASSERT_EQ(CreateSpecialTextures(), 1);
  for (int g : used) {
    if (g >= 96 && Glyphs[g].count == 0) continue;
    SCOPED_TRACE(g);
    EXPECT_LT(Glyphs[g].page, FONT_PAGES);
    EXPECT_NE(FontPages[Glyphs[g].page], nullptr);
    EXPECT_GT(Glyphs[g].right, Glyphs[g].left);
    EXPECT_GT(Glyphs[g].bottom, Glyphs[g].top);
  }
  // The pixel maps of the plain host window are filled.
  EXPECT_GT(Glyphs['A' - 32].pixelWidth, 2);
  int ink = 0;
  for (int i = 0; i < 11 * Glyphs['A' - 32].pixelWidth; ++i) ink += Glyphs['A' - 32].pixelMap[i] > 64;
  EXPECT_GT(ink, 8);
  CloseRecordingDevice();
}

}  // namespace
