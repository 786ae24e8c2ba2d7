// The vector font: reading and refusing font files, glyph metrics, strokes,
// the software filler, code pages and text measuring.
#include "graphics/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/config.h"
#include "core/texts.h"
#include "graphics/fontfiller.h"
#include "graphics/material.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "graphics/view.h"
#include "platform/recordinggraphics.h"
#include "core/messages.h"
#include "tools/datakit/fontwriter.h"
#include "tools/testing/devicerig.h"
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
  Config.logMessages = 1;  // its message lines reach deb.log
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
  Config.logMessages = 1;  // its message lines reach deb.log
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
  // Without a device no page can be made: each says so and stays empty.
  BuildFontTextures();
  EXPECT_EQ(FontPages[0], nullptr);
  EXPECT_STREQ(CurrentLines[0].text, "Can't create : FONT0ALPHA");
  ResetRenderEngineGlobals();

  SysUseRecordingGraphics(true);
  SysResetRecordingGraphics();
  SetConfigDefaults();
  ASSERT_TRUE(StartWindowlessDevice());
  BuildFontTextures();
  // The cache reduced the page to 256 texels a side.
  ASSERT_NE(FontPages[0], nullptr);
  EXPECT_STREQ(FontPages[0]->texture->name, "FONT0ALPHA");
  EXPECT_EQ(FontPages[0]->texture->width, 256);
  EXPECT_EQ(MaxTextureSize, 4096);
  EXPECT_EQ(MemoryImageSide, 0);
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
  CloseRecordingDevice();
}

// Text drawn through the batches of the recording device.
class TextDrawTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    UseFreshRecordingGraphics();
    SetConfigDefaults();
    ASSERT_TRUE(StartWindowlessDevice());
    FontSource font = SmallFont();
    font.glyphs['a' - 32].pixelMap.fill(255);
    font.glyphs['a' - 32].pixelMap[1] = 64;   // too faint to be drawn
    ASSERT_EQ(Load(font), 1);
    NowMs = 100;
    SysRecordedDraws().clear();
  }
  void TearDown() override {
    CloseRecordingDevice();
    FontTest::TearDown();
  }
  // Every drawn triangle pair as a quad: left, top, right, bottom in screen
  // units and the colour.
  struct Quad {
    float left, top, right, bottom;
    uint32_t colour;
  };
  std::vector<Quad> Quads() {
    std::vector<Quad> out;
    for (const RecordedDraw& d : SysRecordedDraws())
      for (int t = 0; t + 1 < d.triangleCount; t += 2) {
        Quad q = {1e9f, 1e9f, -1e9f, -1e9f, 0};
        for (int k = 0; k < 6; ++k) {
          float xy[2];
          const uint8_t* v = &d.vertices[(size_t)(t * 3 + k) * (size_t)d.stride];
          memcpy(xy, v, 8);
          memcpy(&q.colour, v + 16, 4);
          float x = xy[0] / 400.0f - 1.0f, y = xy[1] / 300.0f - 1.0f;
          q.left = std::min(q.left, x);
          q.right = std::max(q.right, x);
          q.top = std::min(q.top, y);
          q.bottom = std::max(q.bottom, y);
        }
        out.push_back(q);
      }
    return out;
  }
};

// Every drawer reads the escapes as TextWidth does: the right edge of the
// last glyph lies at x plus the width; the shadow pass keeps its black and
// follows the code-page switches of the text.
TEST_F(TextDrawTest, EscapesDrawAsTheyMeasure) {
  for (const char* text : {"^^", "^xa", "ab^", "a^Ex^8x", "^1a^Eb^3x"}) {
    SCOPED_TRACE(text);
    SysRecordedDraws().clear();
    DrawText2D(text, -0.5f, 0.0f, 0.2f, 0.1f, 0xFFFFFFFFu, CARET_NONE, 0);
    std::vector<Quad> q = Quads();
    ASSERT_FALSE(q.empty());
    EXPECT_NEAR(q.back().right, -0.5f + TextWidth(text, 0.2f, 0), 1e-3f);
  }
  Config.allowDrop = 1;
  SysRecordedDraws().clear();
  DrawText2DShadow("^1x^Ex^8x", -0.5f, 0.0f, 0.2f, 0.1f, 0xFF00FF00u, 0);
  std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 6u);
  const float wide = 0.2f * 6.0f / 7, narrow = 0.2f * 2.0f / 7;
  for (int pass = 0; pass < 2; ++pass) {
    const Quad* g = &q[(size_t)pass * 3];
    float dx = pass == 0 ? 0.0025f : 0.0f;
    EXPECT_NEAR(g[0].right - g[0].left, narrow, 1e-3f);
    EXPECT_NEAR(g[1].right - g[1].left, wide, 1e-3f);
    EXPECT_NEAR(g[2].right - g[2].left, narrow, 1e-3f);
    EXPECT_NEAR(g[0].left, -0.5f + dx, 1e-3f);
    EXPECT_EQ(g[0].colour, pass == 0 ? 0xFF000000u : PackColourXRGB(255, 0, 0));
    EXPECT_EQ(g[2].colour, pass == 0 ? 0xFF000000u : 0xFF00FF00u);
  }
  // Glyph boxes: 20/23 of the line, 3/23 below its top.
  EXPECT_NEAR(q[3].top, 0.1f * 3 / 23, 1e-3f);
  EXPECT_NEAR(q[3].bottom, 0.1f, 1e-3f);
  RenderEngine::ApplyStates();
  EXPECT_EQ(EngineDevice->GetRenderState(RS_ALPHABLENDENABLE), 0u);
}

TEST_F(TextDrawTest, CaretPlaceAndBlink) {
  DrawText2D("ab", 0.0f, 0.0f, 0.7f, 0.2f, 0xFF808080u, 2, 0);
  std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 3u);
  // After the last glyph, the full line high, in white.
  EXPECT_NEAR(q[2].left, TextWidth("ab", 0.7f, 0) + 0.7f * 0.65f / 7, 1e-3f);
  EXPECT_NEAR(q[2].top, 0.0f, 1e-4f);
  EXPECT_NEAR(q[2].bottom, 0.2f, 1e-4f);
  EXPECT_EQ(q[2].colour, 0xFFFFFFFFu);
  SysRecordedDraws().clear();
  DrawText2D("ab", 0.0f, 0.0f, 0.7f, 0.2f, 0xFF808080u, 1, 0);
  q = Quads();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_NEAR(q[1].left, q[2].left, 1e-4f);   // the caret before b, drawn with it
  // The second half of every second shows none.
  NowMs = 1600;
  SysRecordedDraws().clear();
  DrawText2D("ab", 0.0f, 0.0f, 0.7f, 0.2f, 0xFF808080u, 2, 0);
  EXPECT_EQ(Quads().size(), 2u);
}

TEST_F(TextDrawTest, PlacedTexts) {
  Config.allowDrop = 0;
  DrawText2DRightRaw("ab", 0.5f, 0.0f, 0.7f, 0.2f, 0xFFFFFFFFu, 0);
  DrawCentredMessage("ab", 0.7f, 0.2f, 0xFFFFFFFFu);
  RenderEngine::FlushScreenBatch();
  std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 4u);
  EXPECT_NEAR(q[1].right, 0.5f, 1e-3f);
  EXPECT_NEAR(q[2].left, -TextWidth("ab", 0.7f, 0) / 2, 1e-3f);
  EXPECT_NEAR(q[2].top, -0.55f - 0.1f + 0.2f * 3 / 23, 1e-3f);

  // 3D text: world units, toward -x when mirrored, the caller's alpha kept
  // through colour escapes, the camera's transform back afterwards.
  SysRecordedDraws().clear();
  DrawText3D("a^2b", 1.0f, 2.0f, 5.0f, 7.0f, 1.0f, 0x80FFFFFFu, 1, 0);
  const std::vector<RecordedDraw>& draws = SysRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].triangleCount, 4);
  float x[12];
  uint32_t colour[12];
  for (int k = 0; k < 12; ++k) {
    memcpy(&x[k], &draws[0].vertices[(size_t)k * 24], 4);
    memcpy(&colour[k], &draws[0].vertices[(size_t)k * 24 + 12], 4);
  }
  EXPECT_FLOAT_EQ(*std::max_element(x, x + 6), 1.0f);
  EXPECT_FLOAT_EQ(*std::min_element(x, x + 6), -2.0f);   // a is 3 units wide
  EXPECT_FLOAT_EQ(*std::max_element(x + 6, x + 12), 1.0f - 3.65f);
  EXPECT_EQ(colour[0], 0x80FFFFFFu);
  EXPECT_EQ(colour[6], 0x8000FF00u);
  float m[16];
  EngineDevice->GetTransform(TS_VIEW, m);
  EXPECT_EQ(memcmp(m, &CameraMatrix.m[0][0], sizeof m), 0);
}

// A disc whose vertices take the screen batch past its limit keeps every
// index it holds: every triangle is drawn with the centre and two rim points.
TEST_F(TextDrawTest, DiscAcrossTheBatchLimitDrawsWhole) {
  RenderWidth = 800;
  RenderHeight = 600;
  RenderEngine::SetScreenMaterial(nullptr);
  for (int i = 0; i < 16380; ++i) RenderEngine::AddScreenVertex(0, 0, 0, 0, 0);
  DrawDisc(32, 0.0f, 0.0f, 0.5f, 0xFFFFFFFFu, 1);
  RenderEngine::FlushScreenBatch();
  int triangles = 0;
  for (const RecordedDraw& d : SysRecordedDraws())
    for (int t = 0; t < d.triangleCount; ++t, ++triangles)
      for (int k = 0; k < 3; ++k) {
        float xy[2];
        memcpy(xy, &d.vertices[(size_t)(t * 3 + k) * 28], 8);
        // Round in pixels: 0.5 of the half width across.
        float dx = xy[0] - 400.0f, dy = xy[1] - 300.0f;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), k == 0 ? 0.0f : 200.0f, 0.05f) << t;
      }
  EXPECT_EQ(triangles, 32);
  RenderWidth = RenderHeight = 0;
}

TEST_F(TextDrawTest, WindowTextStopsAtItsWidth) {
  std::vector<uint32_t> pixels(40 * 20, 0);
  TextDeviceContext dc = {nullptr, pixels.data(), 40, 20, 40};
  const int w = Glyphs['a' - 32].pixelWidth;
  ASSERT_EQ(w, 4);
  // Room for two glyphs and a part of a third: two are drawn.
  DrawTextGdi(&dc, "a^1aa", 2, 3, 0x00FFFFFFu, 2 * (w + 1) + 2, 1, 0);
  auto at = [&](int x, int y) { return pixels[(size_t)(y * 40 + x)]; };
  EXPECT_EQ(at(2, 3), 0x00FEFEFEu);   // white scaled by 255 / 256
  EXPECT_EQ(at(3, 3), 0u);            // coverage 64 is not drawn
  EXPECT_EQ(at(2 + w + 1, 3), 0x00FE0000u);   // ^1: red (window pixels hold red high)
  for (int y = 0; y < 20; ++y)
    for (int x = 2 + 2 * (w + 1); x < 40; ++x) ASSERT_EQ(at(x, y), 0u) << x << "," << y;
  // The caret after the first byte: white, 11 rows, one pixel left of the pen.
  for (int r = 0; r < 11; ++r) EXPECT_EQ(at(2 + w, 3 + r), 0x00FFFFFFu);
  EXPECT_EQ(at(2 + w, 14), 0u);
}

}  // namespace
