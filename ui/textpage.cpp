/*
 * Wraps text from a file into a fixed page of zero-ended lines and draws them as labels, a zero
 * first byte marking the empty lines that LineCount and Draw go by.
 */
#include "ui/textpage.h"

#include <cstring>

#include "ui/buttons.h"

void TextPage::Clear() { memset(Lines, 0, sizeof Lines); }

void TextPage::ClearFrom(int first) {
  if (first < 0) first = 0;
  for (int i = first; i < TEXT_PAGE_LINES; i++) memset(Lines[i], 0, TEXT_PAGE_LINE_BYTES);
}

int TextPage::Read(FILE* file, const char* firstLine, int width) {
  Clear();
  int w = width < TEXT_PAGE_LINE_BYTES ? width : TEXT_PAGE_LINE_BYTES;
  if (w < 2) w = 2;
  if (!file) return 1;
  int c;
  // Line breaks left after the backslash of the text before would otherwise become blank lines at
  // the top.
  while ((c = getc(file)) == '\r' || c == '\n') {
  }
  if (c != EOF) ungetc(c, file);

  int line = 0;
  if (firstLine) {
    snprintf(Lines[0], TEXT_PAGE_LINE_BYTES, "%s", firstLine);
    line = 1;
  }
  int length = 0;
  while (line < TEXT_PAGE_LINES) {
    c = getc(file);
    if (c == EOF || c == '\\') return 1;
    if (c == '\r') continue;
    if (c == '\n') {
      line++;
      length = 0;
      continue;
    }
    // Width 11 holds ten characters: "the red ca" followed by "r" becomes "the red " and "car". A
    // line without a blank is cut where it is full.
    if (length >= w - 1) {
      // The line is full: the rest goes on the next line, broken at the last
      // blank; the last line ends the page instead.
      if (line == TEXT_PAGE_LINES - 1) return 0;
      char* full = Lines[line];
      char* next = Lines[line + 1];
      char* blank = strrchr(full, ' ');
      length = 0;
      if (blank) {
        length = (int)strlen(blank + 1);
        memmove(next, blank + 1, (size_t)length + 1);
        blank[1] = 0;
      }
      line++;
    }
    Lines[line][length++] = (char)c;
    Lines[line][length] = 0;
  }
  return 0;
}

int TextPage::LineCount() const {
  for (int i = TEXT_PAGE_LINES - 1; i >= 0; i--)
    if (Lines[i][0]) return i + 1;
  return 0;
}

int TextPage::Draw(float left, float right, float top, float lineHeight, const Colour* colour) const {
  int count = LineCount();
  for (int i = 0; i < count; i++) {
    float y = top + lineHeight * (float)i;
    // An empty line adds no label but keeps its height, as y comes from the index.
    if (Lines[i][0]) AddButton(nullptr, left, y, right, y + lineHeight, 0, Lines[i], 0, 0, BT_LABEL, colour, nullptr);
  }
  return count;
}
