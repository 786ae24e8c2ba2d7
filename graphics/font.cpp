#include "graphics/font.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/app.h"
#include "core/config.h"
#include "core/datafile.h"
#include "graphics/fontfiller.h"
#include "graphics/material.h"
#include "graphics/texture.h"
#include "core/messages.h"

Glyph Glyphs[FONT_GLYPHS];
int CodepageCount = 0;
// Owned here: an array from new[] with CodepageCount tables, null after FreeFont.
CodepageTable* CodepageTables = nullptr;
// An entry is null when its page's material could not be made.
Material* FontPages[FONT_PAGES];
int GlyphCurveSteps = 1;

// Pointers and counts are cleared along with the arrays, so a second call finds only nulls, which
// delete[] ignores.
void Glyph::Free() {
  delete[] edges;
  delete[] triangles;
  delete[] strokes;
  edges = nullptr;
  triangles = nullptr;
  strokes = nullptr;
  edgeCount = triangleCount = strokeCount = 0;
  PointList::Free();
}

namespace {

constexpr float Pi = 3.14159265358979323846f;
// Glyph points lie in a cell of 7 by 9 units; accents reach a little above.
// Anything far outside is damage, and would only feed the filler absurd
// triangles.
constexpr float GLYPH_COORDINATE_LIMIT = 64.0f;

bool Finite(float v) { return std::isfinite(v); }

// Reads a count that the file gives as 32 bits: at most 65535, and records of
// size bytes for all of them left in the stream.
bool ReadCount(DataFile* f, int size, int* out) {
  int32_t n = f->ReadInt();
  // The limit of 65535 also lets the callers narrow the count to 16 bits without loss.
  if (f->overran || n < 0 || n >= 65536 || (long)n * size > f->Remaining()) return false;
  *out = n;
  return true;
}

// Fills one glyph in file order: points, edges, triangles, strokes, then the 100-byte pixel map.
// The order carries the checks: edges and triangles are tested against the point count, strokes
// against the edge count, so later code can index without testing. A count of zero allocates
// nothing. On false the glyph may be partly filled and must be discarded.
bool ReadGlyph(DataFile* f, Glyph* g) {
  int n;
  if (!ReadCount(f, 8, &n)) return false;
  if (n > 0) {
    g->points = new float[n][2];
    g->count = (uint32_t)n;
    for (int i = 0; i < n; ++i) {
      g->points[i][0] = f->ReadFloat();
      g->points[i][1] = f->ReadFloat();
      // The Finite test is needed for NaN, which compares false with the limit and would pass it.
      for (float v : g->points[i])
        if (!Finite(v) || std::fabs(v) > GLYPH_COORDINATE_LIMIT) return false;
    }
  }
  if (!ReadCount(f, 8, &n)) return false;
  if (n > 0) {
    g->edges = new GlyphEdge[n]();
    g->edgeCount = (uint16_t)n;
    for (int i = 0; i < n; ++i) {
      g->edges[i].a = f->ReadInt();
      g->edges[i].b = f->ReadInt();
      if (g->edges[i].a < 0 || g->edges[i].a >= (int)g->count || g->edges[i].b < 0 || g->edges[i].b >= (int)g->count)
        return false;
    }
  }
  if (!ReadCount(f, 12, &n)) return false;
  if (n > 0) {
    g->triangles = new GlyphTriangle[n];
    g->triangleCount = (uint16_t)n;
    for (int i = 0; i < n; ++i)
      for (int32_t& p : g->triangles[i].p) {
        p = f->ReadInt();
        if (p < 0 || p >= (int)g->count) return false;
      }
  }
  // A stroke record is 40 bytes: four integers, then two sides of an integer and two floats (16 +
  // 2 * 12).
  if (!ReadCount(f, 40, &n)) return false;
  if (n > 0) {
    g->strokes = new GlyphStroke[n]();
    g->strokeCount = (uint16_t)n;
    for (int i = 0; i < n; ++i) {
      GlyphStroke& s = g->strokes[i];
      s.edgeA = f->ReadInt();
      s.edgeB = f->ReadInt();
      s.directionA = f->ReadInt();
      s.directionB = f->ReadInt();
      for (StrokeSide& side : s.side) {
        side.unused = f->ReadInt();
        side.startAngle = f->ReadFloat();
        side.endAngle = f->ReadFloat();
        if (!Finite(side.startAngle) || !Finite(side.endAngle)) return false;
      }
      if (s.edgeA < 0 || s.edgeA >= g->edgeCount || s.edgeB < 0 || s.edgeB >= g->edgeCount) return false;
      if ((s.directionA != 0 && s.directionA != 1) || (s.directionB != 0 && s.directionB != 1)) return false;
    }
  }
  f->ReadBytes(g->pixelMap, 100);
  // Catches a stream that ran out in the middle of the glyph, since the reads above are not tested
  // singly.
  return !f->overran;
}

Vec2 PointOf(const Glyph& g, int i) { return {g.points[i][0], g.points[i][1]}; }

// The band of a stroke: its two ends, edge vectors and the cubic of each
// side. False for an edge of no length, which has no direction to follow.
bool SetUpStroke(const Glyph& g, GlyphStroke* s) {
  const GlyphEdge &ea = g.edges[s->edgeA], &eb = g.edges[s->edgeB];
  Vec2 a0 = PointOf(g, ea.a), a1 = PointOf(g, ea.b), b0 = PointOf(g, eb.a), b1 = PointOf(g, eb.b);
  Vec2 ma = {(a0.x + a1.x) / 2, (a0.y + a1.y) / 2}, mb = {(b0.x + b1.x) / 2, (b0.y + b1.y) / 2};
  float ha = Vec2{a1.x - a0.x, a1.y - a0.y}.Length() / 2, hb = Vec2{b1.x - b0.x, b1.y - b0.y}.Length() / 2;
  // Both half lengths are divisors below; written this way round, the test also refuses NaN.
  if (!(ha > 0.0f) || !(hb > 0.0f)) return false;
  float thetaA = ea.angle + (s->directionA != 1 ? Pi : 0.0f);
  float thetaB = eb.angle + (s->directionB != 1 ? Pi : 0.0f);
  // ub points against thetaB, so the two edges are walked in opposite senses and their matching
  // ends pair up as p0 with q0 and p1 with q1.
  Vec2 ua = {cosf(thetaA), sinf(thetaA)}, ub = {-cosf(thetaB), -sinf(thetaB)};
  // The pair of edge ends that lie closer together starts and ends the
  // stroke; pair 0 only when strictly closer.
  float ta = -ha, tb = -hb;
  Vec2 p0 = {ma.x + ta * ua.x, ma.y + ta * ua.y}, q0 = {mb.x + tb * ub.x, mb.y + tb * ub.y};
  Vec2 p1 = {ma.x + ha * ua.x, ma.y + ha * ua.y}, q1 = {mb.x + hb * ub.x, mb.y + hb * ub.y};
  float d0 = Vec2{q0.x - p0.x, q0.y - p0.y}.Length(), d1 = Vec2{q1.x - p1.x, q1.y - p1.y}.Length();
  if (d0 < d1) {
    s->P = p0;
    s->Q = q0;
  } else {
    s->P = p1;
    s->Q = q1;
    ta = ha;
    tb = hb;
  }
  // Whole edge vectors, so that P + s * EA and Q + s * EB name points on the two edges by a
  // fraction s of the edge length.
  s->EA = {2 * ha * ua.x, 2 * ha * ua.y};
  s->EB = {2 * hb * ub.x, 2 * hb * ub.y};
  for (int n = 0; n < 2; ++n) {
    StrokeSide& side = s->side[n];
    float ca = n ? ha : -ha, cb = n ? hb : -hb;
    // The fraction of this side's end, counted from P and Q. With pair 0 chosen the sides get 0
    // and 1; with pair 1 they get -1 and 0, as (-ha - ha) / (2 * ha) = -1.
    float sa = (ca - ta) / (2 * ha), sb = (cb - tb) / (2 * hb);
    Vec2 d1 = {s->Q.x + sa * s->EB.x - (s->P.x + sa * s->EA.x), s->Q.y + sa * s->EB.y - (s->P.y + sa * s->EA.y)};
    Vec2 d2 = {s->Q.x + sb * s->EB.x - (s->P.x + sb * s->EA.x), s->Q.y + sb * s->EB.y - (s->P.y + sb * s->EA.y)};
    // The chord's component along the edge, corrected by the tangent of the side's angle times the
    // chord length. Dividing by the edge length below turns it into a slope in the same fractions
    // as sa and sb; the signs differ because ub runs against thetaB.
    float g0 = d1.x * cosf(thetaA) + d1.y * sinf(thetaA) + tanf(side.startAngle) * d1.Length();
    float g1 = d2.x * cosf(thetaB) + d2.y * sinf(thetaB) - tanf(side.endAngle) * d2.Length();
    side.cubic.SetHermite(sa, sb, -g0 / (2 * ha), g1 / (2 * hb));
  }
  return true;
}

// Advance, pixel width, edge angles and strokes of glyph number index;
// glyph 95 is ready before any glyph that borrows from it.
bool ComputeMetrics(Glyph* glyphs, int index) {
  Glyph& g = glyphs[index];
  // Starting at 1 keeps an empty or very narrow glyph from having no width.
  g.advance = 1.0f;
  for (uint32_t i = 0; i < g.count; ++i)
    if (g.points[i][0] > g.advance) g.advance = g.points[i][0];
  if (index >= 96 && g.count == 0) g.advance = glyphs[GLYPH_STAND_IN].advance;
  // Scales 7 units to 9 pixels: an advance of 5 gives 6.43, rounded to 6, and anything wider than
  // the cell is held at 9.
  int width = (int)lroundf(9.0f * g.advance / 7.0f);
  g.pixelWidth = width > 9 ? 9 : width;
  // The angles must be set before the strokes, as SetUpStroke reads them.
  for (int i = 0; i < g.edgeCount; ++i) {
    GlyphEdge& e = g.edges[i];
    e.angle = atan2f(g.points[e.b][1] - g.points[e.a][1], g.points[e.b][0] - g.points[e.a][0]);
  }
  for (int i = 0; i < g.strokeCount; ++i)
    if (!SetUpStroke(g, &g.strokes[i])) return false;
  return true;
}

// The table a font without tables gets: bytes 32-191 to glyphs 0-159, the
// rest to the stand-in, no accents.
void DefaultTable(CodepageTable* t) {
  memset(t, 0, sizeof *t);
  t->number = 1252;
  // Entries start at byte 32, so byte 65 sits in entry 33 and shows glyph 33.
  for (int b = 32; b < 256; ++b) t->entries[b - 32].glyph = (uint16_t)(b < 192 ? b - 32 : GLYPH_STAND_IN);
}

}  // namespace

int LoadFont(const char* path) {
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(nullptr, path, "QZCHAR", &headerByte, &version, FONT_VERSION)) return 0;
  if (version <= 245) return 0;

  std::unique_ptr<Glyph[]> glyphs(new Glyph[FONT_GLYPHS]);
  // Version 246 files hold 224 glyphs and no codepage tables; the glyphs beyond those are not
  // read, but still get their metrics.
  int stored = version >= 247 ? FONT_GLYPHS : 224;
  for (int i = 0; i < FONT_GLYPHS; ++i) {
    if (i < stored && !ReadGlyph(&file, &glyphs[i])) return 0;
    if (!ComputeMetrics(glyphs.get(), i)) return 0;
  }
  int tableCount = 0;
  CodepageTable* tables = nullptr;
  if (version >= 247) {
    int32_t n = file.ReadInt();
    // A table takes 900 bytes in the file: a 4-byte number and 224 entries of 4 bytes.
    if (file.overran || n < 0 || (long)n * 900 > file.Remaining()) return 0;
    tableCount = n;
    tables = new CodepageTable[n > 0 ? n : 1];
    for (int t = 0; t < n; ++t) {
      tables[t].number = file.ReadInt();
      for (CodepageEntry& e : tables[t].entries) {
        e.glyph = (uint16_t)file.ReadWord();
        e.accent = (uint8_t)file.ReadByte();
        e.raised = (uint8_t)file.ReadByte();
        // The entry is used as an index into Glyphs, so one out of range rejects the file. The
        // tables are held by a plain pointer and must be deleted by hand here.
        if (e.glyph >= FONT_GLYPHS) {
          delete[] tables;
          return 0;
        }
      }
    }
  }
  // Reached both by version 246 and by a newer file that lists no tables.
  if (tableCount == 0) {
    delete[] tables;
    tables = new CodepageTable[1];
    DefaultTable(&tables[0]);
    tableCount = 1;
    AddMessage("Warning : created default codepage", &ColourPaleRed);
  }
  file.Close();

  // The old arrays must go before the loop overwrites the pointers to them. Nothing below this
  // point can reject the file.
  FreeFont();
  for (int i = 0; i < FONT_GLYPHS; ++i) {
    // Take the glyph's arrays; the loaded copy gives them up.
    Glyph& g = Glyphs[i];
    Glyph& n = glyphs[i];
    g.count = n.count;
    g.points = n.points;
    g.edgeCount = n.edgeCount;
    g.triangleCount = n.triangleCount;
    g.strokeCount = n.strokeCount;
    g.edges = n.edges;
    g.triangles = n.triangles;
    g.strokes = n.strokes;
    g.pixelWidth = n.pixelWidth;
    g.advance = n.advance;
    g.page = 0;
    g.left = g.right = g.top = g.bottom = 0;
    memcpy(g.pixelMap, n.pixelMap, sizeof g.pixelMap);
    n.Clear();
    n.edges = nullptr;
    n.triangles = nullptr;
    n.strokes = nullptr;
    n.edgeCount = n.triangleCount = n.strokeCount = 0;
  }
  CodepageTables = tables;
  CodepageCount = tableCount;
  // FreeFont made its selection with no tables present, so the codepage is selected again now that
  // they exist.
  SelectCodepage(0);
  return 1;
}

// The table pointer and count are cleared before SelectCodepage runs, so it cannot reach the
// deleted tables.
void FreeFont() {
  for (Glyph& g : Glyphs) g.Free();
  delete[] CodepageTables;
  CodepageTables = nullptr;
  CodepageCount = 0;
  TextCodepage = 0;
  InputCodepage = 0;
  SelectCodepage(0);
}

// ---------------------------------------------------------------------------
// Font pages

namespace {

constexpr int PAGE_SIDE = 1024;
constexpr float CELL_WIDTH_PER_UNIT = 160.0f / 7.0f;   // 7 glyph units = 160 pixels

// The page's coverage as an alpha texture "FONT%dALPHA", made from memory by
// the texture cache and reduced there to at most 256 texels a side; null
// when it cannot be made.
Material* MakeFontPageMaterial(int page, uint32_t* texels) {
  char name[32];
  snprintf(name, sizeof name, "FONT%dALPHA", page);
  // The size limit and memory image are globals that apply to this one GetMaterial call. They are
  // reset before the result is tested, so a failure leaves them restored too.
  int savedMaximum = MaxTextureSize;
  if (MaxTextureSize > 256) MaxTextureSize = 256;
  MemoryImageSide = PAGE_SIDE;
  MemoryImage = (uint8_t*)texels;
  Material* material = GetMaterial(name, 0, 0, 1, 0, nullptr);
  MemoryImageSide = 0;
  MemoryImage = nullptr;
  MaxTextureSize = savedMaximum;
  if (!material || !material->texture || !material->texture->texture) {
    AddMessageText("Can't create :", name, &ColourPaleRed);
    return nullptr;
  }
  return material;
}

// Texels of red, green, blue and alpha bytes: white, opaque where the
// coverage is set.
void FinishPage(int page, const uint16_t* coverage, uint32_t* texels) {
  uint8_t* bytes = (uint8_t*)texels;
  for (int i = 0; i < PAGE_SIDE * PAGE_SIDE; ++i) {
    bytes[4 * i] = bytes[4 * i + 1] = bytes[4 * i + 2] = 255;
    // Any nonzero coverage counts as full, so the page itself has only two alpha levels.
    bytes[4 * i + 3] = coverage[i] ? 255 : 0;
  }
  FontPages[page] = MakeFontPageMaterial(page, texels);
}

}  // namespace

void BuildFontTextures() {
  std::unique_ptr<uint16_t[]> coverage(new uint16_t[PAGE_SIDE * PAGE_SIDE]);
  std::unique_ptr<uint32_t[]> texels(new uint32_t[PAGE_SIDE * PAGE_SIDE]);
  // The rasteriser draws to whatever surface these globals name. They point at the local coverage
  // buffer until the end, so a return added in between would leave them on freed memory.
  int savedWidth = RenderWidth, savedHeight = RenderHeight;
  uint8_t* savedPixels = SoftSurfacePixels;
  int savedPitch = SoftSurfacePitch;
  RenderWidth = RenderHeight = PAGE_SIDE;
  SoftSurfacePixels = (uint8_t*)coverage.get();
  // The pitch is in bytes, with two per 16-bit pixel.
  SoftSurfacePitch = PAGE_SIDE * 2;
  GlyphCurveSteps = 7;
  // Glyphs not reached before the pages run out keep this empty rectangle on page 0.
  for (Glyph& g : Glyphs) {
    g.page = 0;
    g.left = g.right = g.top = g.bottom = 0;
  }

  int page = 0, row = 0, glyph = 0;
  float cursor = 16;
  ClearSurface16(0);
  while (glyph < FONT_GLYPHS && page < FONT_PAGES) {
    Glyph& g = Glyphs[glyph];
    if (glyph >= 96 && g.count == 0) {
      const Glyph& standIn = Glyphs[GLYPH_STAND_IN];
      g.page = standIn.page;
      g.left = standIn.left;
      g.right = standIn.right;
      g.top = standIn.top;
      g.bottom = standIn.bottom;
      ++glyph;
      // A page is otherwise finished only when it is full, so the last glyph must finish the one
      // in progress, here as well as below.
      if (glyph == FONT_GLYPHS) FinishPage(page, coverage.get(), texels.get());
      continue;
    }
    float w = g.advance * CELL_WIDTH_PER_UNIT;
    // Leaves 16 pixels free at the right edge. A glyph 7 units wide takes 160 pixels plus a gap of
    // 16, so five fit in a row: the fifth ends at 880 and a sixth would end at 1056.
    if (cursor + w > 1008) {
      cursor = 16;
      if (++row == 4) {
        // The page is full: the glyph starts the next one.
        FinishPage(page, coverage.get(), texels.get());
        ++page;
        row = 0;
        ClearSurface16(0);
        // Goes back to the loop test, so that page is checked against FONT_PAGES before the glyph
        // is drawn.
        continue;
      }
    }
    int cellTop = 8 + 256 * row;
    FillRowTop = 256 * row;
    FillRowBottom = 256 * row + 240;
    // Pixels 0 to 1024 map to -1 to 1, so 512 pixels make one unit: 0.3125 is 160 pixels, matching
    // CELL_WIDTH_PER_UNIT, and 0.46875 is 240.
    RasteriseGlyph(&g, cursor / 512.0f - 1.0f, cellTop / 512.0f - 1.0f, 0.3125f, 0.46875f, 255);
    g.page = page;
    // Texture coordinates are fractions of the page, so they still hold after the texture is
    // reduced.
    g.left = cursor / PAGE_SIDE;
    g.right = (cursor + w) / PAGE_SIDE;
    g.top = row / 4.0f;
    // Row 1 spans 0.25 to 0.49; 0.24 is about 246 pixels of the 256 in a row, which keeps the next
    // row's glyphs out.
    g.bottom = row / 4.0f + 0.24f;
    cursor += w + 16;
    ++glyph;
    if (glyph == FONT_GLYPHS) FinishPage(page, coverage.get(), texels.get());
  }
  FillRowTop = FillRowBottom = 0;
  RenderWidth = savedWidth;
  RenderHeight = savedHeight;
  SoftSurfacePixels = savedPixels;
  SoftSurfacePitch = savedPitch;
}

