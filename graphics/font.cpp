#include "graphics/font.h"

#include "core/datafile.h"

int TextCodepage = 0;
int SystemCodepage = 0;

namespace {
int FontLoaded = 0;
}

int LoadFont(const char* path) {
  DataFile file;
  int headerByte = 0, version = 0;
  if (!file.Open(nullptr, path, "QZCHAR", &headerByte, &version, 247)) return 0;
  if (version <= 245) return 0;
  // Glyphs and code pages come with the font work.
  FontLoaded = 1;
  return 1;
}

void FreeFont() { FontLoaded = 0; }
void InitDiscSinCos() {}
void SelectTranslationCodepage() { TextCodepage = 0; }
void SelectSystemCodepage(int codepage) { (void)codepage; SystemCodepage = 0; }
