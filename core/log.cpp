#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/colourtext.h"
#include "graphics/texture.h"
#include "platform/errorbox.h"
#include "platform/files.h"

CardConfigBlock CardConfig;

void DeleteLog() { SysDeleteFile("deb.log"); }

void LogLine(const char* text) {
  char clean[1024];
  StripColourCodes(clean, sizeof clean, text);
  FILE* f = SysOpenFile("deb.log", "ab");
  if (!f) return;
  fprintf(f, "%s\r\n", clean);
  fclose(f);
}

void LogFormat(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);  // a longer line is cut
  va_end(args);
  LogLine(line);
}

void ShowErrorBox(const char* text) {
  LogLine(text);
  SysErrorBox("ZVR", text);
}

void LoadCardConfig() {
  CardConfig = {4096, 0, 1, 1, 1, 1};
}

int SaveCardConfig() { return 1; }

void ProbeCardCaps() { ProbeTextureCaps(); }
