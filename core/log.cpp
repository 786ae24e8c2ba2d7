/*
 * Formats, filters and appends lines to deb.log; printf-style text and error-box text both end in
 * LogLine, which opens and closes the file itself.
 */
#include "core/log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/errorbox.h"
#include "platform/files.h"

namespace {

const int LOG_LINE_SIZE = 256;

void LogV(const char* format, va_list args) {
  char line[LOG_LINE_SIZE];
  vsnprintf(line, sizeof line, format, args);
  LogLine(line);
}

}  // namespace

void DeleteLog() { SysDeleteFile("deb.log"); }

void LogLine(const char* text) {
  FILE* f = SysOpenFile("deb.log", "ab");
  if (!f) return;
  for (const char* p = text; p && *p; ++p) {
    // Digits 0 to 8 after a caret are dropped with it, so "^7Bob" logs "Bob"; "^9" stays.
    if (p[0] == '^' && p[1] >= '0' && p[1] <= '8') {
      ++p;
      continue;
    }
    fputc(*p, f);
  }
  fputs("\r\n", f);
  fclose(f);
}

void LogPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(format, args);
  va_end(args);
}

void ShowErrorBox(const char* text) {
  LogLine(text);
  SysErrorBox("", text);
}
