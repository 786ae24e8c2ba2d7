// libFuzzer target of the font reader, the glyph filler and text measuring.
// The input is a whole font file; the kit's data/abc/abc.abc seeds the corpus.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/app.h"
#include "fuzz/fuzzfolder.h"
#include "graphics/font.h"
#include "graphics/fontfiller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = (MakeFuzzFolder("zvrfuzzfont", {}), FuzzFolderPath() + "/fuzz.abc");
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  if (!LoadFont(path.c_str())) return 0;
  static std::vector<uint16_t> pixels(64 * 64);
  RenderWidth = RenderHeight = 64;
  SoftSurfacePixels = (uint8_t*)pixels.data();
  SoftSurfacePitch = 128;
  FillRowTop = 0;
  FillRowBottom = 64;
  GlyphCurveSteps = 7;
  for (const Glyph& g : Glyphs) RasteriseGlyph(&g, -0.9f, -0.9f, 0.5f, 0.6f, 1);
  char text[64];
  for (size_t i = 0; i + 1 < sizeof text; ++i) text[i] = (char)(32 + (size + i * 37) % 224);
  text[sizeof text - 1] = 0;
  for (int codepage = -1; codepage < 8; ++codepage) TextWidth(text, 1.0f, codepage);
  FreeFont();
  return 0;
}
