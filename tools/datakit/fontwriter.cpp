/*
 * Streams a font into a data file in one pass: the glyphs in order, each with its counted lists
 * and its pixel map, and from version 247 the code-page tables. Neither the number of glyphs nor
 * the entries per table are stored, so a reader must know them beforehand.
 */
#include "tools/datakit/fontwriter.h"

#include "core/datafile.h"

int WriteFontFile(const std::string& path, const FontSource& font, int version) {
  DataFile f;
  if (!f.Create(nullptr, path.c_str(), "QZCHAR", 0, version)) return 0;
  // The loop indexes font.glyphs without a check, so it must hold at least this many; FontSource
  // starts out with FONT_GLYPHS.
  int stored = version >= 247 ? FONT_GLYPHS : 224;
  for (int i = 0; i < stored; ++i) {
    const GlyphSource& g = font.glyphs[i];
    f.WriteInt((int32_t)g.points.size());
    for (const auto& p : g.points) {
      f.WriteFloat(p[0]);
      f.WriteFloat(p[1]);
    }
    f.WriteInt((int32_t)g.edges.size());
    for (const auto& e : g.edges) {
      f.WriteInt(e[0]);
      f.WriteInt(e[1]);
    }
    f.WriteInt((int32_t)g.triangles.size());
    for (const auto& t : g.triangles)
      for (int p : t) f.WriteInt(p);
    f.WriteInt((int32_t)g.strokes.size());
    for (const GlyphStrokeSource& s : g.strokes) {
      f.WriteInt(s.edgeA);
      f.WriteInt(s.edgeB);
      f.WriteInt(s.directionA);
      f.WriteInt(s.directionB);
      for (int side = 0; side < 2; ++side) {
        f.WriteInt(0);
        f.WriteFloat(s.startAngle[side]);
        f.WriteFloat(s.endAngle[side]);
      }
    }
    // Fixed size, so no count precedes it.
    f.WriteBytes(g.pixelMap.data(), 100);
  }
  if (version >= 247) {
    f.WriteInt((int32_t)font.tables.size());
    for (const CodepageTable& t : font.tables) {
      f.WriteInt(t.number);
      for (const CodepageEntry& e : t.entries) {
        f.WriteWord(e.glyph);
        f.WriteByte(e.accent);
        f.WriteByte(e.raised);
      }
    }
  }
  return f.Close();
}
