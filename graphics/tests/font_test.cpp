// The vector font: reading and refusing font files, glyph metrics, strokes,
// the software filler, code pages and text measuring.
#include "graphics/font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/texts.h"
#include "graphics/fontfiller.h"
#include "tools/datakit/fontwriter.h"
#include "tools/testing/testutil.h"

namespace {

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data/abc");
    ResetTranslations();
    TextScale = 1.0f;
  }
  void TearDown() override { FreeFont(); }
  TempFolder folder;
};

// A glyph filled by one triangle from x = 0 to width.
GlyphSource Block(float width) {
  GlyphSource g;
  g.points = {{0, 2}, {width, 2}, {0, 8}};
  g.triangles = {{0, 1, 2}};
  return g;
}

CodepageTable Table(int number) {
  CodepageTable t = {};
  t.number = number;
  for (int b = 32; b < 128; ++b) t.entries[b - 32].glyph = (uint16_t)(b - 32);
  return t;
}

FontSource SmallFont() {
  FontSource font;
  font.glyphs['a' - 32] = Block(3.0f);
  font.glyphs['b' - 32] = Block(4.5f);
  font.glyphs['x' - 32] = Block(2.0f);
  font.glyphs['^' - 32] = Block(3.5f);
  font.glyphs[GLYPH_STAND_IN] = Block(3.0f);
  font.glyphs[200] = Block(6.0f);
  font.tables = {Table(1252), Table(1250)};
  // In the second table "x" is the wide glyph 200.
  font.tables[1].entries['x' - 32].glyph = 200;
  return font;
}

int Load(const FontSource& font, int version = FONT_VERSION) {
  EXPECT_EQ(WriteFontFile("data/abc/abc.abc", font, version), 1);
  return LoadFont("data\\abc\\abc.abc");
}

TEST_F(FontTest, MetricsOfFilledEmptyAndBorrowingGlyphs) {
  ASSERT_EQ(Load(SmallFont()), 1);
  EXPECT_FLOAT_EQ(Glyphs['a' - 32].advance, 3.0f);
  EXPECT_EQ(Glyphs['a' - 32].pixelWidth, 4);   // 9 x 3 / 7 = 3.86
  EXPECT_EQ(Glyphs[200].pixelWidth, 8);
  // An empty glyph below 96: advance 1.0, one pixel column.
  EXPECT_FLOAT_EQ(Glyphs[10].advance, 1.0f);
  EXPECT_EQ(Glyphs[10].pixelWidth, 1);
  // From 96 on an empty glyph takes the stand-in's advance.
  EXPECT_FLOAT_EQ(Glyphs[130].advance, 3.0f);
  EXPECT_EQ(Glyphs[130].count, 0u);
}

TEST_F(FontTest, Version246GetsTheDefaultTable) {
  ASSERT_EQ(Load(SmallFont(), 246), 1);
  ASSERT_EQ(CodepageCount, 1);
  EXPECT_EQ(CodepageTables[0].number, 1252);
  EXPECT_EQ(CodepageTables[0].entries[200 - 32].glyph, GLYPH_STAND_IN);
  EXPECT_EQ(CodepageTables[0].entries[65 - 32].glyph, 33);
  EXPECT_EQ(CodepageTables[0].entries[191 - 32].glyph, 159);
  // Glyphs from 224 on are not in the file: glyph 200 is, 300 is not.
  EXPECT_GT(Glyphs[200].count, 0u);
  EXPECT_NE(ReadTextFile("deb.log").find("Warning : created default codepage"), std::string::npos);
  // A version 247 file without tables gets it too.
  FontSource none = SmallFont();
  none.tables.clear();
  ASSERT_EQ(Load(none), 1);
  EXPECT_EQ(CodepageCount, 1);
  EXPECT_EQ(CodepageTables[0].entries[200 - 32].glyph, GLYPH_STAND_IN);
}

TEST_F(FontTest, DamagedFontsAreRefusedAndTheLoadedOneStays) {
  ASSERT_EQ(Load(SmallFont()), 1);
  struct Case {
    const char* what;
    void (*damage)(FontSource*);
    int version;
  } cases[] = {
      {"version 245", [](FontSource*) {}, 245},
      {"65536 points", [](FontSource* f) { f->glyphs[3].points.resize(65536); }, 247},
      {"edge beyond the points", [](FontSource* f) { f->glyphs['a' - 32].edges = {{0, 3}}; }, 247},
      {"triangle beyond the points", [](FontSource* f) { f->glyphs['a' - 32].triangles[0][2] = -1; }, 247},
      {"stroke beyond the edges",
       [](FontSource* f) {
         f->glyphs['a' - 32].edges = {{0, 1}};
         f->glyphs['a' - 32].strokes = {{0, 1, 1, 1, {0, 0}, {0, 0}}};
       },
       247},
      {"stroke direction 2",
       [](FontSource* f) {
         f->glyphs['a' - 32].edges = {{0, 1}, {1, 2}};
         f->glyphs['a' - 32].strokes = {{0, 1, 2, 1, {0, 0}, {0, 0}}};
       },
       247},
      {"stroke over an edge of no length",
       [](FontSource* f) {
         f->glyphs['a' - 32].edges = {{0, 0}, {1, 2}};
         f->glyphs['a' - 32].strokes = {{0, 1, 1, 1, {0, 0}, {0, 0}}};
       },
       247},
      {"a point not a number", [](FontSource* f) { f->glyphs['a' - 32].points[1][0] = NAN; }, 247},
      {"table glyph beyond the glyphs", [](FontSource* f) { f->tables[0].entries[40].glyph = 416; }, 247},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FontSource font = SmallFont();
    c.damage(&font);
    EXPECT_EQ(Load(font, c.version), 0);
    EXPECT_FLOAT_EQ(Glyphs['b' - 32].advance, 4.5f);
    EXPECT_EQ(CodepageCount, 2);
  }
  // Counts beyond the bytes left: a point count, a table count.
  ASSERT_EQ(WriteFontFile("data/abc/abc.abc", SmallFont()), 1);
  std::vector<unsigned char> good = ReadWholeFile("data/abc/abc.abc");
  for (size_t at : {(size_t)8, good.size() - 2 * 900 - 4}) {
    std::vector<unsigned char> bad = good;
    bad[at + 1] = 0x7F;
    WriteWholeFile("data/abc/abc.abc", bad);
    EXPECT_EQ(LoadFont("data\\abc\\abc.abc"), 0);
  }
  WriteWholeFile("data/abc/abc.abc", std::vector<unsigned char>(good.begin(), good.end() - 1));
  EXPECT_EQ(LoadFont("data\\abc\\abc.abc"), 0);
}

// Two parallel edges whose two pairs of ends are equally far apart: pair 1
// wins, and the sides run from -1 to 0 across the band.
TEST_F(FontTest, StrokePairTieChoosesPairOne) {
  FontSource font = SmallFont();
  GlyphSource& g = font.glyphs['b' - 32];
  g.points = {{0, 2}, {0, 4}, {4, 2}, {4, 4}};
  g.edges = {{0, 1}, {2, 3}};
  g.triangles.clear();
  g.strokes = {{0, 1, 1, 1, {0, 0}, {0, 0}}};
  ASSERT_EQ(Load(font), 1);
  const GlyphStroke& s = Glyphs['b' - 32].strokes[0];
  EXPECT_NEAR(s.P.x, 0, 1e-5);
  EXPECT_NEAR(s.P.y, 4, 1e-5);
  EXPECT_NEAR(s.Q.x, 4, 1e-5);
  EXPECT_NEAR(s.Q.y, 2, 1e-5);
  EXPECT_FLOAT_EQ(s.side[0].cubic.d, -1.0f);
  EXPECT_FLOAT_EQ(s.side[1].cubic.d, 0.0f);
}

class FillerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedWidth = RenderWidth;
    savedHeight = RenderHeight;
    RenderWidth = RenderHeight = 8;
    memset(pixels, 0, sizeof pixels);
    SoftSurfacePixels = (uint8_t*)pixels;
    SoftSurfacePitch = 16;
    FillRowTop = 0;
    FillRowBottom = 8;
  }
  void TearDown() override {
    RenderWidth = savedWidth;
    RenderHeight = savedHeight;
    SoftSurfacePixels = nullptr;
  }
  void Triangle(std::array<int, 6> v) {
    for (int i = 0; i < 3; ++i) {
      FillVertexX[i] = v[2 * i];
      FillVertexY[i] = v[2 * i + 1];
    }
    FillTriangle16(7);
  }
  std::string Picture() const {
    std::string s;
    for (const auto& row : pixels) {
      for (uint16_t p : row) s += p ? '#' : '.';
      s += '\n';
    }
    return s;
  }
  uint16_t pixels[8][8];
  int savedWidth, savedHeight;
};

TEST_F(FillerTest, TriangleRowsAndWinding) {
  Triangle({4, 4, 4, 28, 28, 28});
  EXPECT_EQ(Picture(),
            "........\n"
            "........\n"
            ".#......\n"
            ".##.....\n"
            ".###....\n"
            ".####...\n"
            ".#####..\n"
            "........\n");
  // The other winding draws nothing.
  memset(pixels, 0, sizeof pixels);
  Triangle({4, 4, 28, 28, 4, 28});
  EXPECT_EQ(Picture().find('#'), std::string::npos);
}

TEST_F(FillerTest, RowBandAndSurfaceEdges) {
  // Rows above the band are stepped but not drawn; the band's bottom ends it.
  FillRowTop = 4;
  FillRowBottom = 6;
  Triangle({4, 4, 4, 28, 28, 28});
  EXPECT_EQ(Picture(),
            "........\n"
            "........\n"
            "........\n"
            "........\n"
            ".###....\n"
            ".####...\n"
            "........\n"
            "........\n");
  FillRowTop = 0;
  FillRowBottom = 8;
  // A triangle starting above the surface draws nothing; spans past the
  // right edge are cut there.
  memset(pixels, 0, sizeof pixels);
  Triangle({4, -4, 4, 28, 28, 28});
  EXPECT_EQ(Picture().find('#'), std::string::npos);
  Triangle({20, 0, 20, 8, 200, 8});
  EXPECT_EQ(Picture().substr(0, 18), ".....###\n.....###\n");
  memset(pixels, 0, sizeof pixels);
  FillRect16(2, 3, 5, 3, 1);
  EXPECT_EQ(Picture().find('#'), std::string::npos);
  FillRect16(-3, 6, 2, 20, 1);
  EXPECT_EQ(Picture().substr(54), "##......\n##......\n");
}

TEST_F(FontTest, TextWidthWalksTheEscapes) {
  ASSERT_EQ(Load(SmallFont()), 1);
  auto advance = [](char c) { return Glyphs[c - 32].advance; };
  EXPECT_FLOAT_EQ(TextWidth("ab", 1.0f, 0), (advance('a') + advance('b') + 0.65f) / 7);
  TextScale = 0.5f;
  EXPECT_FLOAT_EQ(TextWidth("ab", 2.0f, 0), (advance('a') + advance('b') + 0.65f) / 7);
  TextScale = 1.0f;
  struct Case {
    const char* text;
    const char* same;
    int codepage;
  } cases[] = {
      {"^^", "^", 0},          {"^x", "x", 0},        {"a^", "a^", 0},    {"^1a^7b", "ab", 0},
      {"a\tb\n", "ab", 0},     {"^Lx", "x", 1},       {"x", "^Ex", 1},    {"^Lxx^8x", "xx^Ex", 1},
      {"^Lx^3^8x", "x^Ex", 1}, {"^v", "|", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(TextWidth(c.text, 1.0f, c.codepage), TextWidth(c.same, 1.0f, 0));
  }
  EXPECT_FLOAT_EQ(TextWidth("", 1.0f, 0), -0.65f / 7);
  EXPECT_FLOAT_EQ(TextWidth("x", 1.0f, 1), (6.0f) / 7);
  // Out of range, either way, is table 0.
  EXPECT_FLOAT_EQ(TextWidth("x", 1.0f, 9), TextWidth("x", 1.0f, 0));
  EXPECT_FLOAT_EQ(TextWidth("x", 1.0f, -1), TextWidth("x", 1.0f, 0));
}

TEST_F(FontTest, CodepageSelection) {
  FontSource font = SmallFont();
  font.tables.push_back(Table(1252));
  ASSERT_EQ(Load(font), 1);
  SelectTranslationCodepage();
  EXPECT_EQ(TextCodepage, 0);
  Texts[TX_TX_CODEPAGE] = "1250";
  SelectTranslationCodepage();
  EXPECT_EQ(TextCodepage, 1);
  Texts[TX_TX_CODEPAGE] = "999";
  SelectTranslationCodepage();
  EXPECT_EQ(TextCodepage, 0);
  EXPECT_NE(ReadTextFile("deb.log").find("Warning : translation uses an unknown codepage"), std::string::npos);
  // Typed text: the last table of the system's number.
  SelectSystemCodepage(1252);
  EXPECT_EQ(InputCodepage, 2);
  SelectSystemCodepage(1250);
  EXPECT_EQ(InputCodepage, 1);
  ResetTranslations();
}

TEST_F(FontTest, FontPagesPlaceEveryGlyph) {
  ASSERT_EQ(Load(SmallFont()), 1);
  BuildFontTextures();
  const Glyph &a = Glyphs['a' - 32], &space = Glyphs[0];
  // Glyph 0 (a space) opens the first row at pixel 16; every cell is its
  // advance x 160 / 7 wide with 16 pixels between.
  EXPECT_EQ(space.page, 0);
  EXPECT_FLOAT_EQ(space.left, 16.0f / 1024);
  EXPECT_FLOAT_EQ(space.right, (16.0f + 160.0f / 7) / 1024);
  EXPECT_GT(a.right, a.left);
  EXPECT_FLOAT_EQ(a.bottom - a.top, 0.24f);
  // Empty glyphs from 96 on share the stand-in's place.
  EXPECT_EQ(Glyphs[130].page, Glyphs[GLYPH_STAND_IN].page);
  EXPECT_FLOAT_EQ(Glyphs[130].left, Glyphs[GLYPH_STAND_IN].left);
  EXPECT_EQ(FillRowTop, 0);
  EXPECT_EQ(FillRowBottom, 0);
}

}  // namespace
