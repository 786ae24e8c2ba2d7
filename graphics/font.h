// The vector font: 416 glyphs built from points joined into straight
// triangles and curved strokes, and the code-page tables that map the bytes
// of a text to glyphs. Loaded once from data\abc\abc.abc; every glyph is
// scan-converted into the font pages the text drawers map onto quads.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "graphics/pointlist.h"
#include "graphics/text.h"

struct Material;

constexpr int FONT_GLYPHS = 416;
constexpr int FONT_PAGES = 11;
constexpr int FONT_VERSION = 247;
// Glyph units: 7 across the full size, 9 from the bottom to the top of the cell.
constexpr float GLYPH_FULL_WIDTH = 7.0f;
constexpr float GLYPH_CELL_HEIGHT = 9.0f;
// The glyph an empty glyph from 96 on is drawn as, and the caret.
constexpr int GLYPH_STAND_IN = 95;
constexpr int GLYPH_CARET = 92;

struct GlyphEdge {
  int32_t a, b;     // point indices
  float angle;      // direction from a to b, radians
};

struct GlyphTriangle {
  int32_t p[3];
};

struct StrokeSide {
  int32_t unused;
  float startAngle;   // how the side leaves edge A
  float endAngle;     // how it meets edge B
  FloatCubic cubic;   // the side's place across the band along the stroke
};

// A curved band between two edges.
struct GlyphStroke {
  int32_t edgeA, edgeB;
  int32_t directionA, directionB;   // 1: from the edge's point a to b; 0: from b to a
  StrokeSide side[2];
  Vec2 P, Q;        // start point on edge A and end point on edge B
  Vec2 EA, EB;      // the edge vectors
};

struct Glyph : PointList {
  uint16_t edgeCount = 0, triangleCount = 0, strokeCount = 0;
  GlyphEdge* edges = nullptr;
  GlyphTriangle* triangles = nullptr;
  GlyphStroke* strokes = nullptr;
  int32_t pixelWidth = 0;   // 0-9 columns of the pixel map
  float advance = 0;        // drawn width, glyph units
  int32_t page = 0;         // font page and rectangle on it
  float left = 0, right = 0, top = 0, bottom = 0;
  uint8_t pixelMap[100] = {};   // 11 rows of pixelWidth coverage bytes

  ~Glyph() override { Glyph::Free(); }
  void Free() override;
};

extern Glyph Glyphs[FONT_GLYPHS];

struct CodepageEntry {
  uint16_t glyph;    // 0: nothing drawn, the text still advances by glyph 0's advance
  uint8_t accent;    // accent glyph, 0 none
  uint8_t raised;    // 1: the accent is drawn raised
};

// 900 bytes in the file: the code-page number, then the bytes 32 to 255.
struct CodepageTable {
  int32_t number;
  CodepageEntry entries[224];
};

extern int CodepageCount;
extern CodepageTable* CodepageTables;
extern Material* FontPages[FONT_PAGES];
// Straight pieces each curved stroke is cut into.
extern int GlyphCurveSteps;

// Reads the font; 1 on success. A damaged file is refused whole (the font
// already loaded stays).
int LoadFont(const char* path);
void FreeFont();
// Scan-converts every glyph into the font pages "FONT%dALPHA".
void BuildFontTextures();
