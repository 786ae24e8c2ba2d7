// The font file of the data kit (magic "QZCHAR"): glyphs as points, edges,
// triangles and curved strokes, each with its pixel map, then the code-page
// tables.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "graphics/font.h"

struct GlyphStrokeSource {
  int edgeA, edgeB;
  int directionA, directionB;
  float startAngle[2], endAngle[2];   // per side
};

struct GlyphSource {
  std::vector<std::array<float, 2>> points;
  std::vector<std::array<int, 2>> edges;
  std::vector<std::array<int, 3>> triangles;
  std::vector<GlyphStrokeSource> strokes;
  std::array<uint8_t, 100> pixelMap = {};
};

struct FontSource {
  std::vector<GlyphSource> glyphs = std::vector<GlyphSource>(FONT_GLYPHS);
  std::vector<CodepageTable> tables;
};

// Writes the font; version 246 files hold the first 224 glyphs and no
// tables. 1 on success.
int WriteFontFile(const std::string& path, const FontSource& font, int version = FONT_VERSION);

// The program's font data\abc\abc.abc and its design.
FontSource MakeDefaultFont();
int WriteDefaultFont(const std::string& path, std::string* error);
